// The track scan of the placement map on small fixture maps: colour thresholds, the world
// position of a pixel, banner angles, palm rules, gate posts with the start banner, houses,
// maps of other sizes, the checkpoint array and the random generator.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "race_harness.h"

namespace {

using racetest::SetTerrain;
namespace rec = platform::recorder;

// A pixel colour of a map; the channels default to black, which builds nothing.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// The pure colours that the fixtures paint: white marks the start, cyan a checkpoint, magenta a
// banner, red a palm, blue a gate post and green a house. Yellow builds nothing by itself and
// turns a banner near it.
constexpr Rgb kWhite{255, 255, 255}, kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kRed{255, 0, 0},
    kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0};

// A placement image painted in memory. Tests chain Set calls on a black map and pass it to Scan,
// which registers it with the recorder under the path the scan then reads.
class PlacementMap {
public:
    PlacementMap(int width, int height)
        : width_(width), height_(height), rgba_(static_cast<size_t>(width * height * 4), 0) {
        // Byte 3 of each pixel is alpha: the map starts as opaque black.
        for (size_t i = 3; i < rgba_.size(); i += 4) {
            rgba_[i] = 255;
        }
    }
    // Columns count from the left and rows from the top. Nothing checks the range: c must stay
    // below the width, or the write lands in the next row. Returning the map lets calls be chained
    // on a temporary, which lives until the Scan call around it ends.
    PlacementMap& Set(int c, int r, Rgb colour) {
        const size_t i = static_cast<size_t>((r * width_ + c) * 4);
        rgba_[i] = colour.r;
        rgba_[i + 1] = colour.g;
        rgba_[i + 2] = colour.b;
        return *this;
    }
    void Register() const {
        rec::AddImage("files\\courses\\desert\\trees.bmp", width_, height_, rgba_);
    }

private:
    int width_ = 0, height_ = 0;
    // Four bytes a pixel, row by row: pixel (c, r) starts at (r * width + c) * 4.
    std::vector<uint8_t> rgba_;
};

// The world x expected for a column: 255 steps span 51200 units, about 200.78 each, with an offset
// of half a step. Column 5 gives 4.5 * 200.78, about 903.5.
float WorldX(int c) {
    return (static_cast<float>(c) - 0.5f) * (51200.0f / 255.0f);
}
// Rows run against z: row 0 has the largest z, and row 6 gives 248.5 * 200.78, about 49895.
float WorldZ(int r) {
    return (254.5f - static_cast<float>(r)) * (51200.0f / 255.0f);
}

// Tells what was built by the quad its faces are drawn with: in these tests 133 is the banners,
// 132 the gate posts, 130 the houses, and 4 and 5 the two palm sizes.
int CountFaces(int quad) {
    return static_cast<int>(
        std::count_if(racetest::World().scene.store.sceneFaces.begin(),
                      racetest::World().scene.store.sceneFaces.end(),
                      [quad](const scene::SceneFace& f) { return f.quadId == quad; }));
}

// Every corner of the faces drawn with the quad.
std::vector<scene::SceneVertex> CornersOf(int quad) {
    // Corners shared between faces appear once per face, so the size of the result is four times
    // the face count.
    std::vector<scene::SceneVertex> corners;
    for (const scene::SceneFace& f : racetest::World().scene.store.sceneFaces) {
        if (f.quadId == quad) {
            for (int index : {f.corner1, f.corner2, f.corner3, f.corner4}) {
                corners.push_back(
                    racetest::World().scene.store.sceneVertices[static_cast<size_t>(index)]);
            }
        }
    }
    return corners;
}

// Direction of the longest horizontal span among the corners, in [0, 180).
float SpanDirection(const std::vector<scene::SceneVertex>& corners) {
    // Starting below zero lets the first pair set a direction even if its length is 0. Squared
    // lengths are enough to find the longest.
    float best = -1.0f, direction = 0.0f;
    for (const auto& a : corners) {
        for (const auto& b : corners) {
            const float dx = a.x - b.x, dz = a.z - b.z;
            const float length = dx * dx + dz * dz;
            if (length > best) {
                best = length;
                // With dx first, 0 points along z and 90 along x, as the car headings do.
                direction = std::atan2(dx, dz) * 57.29578f;
            }
        }
    }
    // Each pair is met in both orders, so the sign of the direction is arbitrary. Adding 360 makes
    // it positive and the remainder folds opposite ways together: -90 becomes 270, then 90.
    return std::fmod(direction + 360.0f, 180.0f);
}

