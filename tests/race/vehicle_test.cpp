// The driving update: speed, brakes, steering, grip and slide, motion rounding, the mode keys
// (menu, pause, focus loss, debug overlay, quit after the fade) and the orbit camera.
#include <algorithm>
#include <cmath>

#include "frame/frame.h"
#include "input/input.h"
#include "race_harness.h"
#include "support/session.h"

namespace {

using racetest::CameraZero;
using racetest::CountSoundCalls;
using racetest::Key;
using racetest::RaceTest;
namespace rec = platform::recorder;
race::CarState& car = game::Race().car;
race::PlayState& play = game::Race().play;

class VehicleTest : public RaceTest {};

// The car stays in the middle of the world, so the clamp never interferes.
void Treadmill() {
    car.x = 25600.0f;
    car.z = 25600.0f;
}

TEST_F(VehicleTest, FullThrottleSettlesNearTopSpeedAtEveryFrameRate) {
    // About 0.25 = 0.01 + speed^2 / 50000 on flat ground, whatever the frame factor. The drag
    // is taken from the speed after this frame's acceleration, so the frame ends 0.24 x f
    // below the speed v where the drag balances: (speed + 0.24 f)^2 / 50000 = 0.24.
    for (float f : {1.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(f);
        SetUp();
        racetest::FrameFactor() = f;
        Hold(Key::Up);
        for (int i = 0; i < static_cast<int>(5000 / f); ++i) {
            Treadmill();
            racetest::StepWithFactor(f);
        }
        EXPECT_EQ(car.throttle, 100.0f);
        EXPECT_NEAR(car.speed, 109.5f, 0.5f);
        EXPECT_NEAR(car.speed + 0.24f * f, std::sqrt(0.24f * 50000.0f), 0.01f);
    }
}

TEST_F(VehicleTest, FrameFactorScalesTheRatesButNotTheSlopeForceOrTheBrake) {
    struct Case {
        float f;
        float slopeAngle;
        float speed;
        bool brake;
        float expected;  // speed after one driving update
    };
    // Rolling and drag scale with f; the slope force sin(a) / 3 and the brake / 400 do not.
    const float drag = 49.99f * 49.99f / 50000.0f;
    for (Case c : {Case{1.0f, 30.0f, 0.0f, false, 0.5f / 3.0f - 0.01f},
                   Case{2.0f, 30.0f, 0.0f, false, 0.5f / 3.0f - 0.02f},
                   Case{1.0f, 0.0f, 50.0f, true, 50.0f - 0.01f - drag - 2.0f / 400.0f},
                   Case{2.0f, 0.0f, 50.0f, true, 50.0f - 0.02f - 2.0f * drag - 4.0f / 400.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.f << " " << c.slopeAngle << " " << c.speed);
        SetUp();
        racetest::FrameFactor() = c.f;
        car.slopeAngle = c.slopeAngle;
        car.speed = c.speed;
        Hold(Key::Down, c.brake);
        racetest::StepWithFactor(c.f);
        EXPECT_NEAR(car.speed, c.expected, 2e-4f);
    }
}

TEST_F(VehicleTest, BrakesStopTheCarExactlyAndNeverReverseIt) {
    struct Case {
        float speed;
        float brake;
    };
    for (Case c :
         {Case{0.2f, 100.0f}, Case{-0.2f, 100.0f}, Case{0.005f, 0.0f}, Case{-0.005f, 0.0f}}) {
        SCOPED_TRACE(c.speed);
        SetUp();
        car.speed = c.speed;
        car.brake = c.brake;
        Hold(Key::Down, c.brake > 0.0f);
        RunFrame();
        EXPECT_EQ(car.speed, 0.0f);
    }
    SetUp();
    car.speed = 60.0f;
    Hold(Key::Down);
    for (int i = 0; i < 300; ++i) {
        Treadmill();
        RunFrame();
        ASSERT_GE(car.speed, 0.0f) << "frame " << i;
    }
    EXPECT_EQ(car.speed, 0.0f);
}

TEST_F(VehicleTest, SmallStepsAreLostInTheRoundingOfTheWorkingIntegers) {
    struct Case {
        float speed;
        bool moves;
    };
    // One frame moves speed / 1.5553 units: below half a unit nothing happens.
    for (Case c : {Case{0.0f, false}, Case{0.7f, false}, Case{0.8f, true}, Case{5.0f, true}}) {
        SCOPED_TRACE(c.speed);
        SetUp();
        car.speed = c.speed;
        RunFrame();
        EXPECT_EQ(car.x != 25600.0f, c.moves);
        EXPECT_EQ(car.z, 25600.0f);
        EXPECT_EQ(car.heading, 90.0f);
    }
}

TEST_F(VehicleTest, RestingCarStaysStillOnLevelGroundAndRollsOnASlope) {
    RunFrames(100);
    EXPECT_EQ(car.speed, 0.0f);
    EXPECT_EQ(car.x, 25600.0f);
    EXPECT_EQ(car.z, 25600.0f);

    // Ground falling away along +x: 100 units per 400.
    racetest::SetTerrain(128, 400, [](int xi, int) { return 20000 - 100 * xi; });
    SetUp();
    racetest::SetTerrain(128, 400, [](int xi, int) { return 20000 - 100 * xi; });
    RunFrame();  // finds the slope
    RunFrame();  // rolls
    EXPECT_GT(car.speed, 0.0f);
}

TEST_F(VehicleTest, RightWinsOverLeftAndReversingTurnsTheOtherWay) {
    struct Case {
        bool right;
        bool left;
        float speed;
        int headingSign;  // of the heading change
    };
    float rightOnly = 0.0f;
    for (Case c :
         {Case{true, false, 20.0f, 1}, Case{false, true, 20.0f, -1}, Case{true, true, 20.0f, 1},
          Case{true, false, -20.0f, -1}, Case{false, true, -20.0f, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.right << c.left << c.speed);
        SetUp();
        car.speed = c.speed;
        Hold(Key::Right, c.right);
        Hold(Key::Left, c.left);
        RunFrame();
        EXPECT_EQ(view::Sign(car.steer), c.right ? 1.0f : -1.0f);
        if (c.right && c.speed > 0.0f) {
            if (rightOnly == 0.0f) {
                rightOnly = car.steer;
            }
            EXPECT_EQ(car.steer, rightOnly);
        }
        RunFrames(10);
        const float turned = car.heading - 90.0f;
        EXPECT_EQ(view::Sign(turned), static_cast<float>(c.headingSign)) << car.heading;
    }
}

TEST_F(VehicleTest, SteeringStopsAtItsLimitAndCentresWhenReleased) {
    Hold(Key::Right);
    RunFrames(200);
    EXPECT_EQ(car.steer, 45.0f);
    Hold(Key::Right, false);
    RunFrames(200);
    EXPECT_EQ(car.steer, 0.0f);
}

TEST_F(VehicleTest, SlideStaysWithinTwiceTheSpeedAndNinetyDegrees) {
    car.speed = 105.0f;
    Hold(Key::Up);
    Hold(Key::Right);
    float largest = 0.0f;
    for (int i = 0; i < 600; ++i) {
        if (i == 400) {
            Hold(Key::Up, false);
            Hold(Key::Down);
        }
        Treadmill();
        RunFrame();
        ASSERT_LE(std::fabs(car.slideAngle), 90.0f) << "frame " << i;
        ASSERT_LE(std::fabs(car.slideAngle), std::fabs(2.0f * car.speed)) << "frame " << i;
        largest = std::max(largest, std::fabs(car.slideAngle));
    }
    EXPECT_GT(largest, 10.0f);        // the case did slide
    EXPECT_EQ(car.slideAngle, 0.0f);  // stopped: no slide left

    // A slide far too large for the speed is cut down in the same frame.
    SetUp();
    car.speed = 10.0f;
    car.slideAngle = -80.0f;
    RunFrame();
    EXPECT_EQ(car.slideAngle, -std::fabs(2.0f * car.speed));
}

TEST_F(VehicleTest, AirborneFrameKeepsHeadingAndCameraButStillMoves) {
    car.speed = 50.0f;
    RunFrame();
    const float yaw = CameraZero().yaw;
    const float heading = car.heading;
    const float x = car.x;
    car.airborne = 1;
    Hold(Key::Right);
    car.workX = view::Round(car.x);
    car.workZ = view::Round(car.z);
    racetest::UpdateCar();
    EXPECT_EQ(car.heading, heading);
    EXPECT_EQ(CameraZero().yaw, yaw);
    EXPECT_GT(car.x, x + 25.0f);
    EXPECT_GT(car.steer, 0.0f);  // the wheel turns, the car does not
}

TEST_F(VehicleTest, CockpitCameraFollowsTheCar) {
    car.speed = 40.0f;
    car.slideAngle = 0.0f;
    RunFrames(3);
    const view::Camera& camera = CameraZero();
    EXPECT_EQ(camera.x, static_cast<float>(view::Round(car.x)));
    EXPECT_EQ(camera.z, static_cast<float>(view::Round(car.z)));
    EXPECT_NEAR(view::WrapDegrees(camera.yaw - car.heading + 180.0f) - 180.0f, 0.0f, 2.0f);
}

TEST_F(VehicleTest, EscapeOpensTheMenuOnlyWhileDrivingAndNotPaused) {
    car.speed = 30.0f;
    Tap(Key::Escape);
    EXPECT_EQ(play.menuOpen, 1);
    EXPECT_EQ(play.menuSelection, 1);
    const auto& calls = rec::GetLog().sounds;
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const rec::SoundCall& s) { return s.kind == rec::SoundCall::StopAll; }),
        1);

    // Released while paused: used up, nothing happens, also not after the pause.
    SetUp();
    Tap(Key::P);
    ASSERT_EQ(play.paused, 1);
    Tap(Key::Escape);
    EXPECT_EQ(play.menuOpen, 0);
    Tap(Key::P);
    ASSERT_EQ(play.paused, 0);
    RunFrames(3);
    EXPECT_EQ(play.menuOpen, 0);
}

TEST_F(VehicleTest, PauseKeyIsIgnoredInTheMenu) {
    play.menuOpen = 1;
    Tap(Key::P);
    EXPECT_EQ(play.paused, 0);
}

TEST_F(VehicleTest, FocusLossPausesOnlyWhileDriving) {
    struct Case {
        int menuOpen;
        int paused;
        int pausedAfter;
    };
    for (Case c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{0, 1, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.menuOpen << c.paused);
        SetUp();
        play.menuOpen = c.menuOpen;
        play.paused = c.paused;
        game::Race().lapTimer.pauseStartTick = 7;
        rec::ClearLog();
        rec::QueueWindowEvent(platform::kEventDeactivated);
        RunFrame();
        EXPECT_EQ(play.paused, c.pausedAfter);
        const bool entered = c.paused == 0 && c.pausedAfter == 1;
        EXPECT_EQ(game::Race().lapTimer.pauseStartTick,
                  entered ? race::RaceNow(game::Race().lapTimer) : 7);
        const int stops = entered ? 1 : 0;
        EXPECT_EQ(CountSoundCalls(rec::SoundCall::Stop, game::Race().sounds.engineSound), stops);
        EXPECT_EQ(CountSoundCalls(rec::SoundCall::Stop, game::Race().sounds.skidSound), stops);
        EXPECT_EQ(CountSoundCalls(rec::SoundCall::Stop, game::Race().sounds.crashSound), stops);
    }
}

TEST_F(VehicleTest, LeavingThePauseRestartsEngineAndSkidLoops) {
    Tap(Key::P);
    ASSERT_EQ(play.paused, 1);
    EXPECT_FALSE(rec::SoundPlaying(game::Race().sounds.engineSound));
    Tap(Key::P);
    EXPECT_EQ(play.paused, 0);
    EXPECT_TRUE(rec::SoundPlaying(game::Race().sounds.engineSound));
    EXPECT_TRUE(rec::SoundLooping(game::Race().sounds.engineSound));
    EXPECT_TRUE(rec::SoundPlaying(game::Race().sounds.skidSound));
    EXPECT_TRUE(rec::SoundLooping(game::Race().sounds.skidSound));
    EXPECT_FALSE(rec::SoundPlaying(game::Race().sounds.crashSound));
}

TEST_F(VehicleTest, PausedOrInTheMenuTheCarStandsAndTheCameraOrbits) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "paused" : "menu");
        SetUp();
        play.paused = mode == 0 ? 1 : 0;
        play.menuOpen = mode == 1 ? 1 : 0;
        car.speed = 50.0f;
        Hold(Key::Up);
        RunFrame();
        EXPECT_EQ(car.x, 25600.0f);
        EXPECT_EQ(car.speed, 50.0f);
        EXPECT_EQ(car.throttle, 0.0f);
        EXPECT_FLOAT_EQ(play.orbitAngle, 0.1f);
        const view::Camera& camera = CameraZero();
        EXPECT_EQ(camera.x,
                  static_cast<float>(view::Round(25600.0f + 25600.0f * view::SinDeg(0.1f))));
        EXPECT_EQ(camera.z,
                  static_cast<float>(view::Round(25600.0f + 25600.0f * view::CosDeg(0.1f))));
        EXPECT_EQ(camera.y, 6750.0f);
        EXPECT_EQ(camera.roll, 0.0f);
    }
}

