// The race course of the generated world: the road centre line, the road's height profile,
// the desert heightmap around it, the oasis and the placement map pixels. Pure arithmetic with
// no file or SDL access, so the asset tests can link it and check the generated files against
// the design.
#pragma once

#include <cstdint>
#include <vector>

#include "art.h"
#include "course/course.h"

namespace assetgen {

constexpr float kWorldSize = static_cast<float>(course::kWorldSize);
constexpr int kGridCells = 128;  // heightmap of 129 x 129 samples
constexpr int kCellSize = 400;
constexpr float kHeightScale = static_cast<float>(course::kTerrainHeightScale);
constexpr int kPlacementSize = course::kPlacementSize;
constexpr float kRoadHalfWidth = 700.0f;
// Ground right beside the road stays level; the dunes begin beyond this distance.
constexpr float kRoadShoulder = 1250.0f;

struct Vec2 {
    float x = 0.0f;
    float z = 0.0f;
};

// One sample of the road centre line, in driving order from the start line (s = 0).
struct RoadPoint {
    float x = 0.0f;
    float z = 0.0f;
    float s = 0.0f;       // distance along the centre line from the start line
    float height = 0.0f;  // designed road height
    float tx = 0.0f;      // unit tangent in the driving direction
    float tz = 0.0f;
};

struct Course {
    std::vector<RoadPoint> line;  // closed loop, samples about 25 units apart
    float length = 0.0f;
    Vec2 startLine;       // the start line (startPosition of the game)
    int startColumn = 0;  // placement pixel of the white marker
    int startRow = 0;
};

// Builds (once) and returns the course.
const Course& TheCourse();

// Designed road height at distance s along the loop.
float RoadHeight(float s);

struct Nearest {
    float distance = 0.0f;  // from the centre line
    float lateral = 0.0f;   // signed: positive to the right of the driving direction
    float roadHeight = 0.0f;
    float s = 0.0f;
};
// Exact nearest centre-line point (walks every sample: use sparingly).
Nearest NearestOnRoad(float x, float z);

// Road distance field on a 1025 x 1025 lattice 50 units apart (lattice point (i, j) at world
// (50 i, 50 j)), exact within 5000 units of the road and clamped beyond.
struct RoadField {
    static constexpr int kSide = 1025;
    static constexpr float kSpacing = 50.0f;
    static constexpr float kReach = 5000.0f;
    std::vector<float> distance;
    std::vector<float> lateral;
    std::vector<float> roadHeight;
    // Bilinear sample at a world point.
    Nearest Sample(float x, float z) const;
    Nearest At(int i, int j) const;
};
const RoadField& TheRoadField();

constexpr Vec2 kOasisCentre{17600.0f, 15600.0f};
constexpr float kOasisFlatRadius = 4300.0f;
constexpr float kOasisOuterRadius = 6300.0f;
constexpr float kOasisHeight = 330.0f;
constexpr float kPondRadius = 950.0f;

// Designed ground height of the desert before quantisation.
float DesignHeight(float x, float z);

// Heightmap red values, row-major from the top row (the far edge, +z), 129 x 129.
const std::vector<uint8_t>& HeightmapRed();

// The game's bilinear ground height over a 129 x 129 red heightmap (integer world point).
float TerrainHeightAt(const std::vector<uint8_t>& red, int x, int z);

// World position of placement pixel (c, r).
Vec2 PixelWorld(int c, int r);

enum class Marker : uint8_t { None, Start, Checkpoint, Banner, Direction, Palm, Post, House };

// The placement map's colour of a marker (black for none).
Rgb MarkerColour(Marker marker);

struct PlacementPixel {
    int c = 0;
    int r = 0;
    Marker marker = Marker::None;
};
// Every coloured pixel of the placement map.
const std::vector<PlacementPixel>& PlacementPixels();

// Checkpoints on the centre line, spread round the lap (the start line is not one of them).
constexpr int kCheckpointCount = 12;

}  // namespace assetgen
