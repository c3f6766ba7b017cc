// Fuzz target: arbitrary heightmap and placement-map pictures go through the world build
// (terrain, boundary walls, track scan, compile) and a few frames of the render pass.
// Input layout: heightmap width, height, placement width, height (one byte each, 1..256), then
// RGB bytes for the two pictures, repeated cyclically when the input is short.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "race/world.h"
#include "render/render.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/numbered_cameras.h"
#include "support/session.h"
#include "view/view.h"

namespace {

std::vector<uint8_t> Picture(const uint8_t* data, size_t size, size_t* cursor, int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            rgba[i + c] = size > 0 ? data[(*cursor)++ % size] : 0;
        }
    }
    return rgba;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const int hw = data[0] + 1, hh = data[1] + 1, pw = data[2] + 1, ph = data[3] + 1;
    const uint8_t* pixels = data + 4;
    const size_t pixelBytes = size - 4;
    size_t cursor = 0;

    namespace rec = platform::recorder;
    rec::Reset();
    rec::AddImage("files\\courses\\desert\\trrndesert.bmp", hw, hh,
                  Picture(pixels, pixelBytes, &cursor, hw, hh));
    rec::AddImage("files\\courses\\desert\\trees.bmp", pw, ph,
                  Picture(pixels, pixelBytes, &cursor, pw, ph));
    rec::AddImage("files\\courses\\desert\\trrndesert.jpg", 64, 64,
                  std::vector<uint8_t>(64 * 64 * 4, 200));
    rec::AddImage("files\\palme.bmp", 16, 16, std::vector<uint8_t>(16 * 16 * 4, 90));
    platform::OpenDisplay(1024, 768, "fuzz");
    view::SetDisplay(1024, 768, 32);

    race::World world;  // the course built from the fuzzed pictures, dropped at the end
    testcam::ResetCameras();
    race::ResetRaceState(game::Race());
    shell::SeedRandom(16);
    scene::LoadTerrain(world.scene, "files\\courses\\desert\\trrndesert.bmp",
                       "files\\courses\\desert\\trrndesert.jpg", 6250, 51200, 0, 0);
    platform::LoadTexture(2004, "files\\palme.bmp");
    platform::CreateQuad(4, 2004);
    scene::BuildBoundaryWalls(world.scene, 40);
    shell::ScanPlacementMap(world, "files\\courses\\desert\\trees.bmp");
    scene::CompileScene(world.scene);
    shell::BuildCheckpointArray(world.track);

    testcam::CreateCamera(0);
    testcam::SetCameraRange(0, 50000);
    const int poses[][3] = {{25600, 2000, 25600}, {300, 100, 300}, {51000, 7000, 100}};
    for (const auto& pose : poses) {
        testcam::PlaceCamera(0, pose[0], pose[1], pose[2]);
        testcam::SetCameraAboveTerrain(0, world.scene.terrain, 150, 0);
        testcam::TurnCamera(0, 37.0f, 5.0f, 0.0f);
        rec::ClearLog();
        render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                            render::DrawList{world.scene});
    }
    return 0;
}
