// Damaged asset folders: each case copies the repository's files/ into a scratch folder, breaks
// it in one way, then starts the game there on the recording backend (which decodes the real
// files from disk), plays a scripted race and quits through the menu. Start-up must go on
// silently and the game must still end normally.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "asset_files.h"
#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

namespace rec = platform::recorder;
using platform::Key;
using robust::fs::path;
namespace fs = std::filesystem;

// Every file the game reads from files/, relative to it.
const char* const kAssets[] = {
    "start.jpg",
    "courses/desert/trrndesert.bmp",
    "courses/desert/trrndesert.jpg",
    "dunes/front.jpg",
    "dunes/right.jpg",
    "dunes/back.jpg",
    "dunes/left.jpg",
    "dunes/top.jpg",
    "dunes/bottom.jpg",
    "haus.jpg",
    "pfosten.jpg",
    "startflag.bmp",
    "courses/desert/map.jpg",
    "palme.bmp",
    "palme2.bmp",
    "mauer2.jpg",
    "mauer.jpg",
    "staub.bmp",
    "font.bmp",
    "lenkrad.bmp",
    "cockpit.bmp",
    "nadel.bmp",
    "eng.wav",
    "skd.wav",
    "crs.wav",
    "courses/desert/trees.bmp",
    "courses/desert/course.ini",
};

// Upper bound on a run: if the second Escape never ends the game, the loop still stops here with
// quit false, and the test fails instead of hanging. At 16 ticks a frame this is 6400 ticks of
// game time.
constexpr int kMaxFrames = 400;

// What the scripted run saw.
struct RunResult {
    bool raceStarted = false;   // the menu closed after Return on entry 1
    bool drove = false;         // the car moved under throttle
    bool menuReopened = false;  // Escape while driving opened the menu
    bool quit = false;          // RunFrame returned false
    bool finite = true;         // car state stayed finite on every frame
    // Counts the RunFrame call that returned false as well; stays 0 when the screen could not be
    // opened.
    int frames = 0;
};

// Runs the game in the current folder as RunGame does, with a scripted player instead of the
// keyboard: Return on menu entry 1, Up with some steering, a screenshot, the debug counters,
// a pause, then Escape to open the menu and Escape again to quit.
RunResult PlayScripted() {
    // An early return hands back these defaults, so a run that never got a screen fails on
    // raceStarted, drove, menuReopened and quit.
    RunResult result;
    rec::Reset();
    rec::SetTicks(100000);
    rec::SetDateTime({2024, 3, 5, 9, 7, 3});
    // The tick count has to be set before this call, because the frame clock starts from the value
    // that platform::Ticks() gives here. With fixed ticks and a fixed date, every case starts from
    // the same time.
    frame::ResetFrameClock(game::Session().renderer.clock, platform::Ticks());
    if (shell::OpenGameScreen(1024, 768, 32, "Sabulor") != 0) {
        return result;
    }
    platform::SetFrameRate(60);
    // The path is relative, so it resolves in the scratch folder that the fixture has made
    // current. Several cases remove or damage this picture; then only the drawing is skipped and
    // the start-up goes on.
    if (platform::LoadSprite(98, "files\\start.jpg")) {
        platform::DrawSprite(98, 0, 0);
    }
    platform::FlipBuffers();
    shell::BuildGame(game::Session());
    shell::RestartRace(game::Session());

    struct KeyStep {
        int frame;
        Key key;
        bool down;
    };
    // Each step is applied before RunFrame of its frame, and a key stays down until its release
    // step. Up is held for frames 5 to 39, which is 35 frames or 560 ticks, with Left down in 20
    // to 25 and Right in 30 to 33. The checks in the loop at frames 4, 40 and 52 are tied to these
    // numbers, so moving a step means moving its check too.
    const KeyStep script[] = {
        {2, Key::Return, true},  {3, Key::Return, false},  {5, Key::Up, true},
        {20, Key::Left, true},   {26, Key::Left, false},   {30, Key::Right, true},
        {34, Key::Right, false}, {40, Key::Up, false},     {41, Key::F12, true},
        {42, Key::F12, false},   {43, Key::F10, true},     {44, Key::F10, false},
        {45, Key::P, true},      {46, Key::P, false},      {48, Key::P, true},
        {49, Key::P, false},     {50, Key::Escape, true},  {51, Key::Escape, false},
        {54, Key::Escape, true}, {55, Key::Escape, false},
    };
    // Taken after RestartRace has placed the car and before the first frame, so it is the
    // reference for the distance check at frame 40.
    const float startX = game::Race().car.x;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        for (const KeyStep& step : script) {
            if (step.frame == frame) {
                rec::SetKeyDown(step.key, step.down);
            }
        }
        // Time is moved by hand, the same step before every frame, so the result does not depend
        // on how fast the machine runs the test.
        rec::AdvanceTicks(16);
        rec::ClearLog();  // the log of drawn quads would otherwise grow through the run
        const bool goOn = shell::RunFrame(game::Session());
        result.frames = frame + 1;
        const race::CarState& car = game::Race().car;
        // Checked after every frame and never set back to true, so a single NaN or infinity
        // anywhere in the run is remembered even if later frames look normal again.
        if (!std::isfinite(car.x) || !std::isfinite(car.z) || !std::isfinite(car.speed) ||
            !std::isfinite(car.heading)) {
            result.finite = false;
        }
        // Return goes down in frame 2 and up in frame 3, so by the end of frame 4 the menu has had
        // both events and must be closed.
        if (frame == 4 && game::Race().play.menuOpen == 0) {
            result.raceStarted = true;
        }
        // Frame 40 is the first one with Up released. The distance counts in either direction
        // along x, and more than 10 units is asked for, so that a small shift of a standing car
        // does not pass as driving.
        if (frame == 40 && std::fabs(game::Race().car.x - startX) > 10.0f) {
            result.drove = true;
        }
        // Lies between the two Escape presses: the first is released in frame 51 and the second
        // comes in frame 54, so the menu must be open just now.
        if (frame == 52 && game::Race().play.menuOpen == 1) {
            result.menuReopened = true;
        }
        // The game must not be stepped again once RunFrame has returned false. Leaving by break
        // also keeps result.frames at the number of the last frame played.
        if (!goOn) {
            result.quit = true;
            break;
        }
    }
    // Reached both after a quit and after the frame limit. The check functions of the cases run
    // later than this and still read the world through game::Session().
    shell::Shutdown(game::Session());
    return result;
}

