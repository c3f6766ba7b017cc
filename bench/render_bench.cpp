// Benchmarks of the render pass and the world build, on the real world built from files/ and
// the recording backend: the CPU cost of transform, culling, sort and the quad calls.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "course/course.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "render/render.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/numbered_cameras.h"
#include "support/session.h"
#include "view/view.h"

namespace {

struct Pose {
    int x = 0, z = 0;
    float yaw = 0.0f;
};

std::vector<Pose> poses;

enum class World { None, Real, Synthetic };
World activeWorld = World::None;
std::unique_ptr<scene::Scene> syntheticScene;  // the synthetic world's scene while it is built

// The scene of the world being measured: the shell's course or the synthetic one.
scene::Scene& ActiveScene() {
    return activeWorld == World::Synthetic ? *syntheticScene
                                           : shell::CurrentWorld(game::Session()).scene;
}

void OpenScreenOnce() {
    static bool opened = false;
    if (opened) {
        return;
    }
    opened = true;
    if (chdir(SABULOR_SOURCE_DIR) != 0) {
        std::fprintf(stderr, "bench: cannot enter %s\n", SABULOR_SOURCE_DIR);
    }
    platform::recorder::Reset();
    shell::OpenGameScreen(1024, 768, 32, "bench");
}

// Builds the world from files/ unless it is the active one.
void BuildRealWorld() {
    if (activeWorld == World::Real) {
        return;
    }
    OpenScreenOnce();
    activeWorld = World::Real;
    poses.clear();
    shell::BuildGame(game::Session());
    // BuildGame empties the camera list: the poses below are taken by camera 0.
    testcam::CreateCamera(0);

    // Poses along the course: at each checkpoint, looking at the next one. Without a track,
    // points on the world's diagonal looking along it.
    const std::vector<race::Checkpoint>& cps =
        shell::CurrentWorld(game::Session()).track.checkpoints;
    if (cps.size() >= 2) {
        for (size_t i = 0; i < cps.size(); ++i) {
            const race::Checkpoint& a = cps[i];
            const race::Checkpoint& b = cps[(i + 1) % cps.size()];
            // Yaw 0 looks along +z and 90 along +x.
            const float yaw = std::atan2(b.x - a.x, b.z - a.z) * 57.29578f;
            poses.push_back({view::Round(a.x), view::Round(a.z), view::WrapDegrees(yaw)});
        }
    } else {
        const int size = course::kWorldSize;
        for (int i = 1; i <= 8; ++i) {
            poses.push_back({size * i / 10, size * i / 10, 45.0f * static_cast<float>(i)});
        }
    }
}

// A world of the game's size that needs no asset files: a 128 x 128 cell rolling terrain of
// 400-unit cells with a texture rectangle per cell and 600 billboards scattered over it.
void BuildSyntheticWorld() {
    if (activeWorld == World::Synthetic) {
        return;
    }
    OpenScreenOnce();
    activeWorld = World::Synthetic;
    syntheticScene = std::make_unique<scene::Scene>();
    scene::Scene& scene = *syntheticScene;
    testcam::ResetCameras();
    platform::recorder::AddImage("mem\\ground.bmp", 256, 256,
                                 std::vector<uint8_t>(256 * 256 * 4, 200));
    platform::LoadTexture(2007, "mem\\ground.bmp");
    platform::CreateQuad(7, 2007);
    constexpr int kCells = 128;
    constexpr int kCell = 400;
    auto height = [](int xi, int zi) {
        return 600.0f * std::sin(static_cast<float>(xi) * 0.21f) *
               std::cos(static_cast<float>(zi) * 0.17f);
    };
    for (int xi = 0; xi <= kCells; ++xi) {
        for (int zi = 0; zi <= kCells; ++zi) {
            scene::AddVertex(scene, static_cast<float>(xi * kCell), height(xi, zi),
                             static_cast<float>(zi * kCell));
        }
    }
    auto index = [](int xi, int zi) { return xi * (kCells + 1) + zi; };
    for (int xi = 0; xi < kCells; ++xi) {
        for (int zi = 0; zi < kCells; ++zi) {
            // Corners turn so that the face is seen from above.
            scene::AddFace(scene, index(xi, zi + 1), index(xi + 1, zi + 1), index(xi + 1, zi),
                           index(xi, zi), 7, scene::QuadFace, 0);
            scene::SetFaceTextureRect(scene, (xi % 4) * 64, (zi % 4) * 64, 64, 64);
        }
    }
    for (int i = 0; i < 600; ++i) {
        const float x = static_cast<float>((i * 7919) % 51200);
        const float z = static_cast<float>((i * 104729) % 51200);
        scene::AddBillboard(scene, 1000 + i, x, 300.0f, z, 400, 600, 7, 0);
    }
    scene::CompileScene(scene);
    testcam::CreateCamera(0);
    poses.clear();
    for (int i = 1; i <= 8; ++i) {
        poses.push_back({51200 * i / 10, 51200 * i / 10, 45.0f * static_cast<float>(i)});
    }
}

void PlaceCamera(const Pose& pose, int range, float roll) {
    testcam::PlaceCamera(0, pose.x, 800, pose.z);  // the height stays where no terrain is loaded
    testcam::SetCameraAboveTerrain(0, ActiveScene().terrain, 150, 0);
    testcam::SetCameraYaw(0, pose.yaw, 1);
    testcam::SetCameraPitch(0, 5.0f, 1);
    testcam::SetCameraRoll(0, roll);
    testcam::SetCameraRange(0, range);
    scene::CenterSkyBoxOnCamera(ActiveScene(), testcam::CurrentCamera());
}

// One render pass per iteration, the camera moved each time so that every vertex is
// transformed again; the poses are taken in turn. Arguments: view range, image roll in
// degrees (the cockpit rolls with the car's attitude while driving).
void RenderPasses(benchmark::State& state) {
    const int range = static_cast<int>(state.range(0));
    const float roll = static_cast<float>(state.range(1));
    size_t next = 0;
    int64_t faces = 0;
    for (auto _ : state) {
        PlaceCamera(poses[next], range, roll);
        next = (next + 1) % poses.size();
        platform::recorder::ClearLog();
        render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                            render::DrawList{ActiveScene()});
        faces += game::Session().renderer.facesDrawn;
    }
    state.counters["faces"] =
        benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
    state.counters["worldFaces"] = static_cast<double>(ActiveScene().arrays.lastFaceIndex + 1);
    state.counters["worldVertices"] = static_cast<double>(ActiveScene().arrays.lastVertexIndex + 1);
}