// The gap between two lines rather than two headings: half a turn apart counts as equal, and the
// gap wraps at 180. For 2 and 179, d is 177 and the result 3.
float AngleGap180(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 180.0f);
    return std::min(d, 180.0f - d);
}

// Gives each test an empty world and a generator at a known seed, so that a scan's random draws
// can be reproduced with FreshDraw.
class TrackTest : public ::testing::Test {
protected:
    // A fresh course world for the scan to build into (also when a test starts again).
    void SetUp() override {
        // Tests call SetUp again between cases; without dropping the old world first, faces and
        // obstacles of one case would count in the next.
        TearDown();
        rec::Reset();
        world = std::make_unique<race::World>();
        racetest::WorldPointer() = world.get();
        shell::SeedRandom(16);
    }
    void TearDown() override {
        // The shared pointer is cleared before the world it refers to is destroyed, so it is not
        // left dangling.
        racetest::WorldPointer() = nullptr;
        world.reset();
    }

    std::unique_ptr<race::World> world;

    static void Scan(const PlacementMap& map) {
        // The image must be registered before the scan asks for it, and the checkpoint array is
        // built last because it takes the start and the checkpoints the scan found.
        map.Register();
        shell::ScanPlacementMap(racetest::World(), "files\\courses\\desert\\trees.bmp");
        shell::BuildCheckpointArray(racetest::Track());
    }

    // The first draw of a generator seeded like start-up, after skipping some draws.
    static int FreshDraw(int skip, int n) {
        // This reseeds the shared generator, so a test must take the draw it wants to compare
        // before calling here, and must seed again before a scan that follows. A skip of 0 gives
        // the first draw, 3 the fourth.
        shell::SeedRandom(16);
        int value = 0;
        for (int i = 0; i <= skip; ++i) {
            value = shell::RandomInt(n);
        }
        return value;
    }
};

// A channel counts as bright from 241 on and not at 240. The cases sit on both sides of that edge:
// lowering only red from 241 to 240 turns a start into a checkpoint.
TEST_F(TrackTest, ColourThresholdsDecideWhatAPixelBuilds) {
    struct Case {
        Rgb colour;
        int starts, checkpoints, bannerFaces, palms, postFaces, houseFaces, obstacles;
        float radius;
    };
    const Case cases[] = {
        {{241, 241, 241}, 1, 0, 0, 0, 0, 0, 0, 0.0f},  {{240, 241, 241}, 0, 1, 0, 0, 0, 0, 0, 0.0f},
        {{240, 255, 255}, 0, 1, 0, 0, 0, 0, 0, 0.0f},  {{240, 240, 240}, 0, 0, 0, 0, 0, 0, 0, 0.0f},
        {{255, 240, 255}, 0, 0, 28, 0, 0, 0, 0, 0.0f}, {{241, 0, 0}, 0, 0, 0, 1, 0, 0, 1, 100.0f},
        {{0, 0, 241}, 0, 0, 0, 0, 12, 0, 1, 50.0f},    {{0, 241, 0}, 0, 0, 0, 0, 0, 57, 1, 800.0f},
        {{241, 241, 0}, 0, 0, 0, 0, 0, 0, 0, 0.0f},    {{0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b));
        SetUp();
        SetTerrain(128, 400, [](int, int) { return 1000; });  // low ground: palms always
        Scan(PlacementMap(16, 16).Set(5, 6, c.colour));
        // The start stays at (0, 0) when no white pixel is found, so a coordinate other than zero
        // shows that one was.
        const bool started =
            racetest::Track().startPosition.x != 0.0f || racetest::Track().startPosition.z != 0.0f;
        EXPECT_EQ(started ? 1 : 0, c.starts);
        if (c.starts == 1) {
            // The start lies 1000 along +x from its pixel: column 5 gives about 903.5 + 1000 =
            // 1903.5.
            EXPECT_EQ(racetest::Track().startPosition.x, WorldX(5) + 1000.0f);
            EXPECT_EQ(racetest::Track().startPosition.z, WorldZ(6));
        }
        EXPECT_EQ(racetest::Track().checkpointCount, c.checkpoints);
        // One more than the count, as entry 0 holds the start.
        ASSERT_EQ(racetest::Track().checkpoints.size(), static_cast<size_t>(c.checkpoints + 1));
        if (c.checkpoints == 1) {
            EXPECT_EQ(racetest::Track().checkpoints[1].x, WorldX(5));
            EXPECT_EQ(racetest::Track().checkpoints[1].z, WorldZ(6));
        }
        EXPECT_EQ(CountFaces(133), c.bannerFaces);
        EXPECT_EQ(racetest::World().scene.store.palmObjects.size(), static_cast<size_t>(c.palms));
        EXPECT_EQ(CountFaces(132), c.postFaces);
        EXPECT_EQ(CountFaces(130), c.houseFaces);
        ASSERT_EQ(racetest::Track().obstacles.size(), static_cast<size_t>(c.obstacles));
        if (c.obstacles == 1) {
            EXPECT_EQ(racetest::Track().obstacles[0].radius, c.radius);
        }
    }
}

