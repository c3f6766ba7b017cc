// Tests of the built-in course folders beside the desert (files/courses/<id>/): the manifest
// and the pictures it names, the placement map read by the game's rules (one start line,
// checkpoints on the road in a plain driving order, obstacles off it), the route derived from
// the folder against the course's design, the lap time that route implies, and the pace notes
// written by `sabulor_assetgen notes DIR`.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "course_design.h"
#include "course_folder.h"

namespace {

const std::string kFiles = std::string(SABULOR_SOURCE_DIR) + "/files/";
const std::string kDesert = kFiles + "courses/desert/";  // today's course, bytes unchanged

std::string FolderOf(const assetgen::CourseDesign& design) {
    return kFiles + "courses/" + design.id;
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Picture {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * w + x) * 3];
    }
};

Picture Load(const std::string& path) {
    Picture pic;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        return pic;
    }
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    pic.w = conv->w;
    pic.h = conv->h;
    pic.rgb.resize(static_cast<size_t>(pic.w) * pic.h * 3);
    SDL_LockSurface(conv);
    for (int y = 0; y < pic.h; ++y) {
        const auto* row = static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch;
        std::copy(row, row + pic.w * 3, &pic.rgb[static_cast<size_t>(y) * pic.w * 3]);
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return pic;
}

// A course folder read back, with its design's model beside it.
struct Built {
    const assetgen::CourseModel* model = nullptr;
    assetgen::CourseFolder folder;
    assetgen::Course route;
};

const std::vector<Built>& AllBuilt() {
    static const std::vector<Built> all = [] {
        std::vector<Built> out;
        for (size_t i = 0; i < assetgen::CourseDesigns().size(); ++i) {
            Built b;
            b.model = &assetgen::TheCourseModel(i);
            std::string error;
            if (assetgen::ReadCourseFolder(FolderOf(assetgen::CourseDesigns()[i]), b.folder,
                                           error)) {
                b.route = assetgen::DeriveRoute(b.folder);
            } else {
                ADD_FAILURE() << error;
            }
            out.push_back(std::move(b));
        }
        return out;
    }();
    return all;
}

class BuiltInCourses : public ::testing::TestWithParam<size_t> {
protected:
    const Built& B() const {
        return AllBuilt()[GetParam()];
    }
    const assetgen::CourseDesign& Design() const {
        return assetgen::CourseDesigns()[GetParam()];
    }
};

std::string ParamName(const ::testing::TestParamInfo<size_t>& info) {
    return assetgen::CourseDesigns()[info.param].id;
}

TEST_P(BuiltInCourses, ManifestNamesPicturesOfTheSizesTheGameReads) {
    const assetgen::CourseFolder& f = B().folder;
    const std::set<std::string> known = {"name",      "author",    "description",
                                         "placement", "heightmap", "terrain",
                                         "map",       "notes",     "sky"};
    for (const auto& [key, value] : f.manifest) {
        EXPECT_EQ(known.count(key), 1u) << key;
        EXPECT_FALSE(value.empty()) << key;
    }
    for (const char* key :
         {"name", "author", "description", "placement", "heightmap", "terrain", "map", "notes"}) {
        EXPECT_EQ(f.manifest.count(key), 1u) << key;
    }
    EXPECT_EQ(f.manifest.at("name"), Design().name);
    // The same sizes and formats as the desert's placement map and heightmap.
    const Picture desertPlacement = Load(kDesert + "trees.bmp");
    const Picture desertHeights = Load(kDesert + "trrndesert.bmp");
    EXPECT_EQ(f.placementWidth, desertPlacement.w);
    EXPECT_EQ(f.placementHeight, desertPlacement.h);
    EXPECT_EQ(f.heightmapWidth, desertHeights.w);
    EXPECT_EQ(f.heightmapHeight, desertHeights.h);
    const std::string dir = FolderOf(Design()) + "/";
    EXPECT_EQ(ReadBytes(dir + f.manifest.at("placement")).size(),
              ReadBytes(kDesert + "trees.bmp").size());
    EXPECT_EQ(ReadBytes(dir + f.manifest.at("heightmap")).size(),
              ReadBytes(kDesert + "trrndesert.bmp").size());
    const Picture terrain = Load(dir + f.manifest.at("terrain"));
    EXPECT_EQ(terrain.w, 2048);
    EXPECT_EQ(terrain.h, 2048);
    const Picture map = Load(dir + f.manifest.at("map"));
    EXPECT_EQ(map.w, 128);
    EXPECT_EQ(map.h, 128);
    // A sky of its own is six square pictures as the desert's.
    if (f.manifest.count("sky") != 0) {
        for (const char* side : {"front", "right", "back", "left", "top", "bottom"}) {
            const Picture own = Load(dir + f.manifest.at("sky") + "/" + side + ".jpg");
            const Picture dunes = Load(kFiles + "dunes/" + side + ".jpg");
            EXPECT_EQ(own.w, dunes.w) << side;
            EXPECT_EQ(own.h, dunes.h) << side;
        }
    }
    // Every placement pixel is black or one of the game's seven colours, each channel 0 or 255.
    const Picture placement = Load(dir + f.manifest.at("placement"));
    for (int y = 0; y < placement.h; ++y) {
        for (int x = 0; x < placement.w; ++x) {
            const uint8_t* p = placement.At(x, y);
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(p[k] == 0 || p[k] == 255) << x << "," << y;
            }
        }
    }
}