// A case: how to break the scratch copy of files/, and what to check after the run.
struct Case {
    // Serves as the test name and as part of the scratch folder's name. GoogleTest wants parameter
    // names that are unique and made of letters, digits and underscores only.
    std::string name;
    // Gets the path of the scratch copy of files/ and runs before the game starts. An ASSERT in
    // here leaves only this function, which is why the test body asks HasFatalFailure()
    // afterwards.
    std::function<void(const path& files)> damage;
    // Runs after the game has quit, in the scratch folder; may inspect the world it built.
    std::function<void()> check;
    bool mustDrive = true;  // the car must have moved (false where the world may trap it)
};

// One grey level in all three channels, wrapping at 256. Pixel (10, 20) gives 70 + 60 = 130, so
// 0x828282; along the top row x = 36 gives 252 and x = 37 drops to 3, a sharp step.
uint32_t Grey(int x, int y) {
    const uint32_t v = uint32_t((x * 7 + y * 3) & 0xFF);
    return v | v << 8 | v << 16;
}

// Low rolling ground that the car can drive over.
uint32_t Gentle(int x, int y) {
    // The sum lands in the red byte as long as it is below 256. On a 129 x 129 picture it runs
    // from 0 to 256 / 8 = 32, rising by one every 8 pixels; on 4096 x 4096 it reaches 1023 and
    // carries into green.
    return uint32_t((x + y) / 8);
}

uint32_t Orange(int, int) {
    return 255 | 128 << 8 | 0 << 16;
}

// A placement map of any size holding every colour code, also on its rim, where the banner
// neighbours fall outside the picture. Colours as r + g * 256 + b * 65536.
uint32_t TrackPixel(int x, int y, int w, int h) {
    constexpr uint32_t kWhite = 0xFFFFFF, kCyan = 0xFFFF00, kMagenta = 0xFF00FF;
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kYellow = 0x00FFFF;
    // The order of the tests matters. The centre comes before the rim, so even a 1 x 1 map, whose
    // only pixel is both, gets its one white pixel.
    if (x == w / 2 && y == h / 2) {
        return kWhite;
    }
    // On a map one pixel wide every pixel is rim, so apart from the centre it holds only magenta
    // and black.
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        return (x + y) % 3 == 0 ? kMagenta : 0;
    }
    // Interior diagonal points at multiples of 7, such as (7, 7) and (14, 14).
    if (x == y && x % 7 == 0) {
        return kCyan;
    }
    const uint32_t codes[] = {kYellow, kBlue, kRed, kGreen, kYellow, kMagenta, kYellow, kRed};
    // Spreads the codes thinly: 8 of the 127 possible remainders give a colour and the others stay
    // black. Pixel (4, 23) has 12 + 115 = 127, so k is 0 and it becomes yellow.
    const int k = (x * 3 + y * 5) % 127;
    return k < 8 ? codes[k] : 0;
}

