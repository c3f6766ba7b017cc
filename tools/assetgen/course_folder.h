// A course folder read as the game reads it: the manifest course.ini, the placement map with
// its start line, checkpoints and banners, and the heightmap; the route a driver takes through
// it, and the pace notes derived from that route (`sabulor_assetgen notes DIR`). Used by the
// generator for its built-in courses and by the asset tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "course.h"
#include "pace_notes.h"

namespace assetgen {

struct FolderBanner {
    Vec2 at;             // world position of the magenta pixel
    float angle = 0.0f;  // compass angle of its yellow neighbour (0 when none)
};

struct CourseFolder {
    std::string dir;
    std::map<std::string, std::string> manifest;  // course.ini, keys and values trimmed
    int placementWidth = 0;
    int placementHeight = 0;
    int heightmapWidth = 0;
    int heightmapHeight = 0;
    std::vector<uint8_t> heightRed;  // rows from the top
    int startCount = 0;              // white pixels
    Vec2 startLine;                  // the last white pixel's world position + (1000, 0)
    std::vector<Vec2> checkpoints;   // cyan pixels in scan order
    std::vector<FolderBanner> banners;

    // The game's bilinear height of the heightmap at an integer world point (0 outside).
    float TerrainHeight(int x, int z) const;
};

// Reads dir/course.ini and the pictures it names. False with a reason in `error` when the
// manifest or a picture cannot be read.
bool ReadCourseFolder(const std::string& dir, CourseFolder& out, std::string& error);

// The checkpoints in driving order: from the start line always to the nearest one not yet
// visited (indices into folder.checkpoints).
std::vector<size_t> DrivingOrder(const CourseFolder& folder);

// The route through the course as the game lays it out: a smooth closed line from the start
// line (along +x, the way the car starts) through the checkpoints in driving order, bent to
// pass beside the roadside banners; samples 25 units apart from s = 0 at the start line, with
// the ground height along it (smoothed over the heightmap's cells).
Course DeriveRoute(const CourseFolder& folder);

// Road height along a derived route at any route distance (linear between samples, wrapping).
float RouteHeight(const Course& route, float s);

// Writes the pace notes of the folder (its manifest's `notes` file, notes.txt when absent),
// with the word clips' lengths read from clipDir/<word>.wav. False with a reason in `error`.
bool WriteFolderNotes(const std::string& dir, const std::string& clipDir, std::string& error);

}  // namespace assetgen
