// Instant retry on the real course, frame by frame as the main loop runs them (the step, then
// what the frame asked for): the retry key puts the car on the start line with the lap clock
// at zero by the end of the frame it goes down in, from the middle of a lap and after a
// finished one; held, it retries once; in the menu and paused it does nothing.
#include <cmath>

#include "race_harness.h"
#include "save/save.h"
#include "support/session.h"

namespace {

using racetest::Key;
namespace rec = platform::recorder;

class RetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(racetest::StartOnCourse("desert"));
        input::SetBindings(input::DefaultBindings());
        start = game::Race().car;
    }

    // One frame of the main loop without its drawing: the step, then the frame's requests.
    static hud::FrameRequests Frame() {
        shell::Session& s = game::Session();
        const input::FrameInput in =
            input::SampleFrame(platform::Ticks(), platform::PumpWindowEvents());
        const hud::FrameRequests requests =
            shell::StepFrame(s, shell::CurrentWorld(s), in, 1.0f, 1);
        EXPECT_TRUE(shell::FinishFrame(s, requests, 1.0f));
        rec::AdvanceTicks(racetest::kFrameMs);
        return requests;
    }

    static void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
    }

    static int32_t LapClock() {
        return race::CurrentLapMs(game::Race(), race::RaceNow(game::Race().lapTimer));
    }

    static float FromStart() {
        return std::hypot(game::Race().car.x - start.x, game::Race().car.z - start.z);
    }

    // Every checkpoint, then the start line: a lap ends.
    static void FinishLap() {
        race::Track& track = racetest::Track();
        for (size_t i = 1; i <= track.checkpoints.size(); ++i) {
            const race::Checkpoint& at = track.checkpoints[i % track.checkpoints.size()];
            game::Race().car.x = at.x;
            game::Race().car.z = at.z;
            game::Race().car.speed = 0.0f;
            Frames(30);
        }
    }

    // The car stands where a restart puts it, the clock at zero, no checkpoint passed.
    static void ExpectOnTheStartLine() {
        const race::CarState& car = game::Race().car;
        EXPECT_FLOAT_EQ(car.x, start.x);
        EXPECT_FLOAT_EQ(car.z, start.z);
        EXPECT_FLOAT_EQ(car.heading, start.heading);
        EXPECT_FLOAT_EQ(car.speed, 0.0f);
        EXPECT_EQ(LapClock(), 0);
        for (const race::Checkpoint& checkpoint : racetest::Track().checkpoints) {
            EXPECT_EQ(checkpoint.passed, 0);
        }
    }

    static inline race::CarState start;
};