void WriteBmp(const path& file, int w, int h, const robust::PixelFn& pixel) {
    robust::WriteBytes(file, robust::BmpBytes(w, h, pixel));
}

// The damage for one format written over the heightmap: a valid file first (proves the writer),
// then the same file truncated and with its pixel data scrambled.
std::vector<uint8_t> HeightmapIn(const std::string& format) {
    // Returns undamaged bytes; the callers do the truncating and scrambling after writing them. A
    // format other than "png" or "tiff" falls through to BMP. As BMP a row is 387 bytes padded to
    // 388, so the file has 54 + 388 * 129 = 50106 bytes.
    const int size = 129;
    if (format == "png") {
        return robust::PngBytes(size, size, Gentle);
    }
    if (format == "tiff") {
        return robust::TiffBytes(size, size, Gentle);
    }
    return robust::BmpBytes(size, size, Gentle);
}

// Uses EXPECT rather than ASSERT, so a mismatch is reported and the rest of the check still runs.
void ExpectTerrain(int loaded) {
    EXPECT_EQ(shell::CurrentWorld(game::Session()).scene.terrain.loaded, loaded);
}

// The expected counts in the sky cases are 24 with a usable bottom picture and 20 without one. The
// other 20 faces are expected even when the whole dunes folder cannot be read.
int SkyFaceCount() {
    int count = 0;
    for (const scene::SceneFace& face :
         shell::CurrentWorld(game::Session()).scene.store.sceneFaces) {
        count += face.faceType == scene::SkyFace ? 1 : 0;
    }
    return count;
}

