// Engine rate and volume, skid volume and crash volume for the cases of a driving session, and
// the engine note over whole frames of acceleration from rest.
#include "race_harness.h"
#include "support/session.h"

namespace {

using racetest::Key;
using racetest::RaceTest;
namespace rec = platform::recorder;
// Bound once at static initialisation, so the tests rely on game::Race() returning the same object
// throughout. Writing here sets the state that UpdateCarSounds and RunFrame read.
race::CarState& car = game::Race().car;

class CarSoundsTest : public RaceTest {};

TEST_F(CarSoundsTest, EngineAndSkidFollowTheCar) {
    struct Case {
        const char* what;
        float speed, throttle, brake, slide;
        // With lowSpeed 1 and a speed under 40 the rate follows the throttle; otherwise it follows
        // the size of the speed. So 39 gives 4000 with the flag and 39 * 200 + 4000 = 11800
        // without it.
        int lowSpeed, masterVolume;
        int hz, engineVolume, skidVolume;
    };
    // Engine volume runs from half the master volume to all of it: half throttle at 75 gives
    // 56.25, so 56. Exact halves go to the even number, as 37.5 gives 38 but braking at 60 gives
    // 22.5, so 22. A slide under throttle raises the rate: 60 * 200 + 4000 + 10 * 50 * 2 = 17000.
    const Case cases[] = {
        {"at rest", 0.0f, 0.0f, 0.0f, 0.0f, 1, 75, 4000, 38, 0},
        {"low speed, full throttle", 10.0f, 100.0f, 0.0f, 0.0f, 1, 75, 12000, 75, 0},
        {"39 after a stop, throttle released", 39.0f, 0.0f, 0.0f, 0.0f, 1, 75, 4000, 38, 0},
        {"41 after a stop", 41.0f, 0.0f, 0.0f, 0.0f, 1, 75, 12200, 38, 0},
        {"39 without a stop", 39.0f, 0.0f, 0.0f, 0.0f, 0, 75, 11800, 38, 0},
        {"reversing at 41", -41.0f, 0.0f, 0.0f, 0.0f, 0, 75, 12200, 38, 0},
        {"braking at 0.5", 0.5f, 0.0f, 100.0f, 0.0f, 1, 75, 4000, 38, 0},
        {"braking at 1", 1.0f, 0.0f, 100.0f, 0.0f, 1, 75, 4000, 38, 38},
        {"braking reversing at -1", -1.0f, 0.0f, 60.0f, 0.0f, 1, 75, 4000, 38, 22},
        {"slide under half throttle", 60.0f, 50.0f, 0.0f, -10.0f, 0, 75, 17000, 56, 15},
        {"big slide", 60.0f, 0.0f, 40.0f, 40.0f, 0, 75, 16000, 38, 38},
        {"master volume 0", 60.0f, 100.0f, 100.0f, 30.0f, 0, 0, 22000, 0, 0},
        {"master volume 100", 0.0f, 100.0f, 0.0f, 0.0f, 1, 100, 12000, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car.speed = c.speed;
        car.throttle = c.throttle;
        car.brake = c.brake;
        car.slideAngle = c.slide;
        car.lowSpeed = c.lowSpeed;
        game::Race().play.masterVolume = c.masterVolume;
        race::UpdateCarSounds(game::Race());
        EXPECT_EQ(car.engineFrequency, c.hz);
        EXPECT_EQ(rec::SoundFrequency(game::Race().sounds.engineSound), c.hz);
        EXPECT_EQ(rec::SoundVolume(game::Race().sounds.engineSound), c.engineVolume);
        EXPECT_EQ(rec::SoundVolume(game::Race().sounds.skidSound), c.skidVolume);
    }
}

TEST_F(CarSoundsTest, CrashVolumeGrowsWithTheImpact) {
    struct Case {
        float speed;
        int masterVolume;
        int volume;
    };
    // The values fit master * (0.05 + |speed| / 200): 75 * 0.55 = 41.25 gives 41, and no speed
    // still gives 3.75, so 4.
    for (Case c : {Case{100.0f, 75, 41}, Case{-100.0f, 75, 41}, Case{0.0f, 75, 4},
                   Case{50.0f, 100, 30}, Case{100.0f, 0, 0}}) {
        SCOPED_TRACE(c.speed);
        game::Race().play.masterVolume = c.masterVolume;
        // Each case expects exactly one Play, so calls from the case before must not be counted.
        // Master volume 0 still plays, silently.
        rec::ClearLog();
        race::PlayCrashSound(game::Race(), c.speed);
        EXPECT_EQ(rec::SoundVolume(game::Race().sounds.crashSound), c.volume);
        EXPECT_EQ(racetest::CountSoundCalls(rec::SoundCall::Play, game::Race().sounds.crashSound),
                  1);
        EXPECT_FALSE(rec::SoundLooping(game::Race().sounds.crashSound));
    }
}

TEST_F(CarSoundsTest, EngineFollowsTheThrottleFromRestUntilSpeedForty) {
    Hold(Key::Up);
    bool passedForty = false;
    for (int i = 0; i < 600 && !passedForty; ++i) {
        // Held in place across the track while the speed builds up.
        car.x = 25600.0f;
        RunFrame();
        if (car.speed < 40.0f) {
            ASSERT_EQ(car.engineFrequency, view::Round(car.throttle * 80.0f + 4000.0f));
        } else {
            passedForty = true;
            // At full throttle both formulas give 12000 at speed 40, so the note does not jump at
            // the change.
            EXPECT_EQ(car.engineFrequency, view::Round(car.speed * 200.0f + 4000.0f));
            EXPECT_GT(car.engineFrequency, 12000);
        }
    }
    // Without this, a car that never reached 40 would pass.
    EXPECT_TRUE(passedForty);
}

TEST_F(CarSoundsTest, StoppedSoundsStillGetTheirRateWhilePaused) {
    game::Race().play.paused = 1;
    car.speed = 50.0f;
    RunFrame();
    EXPECT_FALSE(rec::SoundPlaying(game::Race().sounds.engineSound));
    // 50 * 200 + 4000; above 40 the lowSpeed flag has no say.
    EXPECT_EQ(rec::SoundFrequency(game::Race().sounds.engineSound), 14000);
}

}  // namespace
