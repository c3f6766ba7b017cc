// Tests of the generated asset folder: the generator reproduces the committed files/, the
// pictures and sounds have the layouts the game reads, and the placement map and heightmap
// make a drivable course (checked against the generator's course design).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "course.h"
#include "course_design.h"
#include "pace_notes.h"

namespace {

using assetgen::Marker;

const std::string kFiles = std::string(SABULOR_SOURCE_DIR) + "/files/";
constexpr float kPi = std::numbers::pi_v<float>;

struct Picture {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * w + x) * 4];
    }
    bool Is(int x, int y, int r, int g, int b) const {
        const uint8_t* p = At(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
    bool IsBlack(int x, int y) const {
        return Is(x, y, 0, 0, 0);
    }
    bool IsMagenta(int x, int y) const {
        return Is(x, y, 255, 0, 255);
    }
    float Brightness(int x, int y) const {
        const uint8_t* p = At(x, y);
        return (p[0] + p[1] + p[2]) / 3.0f;
    }
};

Picture Load(const std::string& path) {
    Picture pic;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        return pic;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) {
        return pic;
    }
    pic.w = rgba->w;
    pic.h = rgba->h;
    pic.rgba.resize(static_cast<size_t>(pic.w) * pic.h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < pic.h; ++y) {
        const auto* row =
            static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        std::copy(row, row + pic.w * 4, &pic.rgba[static_cast<size_t>(y) * pic.w * 4]);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return pic;
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Pcm {
    int rate = 0;
    int channels = 0;
    bool pcm16 = false;
    std::vector<int16_t> samples;
};

Pcm LoadWav(const std::string& path) {
    Pcm pcm;
    SDL_AudioSpec format{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &format, &buffer, &length) == nullptr) {
        return pcm;
    }
    pcm.rate = format.freq;
    pcm.channels = format.channels;
    pcm.pcm16 = format.format == AUDIO_S16LSB;
    pcm.samples.resize(length / 2);
    std::copy(buffer, buffer + (length / 2) * 2, reinterpret_cast<Uint8*>(pcm.samples.data()));
    SDL_FreeWAV(buffer);
    return pcm;
}

const char* const kBmpFiles[] = {"courses/desert/trrndesert.bmp", "courses/desert/trees.bmp", "startflag.bmp", "palme.bmp",
                                 "palme2.bmp",     "staub.bmp", "font.bmp",      "lenkrad.bmp",
                                 "cockpit.bmp",    "nadel.bmp", "msgfont.bmp"};
const char* const kJpegFiles[] = {
    "start.jpg",      "courses/desert/trrndesert.jpg", "haus.jpg",        "pfosten.jpg",     "courses/desert/map.jpg",
    "mauer2.jpg",     "mauer.jpg",      "dunes/front.jpg", "dunes/right.jpg", "dunes/back.jpg",
    "dunes/left.jpg", "dunes/top.jpg",  "dunes/bottom.jpg"};
const char* const kWavFiles[] = {"eng.wav", "skd.wav", "crs.wav"};

// The pace notes agree line by line, but for the word clips' lengths (espeak-ng versions may
// speak a word a little longer or shorter).
void ExpectSameNotes(const std::string& freshPath, const std::string& committedPath) {
    std::ifstream freshNotes(freshPath);
    std::ifstream committedNotes(committedPath);
    std::string freshLine;
    std::string committedLine;
    int lines = 0;
    while (std::getline(committedNotes, committedLine)) {
        ASSERT_TRUE(std::getline(freshNotes, freshLine)) << "notes.txt ends early";
        ++lines;
        if (committedLine.rfind("word ", 0) == 0) {
            std::istringstream a(freshLine.substr(5));
            std::istringstream b(committedLine.substr(5));
            std::string nameA, nameB;
            int msA = 0, msB = 0;
            a >> nameA >> msA;
            b >> nameB >> msB;
            EXPECT_EQ(nameA, nameB);
            EXPECT_NEAR(msA, msB, msB * 0.15) << nameB;
        } else {
            EXPECT_EQ(freshLine, committedLine);
        }
    }
    EXPECT_FALSE(std::getline(freshNotes, freshLine)) << "notes.txt goes on";
    EXPECT_GT(lines, 100);
}

// ---------------------------------------------------------------------------------------
// The generator

TEST(AssetGenerator, RegeneratesTheCommittedFiles) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sabulor_assets_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string command = std::string(SABULOR_ASSETGEN) + " " + dir.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : kBmpFiles) {
        SCOPED_TRACE(name);
        std::vector<char> fresh = ReadBytes((dir / name).string());
        EXPECT_FALSE(fresh.empty());
        EXPECT_TRUE(fresh == ReadBytes(kFiles + name));
    }
    for (const char* name : kWavFiles) {
        SCOPED_TRACE(name);
        std::vector<char> fresh = ReadBytes((dir / name).string());
        EXPECT_FALSE(fresh.empty());
        EXPECT_TRUE(fresh == ReadBytes(kFiles + name));
    }
    // The pace notes and their icons come out the same; the voice clips, spoken by espeak-ng,
    // may differ a little between its versions: their lengths and loudness must agree closely.
    {
        std::vector<char> fresh = ReadBytes((dir / "notes.bmp").string());
        EXPECT_FALSE(fresh.empty());
        EXPECT_TRUE(fresh == ReadBytes(kFiles + "notes.bmp"));
    }
    ExpectSameNotes((dir / "courses/desert/notes.txt").string(), kFiles + "courses/desert/notes.txt");
    for (const assetgen::NoteWord& word : assetgen::NoteWords()) {
        SCOPED_TRACE(word.name);
        const std::string name = std::string("notes/") + word.name + ".wav";
        Pcm fresh = LoadWav((dir / name).string());
        Pcm committed = LoadWav(kFiles + name);
        ASSERT_FALSE(fresh.samples.empty());
        EXPECT_EQ(fresh.rate, committed.rate);
        EXPECT_NEAR(static_cast<double>(fresh.samples.size()), committed.samples.size(),
                    committed.samples.size() * 0.15);
        auto rms = [](const Pcm& p) {
            double sum = 0.0;
            for (int16_t v : p.samples) {
                sum += static_cast<double>(v) * v;
            }
            return std::sqrt(sum / std::max<size_t>(p.samples.size(), 1));
        };
        EXPECT_NEAR(rms(fresh), rms(committed), rms(committed) * 0.25);
    }
    // JPEG encoders may differ in rounding; the decoded pictures must agree closely.
    for (const char* name : kJpegFiles) {
        SCOPED_TRACE(name);
        Picture fresh = Load((dir / name).string());
        Picture committed = Load(kFiles + name);
        ASSERT_GT(fresh.w, 0);
        ASSERT_EQ(fresh.w, committed.w);
        ASSERT_EQ(fresh.h, committed.h);
        int worst = 0;
        for (size_t i = 0; i < fresh.rgba.size(); ++i) {
            worst = std::max(worst, std::abs(fresh.rgba[i] - committed.rgba[i]));
        }
        EXPECT_LE(worst, 3);
    }
    // The other built-in courses' folders come out the same.
    for (const assetgen::CourseDesign& design : assetgen::CourseDesigns()) {
        const std::string course = std::string("courses/") + design.id + "/";
        for (const char* name : {"course.ini", "placement.bmp", "heightmap.bmp"}) {
            SCOPED_TRACE(course + name);
            std::vector<char> fresh = ReadBytes((dir / (course + name)).string());
            EXPECT_FALSE(fresh.empty());
            EXPECT_TRUE(fresh == ReadBytes(kFiles + course + name));
        }
        ExpectSameNotes((dir / (course + "notes.txt")).string(), kFiles + course + "notes.txt");
        std::vector<std::string> pictures = {"terrain.jpg", "map.jpg"};
        if (design.dusk) {
            for (const char* side : {"front", "right", "back", "left", "top", "bottom"}) {
                pictures.push_back(std::string("sky/") + side + ".jpg");
            }
        }
        for (const std::string& name : pictures) {
            SCOPED_TRACE(course + name);
            Picture fresh = Load((dir / (course + name)).string());
            Picture committed = Load(kFiles + course + name);
            ASSERT_GT(fresh.w, 0);
            ASSERT_EQ(fresh.w, committed.w);
            ASSERT_EQ(fresh.h, committed.h);
            int worst = 0;
            for (size_t i = 0; i < fresh.rgba.size(); ++i) {
                worst = std::max(worst, std::abs(fresh.rgba[i] - committed.rgba[i]));
            }
            EXPECT_LE(worst, 3);
        }
    }
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------
// Picture layouts