TEST_P(BuiltInCourses, OneStartLineAndCheckpointsOnTheRoadInDrivingOrder) {
    const assetgen::CourseFolder& f = B().folder;
    const assetgen::CourseModel& m = *B().model;
    ASSERT_EQ(f.startCount, 1);
    // The car starts 2500 before the line heading +x: the road runs along +x there.
    for (float x = f.startLine.x - 3000.0f; x <= f.startLine.x + 1500.0f; x += 250.0f) {
        EXPECT_LT(m.Road(x, f.startLine.z).distance, 60.0f) << x;
    }
    ASSERT_GE(f.checkpoints.size(), 8u);
    // Nearest-next from the start line meets them in driving order, round the whole lap.
    float last = 0.0f;
    for (size_t i : assetgen::DrivingOrder(f)) {
        const assetgen::Vec2 c = f.checkpoints[i];
        EXPECT_LT(m.Road(c.x, c.z).distance, 300.0f);
        float best = 1e30f;
        float s = 0.0f;
        for (const assetgen::RoadPoint& p : m.course.line) {
            const float d = std::hypot(p.x - c.x, p.z - c.z);
            if (d < best) {
                best = d;
                s = p.s;
            }
        }
        EXPECT_GT(s, last) << "checkpoint " << i << " out of driving order";
        EXPECT_LT(s - last, Design().checkpointSpacing + 300.0f);
        last = s;
    }
    EXPECT_LT(m.course.length - last, Design().checkpointSpacing);
}

TEST_P(BuiltInCourses, ObstaclesStayOffTheRoad) {
    const assetgen::CourseModel& m = *B().model;
    int houses = 0;
    for (const assetgen::PlacementPixel& p : m.pixels) {
        const assetgen::Vec2 w = assetgen::PixelWorld(p.c, p.r);
        // Obstacle circles as the game builds them: palms 100, posts 50, houses 800.
        if (p.marker == assetgen::Marker::Palm) {
            EXPECT_GE(m.Road(w.x, w.z).distance, 1000.0f) << p.c << "," << p.r;
        } else if (p.marker == assetgen::Marker::Post) {
            EXPECT_GE(m.Road(w.x, w.z).distance, 750.0f) << p.c << "," << p.r;
        } else if (p.marker == assetgen::Marker::House) {
            ++houses;
            const float d = m.Road(std::round(w.x) - 600.0f, std::round(w.z) + 600.0f).distance;
            EXPECT_GE(d, assetgen::kRoadHalfWidth + 800.0f + 250.0f) << p.c << "," << p.r;
        }
    }
    if (Design().villageTo > Design().villageFrom) {
        // Houses close to the road: a street, not a village off to the side.
        EXPECT_GE(houses, 6);
    }
}