// Sixteen cells ring the pixel at distance 2. The expected angles go clockwise from straight up in
// steps of 22.5, cut to whole degrees: (1, -2) is one step, 22, and (-1, -2) is fifteen, 337. With
// two yellow cells the later one on the ring wins, whatever order the case paints them in.
TEST_F(TrackTest, BannerTurnsTowardsTheLastYellowNeighbour) {
    struct Case {
        std::vector<std::pair<int, int>> yellow;  // offsets from the magenta pixel
        int angle;
    };
    const Case cases[] = {
        {{}, 0},         {{{0, -2}}, 0},  // straight up is not tested
        {{{2, 0}}, 90},  {{{2, 0}, {-2, 0}}, 270},
        {{{1, -2}}, 22}, {{{-1, -2}, {1, -2}}, 337},
        {{{0, 2}}, 180}, {{{1, 1}}, 0},  // the inner ring is not tested
    };
    // The scan turns a banner by a random -10 to 10 degrees. It is the first draw after seeding,
    // so it can be worked out here; SetUp in the loop puts the generator back for each case.
    const int jitter = FreshDraw(0, 20) - 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        SetUp();
        PlacementMap map(16, 16);
        map.Set(8, 8, kMagenta);
        for (auto [dc, dr] : c.yellow) {
            map.Set(8 + dc, 8 + dr, kYellow);
        }
        Scan(map);
        ASSERT_EQ(CountFaces(133), 28);
        EXPECT_LT(AngleGap180(SpanDirection(CornersOf(133)), static_cast<float>(c.angle + jitter)),
                  0.5f);
    }
}

TEST_F(TrackTest, NeighboursBeyondTheScannedSquareNeverMatch) {
    // 258 columns: the magenta pixel's right neighbour lies in column 256, outside the map.
    const int jitter = FreshDraw(0, 20) - 10;
    // FreshDraw has used up a draw; seeding again makes the scan's first draw the same jitter.
    shell::SeedRandom(16);
    // Column 254 is inside the scanned square, 256 and 257 are not. Had the yellow pixel matched,
    // the banner would stand at 90 plus the jitter.
    Scan(PlacementMap(258, 16).Set(254, 8, kMagenta).Set(256, 8, kYellow).Set(257, 3, kCyan));
    EXPECT_EQ(racetest::Track().checkpointCount, 0);
    EXPECT_LT(AngleGap180(SpanDirection(CornersOf(133)), static_cast<float>(jitter)), 0.5f);
}