TEST_F(VehicleTest, ModeKeysToggleTheOverlayAndAFinishedFadeOutQuits) {
    Tap(Key::F10);
    EXPECT_EQ(play.debugOverlay, 1);
    Tap(Key::F10);
    EXPECT_EQ(play.debugOverlay, 0);
    EXPECT_FALSE(racetest::LastRequests().quit);
    game::Session().renderer.fade.state = frame::FadedOut;
    RunFrame();
    EXPECT_TRUE(racetest::LastRequests().quit);
}

}  // namespace

namespace {

// A second car is another CarState stepped by drive commands on the same world. Beside the
// player's car and given the commands the player's keys make, it moves exactly as the player's
// car does, frame by frame; it plays nothing, moves no camera and keeps no lap. A third car,
// timed on a copy of the track with a lap clock and a recording of its own, keeps the same
// laps, splits, path and messages as the player's, and the player's are not touched by it.
TEST_F(VehicleTest, SecondCarSteppedByTheSameCommandsMovesExactlyAsThePlayersCar) {
    // Uneven ground and a row of posts across the way, so slopes, slides and crashes happen.
    racetest::SetTerrain(256, 200, [](int xi, int zi) { return (xi * 7 + zi * 3) % 20 * 5; });
    racetest::Track().obstacles.clear();
    for (float z = 24000.0f; z <= 27200.0f; z += 150.0f) {
        racetest::Track().obstacles.push_back(race::Obstacle{26600.0f, z, 50.0f});
    }
    // The start line behind the car and a checkpoint beyond the posts, each just within reach
    // where the car turns back from the posts: laps end as it bounces between them.
    racetest::Track().startPosition = race::StartPosition{24300.0f, 25600.0f};
    racetest::Track().checkpointList = {race::Checkpoint{28300.0f, 25600.0f, 0}};
    racetest::Track().checkpointCount = 1;
    shell::BuildCheckpointArray(racetest::Track());
    race::ResetLapRecording(game::Race().recording, racetest::Track());
    play.menuOpen = 0;
    race::CarState second = car;
    race::CarState timed = car;
    race::Track timedTrack = racetest::Track();
    race::LapTimer timedClock = game::Race().lapTimer;
    race::LapRecording timedRecording = game::Race().recording;
    int playerCrashes = 0;
    int secondCrashes = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const bool right = frame > 200 && frame % 90 > 60;
        Hold(Key::Up, frame < 250);
        Hold(Key::Down, frame >= 250);
        Hold(Key::Right, right);
        // The command the keys make, as the player's update samples it.
        input::DriveCommand command;
        command.throttle = frame < 250 ? 1.0f : 0.0f;
        command.brake = frame < 250 ? 0.0f : 1.0f;
        command.steer = right ? 1.0f : 0.0f;

        rec::ClearLog();
        const view::Camera cameraBefore = CameraZero();
        const race::LapTimer playerClockBefore = game::Race().lapTimer;
        const size_t playerPathBefore = game::Race().recording.path.size();
        const size_t playerLapsBefore = game::Race().recording.sessionLaps.size();
        const race::RaceMessage playerMessageBefore = game::Race().recording.message;
        const race::DrivingWorld world = race::DrivingWorldOf(racetest::World());
        const int32_t now = platform::Ticks();
        const race::CarEvents stepped =
            race::StepCar(second, command, world, racetest::FrameFactor(), now, nullptr);
        const race::CarEvents settled = race::SettleCar(second, world, racetest::FrameFactor());
        secondCrashes += stepped.crashes + settled.crashes;
        EXPECT_EQ(stepped.checkpointsPassed + stepped.lapEnded + stepped.lapClock, 0);

        race::DrivingWorld timedWorld = world;
        timedWorld.track = &timedTrack;
        const race::CarEvents timedEvents =
            race::StepCar(timed, command, timedWorld, racetest::FrameFactor(),
                          race::RaceMs(game::Race().lapTimer.ticks + 1), &timedClock);
        race::RecordLap(timedRecording, timedTrack, timedClock, timedEvents, now);
        race::SettleCar(timed, timedWorld, racetest::FrameFactor());

        ASSERT_TRUE(rec::GetLog().sounds.empty()) << "frame " << frame;
        ASSERT_TRUE(rec::GetLog().rumbles.empty()) << "frame " << frame;
        ASSERT_EQ(CameraZero().x, cameraBefore.x);
        ASSERT_EQ(CameraZero().yaw, cameraBefore.yaw);
        ASSERT_EQ(game::Race().lapTimer.lapStartTick, playerClockBefore.lapStartTick);
        ASSERT_EQ(game::Race().lapTimer.raceStarted, playerClockBefore.raceStarted);
        ASSERT_EQ(game::Race().recording.path.size(), playerPathBefore) << "frame " << frame;
        ASSERT_EQ(game::Race().recording.sessionLaps.size(), playerLapsBefore) << "frame " << frame;
        ASSERT_EQ(game::Race().recording.message.serial, playerMessageBefore.serial);

        RunFrame();  // the player's car, from the keys
        playerCrashes += CountSoundCalls(rec::SoundCall::Play, game::Race().sounds.crashSound);
        for (const race::CarState* other : {&second, &timed}) {
            ASSERT_EQ(other->x, car.x) << "frame " << frame;
            ASSERT_EQ(other->z, car.z) << "frame " << frame;
            ASSERT_EQ(other->heading, car.heading) << "frame " << frame;
            ASSERT_EQ(other->speed, car.speed) << "frame " << frame;
            ASSERT_EQ(other->slideAngle, car.slideAngle) << "frame " << frame;
            ASSERT_EQ(other->pitch, car.pitch) << "frame " << frame;
            ASSERT_EQ(other->airborne, car.airborne) << "frame " << frame;
        }
        ASSERT_EQ(timedClock.lastLapMs, game::Race().lapTimer.lastLapMs) << "frame " << frame;
        ASSERT_EQ(timedClock.bestLapMs, game::Race().lapTimer.bestLapMs) << "frame " << frame;
        ASSERT_EQ(timedRecording.splitMs, game::Race().recording.splitMs) << "frame " << frame;
        ASSERT_EQ(timedRecording.path.size(), game::Race().recording.path.size())
            << "frame " << frame;
        if (!timedRecording.path.empty()) {
            ASSERT_EQ(timedRecording.path.back().x, game::Race().recording.path.back().x);
            ASSERT_EQ(timedRecording.path.back().heading,
                      game::Race().recording.path.back().heading);
        }
        ASSERT_EQ(timedRecording.sessionLaps.size(), game::Race().recording.sessionLaps.size());
        ASSERT_EQ(timedRecording.record.lapMs, game::Race().recording.record.lapMs);
        ASSERT_EQ(timedRecording.message.kind, game::Race().recording.message.kind)
            << "frame " << frame;
        ASSERT_EQ(timedRecording.message.deltaMs, game::Race().recording.message.deltaMs);
    }
    EXPECT_GT(playerCrashes, 0);
    EXPECT_EQ(secondCrashes, playerCrashes);
    EXPECT_GE(game::Race().recording.sessionLaps.size(), 2u);  // the laps above were really kept
}

}  // namespace