TEST(AssetFiles, PicturesHaveTheSizesTheGameReads) {
    struct Case {
        const char* name;
        int w;
        int h;
    };
    const Case cases[] = {
        {"courses/desert/trrndesert.bmp", 129, 129}, {"courses/desert/trees.bmp", 256, 256},        {"font.bmp", 512, 512},
        {"startflag.bmp", 512, 384},  {"cockpit.bmp", 1024, 1024},    {"lenkrad.bmp", 600, 600},
        {"nadel.bmp", 70, 70},        {"courses/desert/map.jpg", 128, 128},          {"palme.bmp", 256, 256},
        {"palme2.bmp", 256, 256},     {"mauer.jpg", 256, 256},        {"mauer2.jpg", 256, 256},
        {"start.jpg", 1024, 768},     {"courses/desert/trrndesert.jpg", 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture pic = Load(kFiles + c.name);
        EXPECT_EQ(pic.w, c.w);
        EXPECT_EQ(pic.h, c.h);
    }
    for (const char* side : {"front", "right", "back", "left", "top", "bottom"}) {
        Picture pic = Load(kFiles + "dunes/" + side + ".jpg");
        EXPECT_EQ(pic.w, pic.h) << side;
        EXPECT_TRUE(pic.w == 512 || pic.w == 1024) << side;
    }
    Picture house = Load(kFiles + "haus.jpg");
    Picture post = Load(kFiles + "pfosten.jpg");
    EXPECT_GT(house.w, 0);
    EXPECT_GT(post.w, 0);
}

TEST(AssetFiles, OpaqueArtNeverHoldsItsKeyColour) {
    // Black keys everything but the map, which is keyed magenta; JPEG art must stay clear of it.
    for (const char* name : kJpegFiles) {
        SCOPED_TRACE(name);
        Picture pic = Load(kFiles + name);
        bool magentaKey = std::string(name) == "courses/desert/map.jpg";
        int keyed = 0;
        for (int y = 0; y < pic.h; ++y) {
            for (int x = 0; x < pic.w; ++x) {
                keyed += (magentaKey ? pic.IsMagenta(x, y) : pic.IsBlack(x, y)) ? 1 : 0;
            }
        }
        EXPECT_EQ(keyed, 0);
    }
}

TEST(AssetFiles, KeyedArtIsTransparentAndOpaqueWhereTheGameNeedsIt) {
    struct Probe {
        const char* name;
        bool magentaKey;
        int x;
        int y;
        bool transparent;
    };
    const Probe probes[] = {
        // Cockpit: open windscreen, gauges under the needle pivots (screen (440, 614) and
        // (562, 614) less the image top at 68), solid dash down to the bottom edge.
        {"cockpit.bmp", true, 512, 250, true},
        {"cockpit.bmp", true, 440, 546, false},
        {"cockpit.bmp", true, 562, 546, false},
        {"cockpit.bmp", true, 10, 1000, false},
        {"cockpit.bmp", true, 1013, 1000, false},
        {"cockpit.bmp", true, 1000, 40, true},  // under the lap times
        // Wheel: hub at the centre, rim above it, the gauges visible through it.
        {"lenkrad.bmp", true, 300, 300, false},
        {"lenkrad.bmp", true, 300, 20, false},
        {"lenkrad.bmp", true, 228, 146, true},
        {"lenkrad.bmp", true, 350, 146, true},
        {"lenkrad.bmp", true, 5, 5, true},
        // Needle: up from the centre at rotation 0.
        {"nadel.bmp", false, 35, 35, false},
        {"nadel.bmp", false, 35, 12, false},
        {"nadel.bmp", false, 35, 62, true},
        {"nadel.bmp", false, 12, 35, true},
        // Palms: trunk on the axis at the bottom, sky in the corners.
        {"palme.bmp", false, 128, 250, false},
        {"palme.bmp", false, 2, 250, true},
        {"palme2.bmp", false, 128, 250, false},
        {"palme2.bmp", false, 2, 250, true},
        {"staub.bmp", false, 64, 64, false},
        {"staub.bmp", false, 0, 0, true},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(p.x) + "," +
                     std::to_string(p.y));
        Picture pic = Load(kFiles + p.name);
        ASSERT_GT(pic.w, p.x);
        bool keyed = p.magentaKey ? pic.IsMagenta(p.x, p.y) : pic.IsBlack(p.x, p.y);
        EXPECT_EQ(keyed, p.transparent);
    }
}

