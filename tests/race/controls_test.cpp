// Controllers and keys beyond the keyboard's driving: analog throttle, brake and steering (full
// deflection drives exactly as the keys), a controller unplugged while driving, the rumble
// pulses, and keys held into the menu that must not act in it.
#include <cmath>

#include "frame/frame.h"
#include "hud/hud.h"
#include "input/input.h"
#include "race_harness.h"
#include "support/session.h"

namespace {

using platform::Axis;
using racetest::Key;
using racetest::RaceTest;
namespace rec = platform::recorder;
race::CarState& car = game::Race().car;
race::PlayState& play = game::Race().play;

class ControlsTest : public RaceTest {
protected:
    // Driving frames with the car kept in the middle of the flat world.
    static void DriveFrames(int count) {
        for (int i = 0; i < count; ++i) {
            car.x = 25600.0f;
            car.z = 25600.0f;
            RunFrame();
        }
    }

    // A frame of the main loop with the menu drawn.
    static void FrameWithMenu() {
        RunFrame();
        if (play.menuOpen == 1) {
            platform::BeginQuads();
            hud::DrawPauseMenu(game::Frame());
            platform::EndQuads();
        }
    }
};

// Everything the driving update writes, for bit-exact comparisons.
struct Driven {
    float speed, throttle, brake, steer, heading, slideAngle, yawRate, x, z;
    bool operator==(const Driven&) const = default;
};

Driven Snapshot() {
    return Driven{car.speed,      car.throttle, car.brake, car.steer, car.heading,
                  car.slideAngle, car.yawRate,  car.x,     car.z};
}

TEST_F(ControlsTest, FullDeflectionDrivesExactlyAsTheKeys) {
    struct Case {
        const char* name;
        Key key;
        Axis axis;
        float value;
    };
    // Throttle held all along; the second control joins after a while. The car runs freely
    // over the flat world, turning, sliding and braking.
    const Case cases[] = {
        {"throttle", Key::Up, Axis::RightTrigger, 1.0f},
        {"right", Key::Right, Axis::LeftX, 1.0f},
        {"left", Key::Left, Axis::LeftX, -1.0f},
        {"brake", Key::Down, Axis::LeftTrigger, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven byKey{};
        Driven byPad{};
        for (int pass = 0; pass < 2; ++pass) {
            SetUp();
            const bool pad = pass == 1;
            if (pad && c.key == Key::Up) {
                rec::SetAxis(Axis::RightTrigger, 1.0f);
            } else {
                Hold(Key::Up);
            }
            RunFrames(200);
            if (pad) {
                rec::SetAxis(c.axis, c.value);
            } else {
                Hold(c.key);
            }
            RunFrames(150);
            (pad ? byPad : byKey) = Snapshot();
        }
        EXPECT_TRUE(byPad == byKey) << "speed " << byPad.speed << " / " << byKey.speed << ", steer "
                                    << byPad.steer << " / " << byKey.steer;
        EXPECT_NE(byKey.speed, 0.0f);
    }
}

// A pad button as the throttle's only control drives the car, and the key it had does nothing.
TEST_F(ControlsTest, APadButtonBoundAsTheThrottleDrivesAndTheOldKeyNoLonger) {
    struct Restore {
        ~Restore() {
            input::SetBindings(input::DefaultBindings());
        }
    } restore;
    struct Case {
        const char* name;
        bool pad;  // B held, else Up
        bool drives;
    };
    for (Case c : {Case{"pad B", true, true}, Case{"Up", false, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        input::Bindings table = input::DefaultBindings();
        input::Binding onlyB;
        onlyB.controls[0] = input::ButtonControl(platform::PadButton::B);
        input::SetControls(table, input::Action::Throttle, onlyB);
        input::SetBindings(table);
        play.menuOpen = 0;
        if (c.pad) {
            rec::SetPadButton(platform::PadButton::B, true);
        } else {
            Hold(Key::Up);
        }
        DriveFrames(300);
        EXPECT_EQ(car.speed > 40.0f, c.drives) << car.speed;
        EXPECT_EQ(car.throttle, c.drives ? 100.0f : 0.0f);
        rec::SetPadButton(platform::PadButton::B, false);
        Hold(Key::Up, false);
    }
}

TEST_F(ControlsTest, PartialThrottleSettlesOnALowerPedalAndTopSpeed) {
    struct Case {
        float amount;
        float throttle;  // where the pedal settles
        float topSpeed;  // 0.25 x amount = 0.01 + v^2 / 50000, less the frame's 0.25 x amount
    };
    for (Case c :
         {Case{1.0f, 100.0f, 109.3f}, Case{0.5f, 50.0f, 75.7f}, Case{0.25f, 25.0f, 51.2f}}) {
        SCOPED_TRACE(c.amount);
        SetUp();
        rec::SetAxis(Axis::RightTrigger, c.amount);
        DriveFrames(4000);
        EXPECT_EQ(car.throttle, c.throttle);
        EXPECT_NEAR(car.speed, c.topSpeed, 0.3f);
    }
    // Easing off from full to half brings the pedal back down to half, not to zero.
    rec::SetAxis(Axis::RightTrigger, 0.5f);
    DriveFrames(100);
    EXPECT_EQ(car.throttle, 50.0f);
}

TEST_F(ControlsTest, PartialStickHoldsTheWheelAtItsShareOfTheLimit) {
    Hold(Key::Up);
    DriveFrames(100);  // some speed: the steering rate falls with it
    struct Step {
        float stick;
        float steer;  // where the wheel settles
    };
    // Out to half, further out, back in (the wheel stops at the stick's angle from either
    // side), across to the left, and released.
    for (Step s : {Step{0.5f, 22.5f}, Step{0.8f, 36.0f}, Step{0.2f, 9.0f}, Step{-0.5f, -22.5f},
                   Step{0.0f, 0.0f}}) {
        SCOPED_TRACE(s.stick);
        rec::SetAxis(Axis::LeftX, s.stick);
        DriveFrames(1500);
        EXPECT_FLOAT_EQ(car.steer, s.steer);
    }
}

TEST_F(ControlsTest, UnpluggedControllerPausesOnlyWhileDriving) {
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
        rec::QueueWindowEvent(platform::kEventControllerLost);
        RunFrame();
        EXPECT_EQ(play.paused, c.pausedAfter);
    }
    // A controller plugged in again is some other event: the pause stays for the player.
    rec::QueueWindowEvent(platform::kEventOther);
    RunFrames(3);
    EXPECT_EQ(play.paused, 1);
}

TEST_F(ControlsTest, CrashRumblesWithTheImpactAndAHardLandingLighter) {
    struct Case {
        const char* name;
        float speed;
        bool landing;   // else a crash into the world's edge
        float minimum;  // strength range of the one pulse; no pulse when both are 0
        float maximum;
    };
    const Case cases[] = {
        {"slow crash", 10.0f, false, 0.3f, 0.45f},
        {"fast crash", 100.0f, false, 0.99f, 1.0f},
        {"hard landing", 80.0f, true, 0.2f, 0.5f},
        {"soft landing", 10.0f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        car.speed = c.speed;
        if (c.landing) {
            car.airborne = 1;
            racetest::FollowTerrain();  // flat ground: the car is down again
        } else {
            car.x = 100.0f;
            racetest::ClampToWorld();
        }
        const auto& rumbles = rec::GetLog().rumbles;
        if (c.maximum == 0.0f) {
            EXPECT_TRUE(rumbles.empty());
            continue;
        }
        ASSERT_EQ(rumbles.size(), 1u);
        EXPECT_GE(rumbles[0].strength, c.minimum);
        EXPECT_LE(rumbles[0].strength, c.maximum);
        EXPECT_GT(rumbles[0].ms, 0);
    }
}

TEST_F(ControlsTest, KeysHeldAsTheMenuOpensDoNotActInItUntilReleasedOnce) {
    struct Case {
        const char* name;
        Key held;
    };
    // Up for the throttle, Down for the brake, Return pressed by chance: each is let go in the
    // menu, which must stay on "Start Race" and stay open.
    for (Case c : {Case{"Up", Key::Up}, Case{"Down", Key::Down}, Case{"Return", Key::Return}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        play.menuOpen = 0;
        Hold(c.held);
        FrameWithMenu();
        Hold(Key::Escape);
        FrameWithMenu();
        Hold(Key::Escape, false);
        FrameWithMenu();
        ASSERT_EQ(play.menuOpen, 1);
        FrameWithMenu();
        Hold(c.held, false);
        FrameWithMenu();
        FrameWithMenu();
        EXPECT_EQ(play.menuSelection, 1);
        EXPECT_EQ(play.menuOpen, 1);
        EXPECT_FALSE(racetest::LastRequests().restart);
        // Released once, the key belongs to the menu again.
        if (c.held == Key::Up) {
            Hold(Key::Up);
            FrameWithMenu();
            Hold(Key::Up, false);
            FrameWithMenu();
            EXPECT_EQ(play.menuSelection, 4);
        }
    }
}

}  // namespace

namespace {

// The race asks for actions: another key bound to an action drives exactly as today's key did,
// and today's key then does nothing; the menu's keys are actions of their own.
TEST_F(ControlsTest, RebindingAnActionMovesItToTheNewKey) {
    struct Restore {
        ~Restore() {
            input::SetBindings(input::DefaultBindings());
        }
    } restore;
    play.menuOpen = 0;
    Hold(Key::Up);
    DriveFrames(90);
    const Driven withUp = Snapshot();
    Hold(Key::Up, false);

    SetUp();
    play.menuOpen = 0;
    input::Bindings bindings = input::DefaultBindings();
    bindings.actions[static_cast<int>(input::Action::Throttle)].controls[0] =
        input::KeyControl(Key::Space);
    input::SetBindings(bindings);
    Hold(Key::Up);  // no longer the throttle
    DriveFrames(30);
    EXPECT_EQ(car.throttle, 0.0f);
    EXPECT_EQ(car.speed, 0.0f);
    Hold(Key::Up, false);

    SetUp();
    play.menuOpen = 0;
    Hold(Key::Space);
    DriveFrames(90);
    EXPECT_EQ(Snapshot(), withUp);
    Hold(Key::Space, false);
    // The menu's Up is its own action, still on Up.
    EXPECT_EQ(input::CurrentBindings().Of(input::Action::MenuUp).controls[0],
              input::KeyControl(Key::Up));
}

}  // namespace
