// The car seen from outside on the real renderer (SDL2 offscreen window, OpenGL): the chase
// view with the car model and the small gauges, the record lap's ghost car on the road ahead of
// the cockpit, and a replay from a trackside camera. The record is a lap along the way the lap
// driver plans over the real course, at an even pace. The frames are read back and checked for
// the car's colours where it should be; with SABULOR_SHOTS set to a folder, each frame is also
// written there as a JPEG to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "../race/lap_driver.h"
#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/world.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

constexpr int kGrab = 951;
constexpr float kPaceUnitsPerMs = 2.5f;  // the record lap's even pace

struct Box {
    int x, y, w, h;
};
constexpr Box kMiddle{312, 234, 400, 300};     // round the screen's middle
constexpr Box kDashboard{300, 600, 424, 160};  // where the cockpit's gauges are
constexpr Box kSmallGauges{840, 660, 184, 108};

int R(int c) {
    return c & 255;
}
int G(int c) {
    return (c >> 8) & 255;
}
int B(int c) {
    return (c >> 16) & 255;
}
// The car's stripe, tail lights and nose.
bool CarRed(int c) {
    return R(c) > 140 && G(c) < 70 && B(c) < 70;
}
// Its dark body (the sand, even in a dune's shade, is far lighter).
bool CarDark(int c) {
    return R(c) < 75 && G(c) < 75 && B(c) < 75;
}

class CarViewsScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        opened = shell::OpenGameScreen(1024, 768, 32, "Sabulor") == 0 &&
                 platform::FileSize("files\\car.txt") > 0;
        if (!opened) {
            return;
        }
        shell::BuildGame(game::Session());
        shell::RestartRace(game::Session());
        game::Race().play.menuOpen = 0;
        MakeRecord();
        for (int i = 0; i < 90; ++i) {
            shell::RunFrame(game::Session());  // the fade-in from black ends
        }
    }
    static void TearDownTestSuite() {
        shell::Shutdown(game::Session());
    }

    void SetUp() override {
        if (!opened) {
            FAIL() << "no display or no game files: " << platform::LastError();
        }
        game::Race().play.menuOpen = 0;
        game::Race().play.menuScreen = race::MenuScreen::Main;
        game::Race().play.cameraView = race::CameraView::Cockpit;
        game::Race().play.ghostMode = race::GhostMode::Car;
        game::Race().lapTimer.raceStarted = 0;
    }

    // A record lap along the planned way at an even pace, with its replay.
    static void MakeRecord() {
        const lapdriver::Plan plan = lapdriver::PlanLap(shell::CurrentWorld(game::Session()));
        save::CourseRecord& record = game::Race().recording.record;
        record = save::CourseRecord{};
        record.intervalMs = race::kPathIntervalMs;
        const float step = kPaceUnitsPerMs * static_cast<float>(record.intervalMs);
        size_t k = 0;
        float x = plan.way[0].x;
        float z = plan.way[0].z;
        for (;;) {
            const lapdriver::Point& to = plan.way[std::min(k + 1, plan.way.size() - 1)];
            float heading = lapdriver::Bearing({x, z}, to);
            heading = heading < 0.0f ? heading + 360.0f : heading;
            record.path.push_back(save::PathSample{x, z, heading});
            record.replay.push_back(save::ReplaySample{step / 3.0f, 0.0f, 0.0f, 0.0f, 100.0f});
            float left = step;
            while (left > 0.0f && k + 1 < plan.way.size()) {
                const lapdriver::Point& next = plan.way[k + 1];
                const float d = std::hypot(next.x - x, next.z - z);
                if (d > left) {
                    x += (next.x - x) / d * left;
                    z += (next.z - z) / d * left;
                    left = 0.0f;
                } else {
                    x = next.x;
                    z = next.z;
                    left -= d;
                    ++k;
                }
            }
            if (k + 1 >= plan.way.size()) {
                break;
            }
        }
        record.lapMs = static_cast<int32_t>(record.path.size() - 1) * record.intervalMs;
        record.splitMs.assign(shell::CurrentWorld(game::Session()).track.checkpoints.size(), 0);
        record.splitMs[0] = -1;
    }

    // Puts the player's car on the record's way at a lap time, standing.
    static void PlaceCarAt(int32_t lapMs) {
        race::PathPose pose;
        ASSERT_TRUE(race::GhostPoseAt(game::Race().recording, lapMs, &pose));
        placed = pose;
        game::Race().car.x = pose.x;
        game::Race().car.z = pose.z;
        game::Race().car.heading = pose.heading;
        game::Race().car.speed = 0.0f;
        game::Race().play.chase.placed = 0;
    }

    static void Grab(int frames) {
        for (int i = 0; i < frames; ++i) {
            // The car is held where it was placed: a frame runs as many race ticks as the
            // time since the last one, and on a slope it would roll further after a slow one.
            game::Race().car.x = placed.x;
            game::Race().car.z = placed.z;
            game::Race().car.heading = placed.heading;
            game::Race().car.speed = 0.0f;
            shell::RunFrame(game::Session());
        }
        ASSERT_TRUE(platform::GrabScreen(kGrab, 0, 0, 1024, 768));
    }

    static int Count(const Box& box, bool (*test)(int)) {
        int n = 0;
        platform::BeginDrawing(kGrab);
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) {
                n += test(platform::ReadPixel(x, y)) ? 1 : 0;
            }
        }
        platform::EndDrawing();
        return n;
    }

    static void Keep(const char* name) {
        const char* folder = std::getenv("SABULOR_SHOTS");
        if (folder != nullptr && folder[0] != '\0') {
            platform::SaveSpriteJpeg(kGrab, std::string(folder) + "/" + name + ".jpg", 10);
        }
    }

    static bool opened;
    static inline race::PathPose placed;  // where PlaceCarAt put the car
};