TEST_P(BuiltInCourses, RouteFromTheFolderIsClosedAndFollowsTheRoad) {
    const assetgen::Course& route = B().route;
    const assetgen::CourseModel& m = *B().model;
    ASSERT_GT(route.line.size(), 100u);
    // Closed: the last sample leads back to the first one step on.
    const assetgen::RoadPoint& first = route.line.front();
    const assetgen::RoadPoint& last = route.line.back();
    EXPECT_LT(std::hypot(first.x - last.x, first.z - last.z), 30.0f);
    EXPECT_NEAR(first.x, B().folder.startLine.x, 1.0f);
    // Every route point is on the painted road, and the road is all covered by the route.
    float worst = 0.0f;
    for (const assetgen::RoadPoint& p : route.line) {
        worst = std::max(worst, m.Road(p.x, p.z).distance);
    }
    // Within the loose sand of the verge (the banners stand 830 out), and never cutting a
    // bend by much.
    EXPECT_LT(worst, 830.0f) << "route leaves the road";
    EXPECT_NEAR(route.length, m.course.length, m.course.length * 0.04f);
    // Drivable: the ground along it is inside the world and never a wall.
    const size_t n = route.line.size();
    for (size_t i = 0; i < n; ++i) {
        const assetgen::RoadPoint& a = route.line[i];
        const assetgen::RoadPoint& b = route.line[(i + 8) % n];
        ASSERT_GT(std::min(a.x, a.z), 1500.0f);
        ASSERT_LT(std::max(a.x, a.z), assetgen::kWorldSize - 1500.0f);
        const float ha = m.TerrainHeight(static_cast<int>(a.x), static_cast<int>(a.z));
        const float hb = m.TerrainHeight(static_cast<int>(b.x), static_cast<int>(b.z));
        EXPECT_LT(std::fabs(hb - ha) / 200.0f, 0.55f) << "at s " << a.s;
    }
}

// The lap at the grip limit (a driver better than any player): the canyon's about 90 s lap
// and the flats' 2.5 minutes, less what a player loses to braking early, sliding and landing.
// The desert loop, driven the same way, lies between them.
TEST_P(BuiltInCourses, LapLengthGivesTheTargetLapTime) {
    const float ideal = assetgen::IdealLapSeconds(B().route.line, B().route.length);
    const assetgen::Course& desert = assetgen::TheCourse();
    const float desertIdeal = assetgen::IdealLapSeconds(desert.line, desert.length);
    std::printf("%s: lap %.0f units, %.1f s at the grip limit (desert %.1f s)\n", Design().id,
                B().route.length, ideal, desertIdeal);
    if (Design().ground == assetgen::Ground::Canyon) {
        EXPECT_GT(ideal, 70.0f);
        EXPECT_LT(ideal, 90.0f);
        EXPECT_LT(ideal, desertIdeal);
        // Slow: the average speed is far below the desert's.
        EXPECT_LT(B().route.length / ideal, 0.5f * desert.length / desertIdeal);
    } else {
        EXPECT_GT(ideal, 100.0f);
        EXPECT_LT(ideal, 150.0f);
        EXPECT_GT(ideal, 1.2f * desertIdeal);
    }
}

// Counts of the words of the notes.
std::map<std::string, int> NoteWords(const std::string& path, float& length, int& notes,
                                     std::vector<std::pair<float, float>>& corners) {
    std::map<std::string, int> words;
    std::ifstream in(path);
    std::string line;
    notes = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "length") {
            fields >> length;
        } else if (kind == "note") {
            float start = 0.0f, end = 0.0f;
            fields >> start >> end;
            EXPECT_LE(start, end) << line;
            EXPECT_LE(end, length + 1.0f) << "note beyond the lap: " << line;
            ++notes;
            std::string word;
            while (fields >> word) {
                ++words[word];
                if (word == "left" || word == "right") {
                    corners.push_back({start, end});
                }
            }
        }
    }
    return words;
}

TEST_P(BuiltInCourses, PaceNotesCallTheCharacterOfTheCourse) {
    float length = 0.0f;
    int notes = 0;
    std::vector<std::pair<float, float>> corners;
    const std::map<std::string, int> words =
        NoteWords(FolderOf(Design()) + "/notes.txt", length, notes, corners);
    EXPECT_NEAR(length, B().route.length, 1.0f);
    EXPECT_EQ(words.count("start"), 1u);
    EXPECT_EQ(words.count("finish"), 1u);
    // Every word has its recording among the shared clips.
    for (const auto& [word, count] : words) {
        EXPECT_TRUE(std::filesystem::exists(kFiles + "notes/" + word + ".wav")) << word;
    }
    auto count = [&](const char* w) { return words.count(w) != 0 ? words.at(w) : 0; };
    if (Design().ground == assetgen::Ground::Canyon) {
        EXPECT_GE(count("one"), 4) << "hairpins";
        EXPECT_GE(count("one") + count("two"), 10);
        EXPECT_EQ(count("jump"), 0);
    } else {
        EXPECT_GE(count("jump"), 4);
        EXPECT_GE(count("crest"), 3);
        EXPECT_EQ(count("one"), 0);
        EXPECT_GE(count("100") + count("200") + count("300"), 8) << "long straights";
    }
    // Straights: the longest stretch between the end of one corner and the next corner.
    float longest = 0.0f;
    float lastCorner = 0.0f;
    for (const auto& [start, end] : corners) {
        longest = std::max(longest, start - lastCorner);
        lastCorner = std::max(lastCorner, end);
    }
    if (Design().ground == assetgen::Ground::Canyon) {
        EXPECT_LT(longest, 12000.0f);
    } else {
        EXPECT_GT(longest, 20000.0f);
    }
}