TEST_F(TrackTest, BannerGeometry) {
    SetTerrain(128, 400, [](int xi, int) { return 10 * xi; });  // rises along +x
    // Built directly rather than through a scan, so no jitter is added: at 90 degrees the banner
    // runs along x and its z stays at 20000.
    shell::BuildTrackBanner(racetest::World(), 10000, 20000, 90);
    const auto corners = CornersOf(133);
    ASSERT_EQ(corners.size(), 28u * 4u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : corners) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        EXPECT_NEAR(v.z, 20000.0f, 0.01f);
    }
    EXPECT_NEAR(minX, 9500.0f, 0.01f);
    EXPECT_NEAR(maxX, 10500.0f, 0.01f);
    // The ends follow the ground separately. The slope climbs 10 per 400 units, so the end at
    // 10500 stands 25 higher than the one at 9500; the cloth reaches from 20 to 320 above the
    // ground.
    EXPECT_NEAR(minY, scene::TerrainHeightAt(racetest::World().scene.terrain, 9500, 20000) + 20.0f,
                0.01f);
    EXPECT_NEAR(maxY,
                scene::TerrainHeightAt(racetest::World().scene.terrain, 10500, 20000) + 320.0f,
                0.01f);
}

TEST_F(TrackTest, PalmOnGroundBelowTwentyDrawsNothing) {
    SetTerrain(128, 400, [](int, int) { return 19; });
    Scan(PlacementMap(16, 16).Set(4, 4, kRed));
    EXPECT_TRUE(racetest::World().scene.store.palmObjects.empty());
    EXPECT_TRUE(racetest::Track().obstacles.empty());
    // Taken before FreshDraw seeds again. It equals the very first draw, so a palm rejected for
    // low ground must use no random number; otherwise the objects after it would change.
    const int next = shell::RandomInt(1000000);
    EXPECT_EQ(next, FreshDraw(0, 1000000));
}

TEST_F(TrackTest, PalmOnLowGroundIsAlwaysPlacedAfterThreeDraws) {
    SetTerrain(128, 400, [](int, int) { return 1500; });
    Scan(PlacementMap(16, 16).Set(4, 4, kRed));
    ASSERT_EQ(racetest::World().scene.store.palmObjects.size(), 1u);
    ASSERT_EQ(racetest::Track().obstacles.size(), 1u);
    EXPECT_EQ(racetest::Track().obstacles[0].x, WorldX(4));
    EXPECT_EQ(racetest::Track().obstacles[0].z, WorldZ(4));
    EXPECT_EQ(racetest::Track().obstacles[0].radius, 100.0f);
    const int next = shell::RandomInt(1000000);
    // The next number is the fourth of the sequence: placing the palm used exactly three. Changing
    // that count would shift the random choices for the rest of a course.
    EXPECT_EQ(next, FreshDraw(3, 1000000));
}

TEST_F(TrackTest, HighGroundPlacesPalmsByChanceInBothSizes) {
    // y = 5980: a palm with the chance 3000 / 4991.
    SetTerrain(128, 400, [](int, int) { return 6000; });
    PlacementMap map(64, 64);
    int pixels = 0;
    // Columns and rows 2, 5, ... 59 give 20 * 20 = 400 palm pixels. At a chance of about 0.6 the
    // share spreads by some 0.025, so the limits 0.5 and 0.7 are four times that away.
    for (int r = 2; r < 62; r += 3) {
        for (int c = 2; c < 62; c += 3) {
            map.Set(c, r, kRed);
            ++pixels;
        }
    }
    Scan(map);
    const double share =
        static_cast<double>(racetest::World().scene.store.palmObjects.size()) / pixels;
    EXPECT_GT(share, 0.5);
    EXPECT_LT(share, 0.7);
    // A palm that chance leaves out must leave no obstacle behind either.
    EXPECT_EQ(racetest::Track().obstacles.size(), racetest::World().scene.store.palmObjects.size());
    EXPECT_GT(CountFaces(4), 0);  // tall palms
    EXPECT_GT(CountFaces(5), 0);  // small palms
}

