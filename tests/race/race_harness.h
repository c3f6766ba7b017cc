// Shared fixture of the race tests: a fresh world of its own on the recording backend with the
// player's camera, the three car sounds and a fresh dust trail, and a frame runner that steps
// the test's world with the main loop's own step (shell::StepFrame: the menus, then the player's
// car with one race tick a frame, as at a steady 60 frames a second) and then the dust, as the
// main loop does after drawing. The single steps run on the player's car and the test's world
// (the fixture's, or the shell's once a real course is built), with their events played as the
// game does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hud/hud.h"
#include "input/input.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "race/world.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/numbered_cameras.h"
#include "support/session.h"
#include "view/view.h"

namespace racetest {

using platform::Key;
namespace rec = platform::recorder;

constexpr int32_t kFrameMs = 17;

// The frame factor and the window event of the test's frames, handed to the player's update
// as the main loop hands its own.
inline float& FrameFactor() {
    static float f = 1.0f;
    return f;
}
inline int32_t& WindowEvent() {
    static int32_t event = 0;
    return event;
}

// Where the test's world is: the fixture's own, or the shell's after a real course is built.
inline race::World*& WorldPointer() {
    static race::World* world = nullptr;
    return world;
}
inline race::World& World() {
    return *WorldPointer();
}
inline race::Track& Track() {
    return World().track;
}
inline scene::TerrainGrid& Terrain() {
    return World().scene.terrain;
}

// Replaces the terrain with a grid whose heights come from height(xi, zi).
inline void SetTerrain(int cells, int cellSize, const std::function<int(int, int)>& height) {
    scene::TerrainGrid& terrain = Terrain();
    terrain = scene::TerrainGrid{};
    terrain.loaded = 1;
    terrain.cells = cells;
    terrain.cellSize = cellSize;
    terrain.heights.assign(static_cast<size_t>((cells + 1) * (cells + 1)), 0);
    for (int xi = 0; xi <= cells; ++xi) {
        for (int zi = 0; zi <= cells; ++zi) {
            terrain.heights[static_cast<size_t>(xi * (cells + 1) + zi)] = height(xi, zi);
        }
    }
}

// The steps of the car step and the settling, on the player's car.
inline void FollowTerrain() {
    race::CarEvents events;
    race::FollowTerrain(game::Race().car, race::DrivingWorldOf(World()), racetest::FrameFactor(),
                        events);
    race::PlayCarEvents(game::Race(), events);
}
inline void ClampToWorld() {
    race::CarEvents events;
    race::ClampToWorld(game::Race().car, race::DrivingWorldOf(World()), events);
    race::PlayCarEvents(game::Race(), events);
}
inline void ResolveObstacleCollisions() {
    race::CarEvents events;
    race::ResolveObstacleCollisions(game::Race().car, race::DrivingWorldOf(World()), events);
    race::PlayCarEvents(game::Race(), events);
}
// The car and camera before the last tick, kept as the shell keeps its own.
inline race::TickHistory& History() {
    return game::Race().history;
}
// The player's update alone (no menus) with one race tick, as the main loop runs it at a steady
// 60 frames a second, with the frame's input sampled at the recorder's clock.
inline void UpdateCar() {
    race::UpdateCar(World(), game::Race(),
                    input::SampleFrame(platform::Ticks(), racetest::WindowEvent()),
                    racetest::FrameFactor(), 1);
}

// The car step and the settling at a frame factor other than the tick's 1, with the keys held
// now: what the step does when a caller scales it.
inline void StepWithFactor(float f) {
    input::Sample();
    const race::DrivingWorld world = race::DrivingWorldOf(World());
    game::Race().car.workX = view::Round(game::Race().car.x);
    game::Race().car.workZ = view::Round(game::Race().car.z);
    race::StepCar(game::Race().car, input::SampleDriveCommand(), world, f,
                  race::RaceNow(game::Race().lapTimer), &game::Race().lapTimer);
    race::SettleCar(game::Race().car, world, f);
}

// The requests of the last frame RunFrame stepped.
inline hud::FrameRequests& LastRequests() {
    static hud::FrameRequests requests;
    return requests;
}

// The player's dust after the frame is drawn, as the main loop updates it.
inline void UpdateDustTrail() {
    race::UpdateDustTrail(shell::PlayerDust(game::Session()), game::Race().car, Terrain(),
                          game::Race().play.paused == 1 || game::Race().play.menuOpen == 1,
                          platform::Ticks());
}

// Counts the sound calls of one kind on one sound since the last ClearLog.
inline int CountSoundCalls(rec::SoundCall::Kind kind, int sound) {
    int count = 0;
    for (const rec::SoundCall& call : rec::GetLog().sounds) {
        if (call.kind == kind && call.sound == sound) {
            ++count;
        }
    }
    return count;
}

// The real course as the game builds it, the race running (menu closed) at tick 100000, as
// after start-up. False, with nothing done, when one of the needed files is missing.
inline bool StartOnRealCourse(std::initializer_list<const char*> neededFiles) {
    for (const char* file : neededFiles) {
        if (platform::FileSize(file) < 0) {
            return false;
        }
    }
    rec::Reset();
    platform::OpenDisplay(1024, 768, "Sabulor");
    platform::OpenSound();
    platform::OpenKeyboard();
    view::SetDisplay(1024, 768, 32);
    shell::BuildGame(game::Session());
    WorldPointer() = &shell::CurrentWorld(game::Session());
    game::Race().play.menuOpen = 0;
    shell::RestartRace(game::Session());
    racetest::FrameFactor() = 1.0f;
    rec::SetTicks(100000);
    return true;
}

// A built-in or player's course, found and checked as the course screen does, built and
// running as StartOnRealCourse leaves the desert. False when it is refused.
inline bool StartOnCourse(const std::string& id) {
    course::CourseInfo info;
    std::vector<std::string> problems;
    if (!shell::ReadCheckedCourse(game::Session(), id, &info, &problems)) {
        for (const std::string& line : problems) {
            ADD_FAILURE() << line;
        }
        return false;
    }
    rec::Reset();
    platform::OpenDisplay(1024, 768, "Sabulor");
    platform::OpenSound();
    platform::OpenKeyboard();
    view::SetDisplay(1024, 768, 32);
    shell::BuildGame(game::Session(), info);
    WorldPointer() = &shell::CurrentWorld(game::Session());
    game::Race().play.menuOpen = 0;
    shell::RestartRace(game::Session());
    racetest::FrameFactor() = 1.0f;
    rec::SetTicks(100000);
    return true;
}

// The player's camera, which the shell owns and the player's update aims.
inline const view::Camera& CameraZero() {
    return shell::PlayerCamera(game::Session());
}

class RaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TearDown();  // some tests start again within one test
        rec::Reset();
        platform::OpenSound();
        platform::OpenKeyboard();
        ownWorld = std::make_unique<race::World>();
        WorldPointer() = ownWorld.get();
        testcam::ResetCameras();
        shell::PlayerCamera(game::Session()) = view::Camera{};
        race::ResetRaceState(game::Race());
        racetest::FrameFactor() = 1.0f;
        racetest::WindowEvent() = platform::kEventNone;
        game::Session().renderer.fade = frame::ScreenFade{};
        rec::AddSound("files\\eng.wav", 22050);
        rec::AddSound("files\\skd.wav", 22050);
        rec::AddSound("files\\crs.wav", 22050);
        game::Race().sounds.engineSound = platform::LoadSound("files\\eng.wav");
        game::Race().sounds.skidSound = platform::LoadSound("files\\skd.wav");
        game::Race().sounds.crashSound = platform::LoadSound("files\\crs.wav");
        shell::PlayerDust(game::Session()) = race::DustTrail{};
        scene::CompileScene(ownWorld->scene);
        rec::SetTicks(1000);
        PlaceCar(25600.0f, 25600.0f, 90.0f);
    }

    void TearDown() override {
        WorldPointer() = nullptr;
        ownWorld.reset();
    }

    std::unique_ptr<race::World> ownWorld;

    static void PlaceCar(float x, float z, float heading) {
        game::Race().car.x = x;
        game::Race().car.z = z;
        game::Race().car.heading = heading;
    }

    // One frame of the main loop without its drawing: the game's own step, then the dust;
    // the clock then moves on. The requests are left in LastRequests.
    static void RunFrame(int32_t ms = kFrameMs) {
        racetest::WindowEvent() = platform::PumpWindowEvents();
        LastRequests() =
            shell::StepFrame(game::Session(), World(),
                             input::SampleFrame(platform::Ticks(), racetest::WindowEvent()),
                             racetest::FrameFactor(), 1);
        UpdateDustTrail();
        rec::AdvanceTicks(ms);
    }

    static void RunFrames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame();
        }
    }

    static void Hold(Key key, bool down = true) {
        rec::SetKeyDown(key, down);
    }

    // Down for one frame, up in the next: the release is seen in the second frame.
    static void Tap(Key key) {
        Hold(key);
        RunFrame();
        Hold(key, false);
        RunFrame();
    }
};

}  // namespace racetest