// A case without a check passes an empty function and is judged by the scripted run alone. Since
// the lambdas run long after this function has returned, they capture what they need by value.
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    // The control case: with intact files the script itself must pass, so a failure elsewhere can
    // be put down to the damage.
    cases.push_back({"Unchanged", [](const path&) {}, [] { ExpectTerrain(1); }});

    // Each asset missing, one at a time.
    for (const char* asset : kAssets) {
        std::string name = std::string("Missing_") + asset;
        for (char& c : name) {
            // Makes the path fit for a test name: "courses/desert/trees.bmp" gives
            // "Missing_courses_desert_trees_bmp". The extension stays in the name, which keeps
            // trrndesert.bmp and trrndesert.jpg apart.
            c = (c == '/' || c == '.') ? '_' : c;
        }
        const std::string file = asset;
        // mustDrive keeps its default here, so the car has to move even when the missing file is
        // the heightmap.
        cases.push_back({name, [file](const path& files) { fs::remove(files / file); }, {}});
    }
    cases.push_back({"FilesFolderEmpty",
                     [](const path& files) {
                         fs::remove_all(files);
                         fs::create_directory(files);
                     },
                     [] { ExpectTerrain(0); }});
    cases.push_back({"FilesFolderAbsent", [](const path& files) { fs::remove_all(files); },
                     [] { ExpectTerrain(0); }});
    cases.push_back({"FilesIsAFile",
                     [](const path& files) {
                         // The folder has to go first, because a file cannot be created under the
                         // name of an existing directory. Afterwards no path below files/ can be
                         // opened at all.
                         fs::remove_all(files);
                         robust::WriteBytes(files, {'n', 'o'});
                     },
                     {}});

    // Every file damaged at once, in one way per case.
    auto eachFile = [](const path& files, const std::function<void(const path&, int)>& hurt) {
        // Visits every regular file in the folder, listed in kAssets or not. The running number
        // lets a case give each file its own seed, so that the files do not all get the same
        // noise.
        int i = 0;
        for (const auto& entry : fs::recursive_directory_iterator(files)) {
            if (entry.is_regular_file()) {
                hurt(entry.path(), i++);
            }
        }
    };
    cases.push_back({"AllFilesEmpty",
                     [eachFile](const path& files) {
                         eachFile(files, [](const path& p, int) { fs::resize_file(p, 0); });
                     },
                     [] { ExpectTerrain(0); }});
    cases.push_back({"AllFilesTruncatedToHalf",
                     [eachFile](const path& files) {
                         // Half of the size, rounded down: a file of 50106 bytes keeps 25053.
                         eachFile(files, [](const path& p, int) { robust::TruncateFile(p, 0.5); });
                     },
                     {}});
    cases.push_back({"AllFilesCutInTheHeader",
                     [eachFile](const path& files) {
                         // The byte count 20 wins over the fraction 0. A BMP cut there ends in the
                         // middle of its width field, which starts at byte 18, so no heightmap can
                         // come out of it. Files shorter than 20 bytes stay as they are.
                         eachFile(files,
                                  [](const path& p, int) { robust::TruncateFile(p, 0, 20); });
                     },
                     [] { ExpectTerrain(0); }});
    cases.push_back({"AllFilesWithScrambledHeaders",
                     [eachFile](const path& files) {
                         eachFile(files, [](const path& p, int i) {
                             // The first two bytes are kept, so a BMP still begins with "BM" and a
                             // JPEG with its start marker, and the damage reaches the code behind
                             // that first test. Bytes 2 to 63 are replaced.
                             robust::ScrambleBytes(p, 2, 64, uint32_t(i + 1));
                         });
                     },
                     {},
                     false});
    // The placement map is left out: scrambled, it becomes a random map of thousands of
    // objects, which the placement-map cases and the fuzz target already cover.
    cases.push_back({"AllFilesButTheMapWithScrambledData",
                     [eachFile](const path& files) {
                         eachFile(files, [](const path& p, int i) {
                             if (p.filename() == "trees.bmp") {
                                 return;
                             }
                             const auto size = fs::file_size(p);
                             // Starting at 200 leaves the 54 header bytes of a plain BMP whole, so
                             // the picture keeps its size and gets noise as content. Files of 200
                             // bytes or less are not changed.
                             robust::ScrambleBytes(p, 200, size_t(size), uint32_t(i + 7));
                         });
                     },
                     {},
                     false});

    // One format at a time over the heightmap: valid, truncated, scrambled after the header.
    for (const std::string format : {"bmp", "png", "tiff"}) {
        // The file keeps its .bmp name whatever the format is, so the PNG and TIFF bytes must be
        // recognised by their content for the terrain to load.
        cases.push_back({"HeightmapValid_" + format,
                         [format](const path& files) {
                             robust::WriteBytes(files / "courses/desert/trrndesert.bmp",
                                                HeightmapIn(format));
                         },
                         [] { ExpectTerrain(1); }});
        cases.push_back({"HeightmapTruncated_" + format,
                         [format](const path& files) {
                             robust::WriteBytes(files / "courses/desert/trrndesert.bmp",
                                                HeightmapIn(format));
                             robust::TruncateFile(files / "courses/desert/trrndesert.bmp", 0.4);
                         },
                         {},
                         false});
        cases.push_back(
            {"HeightmapScrambled_" + format,
             [format](const path& files) {
                 robust::WriteBytes(files / "courses/desert/trrndesert.bmp", HeightmapIn(format));
                 // Byte 30 means something else in each format: in the BMP it is the compression
                 // field, in the PNG it lies in the header chunk's checksum (bytes 29 to 32), and
                 // in the TIFF it is the height value of the second table entry. The damage runs
                 // on from there through byte 399.
                 robust::ScrambleBytes(files / "courses/desert/trrndesert.bmp", 30, 400, 99);
             },
             {},
             false});
    }
    cases.push_back({"HeightmapJpegTruncated",
                     [](const path& files) {
                         ASSERT_TRUE(robust::WriteJpeg(files / "courses/desert/trrndesert.bmp", 129,
                                                       129, Grey));
                         robust::TruncateFile(files / "courses/desert/trrndesert.bmp", 0.5);
                     },
                     {}});
    cases.push_back({"HeightmapJpegScrambled",
                     [](const path& files) {
                         ASSERT_TRUE(robust::WriteJpeg(files / "courses/desert/trrndesert.bmp", 129,
                                                       129, Grey));
                         const auto size = fs::file_size(files / "courses/desert/trrndesert.bmp");
                         // Hits 300 bytes starting a third of the way in; for a file of 9000 bytes
                         // these are 3000 to 3299.
                         robust::ScrambleBytes(files / "courses/desert/trrndesert.bmp",
                                               size_t(size) / 3, size_t(size) / 3 + 300, 5);
                     },
                     {},
                     false});
    cases.push_back({"TiffStripBeyondTheFile",
                     [](const path& files) {
                         robust::WriteBytes(files / "courses/desert/trrndesert.bmp",
                                            HeightmapIn("tiff"));
                         // StripOffsets (entry 5) and StripByteCounts (entry 8) point far away.
                         robust::PokeLe32(files / "courses/desert/trrndesert.bmp", 10 + 5 * 12 + 8,
                                          0x7FFFFFF0u);
                         robust::PokeLe32(files / "courses/desert/trrndesert.bmp", 10 + 8 * 12 + 8,
                                          0x7FFFFFF0u);
                     },
                     [] { ExpectTerrain(0); }});
    cases.push_back({"PngBadChecksums",
                     [](const path& files) {
                         std::vector<uint8_t> png = robust::PngBytes(129, 129, Grey);
                         // The pixel data of this PNG begins at byte 48, so starting at 60 spares
                         // the signature, the header chunk and the zlib header. The XOR value is
                         // not zero, so each touched byte really changes and the stored checksums
                         // no longer fit.
                         for (size_t i = 60; i < png.size(); i += 97) {
                             png[i] ^= 0x5A;
                         }
                         robust::WriteBytes(files / "courses/desert/trees.bmp", png);
                     },
                     {}});

    // BMP headers that lie about the picture.
    struct BmpLie {
        const char* name;
        size_t offset;
        uint32_t value;
        int loaded;  // the heightmap's fate, -1 when either is fine
    };
    // Offsets follow the order in which BmpBytes writes the header: 10 data offset, 18 width, 22
    // height, 28 bits per pixel, 46 palette size. Read as signed numbers, 0xFFFFFF00 is -256 and
    // 0x80000001 is -2147483647. The poke at 28 is four bytes wide and also covers the low half of
    // the compression field, which is zero already.
    const BmpLie lies[] = {
        {"BmpNegativeWidth", 18, 0xFFFFFF00u, 0},     {"BmpZeroHeight", 22, 0, 0},
        {"BmpTopDownHugeHeight", 22, 0x80000001u, 0}, {"BmpZeroBitsPerPixel", 28, 0, 0},
        {"BmpDataOffsetPastEnd", 10, 0x7FFFFFFFu, 0}, {"BmpHugePalette", 46, 0x40000000u, -1},
    };
    for (const BmpLie& lie : lies) {
        const size_t offset = lie.offset;
        const uint32_t value = lie.value;
        const int loaded = lie.loaded;
        cases.push_back({lie.name,
                         [offset, value](const path& files) {
                             // The same lie goes into the heightmap, the placement map and the
                             // font, so three users of the picture loader meet it in one run; only
                             // the terrain has an expected result.
                             for (const char* name : {"courses/desert/trrndesert.bmp",
                                                      "courses/desert/trees.bmp", "font.bmp"}) {
                                 WriteBmp(files / name, 64, 64, Gentle);
                                 robust::PokeLe32(files / name, offset, value);
                             }
                         },
                         [loaded] {
                             if (loaded >= 0) {
                                 ExpectTerrain(loaded);
                             }
                         }});
    }

    // WAV files that are damaged or lie.
    cases.push_back({"WavTruncatedAndOddRates",
                     [](const path& files) {
                         robust::WriteBytes(files / "eng.wav", robust::WavBytes(0, 100));
                         // The byte rate in the header is rate * 2 in 32 bits, so it wraps to
                         // 0xFFFFFFFE here.
                         robust::WriteBytes(files / "skd.wav", robust::WavBytes(0xFFFFFFFFu, 100));
                         robust::WriteBytes(files / "crs.wav", robust::WavBytes(22050, 1000));
                         // The header takes 44 bytes, so a cut at 30 falls inside the format
                         // chunk, in the byte rate just after the sample rate.
                         robust::TruncateFile(files / "crs.wav", 0, 30);
                     },
                     {}});
    cases.push_back({"WavHeaderOnly",
                     [](const path& files) {
                         for (const char* name : {"eng.wav", "skd.wav", "crs.wav"}) {
                             // With no samples the file is just the 44-byte header, which
                             // truthfully gives a data length of 0.
                             robust::WriteBytes(files / name, robust::WavBytes(44100, 0));
                         }
                     },
                     {}});

    // Files that are really another format.
    cases.push_back({"FilesOfAnotherFormat",
                     [](const path& files) {
                         robust::WriteBytes(files / "font.bmp", robust::WavBytes(22050, 500));
                         robust::WriteBytes(files / "eng.wav", robust::BmpBytes(8, 8, Grey));
                         // The only swap with a definite result: a JPEG under the .bmp name is
                         // still a usable heightmap, so the terrain is expected to load.
                         ASSERT_TRUE(robust::WriteJpeg(files / "courses/desert/trrndesert.bmp", 129,
                                                       129, Gentle));
                         robust::WriteBytes(files / "haus.jpg", robust::PngBytes(32, 32, Orange));
                         robust::WriteBytes(files / "dunes" / "front.jpg",
                                            robust::TiffBytes(64, 64, Orange));
                         robust::WriteBytes(files / "start.jpg", {'<', 'h', 't', 'm', 'l', '>'});
                     },
                     [] { ExpectTerrain(1); }});

    // Pictures of other sizes than the game's.
    struct Heightmap {
        const char* name;
        int w, h;
        int loaded;
    };
    // The table pins which shapes count as a heightmap: taller than wide loads, wider than tall
    // does not, and 2 x 2 is the smallest here that does. The 4096 x 4096 file has 12288 bytes a
    // row and takes about 50 MB in the scratch folder while its case runs.
    const Heightmap heightmaps[] = {
        {"HeightmapWiderThanTall", 300, 200, 0},
        {"Heightmap1x1", 1, 1, 0},
        {"Heightmap2x2", 2, 2, 1},
        {"HeightmapTallerThanWide", 65, 300, 1},
        {"Heightmap4096", 4096, 4096, 0},
        {"Heightmap16385x1", 16385, 1, 0},
    };
    for (const Heightmap& hm : heightmaps) {
        const int w = hm.w, h = hm.h, loaded = hm.loaded;
        cases.push_back({hm.name,
                         [w, h](const path& files) {
                             WriteBmp(files / "courses/desert/trrndesert.bmp", w, h, Gentle);
                         },
                         [loaded] { ExpectTerrain(loaded); }});
    }
    struct Map {
        const char* name;
        int w, h;
    };
    for (const Map& map : {Map{"PlacementMap300x200", 300, 200}, Map{"PlacementMap10x10", 10, 10},
                           Map{"PlacementMap1x1", 1, 1}, Map{"PlacementMap1x600", 1, 600}}) {
        const int w = map.w, h = map.h;
        cases.push_back({map.name,
                         [w, h](const path& files) {
                             // TrackPixel needs the size of the map to find its centre and rim,
                             // but a PixelFn is only handed x and y, so the lambda carries w and h
                             // along.
                             WriteBmp(files / "courses/desert/trees.bmp", w, h,
                                      [w, h](int x, int y) { return TrackPixel(x, y, w, h); });
                         },
                         {},
                         false});
    }
    cases.push_back({"HudArtTiny",
                     [](const path& files) {
                         WriteBmp(files / "font.bmp", 64, 64, Orange);
                         WriteBmp(files / "startflag.bmp", 16, 8, Orange);
                         WriteBmp(files / "cockpit.bmp", 10, 10, Orange);
                         WriteBmp(files / "lenkrad.bmp", 1, 1, Orange);
                         WriteBmp(files / "nadel.bmp", 1, 1, Orange);
                         ASSERT_TRUE(
                             robust::WriteJpeg(files / "courses/desert/map.jpg", 1, 1, Orange));
                         WriteBmp(files / "staub.bmp", 1, 1, Orange);
                     },
                     {}});
    cases.push_back(
        {"TerrainTexture1x1",
         [](const path& files) {
             ASSERT_TRUE(robust::WriteJpeg(files / "courses/desert/trrndesert.jpg", 1, 1, Orange));
         },
         [] { ExpectTerrain(1); }});
    cases.push_back(
        {"SkyPicturesWidth1",
         [](const path& files) {
             // Even pictures one pixel wide must give the full sky, so all 24 faces are expected.
             for (const char* side : {"front", "right", "back", "left", "top", "bottom"}) {
                 ASSERT_TRUE(robust::WriteJpeg(files / "dunes" / (std::string(side) + ".jpg"), 1, 7,
                                               Orange));
             }
         },
         [] { EXPECT_EQ(SkyFaceCount(), 24); }});
    cases.push_back({"SkyPicturesOddWidth",
                     [](const path& files) {
                         // The bottom picture is left as it was, so the sky mixes odd-sized
                         // pictures with one of the usual size.
                         for (const char* side : {"front", "right", "back", "left", "top"}) {
                             ASSERT_TRUE(robust::WriteJpeg(
                                 files / "dunes" / (std::string(side) + ".jpg"), 333, 111, Orange));
                         }
                     },
                     {}});
    cases.push_back({"SkyFolderIsAFile",
                     [](const path& files) {
                         fs::remove_all(files / "dunes");
                         robust::WriteBytes(files / "dunes", robust::BmpBytes(4, 4, Orange));
                     },
                     [] { EXPECT_EQ(SkyFaceCount(), 20); }});
    cases.push_back({"SkyBottomIsAFolder",
                     [](const path& files) {
                         // The name still exists but there is nothing to read behind it, unlike in
                         // the Missing case for the same picture.
                         fs::remove(files / "dunes" / "bottom.jpg");
                         fs::create_directory(files / "dunes" / "bottom.jpg");
                     },
                     [] { EXPECT_EQ(SkyFaceCount(), 20); }});
    cases.push_back(
        {"PicturesOver16384Refused",
         [](const path& files) {
             // Each picture is one pixel over the limit on one side, in a different format each,
             // so the refusal does not rest on a single decoder. The game must still start, drive
             // and quit.
             WriteBmp(files / "font.bmp", 16385, 1, Orange);
             robust::WriteBytes(files / "startflag.bmp", robust::PngBytes(1, 16385, Orange));
             robust::WriteBytes(files / "dunes" / "top.jpg", robust::TiffBytes(16385, 1, Orange));
         },
         [] {
             EXPECT_FALSE(platform::QuadExists(188));
             EXPECT_FALSE(platform::QuadExists(133));
             EXPECT_FALSE(platform::QuadExists(2104));
         }});
    return cases;
}

