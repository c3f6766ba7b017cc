// The track read from a course's placement map: start line, checkpoints, palms,
// gate posts with the start banner, houses and roadside banners, the obstacle list and the
// checkpoint array, and the seeded random generator the scan draws from. Start-up calls
// SeedRandom, ScanPlacementMap and BuildCheckpointArray once.
#include <algorithm>
#include <cstring>

#include "course/course.h"
#include "course/quads.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/world.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "view/view.h"

namespace shell {

namespace {

using scene::Point3;
using view::Round;

constexpr int kMapSize = course::kPlacementSize;  // pixels per side the scan reads at most
constexpr int kChannelThreshold = 240;            // a channel counts from 241 up

using course::kFlagQuad;
using course::kHouseQuad;
using course::kPalmQuad;
using course::kPostQuad;
using course::kSmallPalmQuad;

constexpr float kPalmRadius = 100.0f;
constexpr float kPostRadius = 50.0f;
constexpr float kHouseRadius = 800.0f;

// Size of the map being scanned; zero outside a scan, so PixelCode then reads nothing.
int scanWidth = 0;
int scanHeight = 0;

struct GatePost {
    bool found = false;
    int x = 0, y = 0, z = 0;  // x, ground height and z - 25 of the first post
};
GatePost firstGatePost;

// PCG32 (O'Neill): small, fast and uniform; the track is the same on every run.
struct Pcg32 {
    uint64_t state = 0;
    uint64_t increment = 1442695040888963407ull;