TEST_F(TrackTest, GatePostsCarryTheStartBannerFromTheFirstPost) {
    SetTerrain(128, 400, [](int, int) { return 2000; });
    // Two posts in one column, the first found higher up the image (larger z).
    Scan(PlacementMap(16, 16).Set(6, 3, kBlue).Set(6, 9, kBlue));
    // Gate posts stand at rounded coordinates, unlike palms, whose obstacles keep the exact
    // position of the pixel.
    const int px = view::Round(WorldX(6));
    const int pz1 = view::Round(WorldZ(3));
    const int pz2 = view::Round(WorldZ(9));
    ASSERT_EQ(racetest::Track().obstacles.size(), 2u);
    EXPECT_EQ(racetest::Track().obstacles[0].x, static_cast<float>(px));
    EXPECT_EQ(racetest::Track().obstacles[0].z, static_cast<float>(pz1));
    EXPECT_EQ(racetest::Track().obstacles[1].z, static_cast<float>(pz2));
    EXPECT_EQ(racetest::Track().obstacles[1].radius, 50.0f);
    // Twelve faces for each of the two posts; the banner between them adds four of its own.
    EXPECT_EQ(CountFaces(132), 24);
    ASSERT_EQ(CountFaces(133), 4);
    // Sets drop the repeated corners and sort the rest, so the first and last entries are the
    // limits of the banner.
    std::set<float> zs, ys;
    for (const auto& v : CornersOf(133)) {
        EXPECT_EQ(v.x, static_cast<float>(px));
        zs.insert(v.z);
        ys.insert(v.y);
    }
    // Each end stays 25 away from the facing side of its post, 300 high under the tops.
    EXPECT_EQ(*zs.begin(), static_cast<float>(pz2 + 75));
    EXPECT_EQ(*zs.rbegin(), static_cast<float>(pz1 - 25));
    // The ground here is at 1980, 20 below the terrain value of 2000; the banner hangs between 700
    // and 1000 above it.
    EXPECT_EQ(*ys.begin(), 1980.0f + 700.0f);
    EXPECT_EQ(*ys.rbegin(), 1980.0f + 1000.0f);

    // A third post gets its own banner to the first; a single post none.
    SetUp();
    Scan(PlacementMap(16, 16).Set(2, 2, kBlue).Set(6, 2, kBlue).Set(10, 2, kBlue));
    // Two banners of four faces: second post to first and third post to first.
    EXPECT_EQ(CountFaces(133), 8);
    SetUp();
    Scan(PlacementMap(16, 16).Set(2, 2, kBlue));
    EXPECT_EQ(CountFaces(133), 0);
}

TEST_F(TrackTest, HouseStandsOnTheGroundAtItsMiddle) {
    SetTerrain(128, 400, [](int xi, int zi) { return 20 * xi + 7 * zi; });
    Scan(PlacementMap(16, 16).Set(7, 9, kGreen));
    const int px = view::Round(WorldX(7));
    const int pz = view::Round(WorldZ(9));
    ASSERT_EQ(racetest::Track().obstacles.size(), 1u);
    // The house spreads 1200 towards -x and +z from its pixel, so its middle, where the obstacle
    // is centred, is 600 away on both axes.
    EXPECT_EQ(racetest::Track().obstacles[0].x, static_cast<float>(px - 600));
    EXPECT_EQ(racetest::Track().obstacles[0].z, static_cast<float>(pz + 600));
    // The base is 50 below the ground at the middle. On this slope the lowest corner is 600 / 400
    // * (20 + 7) = 40.5 below the middle, so the base is under the ground there too.
    const int y = view::Round(
        scene::TerrainHeightAt(racetest::World().scene.terrain, px - 600, pz + 600) - 50.0f);
    float top = -1e9f, bottom = 1e9f;
    for (const auto& v : CornersOf(130)) {
        top = std::max(top, v.y);
        bottom = std::min(bottom, v.y);
        EXPECT_GE(v.x, static_cast<float>(px - 1200));
        EXPECT_LE(v.x, static_cast<float>(px));
        EXPECT_GE(v.z, static_cast<float>(pz));
        EXPECT_LE(v.z, static_cast<float>(pz + 1200));
    }
    EXPECT_EQ(top, static_cast<float>(y + 800));
    EXPECT_EQ(bottom, static_cast<float>(y));
}