TEST(BuiltInCourseFiles, DifferFromTheDesertAndEachOther) {
    std::vector<std::vector<char>> placements{ReadBytes(kDesert + "trees.bmp")};
    std::vector<std::vector<char>> heightmaps{ReadBytes(kDesert + "trrndesert.bmp")};
    for (const assetgen::CourseDesign& d : assetgen::CourseDesigns()) {
        placements.push_back(ReadBytes(FolderOf(d) + "/placement.bmp"));
        heightmaps.push_back(ReadBytes(FolderOf(d) + "/heightmap.bmp"));
    }
    for (size_t i = 0; i < placements.size(); ++i) {
        for (size_t j = i + 1; j < placements.size(); ++j) {
            EXPECT_NE(placements[i], placements[j]) << i << " " << j;
            EXPECT_NE(heightmaps[i], heightmaps[j]) << i << " " << j;
        }
    }
}

// The desert loop's own placement map, read as any painted course: its twelve checkpoints lie
// far apart, so the route leans on the banners and may cut a deep bend, but it runs through
// every checkpoint from the start line and keeps near the road's length.
TEST(RouteFromAnyFolder, DesertPlacementGivesAClosedRouteThroughEveryCheckpoint) {
    assetgen::CourseFolder folder;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sabulor_desert_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy(kDesert + "trees.bmp", dir / "trees.bmp");
    std::filesystem::copy(kDesert + "trrndesert.bmp", dir / "trrndesert.bmp");
    std::ofstream(dir / "course.ini") << "placement = trees.bmp\nheightmap = trrndesert.bmp\n";
    std::string error;
    ASSERT_TRUE(assetgen::ReadCourseFolder(dir.string(), folder, error)) << error;
    std::filesystem::remove_all(dir);
    const assetgen::Course route = assetgen::DeriveRoute(folder);
    const assetgen::Course& desert = assetgen::TheCourse();
    EXPECT_NEAR(route.length, desert.length, desert.length * 0.1f);
    for (const assetgen::Vec2& c : folder.checkpoints) {
        float nearest = 1e30f;
        for (const assetgen::RoadPoint& p : route.line) {
            nearest = std::min(nearest, std::hypot(p.x - c.x, p.z - c.z));
        }
        EXPECT_LT(nearest, 100.0f);
    }
    for (const assetgen::RoadPoint& p : route.line) {
        ASSERT_LT(assetgen::NearestOnRoad(p.x, p.z).distance, 5000.0f) << "at s " << p.s;
    }
}

INSTANTIATE_TEST_SUITE_P(Courses, BuiltInCourses,
                         ::testing::Range<size_t>(0, assetgen::CourseDesigns().size()), ParamName);

// `sabulor_assetgen notes DIR` on a copy of a built-in course writes its committed notes again;
// on a folder without a manifest it fails with a message.
TEST(NotesCommand, WritesTheNotesOfAnyCourseFolder) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sabulor_notes_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const assetgen::CourseDesign& canyon = assetgen::CourseDesigns()[0];
    std::filesystem::create_directories(dir);
    std::filesystem::copy(FolderOf(canyon), dir / canyon.id,
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(dir / canyon.id / "notes.txt");
    const std::string tool = SABULOR_ASSETGEN;
    const std::string run = tool + " notes " + (dir / canyon.id).string() + " " + kFiles + "notes";
    ASSERT_EQ(std::system(run.c_str()), 0);
    EXPECT_EQ(ReadBytes((dir / canyon.id / "notes.txt").string()),
              ReadBytes(FolderOf(canyon) + "/notes.txt"));
    std::filesystem::create_directories(dir / "empty");
    const std::string bad = tool + " notes " + (dir / "empty").string() + " " + kFiles +
                            "notes 2> " + (dir / "err.txt").string();
    EXPECT_NE(std::system(bad.c_str()), 0);
    const std::vector<char> err = ReadBytes((dir / "err.txt").string());
    EXPECT_NE(std::string(err.begin(), err.end()).find("course.ini"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