TEST(AssetFiles, DustPuffCarriesItsOwnAlpha) {
    Picture dust = Load(kFiles + "staub.bmp");
    ASSERT_GT(dust.w, 0);
    EXPECT_GT(dust.At(dust.w / 2, dust.h / 2)[3], 100);
    EXPECT_EQ(dust.At(0, 0)[3], 0);
}

// Rows and columns of the font sheet that hold no ink.
bool Empty(const Picture& pic, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!pic.IsBlack(x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(AssetFiles, FontSheetCellsHoldTheirGlyphs) {
    Picture font = Load(kFiles + "font.bmp");
    ASSERT_EQ(font.w, 512);
    for (int row = 0; row < 3; ++row) {
        for (int cell = 0; cell < 13; ++cell) {
            SCOPED_TRACE("row " + std::to_string(row + 1) + " cell " + std::to_string(cell));
            int x0 = cell * 36;
            int y0 = row * 36;
            // Ink inside, a clear frame so that neighbours never bleed into a glyph.
            EXPECT_FALSE(Empty(font, x0 + 2, y0 + 2, x0 + 34, y0 + 34));
            EXPECT_TRUE(Empty(font, x0, y0, x0 + 2, y0 + 36));
            EXPECT_TRUE(Empty(font, x0 + 34, y0, x0 + 36, y0 + 36));
        }
    }
    // The pause caption and the four menu captions stay inside their rectangles.
    struct Caption {
        int y;
        int h;
    };
    for (Caption c : {Caption{108, 90}, Caption{198, 70}, Caption{267, 70}, Caption{337, 70},
                      Caption{407, 70}}) {
        SCOPED_TRACE("caption at y " + std::to_string(c.y));
        EXPECT_FALSE(Empty(font, 0, c.y + 2, 512, c.y + c.h - 2));
        EXPECT_TRUE(Empty(font, 0, c.y, 512, c.y + 1));
        EXPECT_TRUE(Empty(font, 0, c.y + c.h - 1, 512, c.y + c.h));
    }
}

TEST(AssetFiles, StartFlagSheetHoldsBannerBarsAndStrip) {
    Picture flag = Load(kFiles + "startflag.bmp");
    ASSERT_EQ(flag.h, 384);
    // The banner (v 0..0.33) and the roadside strip (v 0.776..1) are solid all over.
    for (int y : {0, 60, 126, 298, 340, 383}) {
        for (int x = 0; x < 512; ++x) {
            ASSERT_FALSE(flag.IsBlack(x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(Empty(flag, 0, 130, 512, 168));
    EXPECT_FALSE(Empty(flag, 0, 170, 256, 298));    // volume bar
    EXPECT_FALSE(Empty(flag, 256, 170, 512, 298));  // view-range bar
    // The volume bar fills from the left: its last column has ink, its right end is tallest.
    EXPECT_FALSE(Empty(flag, 0, 280, 30, 298));
    EXPECT_FALSE(Empty(flag, 256, 280, 512, 298));
}

// Every seam of the sky box in `folder` (below files/) lines up.
void ExpectSeamsLineUp(const std::string& folder) {
    SCOPED_TRACE(folder);
    Picture front = Load(kFiles + folder + "/front.jpg");
    Picture right = Load(kFiles + folder + "/right.jpg");
    Picture back = Load(kFiles + folder + "/back.jpg");
    Picture left = Load(kFiles + folder + "/left.jpg");
    Picture top = Load(kFiles + folder + "/top.jpg");
    Picture bottom = Load(kFiles + folder + "/bottom.jpg");
    int n = front.w;
    ASSERT_GT(n, 0);
    // Each seam: two edges of pixels that meet on the cube, sampled along their length.
    using Edge = std::function<const uint8_t*(int)>;
    struct Seam {
        const char* name;
        Edge a;
        Edge b;
    };
    const Seam seams[] = {
        {"front|right", [&](int i) { return front.At(n - 1, i); },
         [&](int i) { return right.At(0, i); }},
        {"right|back", [&](int i) { return right.At(n - 1, i); },
         [&](int i) { return back.At(0, i); }},
        {"back|left", [&](int i) { return back.At(n - 1, i); },
         [&](int i) { return left.At(0, i); }},
        {"left|front", [&](int i) { return left.At(n - 1, i); },
         [&](int i) { return front.At(0, i); }},
        {"top|front", [&](int i) { return top.At(i, n - 1); },
         [&](int i) { return front.At(i, 0); }},
        {"top|right", [&](int i) { return top.At(n - 1, i); },
         [&](int i) { return right.At(n - 1 - i, 0); }},
        {"top|back", [&](int i) { return top.At(i, 0); },
         [&](int i) { return back.At(n - 1 - i, 0); }},
        {"top|left", [&](int i) { return top.At(0, i); }, [&](int i) { return left.At(i, 0); }},
        {"bottom|front", [&](int i) { return bottom.At(i, 0); },
         [&](int i) { return front.At(i, n - 1); }},
    };
    for (const Seam& s : seams) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                sum += std::abs(s.a(i)[k] - s.b(i)[k]);
            }
        }
        EXPECT_LT(sum / (3.0 * n), 6.0) << s.name;
    }
}

TEST(AssetFiles, SkyBoxSeamsLineUp) {
    ExpectSeamsLineUp("dunes");
    for (const assetgen::CourseDesign& design : assetgen::CourseDesigns()) {
        if (design.dusk) {
            ExpectSeamsLineUp(std::string("courses/") + design.id + "/sky");
        }
    }
    Picture front = Load(kFiles + "dunes/front.jpg");
    Picture right = Load(kFiles + "dunes/right.jpg");
    Picture back = Load(kFiles + "dunes/back.jpg");
    Picture left = Load(kFiles + "dunes/left.jpg");
    const int n = front.w;
    // The horizon runs across the middle: sky above (blue over red), sand below.
    for (const Picture* side : {&front, &right, &back, &left}) {
        const uint8_t* sky = side->At(n / 2, n / 2 - n / 8);
        const uint8_t* sand = side->At(n / 2, n / 2 + n / 8);
        EXPECT_GT(sky[2], sky[0]);
        EXPECT_GT(sand[0], sand[2]);
    }
}

TEST(AssetFiles, SoundsArePcmAndTheLoopsHaveNoSeam) {
    struct Case {
        const char* name;
        int rate;
        bool loops;
    };
    const Case cases[] = {
        {"eng.wav", 8000, true}, {"skd.wav", 22050, true}, {"crs.wav", 22050, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pcm pcm = LoadWav(kFiles + c.name);
        ASSERT_GT(pcm.samples.size(), 1000u);
        EXPECT_TRUE(pcm.pcm16);
        EXPECT_EQ(pcm.channels, 1);
        EXPECT_EQ(pcm.rate, c.rate);
        const std::vector<int16_t>& s = pcm.samples;
        std::vector<int> steps;
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            steps.push_back(std::abs(s[i + 1] - s[i]));
        }
        std::sort(steps.begin(), steps.end());
        int typical = steps[steps.size() * 99 / 100];
        if (c.loops) {
            // The jump from the last sample back to the first is no bigger than the steps
            // inside the sound.
            EXPECT_LE(std::abs(s.front() - s.back()), typical);
        } else {
            EXPECT_LT(std::abs(s.front()), 200);
            EXPECT_LT(std::abs(s.back()), 200);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The course

struct Pixel {
    int c;
    int r;
};

// The placement map and heightmap as the game reads them.
class Course : public ::testing::Test {
protected:
    void SetUp() override {
        Picture trees = Load(kFiles + "courses/desert/trees.bmp");
        ASSERT_EQ(trees.w, 256);
        codes_.assign(256 * 256, Marker::None);
        for (int r = 0; r < 256; ++r) {
            for (int c = 0; c < 256; ++c) {
                const uint8_t* p = trees.At(c, r);
                bool R = p[0] > 240;
                bool G = p[1] > 240;
                bool B = p[2] > 240;
                Marker m = R && G && B     ? Marker::Start
                           : !R && G && B  ? Marker::Checkpoint
                           : R && !G && B  ? Marker::Banner
                           : R && !G && !B ? Marker::Palm
                           : !R && !G && B ? Marker::Post
                           : !R && G && !B ? Marker::House
                           : R && G && !B  ? Marker::Direction
                                           : Marker::None;
                codes_[static_cast<size_t>(r) * 256 + c] = m;
                if (m != Marker::None) {
                    pixels_[static_cast<int>(m)].push_back({c, r});
                }
            }
        }
        Picture hm = Load(kFiles + "courses/desert/trrndesert.bmp");
        ASSERT_EQ(hm.w, assetgen::kGridCells + 1);
        red_.resize(static_cast<size_t>(hm.w) * hm.h);
        for (int y = 0; y < hm.h; ++y) {
            for (int x = 0; x < hm.w; ++x) {
                red_[static_cast<size_t>(y) * hm.w + x] = hm.At(x, y)[0];
            }
        }
    }

    const std::vector<Pixel>& Of(Marker m) const {
        return pixels_[static_cast<int>(m)];
    }
    Marker At(int c, int r) const {
        if (c < 0 || r < 0 || c > 255 || r > 255) {
            return Marker::None;
        }
        return codes_[static_cast<size_t>(r) * 256 + c];
    }
    float Ground(float x, float z) const {
        return assetgen::TerrainHeightAt(red_, static_cast<int>(std::lround(x)),
                                         static_cast<int>(std::lround(z)));
    }
    static float RoadDistance(float x, float z) {
        return assetgen::NearestOnRoad(x, z).distance;
    }

    std::vector<Marker> codes_;
    std::vector<Pixel> pixels_[8];
    std::vector<uint8_t> red_;
};

TEST_F(Course, StartLineLiesOnAStraightThroughTheGate) {
    ASSERT_EQ(Of(Marker::Start).size(), 1u);
    Pixel white = Of(Marker::Start)[0];
    assetgen::Vec2 w = assetgen::PixelWorld(white.c, white.r);
    float startX = w.x + 1000.0f;
    // The car starts 2500 before the line heading +x: the road runs along +x from well before
    // the car to well after the line.
    for (float x = startX - 5000.0f; x <= startX + 6000.0f; x += 250.0f) {
        assetgen::Nearest n = assetgen::NearestOnRoad(x, w.z);
        EXPECT_LT(n.distance, 25.0f) << x;
    }
    // Two posts in the line's column, one on either side, clear of the car's path.
    ASSERT_EQ(Of(Marker::Post).size(), 2u);
    int above = 0;
    int below = 0;
    for (Pixel p : Of(Marker::Post)) {
        EXPECT_EQ(p.c, white.c);
        assetgen::Vec2 pw = assetgen::PixelWorld(p.c, p.r);
        float pz = std::round(pw.z);
        // The post is a 50-unit circle at its corner and fills z .. z + 50.
        float clearance = std::min(std::fabs(pz - w.z), std::fabs(pz + 50.0f - w.z));
        EXPECT_GT(clearance, assetgen::kRoadHalfWidth);
        (p.r < white.r ? above : below) += 1;
    }
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 1);
}

TEST_F(Course, CheckpointsLieOnTheRoadAndChainInDrivingOrder) {
    const std::vector<Pixel>& cps = Of(Marker::Checkpoint);
    ASSERT_GE(cps.size(), 8u);
    ASSERT_LE(cps.size(), 15u);
    const assetgen::Course& course = assetgen::TheCourse();
    std::vector<float> along;
    for (Pixel p : cps) {
        assetgen::Vec2 w = assetgen::PixelWorld(p.c, p.r);
        assetgen::Nearest n = assetgen::NearestOnRoad(w.x, w.z);
        EXPECT_LT(n.distance, 300.0f);
        along.push_back(n.s);
    }
    // Spread round the whole lap: no stretch longer than a quarter of it without one.
    std::vector<float> sorted = along;
    sorted.push_back(0.0f);
    sorted.push_back(course.length);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(sorted[i + 1] - sorted[i], course.length / 4.0f);
    }
    // Walking from the start to the nearest unvisited checkpoint each time follows the road.
    std::vector<bool> used(cps.size(), false);
    assetgen::Vec2 at = course.startLine;
    float lastS = 0.0f;
    for (size_t k = 0; k < cps.size(); ++k) {
        size_t best = 0;
        float bestD = 1e30f;
        for (size_t i = 0; i < cps.size(); ++i) {
            assetgen::Vec2 w = assetgen::PixelWorld(cps[i].c, cps[i].r);
            float d = std::hypot(w.x - at.x, w.z - at.z);
            if (!used[i] && d < bestD) {
                bestD = d;
                best = i;
            }
        }
        used[best] = true;
        EXPECT_GT(along[best], lastS) << "checkpoint " << k << " out of driving order";
        lastS = along[best];
        at = assetgen::PixelWorld(cps[best].c, cps[best].r);
    }
}

TEST_F(Course, ObstaclesStayOffTheRoad) {
    // Palms (radius 100) well clear of the centre line, and on ground low enough that the
    // game always plants them.
    ASSERT_GE(Of(Marker::Palm).size(), 40u);
    for (Pixel p : Of(Marker::Palm)) {
        assetgen::Vec2 w = assetgen::PixelWorld(p.c, p.r);
        EXPECT_GE(RoadDistance(w.x, w.z), 1000.0f) << p.c << "," << p.r;
        float y = std::round(Ground(w.x, w.z) - 20.0f);
        EXPECT_GE(y, 0.0f);
        EXPECT_LT(y, 2000.0f);
    }
    // Houses (radius 800 round their middle) far from it.
    ASSERT_GE(Of(Marker::House).size(), 3u);
    for (Pixel p : Of(Marker::House)) {
        assetgen::Vec2 w = assetgen::PixelWorld(p.c, p.r);
        EXPECT_GE(RoadDistance(std::round(w.x) - 600.0f, std::round(w.z) + 600.0f), 2500.0f);
    }
}

TEST_F(Course, BannersLineTheRoadFacingAlongIt) {
    struct Ring {
        int angle;
        int dc;
        int dr;
    };
    const Ring ring[15] = {{22, 1, -2},  {45, 2, -2},  {67, 2, -1},   {90, 2, 0},    {112, 2, 1},
                           {135, 2, 2},  {157, 1, 2},  {180, 0, 2},   {202, -1, 2},  {225, -2, 2},
                           {247, -2, 1}, {270, -2, 0}, {292, -2, -1}, {315, -2, -2}, {337, -1, -2}};
    ASSERT_GE(Of(Marker::Banner).size(), 20u);
    const assetgen::Course& course = assetgen::TheCourse();
    size_t directionsUsed = 0;
    for (Pixel p : Of(Marker::Banner)) {
        SCOPED_TRACE(std::to_string(p.c) + "," + std::to_string(p.r));
        int angle = -1;
        for (const Ring& e : ring) {
            if (At(p.c + e.dc, p.r + e.dr) == Marker::Direction) {
                angle = e.angle;
                ++directionsUsed;
            }
        }
        ASSERT_GE(angle, 0);
        assetgen::Vec2 w = assetgen::PixelWorld(p.c, p.r);
        assetgen::Nearest n = assetgen::NearestOnRoad(w.x, w.z);
        EXPECT_GT(n.distance, 650.0f);
        EXPECT_LT(n.distance, 1100.0f);
        // Within the game's jitter of the road's direction (either way along it).
        size_t i =
            static_cast<size_t>(n.s / course.length * course.line.size()) % course.line.size();
        float heading = std::atan2(course.line[i].tx, course.line[i].tz) * 180.0f / kPi;
        float diff = std::fmod(std::fabs(angle - heading) + 720.0f, 180.0f);
        EXPECT_LT(std::min(diff, 180.0f - diff), 25.0f);
    }
    // Every yellow pixel belongs to exactly one banner.
    EXPECT_EQ(directionsUsed, Of(Marker::Direction).size());
}

TEST_F(Course, RoadHasRaceLengthInsideTheWorld) {
    const assetgen::Course& course = assetgen::TheCourse();
    EXPECT_GT(course.length, 200000.0f);
    EXPECT_LT(course.length, 350000.0f);
    for (const assetgen::RoadPoint& p : course.line) {
        ASSERT_GE(std::min(p.x, p.z), 3000.0f);
        ASSERT_LE(std::max(p.x, p.z), assetgen::kWorldSize - 3000.0f);
    }
}

TEST_F(Course, RoadGradesAreGentleAndJumpsShort) {
    // Drive the centre line at top speed (70 units a frame) and apply the game's slope and
    // crest rules to the heightmap. Grades stay below 9 degrees except on the short ramps of
    // the few jumps (below 18 degrees: a kicker, not a wall), side slopes below 6 degrees, and
    // every jump is over within a few frames.
    const assetgen::Course& course = assetgen::TheCourse();
    size_t n = course.line.size();
    float step = course.length / static_cast<float>(n);
    size_t stride = static_cast<size_t>(std::max(1L, std::lround(70.0f / step)));
    struct Frame {
        float slope;
        float side;
        bool airborne;
    };
    std::vector<Frame> lap;
    float pitch = 0.0f;
    for (size_t i = 0; i < n * 2; i += stride) {  // the first lap only settles the pitch
        const assetgen::RoadPoint& p = course.line[i % n];
        float ahead = Ground(p.x + p.tx * 100.0f, p.z + p.tz * 100.0f);
        float behind = Ground(p.x - p.tx * 100.0f, p.z - p.tz * 100.0f);
        float slope = std::atan((behind - ahead) / 200.0f) * 180.0f / kPi;
        float rightH = Ground(p.x + p.tz * 100.0f, p.z - p.tx * 100.0f);
        float leftH = Ground(p.x - p.tz * 100.0f, p.z + p.tx * 100.0f);
        float side = std::atan((rightH - leftH) / 200.0f) * 180.0f / kPi;
        bool airborne = false;
        if (pitch > slope) {
            pitch = std::max(pitch - 1.2f, slope);
        } else if (pitch < slope) {
            pitch += 0.67f;
            if (pitch > slope) {
                pitch = slope;
            } else if (slope - pitch > 15.0f) {
                airborne = true;
            }
        }
        if (i >= n) {
            lap.push_back({slope, side, airborne});
        }
    }
    constexpr int kRamp = 30;  // frames either side of a jump that belong to its ramps
    int jumps = 0;
    int run = 0;
    int longestRun = 0;
    float steepest = 0.0f;
    float steepestRamp = 0.0f;
    float sideMost = 0.0f;
    int count = static_cast<int>(lap.size());
    for (int k = 0; k < count; ++k) {
        const Frame& f = lap[static_cast<size_t>(k)];
        bool nearJump = false;
        for (int d = -kRamp; d <= kRamp; ++d) {
            nearJump = nearJump || lap[static_cast<size_t>((k + d + count) % count)].airborne;
        }
        (nearJump ? steepestRamp : steepest) =
            std::max(nearJump ? steepestRamp : steepest, std::fabs(f.slope));
        sideMost = std::max(sideMost, std::fabs(f.side));
        run = f.airborne ? run + 1 : 0;
        jumps += run == 1 ? 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    std::printf(
        "grades: %.1f deg, on jump ramps %.1f deg; side slopes %.1f deg; %d jumps, "
        "longest %d frames\n",
        steepest, steepestRamp, sideMost, jumps, longestRun);
    EXPECT_LT(steepest, 9.0f);
    EXPECT_LT(steepestRamp, 18.0f);
    EXPECT_LT(sideMost, 6.0f);
    EXPECT_LE(jumps, 4);
    EXPECT_LE(longestRun, 12);
}

TEST_F(Course, MapShowsTheRoadWhereTheCourseRuns) {
    Picture map = Load(kFiles + "courses/desert/map.jpg");
    ASSERT_EQ(map.w, 128);
    double mean = 0.0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            mean += map.Brightness(x, y);
        }
    }
    mean /= 128.0 * 128.0;
    // The HUD marker is at (x / 400, 128 - z / 400): there the map shows the dark road.
    const assetgen::Course& course = assetgen::TheCourse();
    for (size_t i = 0; i < course.line.size(); i += 400) {
        const assetgen::RoadPoint& p = course.line[i];
        if (std::hypot(p.x - course.startLine.x, p.z - course.startLine.z) < 2000.0f) {
            continue;  // the start line is marked in white
        }
        int mx = std::clamp(static_cast<int>(p.x / 400.0f), 0, 127);
        int my = std::clamp(static_cast<int>(128.0f - p.z / 400.0f), 0, 127);
        EXPECT_LT(map.Brightness(mx, my), mean * 0.75) << p.x << "," << p.z;
    }
}

// ---------------------------------------------------------------------------------------
// Pace notes

// The note whose stretch holds route distance s (the latest starting one), or null.
const assetgen::PaceNote* NoteAt(float s) {
    const assetgen::PaceNote* found = nullptr;
    for (const assetgen::PaceNote& note : assetgen::ThePaceNotes()) {
        if (note.kind == assetgen::NoteKind::Corner && note.start <= s && s <= note.end) {
            found = &note;
        }
    }
    return found;
}

bool Says(const assetgen::PaceNote& note, const char* word) {
    return std::find(note.words.begin(), note.words.end(), word) != note.words.end();
}

// Radius of the circle through the centre line at s - 600, s and s + 600.
float CircleRadius(float s) {
    const assetgen::Course& course = assetgen::TheCourse();
    auto at = [&](float d) {
        const float len = course.length;
        const size_t n = course.line.size();
        const float w = std::fmod(d + len, len);
        return course.line[static_cast<size_t>(w / len * static_cast<float>(n)) % n];
    };
    const assetgen::RoadPoint a = at(s - 600.0f), b = at(s), c = at(s + 600.0f);
    const float ab = std::hypot(b.x - a.x, b.z - a.z);
    const float bc = std::hypot(c.x - b.x, c.z - b.z);
    const float ca = std::hypot(a.x - c.x, a.z - c.z);
    const float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    return ab * bc * ca / std::max(2.0f * cross, 1e-3f);
}

TEST(PaceNotes, KnownCornersGetTheirDirectionAndSeverity) {
    // The course's corners at their tightest points, by route distance from the start line:
    // the hairpin-like right after the first straight, the long sweepers of the loops.
    struct Case {
        float s;
        int direction;  // -1 left, +1 right
        int severity;
    };
    const Case cases[] = {
        {12000.0f, -1, 4},  {21000.0f, 1, 3},   {35000.0f, -1, 3},  {53000.0f, -1, 5},
        {72500.0f, 1, 4},   {108000.0f, -1, 4}, {133000.0f, 1, 4},  {144000.0f, -1, 4},
        {165500.0f, -1, 4}, {180500.0f, 1, 3},  {198000.0f, -1, 5}, {210500.0f, -1, 4},
    };
    const char* const kSeverity[] = {"", "one", "two", "three", "four", "five", "six"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        const assetgen::PaceNote* note = NoteAt(c.s);
        ASSERT_NE(note, nullptr) << "no corner called there";
        EXPECT_TRUE(Says(*note, c.direction < 0 ? "left" : "right"));
        EXPECT_EQ(note->direction, c.direction);
        EXPECT_LE(std::abs(note->severity - c.severity), 1) << note->severity;
        EXPECT_TRUE(Says(*note, kSeverity[note->severity]));
        // The circle through the centre line there gives the same step within one.
        EXPECT_LE(std::abs(assetgen::SeverityForRadius(CircleRadius(c.s)) - note->severity), 1)
            << CircleRadius(c.s);
    }
    // Severity steps follow the radius table.
    const std::pair<float, int> steps[] = {{1000.0f, 1}, {1500.0f, 2}, {3000.0f, 3},
                                           {5000.0f, 4}, {7000.0f, 5}, {12000.0f, 6}};
    for (const auto& [radius, severity] : steps) {
        EXPECT_EQ(assetgen::SeverityForRadius(radius), severity) << radius;
    }
}

TEST(PaceNotes, CrestsAndJumpsAreCalledWhereTheRoadHasThem) {
    const assetgen::Course& course = assetgen::TheCourse();
    auto slope = [](float s) {
        return (assetgen::RoadHeight(s + 50.0f) - assetgen::RoadHeight(s - 50.0f)) / 100.0f;
    };
    // Summits of the height profile and how sharply the slope turns over them.
    struct Summit {
        float s;
        float bend;  // fall of the slope from 300 before to 300 after the top
    };
    std::vector<Summit> summits;
    for (float s = 0.0f; s < course.length; s += 25.0f) {
        if (slope(s - 25.0f) > 0.0f && slope(s) <= 0.0f) {
            summits.push_back({s, slope(s - 300.0f) - slope(s + 300.0f)});
        }
    }
    auto calledNear = [](float s, const char* word, float before, float after) {
        for (const assetgen::PaceNote& note : assetgen::ThePaceNotes()) {
            if (Says(note, word) && s >= note.start - before && s <= note.end + after) {
                return true;
            }
        }
        return false;
    };
    // The two jumps of the course sit at 88000 and 152000.
    int jumps = 0;
    for (const Summit& top : summits) {
        if (top.bend > 0.3f) {
            ++jumps;
            EXPECT_TRUE(calledNear(top.s, "jump", 50.0f, 50.0f)) << "jump at " << top.s;
            EXPECT_LT(std::min(std::fabs(top.s - 88000.0f), std::fabs(top.s - 152000.0f)), 300.0f);
        } else if (top.bend > 0.007f) {
            // A summit that hides the road beyond it from the cockpit (the slope turns by more
            // than 0.6 % over 600 units) is called as a crest.
            EXPECT_TRUE(calledNear(top.s, "crest", 600.0f, 50.0f)) << "crest at " << top.s;
        }
    }
    EXPECT_EQ(jumps, 2);
    // Every crest called is a summit, every caution follows one closely.
    for (const assetgen::PaceNote& note : assetgen::ThePaceNotes()) {
        SCOPED_TRACE(note.start);
        if (Says(note, "crest")) {
            bool summit = false;
            for (const Summit& top : summits) {
                summit = summit || (top.s >= note.start - 600.0f && top.s <= note.end + 50.0f);
            }
            EXPECT_TRUE(summit);
        }
        if (Says(note, "caution")) {
            bool after = false;
            for (const Summit& top : summits) {
                after = after || (note.start - top.s > 0.0f && note.start - top.s < 4000.0f &&
                                  top.bend > 0.006f);
            }
            EXPECT_TRUE(after);
        }
    }
}

TEST(PaceNotes, CallsStartAndFinishAtTheLineAndLinkCloseNotes) {
    const std::vector<assetgen::PaceNote>& notes = assetgen::ThePaceNotes();
    ASSERT_GE(notes.size(), 10u);
    EXPECT_EQ(notes.front().words.front(), "start");
    EXPECT_EQ(notes.front().start, 0.0f);
    EXPECT_EQ(notes.back().words, std::vector<std::string>{"finish"});
    EXPECT_EQ(notes.back().start, assetgen::TheCourse().length);
    float passed = 0.0f;
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        SCOPED_TRACE(notes[i].start);
        EXPECT_LE(notes[i].start, notes[i + 1].start) << "route order";
        passed = std::max(passed, notes[i].end);
        const float gap = notes[i + 1].start - passed;
        const std::string& last = notes[i].words.back();
        if (notes[i + 1].kind == assetgen::NoteKind::Finish) {
            continue;
        }
        if (gap < 1500.0f) {
            EXPECT_EQ(last, "into");
        } else if (gap < 3500.0f) {
            EXPECT_EQ(last, "and");
        } else if (gap >= 7500.0f) {
            const int metres = static_cast<int>(std::min(gap / 75.0f, 300.0f)) / 100 * 100;
            EXPECT_EQ(last, std::to_string(metres));
        }
    }
    // Every word of every call has a clip: mono 16-bit, at most 22050 Hz, under a second.
    for (const assetgen::NoteWord& word : assetgen::NoteWords()) {
        SCOPED_TRACE(word.name);
        Pcm clip = LoadWav(kFiles + "notes/" + word.name + ".wav");
        EXPECT_EQ(clip.channels, 1);
        EXPECT_TRUE(clip.pcm16);
        EXPECT_LE(clip.rate, 22050);
        ASSERT_GT(clip.rate, 0);
        EXPECT_GT(clip.samples.size(), static_cast<size_t>(clip.rate / 10));
        EXPECT_LT(clip.samples.size(), static_cast<size_t>(clip.rate));
    }
}

}  // namespace