// View ranges 15000, 25000 and 50000 level, and 25000 and 50000 with the cockpit rolled 3 degrees.
void RangesAndRolls(benchmark::internal::Benchmark* bench) {
    for (const auto& args :
         {std::vector<int64_t>{15000, 0}, {25000, 0}, {50000, 0}, {25000, 3}, {50000, 3}}) {
        bench->Args(args);
    }
}

void BM_RenderScene(benchmark::State& state) {
    BuildRealWorld();
    RenderPasses(state);
}
BENCHMARK(BM_RenderScene)->Apply(RangesAndRolls)->Unit(benchmark::kMicrosecond);

void BM_RenderSceneSynthetic(benchmark::State& state) {
    BuildSyntheticWorld();
    RenderPasses(state);
}
BENCHMARK(BM_RenderSceneSynthetic)->Apply(RangesAndRolls)->Unit(benchmark::kMicrosecond);

// The real world with two cars in view: the player's car 1200 ahead of the camera and 250
// below it and a ghost car posed and placed every pass, as the main loop does. Argument: view
// range.
void BM_RenderSceneWithCars(benchmark::State& state) {
    BuildRealWorld();
    std::string text;
    scene::CarModel model;
    std::string why;
    if (!platform::ReadDataFile("files\\car.txt", 1 << 20, text) ||
        !scene::ParseCarModel(text, &model, &why)) {
        state.SkipWithError("no car model in files/");
        return;
    }
    scene::Mover player;
    scene::Mover ghost;
    const int range = static_cast<int>(state.range(0));
    size_t next = 0;
    int64_t faces = 0;
    for (auto _ : state) {
        const Pose& pose = poses[next];
        next = (next + 1) % poses.size();
        PlaceCamera(pose, range, 0.0f);
        const view::Camera& camera = testcam::CurrentCamera();
        scene::CarModelPose car;
        car.x = camera.x + view::SinDeg(pose.yaw) * 1200.0f;
        car.z = camera.z + view::CosDeg(pose.yaw) * 1200.0f;
        car.y = camera.y - 250.0f;
        car.heading = pose.yaw;
        scene::PoseCarModel(model, car, 7, player);
        car.x += view::SinDeg(pose.yaw) * 2000.0f;
        car.z += view::CosDeg(pose.yaw) * 2000.0f;
        car.transparency = 110.0f;
        scene::PoseCarModel(model, car, 7, ghost);
        const scene::Mover* movers[] = {&player, &ghost};
        platform::recorder::ClearLog();
        render::RenderScene(game::Session().renderer, camera,
                            render::DrawList{ActiveScene(), movers});
        faces += game::Session().renderer.facesDrawn;
    }
    state.counters["faces"] =
        benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderSceneWithCars)->Arg(25000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The menu's orbiting camera: 6750 units high on a circle of half the world's size, looking
// at the centre, so that most of the world lies in view.
void OrbitPasses(benchmark::State& state) {
    const int range = static_cast<int>(state.range(0));
    const int c = course::kWorldSize / 2;
    float angle = 0.0f;
    int64_t faces = 0;
    for (auto _ : state) {
        angle = view::WrapDegrees(angle + 7.0f);
        testcam::PlaceCamera(0, view::Round(c + c * std::sin(angle / 57.29578f)), 6750,
                             view::Round(c + c * std::cos(angle / 57.29578f)));
        testcam::PointCameraAt(0, c, 0, c);
        testcam::SetCameraRoll(0, 0.0f);
        testcam::SetCameraRange(0, range);
        scene::CenterSkyBoxOnCamera(ActiveScene(), testcam::CurrentCamera());
        platform::recorder::ClearLog();
        render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                            render::DrawList{ActiveScene()});
        faces += game::Session().renderer.facesDrawn;
    }
    state.counters["faces"] =
        benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
}