TEST_F(TrackTest, StartLineAndCheckpointArray) {
    // Two start markers: the last in scan order wins; checkpoints keep scan order.
    Scan(PlacementMap(16, 16)
             .Set(9, 2, kWhite)
             .Set(3, 12, kWhite)
             .Set(12, 4, kCyan)
             .Set(1, 5, kCyan)
             .Set(14, 5, kCyan));
    // The scan goes row by row, so the marker in row 12 comes after the one in row 2 although its
    // column is smaller.
    EXPECT_EQ(racetest::Track().startPosition.x, WorldX(3) + 1000.0f);
    EXPECT_EQ(racetest::Track().startPosition.z, WorldZ(12));
    ASSERT_EQ(racetest::Track().checkpointCount, 3);
    ASSERT_EQ(racetest::Track().checkpoints.size(), 4u);
    EXPECT_EQ(racetest::Track().checkpoints[0].x, racetest::Track().startPosition.x);
    EXPECT_EQ(racetest::Track().checkpoints[0].z, racetest::Track().startPosition.z);
    // Row 4 comes before row 5, and within row 5 column 1 before 14. A scan by columns would put
    // (1, 5) first.
    const std::pair<int, int> order[] = {{12, 4}, {1, 5}, {14, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(racetest::Track().checkpoints[i + 1].x, WorldX(order[i].first));
        EXPECT_EQ(racetest::Track().checkpoints[i + 1].z, WorldZ(order[i].second));
    }
    for (const race::Checkpoint& cp : racetest::Track().checkpoints) {
        EXPECT_EQ(cp.passed, 0);
    }
    EXPECT_EQ(platform::SpriteWidth(55), 0);  // the map sprite is freed after the scan
}

// The scan covers at most columns and rows 0 to 255 and stops earlier at the edge of a smaller
// image. In the 300 wide map column 200 counts and 280 does not; in the 256 square the corner
// (255, 255) still does.
TEST_F(TrackTest, MapsOfOtherSizesAreReadOnlyInsideTheImage) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> cyan;
        int checkpoints;
    };
    const Case cases[] = {
        {300, 10, {{200, 5}, {280, 5}}, 1},
        {10, 300, {{5, 200}, {5, 280}}, 1},
        {4, 4, {{3, 3}, {0, 0}}, 2},
        {256, 256, {{255, 255}, {0, 0}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        SetUp();
        PlacementMap map(c.width, c.height);
        for (auto [col, row] : c.cyan) {
            map.Set(col, row, kCyan);
        }
        Scan(map);
        EXPECT_EQ(racetest::Track().checkpointCount, c.checkpoints);
    }
    // An empty map: no track, the start at (0, 0).
    SetUp();
    rec::AddImage("files\\courses\\desert\\trees.bmp", 0, 0, {});
    shell::ScanPlacementMap(racetest::World(), "files\\courses\\desert\\trees.bmp");
    shell::BuildCheckpointArray(racetest::Track());
    EXPECT_EQ(racetest::Track().checkpointCount, 0);
    EXPECT_TRUE(racetest::Track().obstacles.empty());
    // Even without a track the array has its start entry.
    ASSERT_EQ(racetest::Track().checkpoints.size(), 1u);
    EXPECT_EQ(racetest::Track().checkpoints[0].x, 0.0f);
    EXPECT_EQ(racetest::Track().checkpoints[0].z, 0.0f);
}

TEST_F(TrackTest, RandomIntIsUniformInclusiveAndRepeatable) {
    // Four counters, because RandomInt(3) includes both 0 and 3.
    int counts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 40000; ++i) {
        const int v = shell::RandomInt(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        ++counts[v];
    }
    for (int count : counts) {
        // 40000 draws over four values give 10000 each, with a usual spread of about 87, so 400
        // leaves ample room for chance.
        EXPECT_NEAR(count, 10000, 400);
    }
    EXPECT_EQ(shell::RandomInt(0), 0);
    shell::SeedRandom(16);
    // The same seed must give the same first draw, on which FreshDraw and the tests that count
    // draws depend.
    const int a = shell::RandomInt(1 << 30);
    shell::SeedRandom(16);
    EXPECT_EQ(shell::RandomInt(1 << 30), a);
}

}  // namespace
