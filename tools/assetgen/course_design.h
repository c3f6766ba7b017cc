// The built-in courses beyond the desert loop: each a table of numbers (control polygon, height
// profile, ground, scenery, sky) from which the road, the heightmap and the placement map are
// built, as course.h builds the desert's. Pure arithmetic with no file or SDL access, so the
// asset tests can link it and check the written course folders against their designs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "course.h"

namespace assetgen {

// A raised bump of the road: rises over `up` units to `height`, falls over `down` units.
struct Kicker {
    float at = 0.0f;  // route distance of the top
    float up = 0.0f;
    float down = 0.0f;
    float height = 0.0f;
};

enum class Ground {
    Canyon,  // a rock plateau with the road cut into a narrow gorge
    Plain,   // open rolling sand with low dunes far from the road
};

struct CourseDesign {
    const char* id = "";           // folder name under courses/
    const char* name = "";         // course.ini
    const char* author = "";       // course.ini
    const char* description = "";  // course.ini
    // Control polygon of a closed uniform cubic B-spline, in thousands of world units, in
    // driving order. Points with z < 0 lie on the start row (the road runs along +x there).
    std::vector<Vec2> control;
    int startColumn = 0;  // the white placement pixel; the start line is 1000 units to its +x
    int startRow = 0;
    float baseHeight = 0.0f;    // road height at the start line
    float rolling = 0.0f;       // amplitude of the road's long rises and falls
    std::vector<Kicker> bumps;  // crests and jumps along the road
    Ground ground = Ground::Plain;
    float checkpointSpacing = 10000.0f;  // most road between checkpoints
    // Houses along the road between these route distances, this far from the centre line.
    float villageFrom = 0.0f;
    float villageTo = 0.0f;
    float houseDistance = 0.0f;
    float palmEvery = 0.0f;  // one group of roadside palms per this much road (0: none)
    uint32_t seed = 0;       // palms and nudges
    bool dusk = false;       // the course brings its own dusk sky box
};

// The two built-in courses beside the desert, in the order of the course list.
const std::vector<CourseDesign>& CourseDesigns();

// Everything built from one design, by the same rules as the desert's course.
struct CourseModel {
    const CourseDesign* design = nullptr;
    Course course;                     // centre line with heights, start line
    std::vector<float> fieldDistance;  // RoadField-like lattice (same size and spacing)
    std::vector<float> fieldLateral;
    std::vector<float> fieldHeight;
    std::vector<uint8_t> heightRed;      // 129 x 129, rows from the top (+z)
    std::vector<PlacementPixel> pixels;  // every coloured placement pixel
    size_t villageFirst = 0;             // centre-line samples of the village street
    size_t villageLast = 0;              // (first == last: no village)

    // Designed road height at route distance s.
    float RoadHeightAt(float s) const;
    // Road distance, signed lateral and road height at a world point (bilinear lattice).
    Nearest Road(float x, float z) const;
    // Designed ground height before quantisation.
    float GroundHeight(float x, float z) const;
    // The game's height of the quantised heightmap at an integer world point.
    float TerrainHeight(int x, int z) const;
};

// Builds (once per design) and returns the model of design `index` of CourseDesigns().
const CourseModel& TheCourseModel(size_t index);

// Lap time in seconds of a car that drives the route at the grip limit of its corners, with
// full throttle and full brake between them and the slope force on hills, from the vehicle's
// driving constants. A player is slower, most of all where the road is open and rough.
float IdealLapSeconds(const std::vector<RoadPoint>& line, float length);

}  // namespace assetgen
