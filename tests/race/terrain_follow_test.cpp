// Terrain following, the airborne rule, side slopes, the world clamp and the obstacle
// rebounds, on small terrain fixtures and whole frames.
#include <algorithm>
#include <cmath>

#include "frame/frame.h"
#include "race_harness.h"
#include "support/session.h"

namespace {

using racetest::CountSoundCalls;
using racetest::RaceTest;
using racetest::SetTerrain;
namespace rec = platform::recorder;
race::CarState& car = game::Race().car;

class TerrainFollowTest : public RaceTest {};

int CrashPlays() {
    return CountSoundCalls(rec::SoundCall::Play, game::Race().sounds.crashSound);
}

TEST_F(TerrainFollowTest, LevelGroundHasNoSlopeAndTheCarNeverLeavesIt) {
    car.terrainPitch = 10.0f;
    car.speed = 80.0f;
    for (int i = 0; i < 40; ++i) {
        RunFrame();
        ASSERT_EQ(car.airborne, 0);
        ASSERT_EQ(car.slopeAngle, 0.0f);
        ASSERT_EQ(car.sideSlope, 0.0f);
    }
    EXPECT_EQ(car.terrainPitch, 0.0f);
}

TEST_F(TerrainFollowTest, OnlyGroundFallingAwayFasterThanThePitchCanFollowLiftsTheCar) {
    // A straight ramp falling along +x by drop units per 200: tan(slope) = drop / 200.
    struct Case {
        int drop;
        float heading;
        float f;
        int airborne;
    };
    for (Case c : {Case{55, 90.0f, 1.0f, 0},    // 15.38 degrees: the pitch keeps up
                   Case{57, 90.0f, 1.0f, 1},    // 15.91 degrees
                   Case{57, 90.0f, 2.0f, 0},    // twice the rise in a long frame
                   Case{200, 90.0f, 1.0f, 1},   // 45 degrees down
                   Case{200, 270.0f, 1.0f, 0},  // 45 degrees up: never
                   Case{200, 0.0f, 1.0f, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.drop << " " << c.heading << " " << c.f);
        SetUp();
        SetTerrain(256, 200, [&](int xi, int) { return 60000 - c.drop * xi; });
        racetest::FrameFactor() = c.f;
        PlaceCar(25600.0f, 25600.0f, c.heading);
        racetest::FollowTerrain();
        EXPECT_EQ(car.airborne, c.airborne);
    }
}

TEST_F(TerrainFollowTest, SharpCrestLiftsTheCarUntilThePitchCatchesUp) {
    // A plateau at 5000 up to x = 25600, then a 45-degree fall.
    SetTerrain(256, 200,
               [](int xi, int) { return std::max(0, 5000 - 200 * std::max(0, xi - 128)); });
    PlaceCar(25600.0f, 25600.0f, 90.0f);
    int airborneFrames = 0;
    while (true) {
        racetest::FollowTerrain();
        if (car.airborne == 0) {
            break;
        }
        ++airborneFrames;
        ASSERT_LT(airborneFrames, 100);
    }
    // slope 26.57 at the edge; the pitch rises 0.67 per frame until it is within 15 degrees.
    EXPECT_EQ(airborneFrames, 17);
    EXPECT_LE(car.slopeAngle - car.terrainPitch, 15.0f);
}

TEST_F(TerrainFollowTest, DrivingOverTheCrestFliesStraightAndUphillNever) {
    auto crest = [](int xi, int) { return std::max(0, 5000 - 200 * std::max(0, xi - 128)); };
    // Straight over the crest along +x; Right is held from the first airborne frame on.
    SetTerrain(256, 200, crest);
    PlaceCar(25000.0f, 25600.0f, 90.0f);
    car.speed = 60.0f;
    Hold(racetest::Key::Up);
    int airborneFrames = 0;
    for (int i = 0; i < 60; ++i) {
        const bool wasAirborne = car.airborne == 1;
        if (wasAirborne) {
            Hold(racetest::Key::Right);
        }
        RunFrame();
        if (wasAirborne) {
            ++airborneFrames;
            ASSERT_EQ(car.heading, 90.0f) << "frame " << i;
        }
    }
    EXPECT_GT(car.steer, 5.0f);
    EXPECT_GT(airborneFrames, 5);
    RunFrames(30);  // landed: now it turns
    EXPECT_GT(car.heading, 91.0f);

    // Up the same slope from below: never airborne on the way up (the top edge, where the
    // ground levels out, is a crest of its own).
    SetUp();
    SetTerrain(256, 200, crest);
    PlaceCar(32000.0f, 25600.0f, 270.0f);
    car.speed = 80.0f;
    Hold(racetest::Key::Up);
    int frames = 0;
    while (car.x > 25800.0f) {
        RunFrame();
        ASSERT_EQ(car.airborne, 0) << "x " << car.x;
        ASSERT_LT(++frames, 300);
    }
    EXPECT_GT(car.speed, 20.0f);  // it did climb, not roll back
}

TEST_F(TerrainFollowTest, SideSlopeDriftsAndTurnsTheCarDownhill) {
    // Heading +x, the ground rises towards -z: the right side is higher.
    SetTerrain(256, 200, [](int, int zi) { return 30000 - 60 * zi; });
    car.speed = 80.0f;
    RunFrame();  // finds the slope
    ASSERT_GT(car.sideSlope, 0.0f);
    EXPECT_NEAR(car.sideSlope, std::atan(60.0f / 200.0f) * 57.29578f, 0.01f);
    const float z = car.z;
    RunFrames(10);
    EXPECT_GT(car.z, z + 10.0f);    // drifts to the lower, left side
    EXPECT_LT(car.heading, 90.0f);  // and turns that way
}

TEST_F(TerrainFollowTest, EdgeOfTheWorldStopsTheCarAndThrowsItBack) {
    struct Case {
        float x, z, heading, speed;
        float endX, endZ;
        int volume;  // crash volume at the default master volume 75
    };
    for (Case c : {Case{50880.0f, 9000.0f, 90.0f, 50.0f, 50900.0f, 9000.0f, 22},
                   Case{320.0f, 9000.0f, 270.0f, 109.0f, 300.0f, 9000.0f, 41},
                   Case{9000.0f, 50890.0f, 0.0f, 150.0f, 9000.0f, 50900.0f, 41},
                   Case{9000.0f, 310.0f, 180.0f, 30.0f, 9000.0f, 300.0f, 15},
                   Case{320.0f, 320.0f, 225.0f, 60.0f, 300.0f, 300.0f, 26}}) {
        SCOPED_TRACE(::testing::Message() << c.heading << " " << c.speed);
        SetUp();
        PlaceCar(c.x, c.z, c.heading);
        car.speed = c.speed;
        rec::ClearLog();
        RunFrame();
        EXPECT_EQ(car.x, c.endX);
        EXPECT_EQ(car.z, c.endZ);
        EXPECT_EQ(car.speed, -20.0f);
        EXPECT_EQ(CrashPlays(), 1);
        EXPECT_EQ(rec::SoundVolume(game::Race().sounds.crashSound), c.volume);
        // It rolls back from the edge and crashes no more.
        rec::ClearLog();
        RunFrames(5);
        EXPECT_EQ(CrashPlays(), 0);
    }
}

TEST_F(TerrainFollowTest, RollingBackwardsIntoTheEdgeCrashesEveryFrame) {
    PlaceCar(310.0f, 9000.0f, 90.0f);
    car.speed = -30.0f;
    rec::ClearLog();
    RunFrames(4);
    EXPECT_EQ(CrashPlays(), 4);
    EXPECT_EQ(car.x, 300.0f);
    EXPECT_EQ(car.speed, -20.0f);
}

TEST_F(TerrainFollowTest, ObstacleHitsPushTheCarClearAndRebound) {
    struct Case {
        int workX, workZ;
        float speed;
        int endX, endZ;
        float endSpeed;
        int volume;
    };
    // Obstacle at (10000, 20000) with radius 150: the car is pushed to 450 from its centre.
    for (Case c : {Case{10100, 20000, 0.0f, 10450, 20000, 0.0f, 4},        // at rest: no rebound
                   Case{10000, 20000, 0.0f, 10000, 19550, 0.0f, 4},        // on the centre
                   Case{9840, 19880, 50.0f, 9640, 19730, -10.0f, 22},      // 3-4-5 direction
                   Case{10000, 20249, 150.0f, 10000, 20450, -10.0f, 41},   // capped at 100
                   Case{10000, 20249, -30.0f, 10000, 20450, 10.0f, 15},    // reversing
                   Case{10000, 20250, 50.0f, 10000, 20250, 50.0f, -1}}) {  // touching: no hit
        SCOPED_TRACE(::testing::Message() << c.workX << "," << c.workZ << " " << c.speed);
        SetUp();
        racetest::Track().obstacles = {race::Obstacle{10000.0f, 20000.0f, 150.0f}};
        car.workX = c.workX;
        car.workZ = c.workZ;
        car.speed = c.speed;
        rec::ClearLog();
        racetest::ResolveObstacleCollisions();
        EXPECT_EQ(car.workX, c.endX);
        EXPECT_EQ(car.workZ, c.endZ);
        EXPECT_EQ(car.speed, c.endSpeed);
        EXPECT_EQ(CrashPlays(), c.volume < 0 ? 0 : 1);
        if (c.volume >= 0) {
            EXPECT_EQ(rec::SoundVolume(game::Race().sounds.crashSound), c.volume);
        }
    }
}

TEST_F(TerrainFollowTest, TwoOverlappingObstaclesCrashTwiceAndEndWithTheSecondRebound) {
    racetest::Track().obstacles = {race::Obstacle{10000.0f, 10000.0f, 100.0f},
                                   race::Obstacle{9500.0f, 10000.0f, 100.0f}};
    PlaceCar(9850.0f, 10000.0f, 90.0f);
    car.speed = 50.0f;
    rec::ClearLog();
    RunFrame();
    // Into the first: pushed back to 9600, inside the second: pushed on to 9900.
    EXPECT_EQ(CrashPlays(), 2);
    EXPECT_EQ(car.x, 9900.0f);
    EXPECT_EQ(car.speed, 10.0f);  // -10 x Sign(-10 x s)
}

TEST_F(TerrainFollowTest, BounceIsLimitedBeforeItIsSmoothed) {
    car.bounce = 5.0f;
    race::UpdateAttitude(game::Race().car);  // level, steady: pitch velocity 0
    EXPECT_FLOAT_EQ(car.bounce, 1.0f - 1.0f / 20.0f);

    // A hard hit throws it beyond 1 for a frame.
    SetUp();
    racetest::Track().obstacles = {race::Obstacle{26000.0f, 25600.0f, 100.0f}};
    car.speed = 100.0f;
    for (int i = 0; i < 10 && car.speed > 0.0f; ++i) {
        RunFrame();
    }
    ASSERT_LT(car.speed, 0.0f);  // the frame of the hit
    EXPECT_GT(std::fabs(car.bounce), 1.0f);
}

TEST_F(TerrainFollowTest, LowSpeedFlagHasHysteresis) {
    struct Case {
        float speed;
        int before, after;
    };
    for (Case c : {Case{4.9f, 0, 1}, Case{20.0f, 1, 1}, Case{20.0f, 0, 0}, Case{40.0f, 1, 1},
                   Case{40.5f, 1, 0}}) {
        SCOPED_TRACE(c.speed);
        car.speed = c.speed;
        car.prevSpeed = c.speed;
        car.lowSpeed = c.before;
        race::UpdateAttitude(game::Race().car);
        EXPECT_EQ(car.lowSpeed, c.after);
    }
}

}  // namespace