// From the middle of a lap and after a finished one, with the throttle held as a player would:
// one frame with the key down brings the car back, and the ghost (which runs on the lap clock)
// back to its own start with it.
TEST_F(RetryTest, OneFrameBringsTheCarBackWithTheClockAtZero) {
    struct Case {
        const char* name;
        bool finishLap;
    };
    for (const Case c :
         {Case{"in the middle of the first lap", false}, Case{"after a finished lap", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        rec::SetKeyDown(Key::Up, true);
        Frames(240);
        if (c.finishLap) {
            FinishLap();
            ASSERT_GT(game::Race().lapTimer.lastLapMs, 0);
            Frames(120);
        }
        ASSERT_GT(FromStart(), 500.0f);
        ASSERT_GT(LapClock(), 1000);

        rec::SetKeyDown(Key::Backspace, true);
        EXPECT_TRUE(Frame().restart);
        ExpectOnTheStartLine();
        race::PathPose ghost;
        race::PathPose ghostAtZero;
        if (race::GhostPoseAt(game::Race().recording, LapClock(), &ghost)) {
            ASSERT_TRUE(race::GhostPoseAt(game::Race().recording, 0, &ghostAtZero));
            EXPECT_FLOAT_EQ(ghost.x, ghostAtZero.x);
            EXPECT_FLOAT_EQ(ghost.z, ghostAtZero.z);
        } else {
            EXPECT_FALSE(c.finishLap) << "the finished lap left no ghost";
        }
        rec::SetKeyDown(Key::Backspace, false);
        rec::SetKeyDown(Key::Up, false);
    }
}

// Held, the key retried once: the car drives away from the line while it stays down; let go
// and pressed again, it retries again.
TEST_F(RetryTest, HoldingTheKeyRetriesOnce) {
    rec::SetKeyDown(Key::Up, true);
    Frames(120);
    rec::SetKeyDown(Key::Backspace, true);
    EXPECT_TRUE(Frame().restart);
    int restarts = 0;
    for (int i = 0; i < 240; ++i) {
        restarts += Frame().restart ? 1 : 0;
    }
    EXPECT_EQ(restarts, 0);
    EXPECT_GT(FromStart(), 500.0f);
    EXPECT_GT(LapClock(), 1000);
    rec::SetKeyDown(Key::Backspace, false);
    EXPECT_FALSE(Frame().restart);
    rec::SetKeyDown(Key::Backspace, true);
    EXPECT_TRUE(Frame().restart);
    ExpectOnTheStartLine();
    rec::SetKeyDown(Key::Backspace, false);
    rec::SetKeyDown(Key::Up, false);
}

// The key is an action like the others: bound elsewhere, the new control retries and Backspace
// does not; the pad's button retries by default.
TEST_F(RetryTest, TheRetryFollowsItsBindings) {
    struct Case {
        const char* name;
        input::Control control;
        bool retries;
        bool rebind;  // B bound to the retry in place of Backspace first
    };
    const Case cases[] = {
        {"pad B by default", input::ButtonControl(platform::PadButton::B), true, false},
        {"B once bound", input::KeyControl(Key::B), true, true},
        {"Backspace once B is bound", input::KeyControl(Key::Backspace), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.rebind) {
            input::Bindings table = input::DefaultBindings();
            input::Rebind(table, input::Action::Retry, input::KeyControl(Key::B));
            input::SetBindings(table);
        }
        rec::SetKeyDown(Key::Up, true);
        Frames(120);
        rec::SetKeyDown(Key::Up, false);
        const auto hold = [&](bool down) {
            if (c.control.kind == input::Control::Kind::Key) {
                rec::SetKeyDown(static_cast<Key>(c.control.code), down);
            } else {
                rec::SetPadButton(static_cast<platform::PadButton>(c.control.code), down);
            }
        };
        hold(true);
        EXPECT_EQ(Frame().restart, c.retries);
        EXPECT_EQ(FromStart() < 1.0f, c.retries);
        hold(false);
        Frame();
    }
    input::SetBindings(input::DefaultBindings());
}

// The retry is a driving key: in the menu and while paused it does nothing, and held when the
// menu closes it waits to be pressed again.
TEST_F(RetryTest, NotInTheMenuNorPaused) {
    race::PlayState& play = game::Race().play;
    rec::SetKeyDown(Key::Up, true);
    Frames(120);
    rec::SetKeyDown(Key::Up, false);
    const float away = FromStart();
    ASSERT_GT(away, 500.0f);

    rec::SetKeyDown(Key::P, true);
    Frame();
    rec::SetKeyDown(Key::P, false);
    Frame();
    ASSERT_EQ(play.paused, 1);
    rec::SetKeyDown(Key::Backspace, true);
    EXPECT_FALSE(Frame().restart);
    rec::SetKeyDown(Key::Backspace, false);
    Frame();
    rec::SetKeyDown(Key::P, true);
    Frame();
    rec::SetKeyDown(Key::P, false);
    Frame();
    ASSERT_EQ(play.paused, 0);

    rec::SetKeyDown(Key::Escape, true);
    Frame();
    rec::SetKeyDown(Key::Escape, false);
    Frame();
    ASSERT_EQ(play.menuOpen, 1);
    rec::SetKeyDown(Key::Backspace, true);
    EXPECT_FALSE(Frame().restart);
    EXPECT_EQ(play.menuOpen, 1);
    EXPECT_GT(FromStart(), 500.0f);
    // Return on "Start Race" closes the menu with Backspace still held: the race starts, and
    // no retry comes until Backspace is pressed anew.
    rec::SetKeyDown(Key::Return, true);
    Frame();
    rec::SetKeyDown(Key::Return, false);
    EXPECT_TRUE(Frame().restart);
    ASSERT_EQ(play.menuOpen, 0);
    rec::SetKeyDown(Key::Up, true);
    int restarts = 0;
    for (int i = 0; i < 120; ++i) {
        restarts += Frame().restart ? 1 : 0;
    }
    EXPECT_EQ(restarts, 0);
    EXPECT_GT(FromStart(), 500.0f);
    rec::SetKeyDown(Key::Backspace, false);
    Frame();
    rec::SetKeyDown(Key::Backspace, true);
    EXPECT_TRUE(Frame().restart);
    ExpectOnTheStartLine();
    rec::SetKeyDown(Key::Backspace, false);
    rec::SetKeyDown(Key::Up, false);
}

}  // namespace