// Built on the first call and kept from then on. The test parameter is an index into this list, so
// the fixture, the test body and the name generator must all see the same list in the same order.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = AllCases();
    return cases;
}

// Makes the scratch folder with a copy of files/, enters it, and leaves and removes it after.
class BadAssetsTest : public ::testing::TestWithParam<size_t> {
protected:
    // The current folder is noted before anything changes it. Process id and case name keep
    // parallel runs and different cases apart, and the first remove_all clears what an aborted run
    // may have left under the same name. The damage is done to the copy, so the repository's
    // files/ is only read.
    void SetUp() override {
        source_ = path(SABULOR_SOURCE_DIR) / "files";
        previous_ = fs::current_path();
        scratch_ = fs::temp_directory_path() / ("sabulor-bad-assets-" + std::to_string(getpid()) +
                                                "-" + Cases()[GetParam()].name);
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        fs::copy(source_, scratch_ / "files", fs::copy_options::recursive);
        fs::current_path(scratch_);
    }
    void TearDown() override {
        // Going back comes first, so that the process is not standing in the folder it deletes.
        // The error code overload keeps a failed clean-up from throwing out of the test.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }
    path source_, previous_, scratch_;
};

TEST_P(BadAssetsTest, StartsPlaysAndQuitsSilently) {
    const Case& c = Cases()[GetParam()];
    // Guards against a stale list: removing a file that was never there would not be an error, and
    // its Missing case would pass without testing anything.
    for (const char* asset : kAssets) {
        ASSERT_TRUE(fs::exists(source_ / asset)) << "the repository's files/ lacks " << asset;
    }
    c.damage(scratch_ / "files");
    // Stops when the damage could not be made, for example when a JPEG failed to encode; otherwise
    // the run would be judged on files that were not broken as intended.
    if (HasFatalFailure()) {
        return;
    }
    const RunResult run = PlayScripted();
    EXPECT_TRUE(run.raceStarted);
    if (c.mustDrive) {
        EXPECT_TRUE(run.drove);
    }
    EXPECT_TRUE(run.menuReopened);
    EXPECT_TRUE(run.finite);
    EXPECT_TRUE(run.quit) << "still running after " << run.frames << " frames";
    // The quit fade takes about 70 frames after the menu's Escape at frame 55.
    EXPECT_GT(run.frames, 110);
    if (c.check) {
        c.check();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadAssetsTest, ::testing::Range(size_t(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return Cases()[info.param].name;
                         });

// The loader's size limit at its border, directly: 16384 is read, 16385 is refused.
TEST(ImageSizeLimitTest, SidesOver16384AreRefused) {
    const path dir = fs::temp_directory_path() / ("sabulor-size-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct SizeCase {
        std::string file;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    // The tall PNG also exercises the writer: 16384 rows of 4 bytes make 65536 bytes, one more
    // than a stored block can hold, so it needs a second block with a single byte.
    const SizeCase cases[] = {
        {"wide.bmp", robust::BmpBytes(16384, 1, Orange), true},
        {"wider.bmp", robust::BmpBytes(16385, 1, Orange), false},
        {"tall.png", robust::PngBytes(1, 16384, Orange), true},
        {"taller.png", robust::PngBytes(1, 16385, Orange), false},
        {"wider.tif", robust::TiffBytes(16385, 1, Orange), false},
    };
    rec::Reset();
    platform::OpenDisplay(1024, 768, "size");
    for (const SizeCase& c : cases) {
        robust::WriteBytes(dir / c.file, c.bytes);
        EXPECT_EQ(platform::LoadTexture(2500, (dir / c.file).string()), c.loads) << c.file;
        // All cases share one slot, and each refused file follows an accepted one or another
        // refusal. The width must therefore be 0 after a refusal: the picture loaded before must
        // not remain in the slot.
        EXPECT_EQ(platform::SpriteWidth(2500) > 0, c.loads) << c.file;
    }
    const path jpeg = dir / "wider.jpg";
    // Kept out of the table because the JPEG writer goes straight to a file and returns no bytes.
    ASSERT_TRUE(robust::WriteJpeg(jpeg, 16385, 1, Orange));
    EXPECT_FALSE(platform::LoadTexture(2500, jpeg.string()));
    fs::remove_all(dir);
}

// Peak resident memory of this process so far, in MB.
long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is a high-water mark, so it never falls when memory
    // is given back.
    return usage.ru_maxrss / 1024;
}

// A file of a few kilobytes whose header claims a 16384 x 16384 picture must be refused
// before a gigabyte of pixels is made for it: a damaged asset would otherwise cost seconds
// and most of the memory at start-up.
TEST(ImageSizeLimitTest, SmallFileClaimingAHugePictureIsRefusedCheaply) {
    const path dir = fs::temp_directory_path() / ("sabulor-claim-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const path bmp = dir / "claim.bmp";
    robust::WriteBytes(bmp, robust::BmpBytes(64, 64, Orange));
    // The file really holds 64 x 64 pixels in 12342 bytes; bytes 18 and 22 are the width and
    // height fields. At 4 bytes a pixel the claimed picture would need 16384 * 16384 * 4 bytes,
    // which is 1 GiB.
    robust::PokeLe32(bmp, 18, 16384);
    robust::PokeLe32(bmp, 22, 16384);
    const path png = dir / "claim.png";
    robust::WriteBytes(png, robust::PngHeaderOnly(16384, 16384));
    const path jpeg = dir / "claim.jpg";
    // The width is already the full 16384, so only the height has to be forged afterwards, from 8
    // to 16384.
    ASSERT_TRUE(robust::WriteJpeg(jpeg, 16384, 8, Orange));
    std::vector<uint8_t> bytes = robust::ReadBytes(jpeg);
    // Starts behind the 2-byte start marker. After FF C0 come two length bytes and one precision
    // byte, so the height sits at i + 5 and i + 6, high byte first: 0x40, 0x00 is 16384.
    for (size_t i = 2; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // start of frame: height follows
            bytes[i + 5] = 0x40;
            bytes[i + 6] = 0x00;
            break;
        }
    }
    robust::WriteBytes(jpeg, bytes);

    rec::Reset();
    platform::OpenDisplay(1024, 768, "claims");
    for (const path& file : {bmp, png, jpeg}) {
        // Since the peak only rises, the difference shows what this one load added on top of
        // everything before it. The limit of 256 MB leaves room for small buffers but not for the
        // 1 GiB of pixels.
        const long before = PeakMegabytes();
        EXPECT_FALSE(platform::LoadTexture(2500, file.string())) << file.filename();
        platform::FreeSprite(2500);
        EXPECT_LT(PeakMegabytes() - before, 256)
            << file.filename() << " of " << fs::file_size(file) << " bytes";
    }
    fs::remove_all(dir);
}

}  // namespace