    uint32_t Next() {
        const uint64_t old = state;
        state = old * 6364136223846793005ull + increment;
        const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }
};
Pcg32 generator;

bool IsCode(PlacementCode code, const char* text) {
    return std::strcmp(code.text, text) == 0;
}

struct Neighbour {
    int angle = 0;       // compass direction of the neighbour
    int dc = 0, dr = 0;  // column and row offset
};

// The square ring two pixels away, in the order tested; a later yellow match wins. Straight
// up, (c, r - 2), is not tested: angle 0 stands for it.
constexpr Neighbour kBannerNeighbours[15] = {
    {22, 1, -2},  {45, 2, -2},  {67, 2, -1},   {90, 2, 0},    {112, 2, 1},
    {135, 2, 2},  {157, 1, 2},  {180, 0, 2},   {202, -1, 2},  {225, -2, 2},
    {247, -2, 1}, {270, -2, 0}, {292, -2, -1}, {315, -2, -2}, {337, -1, -2},
};

// A roadside banner turned towards a yellow neighbour, with a random jitter of +-10 degrees.
void PlaceBanner(race::World& world, int c, int r, float wx, float wz) {
    int angle = 0;
    for (const Neighbour& n : kBannerNeighbours) {
        if (IsCode(PixelCode(c + n.dc, r + n.dr), "RG_")) {
            angle = n.angle;
        }
    }
    angle = angle + RandomInt(20) - 10;
    BuildTrackBanner(world, Round(wx), Round(wz), angle);
}

// A swaying palm: always on low ground, higher up by chance.
void PlacePalm(race::World& world, float wx, float wz) {
    const int y = Round(scene::TerrainHeightAt(world.scene.terrain, Round(wx), Round(wz)) - 20.0f);
    if (y < 0) {
        return;  // no random number is drawn
    }
    if (RandomInt(y / 2 + 2000) >= 3000) {
        return;
    }
    const float g = static_cast<float>(RandomInt(30)) / 10.0f + 1.0f;
    float width = (static_cast<float>(RandomInt(40)) / 10.0f + 1.0f) * g;
    const float height = width * 1.5f;
    int quad = kPalmQuad;
    if (height < 5.0f) {
        quad = kSmallPalmQuad;
        width = width * 2.0f;
    }
    scene::BuildPalmTree(world.scene, Round(wx), y, Round(wz), Round(width * 100.0f),
                         Round(height * 100.0f), quad, 1);
    world.track.obstacles.push_back(race::Obstacle{wx, wz, kPalmRadius});
}

void Panel(scene::Scene& scene, Point3 k1, Point3 k2, Point3 k3, Point3 k4, int quad, int columns,
           int rows, float a, float b, float c, float d) {
    scene::BuildPanel(scene, k1, k2, k3, k4, quad, columns, rows);
    scene::TransformBuiltTexCoords(scene, a, b, c, d);
}

Point3 P(float x, float y, float z) {
    return Point3{x, y, z};
}

// A gate post 50 x 50 wide and 1000 high; from the second post on, the start banner between
// the first post and this one.
void PlaceGatePost(race::World& world, float wx, float wz) {
    scene::Scene& scene = world.scene;
    const int px = Round(wx);
    const int pz = Round(wz);
    const int y = Round(scene::TerrainHeightAt(scene.terrain, px, pz) - 20.0f);
    const float x0 = static_cast<float>(px);
    const float x1 = static_cast<float>(px - 50);
    const float z0 = static_cast<float>(pz);
    const float z1 = static_cast<float>(pz + 50);
    const float bottom = static_cast<float>(y);
    const float top = static_cast<float>(y + 1000);
    Panel(scene, P(x0, top, z0), P(x0, top, z1), P(x0, bottom, z1), P(x0, bottom, z0), kPostQuad, 1,
          3, 0.5f, 0.0f, 0.5f, 1.0f);
    Panel(scene, P(x0, top, z1), P(x1, top, z1), P(x1, bottom, z1), P(x0, bottom, z1), kPostQuad, 1,
          3, 0.5f, 0.0f, 0.5f, 1.0f);
    Panel(scene, P(x1, top, z0), P(x0, top, z0), P(x0, bottom, z0), P(x1, bottom, z0), kPostQuad, 1,
          3, 0.0f, 0.0f, 0.5f, 1.0f);
    Panel(scene, P(x1, top, z1), P(x1, top, z0), P(x1, bottom, z0), P(x1, bottom, z1), kPostQuad, 1,
          3, 0.0f, 0.0f, 0.5f, 1.0f);
    // The obstacle is centred on the post's corner.
    world.track.obstacles.push_back(race::Obstacle{x0, z0, kPostRadius});

    if (!firstGatePost.found) {
        firstGatePost = GatePost{true, px, y, pz - 25};
        return;
    }
    // 300 high under the tops of the posts, the top third of the flag picture, both sides.
    const Point3 a = P(x0, static_cast<float>(y + 1000), static_cast<float>(pz + 75));
    const Point3 aLow = P(x0, static_cast<float>(y + 700), static_cast<float>(pz + 75));
    const float gx = static_cast<float>(firstGatePost.x);
    const float gz = static_cast<float>(firstGatePost.z);
    const Point3 g = P(gx, static_cast<float>(firstGatePost.y + 1000), gz);
    const Point3 gLow = P(gx, static_cast<float>(firstGatePost.y + 700), gz);
    Panel(scene, a, g, gLow, aLow, kFlagQuad, 2, 1, 0.0f, 0.0f, 1.0f, 0.33f);
    Panel(scene, g, a, aLow, gLow, kFlagQuad, 2, 1, 0.0f, 0.0f, 1.0f, 0.33f);
}

// A house 1200 x 1200 wide and 800 high with a flat roof, standing on the ground at its middle.
void PlaceHouse(race::World& world, float wx, float wz) {
    scene::Scene& scene = world.scene;
    const int px = Round(wx);
    const int pz = Round(wz);
    const int y = Round(scene::TerrainHeightAt(scene.terrain, px - 600, pz + 600) - 50.0f);
    const float x0 = static_cast<float>(px);
    const float x1 = static_cast<float>(px - 1200);
    const float z0 = static_cast<float>(pz);
    const float z1 = static_cast<float>(pz + 1200);
    const float bottom = static_cast<float>(y);
    const float top = static_cast<float>(y + 800);
    Panel(scene, P(x0, top, z0), P(x0, top, z1), P(x0, bottom, z1), P(x0, bottom, z0), kHouseQuad,
          4, 3, 0.5f, 0.0f, 0.5f, 0.5f);
    Panel(scene, P(x0, top, z1), P(x1, top, z1), P(x1, bottom, z1), P(x0, bottom, z1), kHouseQuad,
          4, 3, 0.5f, 0.0f, 0.5f, 0.5f);
    Panel(scene, P(x1, top, z0), P(x0, top, z0), P(x0, bottom, z0), P(x1, bottom, z0), kHouseQuad,
          4, 3, 0.0f, 0.5f, 0.5f, 0.5f);
    Panel(scene, P(x1, top, z1), P(x1, top, z0), P(x1, bottom, z0), P(x1, bottom, z1), kHouseQuad,
          4, 3, 0.0f, 0.5f, 0.5f, 0.5f);
    Panel(scene, P(x1, top, z0), P(x1, top, z1), P(x0, top, z1), P(x0, top, z0), kHouseQuad, 3, 3,
          0.25f, 0.0f, 0.25f, 0.25f);
    world.track.obstacles.push_back(
        race::Obstacle{static_cast<float>(px - 600), static_cast<float>(pz + 600), kHouseRadius});
}

// A palm, gate post, house or banner pixel.
bool IsObjectPixel(int c, int r) {
    const PlacementCode code = PixelCode(c, r);
    return IsCode(code, "R__") || IsCode(code, "__B") || IsCode(code, "_G_") || IsCode(code, "R_B");
}

void PlacePixel(race::World& world, int c, int r) {
    // Pixel centres spread over the world: column 0 at x = -100.39, row 0 at z = 51099.61.
    const float s = static_cast<float>(course::kWorldSize) / 255.0f;
    const float wx = (static_cast<float>(c) - 0.5f) * s;
    const float wz = (254.5f - static_cast<float>(r)) * s;
    const PlacementCode code = PixelCode(c, r);
    if (IsCode(code, "RGB")) {
        world.track.startPosition = race::StartPosition{wx + 1000.0f, wz};  // the last one wins
    } else if (IsCode(code, "_GB")) {
        world.track.checkpointList.push_back(race::Checkpoint{wx, wz, 0});
        world.track.checkpointCount += 1;
    } else if (IsCode(code, "R_B")) {
        PlaceBanner(world, c, r, wx, wz);
    } else if (IsCode(code, "R__")) {
        PlacePalm(world, wx, wz);
    } else if (IsCode(code, "__B")) {
        PlaceGatePost(world, wx, wz);
    } else if (IsCode(code, "_G_")) {
        PlaceHouse(world, wx, wz);
    }
}

}  // namespace

void SeedRandom(uint32_t seed) {
    generator = Pcg32{};
    generator.Next();
    generator.state += seed;
    generator.Next();
}

int RandomInt(int n) {
    if (n <= 0) {
        return 0;
    }
    // Rejection keeps every value of 0..n equally likely.
    const uint32_t range = static_cast<uint32_t>(n) + 1u;
    const uint32_t threshold = (0u - range) % range;
    uint32_t value = generator.Next();
    while (value < threshold) {
        value = generator.Next();
    }
    return static_cast<int>(value % range);
}

PlacementCode PixelCode(int column, int row) {
    PlacementCode code;
    if (column < 0 || row < 0 || column >= scanWidth || row >= scanHeight) {
        return code;
    }
    const int rgb = platform::ReadPixel(column, row);
    const int red = rgb & 0xff;
    const int green = (rgb >> 8) & 0xff;
    const int blue = (rgb >> 16) & 0xff;
    code.text[0] = red > kChannelThreshold ? 'R' : '_';
    code.text[1] = green > kChannelThreshold ? 'G' : '_';
    code.text[2] = blue > kChannelThreshold ? 'B' : '_';
    return code;
}

void ScanPlacementMap(race::World& world, const std::string& path) {
    world.track.checkpointList.clear();
    world.track.checkpointCount = 0;
    firstGatePost = GatePost{};
    const int map = platform::LoadSpriteHandle(path);
    if (map == platform::kNoTexture) {
        return;  // no map: no track objects, the start stays at (0, 0)
    }
    // A map of another size is read only where it overlaps the 256 x 256 grid; the world
    // mapping of a pixel stays the same, so a smaller map covers only part of the world.
    scanWidth = std::min(kMapSize, platform::SpriteWidth(map));
    scanHeight = std::min(kMapSize, platform::SpriteHeight(map));
    platform::BeginDrawing(map);
    // Objects past the limit the course checker sets are left out, so that no map can make
    // the world too heavy to draw.
    int objects = 0;
    for (int r = 0; r < scanHeight; ++r) {
        platform::PumpWindowEvents();
        for (int c = 0; c < scanWidth; ++c) {
            if (IsObjectPixel(c, r) && ++objects > course::kMaxTrackObjects) {
                continue;
            }
            PlacePixel(world, c, r);
        }
    }
    platform::EndDrawing();
    platform::FreeSprite(map);
    scanWidth = 0;
    scanHeight = 0;
}

void BuildCheckpointArray(race::Track& track) {
    track.checkpoints.clear();
    track.checkpoints.push_back(race::Checkpoint{track.startPosition.x, track.startPosition.z, 0});
    for (const race::Checkpoint& entry : track.checkpointList) {
        track.checkpoints.push_back(race::Checkpoint{entry.x, entry.z, 0});
    }
}

void BuildTrackBanner(race::World& world, int x, int z, int angle) {
    scene::Scene& scene = world.scene;
    const float sinA = view::SinDeg(static_cast<float>(angle));
    const float cosA = view::CosDeg(static_cast<float>(angle));
    const float ax = static_cast<float>(x) + sinA * 500.0f;
    const float az = static_cast<float>(z) + cosA * 500.0f;
    const float bx = static_cast<float>(x) - sinA * 500.0f;
    const float bz = static_cast<float>(z) - cosA * 500.0f;
    const float hA = scene::TerrainHeightAt(scene.terrain, Round(ax), Round(az)) + 20.0f;
    const float hB = scene::TerrainHeightAt(scene.terrain, Round(bx), Round(bz)) + 20.0f;
    // 1000 long, 300 high, seen from both sides: the bottom strip of the flag picture.
    Panel(scene, P(ax, hA + 300.0f, az), P(bx, hB + 300.0f, bz), P(bx, hB, bz), P(ax, hA, az),
          kFlagQuad, 7, 2, 0.0f, 0.776f, 1.0f, 0.224f);
    Panel(scene, P(bx, hB + 300.0f, bz), P(ax, hA + 300.0f, az), P(ax, hA, az), P(bx, hB, bz),
          kFlagQuad, 7, 2, 0.0f, 0.776f, 1.0f, 0.224f);
}

}  // namespace shell