void BM_RenderSceneOrbit(benchmark::State& state) {
    BuildRealWorld();
    OrbitPasses(state);
}
BENCHMARK(BM_RenderSceneOrbit)->Arg(25000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_RenderSceneOrbitSynthetic(benchmark::State& state) {
    BuildSyntheticWorld();
    OrbitPasses(state);
}
BENCHMARK(BM_RenderSceneOrbitSynthetic)->Arg(25000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The start-up build of the world: terrain, sky box, textures, walls, track, dust, compile.
void BM_BuildWorld(benchmark::State& state) {
    BuildRealWorld();
    for (auto _ : state) {
        shell::BuildGame(game::Session());
    }
    state.counters["worldFaces"] = static_cast<double>(ActiveScene().arrays.lastFaceIndex + 1);
}
BENCHMARK(BM_BuildWorld)->Unit(benchmark::kMillisecond);

// Switching courses from the course screen: the chosen course found and checked (every file
// read), the course being played dropped and the new world built, the race restarted.
const char* const kCourseIds[] = {"desert", "canyon", "dusk"};

void BM_SwitchCourse(benchmark::State& state) {
    BuildRealWorld();
    const char* to = kCourseIds[state.range(0)];
    const char* from = kCourseIds[(state.range(0) + 1) % 3];
    std::vector<std::string> problems;
    for (auto _ : state) {
        state.PauseTiming();
        shell::SwitchCourse(game::Session(), from, &problems);
        state.ResumeTiming();
        if (!shell::SwitchCourse(game::Session(), to, &problems)) {
            state.SkipWithError("course refused");
            break;
        }
    }
    state.SetLabel(to);
    activeWorld = World::None;  // the next benchmark builds its own world again
}
BENCHMARK(BM_SwitchCourse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The recording backend's log drops its memory at every ClearLog and grows again while a
    // frame is drawn. Keep freed memory in the heap so that this costs copies, not fresh pages
    // from the system, which the game's real backend never asks for per frame.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