bool CarViewsScreen::opened = false;

TEST_F(CarViewsScreen, ChaseViewShowsTheCarAndSmallGaugesWithoutTheCockpit) {
    PlaceCarAt(20000);
    Grab(2);
    Keep("cockpit_view");
    const int dashDark = Count(kDashboard, CarDark);
    const int middleDark = Count(kMiddle, CarDark);  // no car ahead of the cockpit

    game::Race().play.cameraView = race::CameraView::Chase;
    Grab(60);
    Keep("chase_view");
    EXPECT_GT(Count(kMiddle, CarRed), 150);
    EXPECT_GT(Count(kMiddle, CarDark), middleDark + 10000);
    // The dashboard has gone; the gauges sit small in the corner.
    EXPECT_LT(Count(kDashboard, CarDark), dashDark / 4);
    EXPECT_GT(Count(kSmallGauges, CarDark), 4000);
}

TEST_F(CarViewsScreen, GhostCarDrivesAheadOnTheRoad) {
    // The lap 30 s old, the player's car where the record was 1.2 s ago: the ghost is some
    // 3000 units ahead on the way.
    PlaceCarAt(28800);
    game::Race().lapTimer.raceStarted = 1;
    game::Race().lapTimer.lapStartTick =
        race::RaceNow(game::Race().lapTimer) - 30000;  // the lap clock runs on race time
    game::Race().lapTimer.pausedMs = 0;
    game::Race().play.ghostMode = race::GhostMode::Off;
    Grab(60);  // the car settles on the ground where it was placed: the two views are alike
    Keep("ghost_off");
    const int withoutRed = Count(kMiddle, CarRed);
    game::Race().lapTimer.lapStartTick =
        race::RaceNow(game::Race().lapTimer) - 30000;  // the lap clock runs on race time
    game::Race().play.ghostMode = race::GhostMode::Car;
    Grab(2);
    Keep("ghost_ahead");
    EXPECT_GT(Count(kMiddle, CarRed), withoutRed + 8);
}

TEST_F(CarViewsScreen, ReplayFromATracksideCamera) {
    game::Race().play.menuOpen = 1;
    game::Race().play.menuScreen = race::MenuScreen::Replay;
    game::Race().replay.active = 0;
    game::Race().replay.camera = race::ReplayCamera::Trackside;
    shell::RunFrame(
        game::Session());  // the replay starts: the record lap, no lap driven in this run
    ASSERT_EQ(game::Race().replay.active, 1);
    EXPECT_EQ(game::Race().replay.source, race::ReplaySource::RecordLap);
    race::SeekReplay(game::Race().replay, 40000.0);
    game::Race().replay.paused = 1;
    Grab(3);
    Keep("replay_trackside");
    ASSERT_GE(game::Race().replay.tracksideInUse, 0);
    const race::TracksideCamera& used =
        game::Race().replay.trackside[static_cast<size_t>(game::Race().replay.tracksideInUse)];
    EXPECT_EQ(shell::PlayerCamera(game::Session()).x, used.x);
    EXPECT_EQ(shell::PlayerCamera(game::Session()).z, used.z);
    // The camera looks at the car: it stands in the middle of the view.
    EXPECT_GT(Count(kMiddle, CarDark) + Count(kMiddle, CarRed), 60);
    EXPECT_NEAR(game::Race().replay.timeMs, 40000.0, 1e-6);
    game::Race().play.menuScreen = race::MenuScreen::Main;
}

}  // namespace
