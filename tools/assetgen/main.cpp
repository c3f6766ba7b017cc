// sabulor_assetgen <output-folder>: writes every image and sound the game reads from its
// "files" folder. Deterministic: fixed seeds, own random generator, no clock.
#include "assetgen.h"
#include "art.h"
#include "course.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// A short summary of the course for whoever wires the race to it.
void PrintCourse() {
    const assetgen::Course& course = assetgen::TheCourse();
    int counts[8] = {};
    for (const assetgen::PlacementPixel& p : assetgen::PlacementPixels()) {
        ++counts[static_cast<int>(p.marker)];
    }
    std::printf("lap length %.0f units; checkpoints %d, palms %d, banners %d, houses %d, posts %d\n",
                course.length, counts[static_cast<int>(assetgen::Marker::Checkpoint)],
                counts[static_cast<int>(assetgen::Marker::Palm)],
                counts[static_cast<int>(assetgen::Marker::Banner)],
                counts[static_cast<int>(assetgen::Marker::House)],
                counts[static_cast<int>(assetgen::Marker::Post)]);
    std::printf("start line (%.1f, %.1f); centre line every %.0f units:\n", course.startLine.x,
                course.startLine.z, course.length / 16.0f);
    size_t n = course.line.size();
    // Tight spots: radius over 600 units of road.
    for (size_t i = 0; i < n; i += 40) {
        const assetgen::RoadPoint& a = course.line[(i + n - 12) % n];
        const assetgen::RoadPoint& b = course.line[(i + 12) % n];
        float turn = std::atan2(a.tx * b.tz - a.tz * b.tx, a.tx * b.tx + a.tz * b.tz);
        float radius = 600.0f / std::max(std::fabs(turn), 1e-6f);
        if (radius < 6000.0f) {
            std::printf("  bend at s %6.0f (%6.0f, %6.0f) radius %5.0f\n", course.line[i].s,
                        course.line[i].x, course.line[i].z, radius);
        }
    }
    for (int k = 0; k < 16; ++k) {
        const assetgen::RoadPoint& p = course.line[n * static_cast<size_t>(k) / 16];
        std::printf("  s %6.0f  (%7.1f, %7.1f)  height %4.0f\n", p.s, p.x, p.z, p.height);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sabulor_assetgen <output-folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder + "/dunes", ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    if (SDL_Init(0) != 0 || !assetgen::InitText()) {
        std::fprintf(stderr, "SDL or SDL_ttf failed to start\n");
        return 1;
    }
    bool ok = assetgen::WriteTerrainAssets(folder);
    ok = assetgen::WriteSkyBox(folder) && ok;
    ok = assetgen::WriteHudArt(folder) && ok;
    ok = assetgen::WriteScenery(folder) && ok;
    ok = assetgen::WriteSounds(folder) && ok;
    assetgen::ShutdownText();
    SDL_Quit();
    PrintCourse();
    if (!ok) {
        std::fprintf(stderr, "some files could not be written\n");
        return 1;
    }
    return 0;
}
