// The ghost's and the replay's motion between path samples, the ghost's fade, a car set on
// sloping ground, the camera cycle, the chase camera's spring and limits, and the trackside
// camera choice, on small made-up worlds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "race/race.h"
#include "race/world.h"
#include "race_harness.h"
#include "scene/scene.h"
#include "view/view.h"

namespace {

// The made-up worlds' terrain lives in this world.
race::World& TestWorld() {
    static race::World world;
    racetest::WorldPointer() = &world;
    return world;
}

// A path round a circle of radius r, one sample per 50 ms, a quarter turn a second.
std::vector<save::PathSample> Circle(float r, int samples) {
    std::vector<save::PathSample> path;
    for (int k = 0; k < samples; ++k) {
        const float a = static_cast<float>(k) * 0.05f * 90.0f;  // degrees round the centre
        const float rad = a * 0.0174533f;
        // Driving anticlockwise seen from above with +x right: heading = a + 90 ... of the
        // tangent; the game's heading is the bearing atan2(dx, dz).
        const float x = 10000.0f + r * std::sin(rad);
        const float z = 10000.0f + r * std::cos(rad);
        float heading = std::fmod(a + 90.0f, 360.0f);
        path.push_back(save::PathSample{x, z, heading});
    }
    return path;
}

TEST(GhostMotion, HermitePassesThroughSamplesAndFollowsTheCurveBetween) {
    const std::vector<save::PathSample> path = Circle(2000.0f, 41);
    race::PathPose pose;
    // At the samples: exactly the samples.
    for (int k : {0, 1, 7, 39, 40}) {
        ASSERT_TRUE(race::PathPoseAt(path, 50, k * 50, &pose));
        EXPECT_NEAR(pose.x, path[static_cast<size_t>(k)].x, 1e-2f) << k;
        EXPECT_NEAR(pose.z, path[static_cast<size_t>(k)].z, 1e-2f) << k;
    }
    // Between them: on the circle, far closer than the straight chord would be (which cuts
    // the circle by r (1 - cos(2.25 deg)) = 1.5 units).
    float worst = 0.0f;
    for (int t = 50; t < 1950; t += 7) {
        ASSERT_TRUE(race::PathPoseAt(path, 50, t, &pose));
        worst =
            std::max(worst, std::fabs(std::hypot(pose.x - 10000.0f, pose.z - 10000.0f) - 2000.0f));
        // The heading turns evenly: a quarter turn a second.
        const float expected = std::fmod(static_cast<float>(t) * 0.09f + 90.0f, 360.0f);
        float d = std::fmod(pose.heading - expected + 540.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(d, 0.0f, 0.05f) << t;
    }
    EXPECT_LT(worst, 0.05f);
    // Before the start: the first sample; after the last: on as it went for one interval.
    ASSERT_TRUE(race::PathPoseAt(path, 50, -500, &pose));
    EXPECT_EQ(pose.x, path[0].x);
    ASSERT_TRUE(race::PathPoseAt(path, 50, 100000, &pose));
    EXPECT_NEAR(pose.x, 2.0f * path[40].x - path[39].x, 1e-2f);
    // Nothing to follow.
    EXPECT_FALSE(race::PathPoseAt({}, 50, 0, &pose));
    EXPECT_FALSE(race::PathPoseAt(path, 0, 0, &pose));
}

TEST(GhostMotion, HeadingTurnsTheShortWayAcrossNorth) {
    struct Case {
        float from, to;
        float middle;  // half-way between the two samples
    };
    const Case cases[] = {{350.0f, 10.0f, 0.0f},
                          {10.0f, 350.0f, 0.0f},
                          {170.0f, 190.0f, 180.0f},
                          {0.0f, 0.0f, 0.0f},
                          {359.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        const std::vector<save::PathSample> path = {
            {0.0f, 0.0f, c.from}, {0.0f, 10.0f, c.from}, {0.0f, 20.0f, c.to}, {0.0f, 30.0f, c.to}};
        race::PathPose pose;
        ASSERT_TRUE(race::PathPoseAt(path, 50, 75, &pose));
        float d = std::fmod(pose.heading - c.middle + 540.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(d, 0.0f, 0.01f) << c.from << " to " << c.to;
        EXPECT_GE(pose.heading, 0.0f);
        EXPECT_LT(pose.heading, 360.0f);
    }
}

TEST(GhostLook, FadesOutNearTheCamera) {
    struct Case {
        float distance;
        float least, most;  // transparency
    };
    const Case cases[] = {
        {0.0f, 255.0f, 255.0f},
        {500.0f, 255.0f, 255.0f},
        {1100.0f, 150.0f, 230.0f},
        {1700.0f, race::kGhostTransparency, race::kGhostTransparency},
        {90000.0f, race::kGhostTransparency, race::kGhostTransparency},
        {NAN, 255.0f, 255.0f},
    };
    float last = 256.0f;
    for (const Case& c : cases) {
        const float t = race::GhostTransparency(c.distance);
        EXPECT_GE(t, c.least) << c.distance;
        EXPECT_LE(t, c.most) << c.distance;
        if (!std::isnan(c.distance)) {
            EXPECT_LE(t, last) << c.distance;  // never less translucent further out
            last = t;
        }
    }
}

TEST(GhostLook, StandsOnSlopingGroundWithItsPitchAndRoll) {
    // Ground rising along +z (1 in 10) and along +x (1 in 20).
    TestWorld();
    racetest::SetTerrain(64, 200, [](int xi, int zi) { return zi * 20 + xi * 10; });
    struct Case {
        float heading;
        float pitch;  // positive nose down
        float roll;   // positive right side up
    };
    const float along = std::atan(0.1f) * 57.29578f;
    const float across = std::atan(0.05f) * 57.29578f;
    const Case cases[] = {
        {0.0f, -along, across},    // nose up the slope, right side (+x) up
        {180.0f, along, -across},  // nose down the slope
        {90.0f, -across, -along},  // facing +x: up the lesser slope, right side (-z) down
    };
    for (const Case& c : cases) {
        const scene::CarModelPose pose =
            race::GroundedPose(race::PathPose{5000.0f, 5000.0f, c.heading}, racetest::Terrain());
        EXPECT_NEAR(pose.pitch, c.pitch, 0.2f) << c.heading;
        EXPECT_NEAR(pose.roll, c.roll, 0.2f) << c.heading;
        EXPECT_NEAR(pose.y, scene::TerrainHeightAt(racetest::Terrain(), 5000, 5000), 2.0f)
            << c.heading;
    }
    racetest::Terrain() = scene::TerrainGrid{};
}

TEST(Cameras, VCyclesCockpitChaseBumper) {
    using race::CameraView;
    EXPECT_EQ(race::NextCameraView(CameraView::Cockpit), CameraView::Chase);
    EXPECT_EQ(race::NextCameraView(CameraView::Chase), CameraView::Bumper);
    EXPECT_EQ(race::NextCameraView(CameraView::Bumper), CameraView::Cockpit);
}

TEST(Cameras, ChaseSettlesBehindTheCarWithoutOvershootAndKeepsItsLimits) {
    TestWorld();
    racetest::SetTerrain(64, 200, [](int, int) { return 0; });
    const view::ChaseRig rig;
    view::ChaseState state;
    view::Camera camera;
    view::CarPose pose;
    pose.x = 6000.0f;
    pose.z = 6000.0f;
    pose.heading = 90.0f;  // along +x: the camera belongs at x = 6000 - distance
    rig.Aim(camera, state, pose, 0.0f, racetest::Terrain(), 12800, {}, 1.0f);
    EXPECT_NEAR(camera.x, pose.x - rig.distance, 0.01f);
    EXPECT_NEAR(camera.y, rig.height, 0.01f);
    // The car jumps 1000 ahead: the camera follows, never past its new place behind the car.
    pose.x += 1000.0f;
    float lastX = camera.x;
    for (int frame = 0; frame < 240; ++frame) {
        rig.Aim(camera, state, pose, 0.0f, racetest::Terrain(), 12800, {}, 1.0f);
        EXPECT_GE(camera.x, lastX - 1e-3f);
        EXPECT_LE(camera.x, pose.x - rig.distance + 0.01f);
        lastX = camera.x;
    }
    EXPECT_NEAR(camera.x, pose.x - rig.distance, 1.0f);
    // It looks at the car: straight along +x, down at it.
    EXPECT_NEAR(camera.yaw, 90.0f, 0.01f);
    EXPECT_GT(camera.pitch, 0.0f);

    struct Case {
        const char* what;
        float carX, carZ, heading;
        std::vector<view::Blocker> blockers;
        int ground;  // the ground's height everywhere
    };
    const std::vector<Case> cases = {
        {"backing onto the west wall", 300.0f, 6000.0f, 90.0f, {}, 0},
        {"backing onto the south wall", 6000.0f, 200.0f, 0.0f, {}, 0},
        {"a house behind the car", 6000.0f, 6000.0f, 0.0f, {{6000.0f, 5350.0f, 400.0f}}, 0},
        {"high ground", 6000.0f, 6000.0f, 0.0f, {}, 900},
    };
    for (const Case& c : cases) {
        TestWorld();
        racetest::SetTerrain(64, 200, [&](int, int) { return c.ground; });
        state = view::ChaseState{};
        pose.x = c.carX;
        pose.z = c.carZ;
        pose.heading = c.heading;
        for (int frame = 0; frame < 60; ++frame) {
            // The car's ground is kept low, so only the limits hold the camera up.
            rig.Aim(camera, state, pose, 0.0f, racetest::Terrain(), 12800, c.blockers, 1.0f);
            EXPECT_GE(camera.x, rig.wallMargin) << c.what;
            EXPECT_GE(camera.z, rig.wallMargin) << c.what;
            EXPECT_GE(camera.y, view::GroundTopAt(racetest::Terrain(), camera.x, camera.z) +
                                    rig.groundClearance - 0.01f)
                << c.what;
            for (const view::Blocker& b : c.blockers) {
                EXPECT_GE(std::hypot(camera.x - b.x, camera.z - b.z), b.radius) << c.what;
            }
        }
    }
    racetest::Terrain() = scene::TerrainGrid{};
}

TEST(Replays, TracksideCameraIsTheNearestThatSeesTheCar) {
    TestWorld();
    racetest::SetTerrain(64, 200, [](int, int) { return 0; });
    const std::vector<race::Obstacle> houses = {{5000.0f, 5000.0f, 700.0f}};
    const race::DrivingWorld world{racetest::Terrain(), houses, 12800};
    const std::vector<race::TracksideCamera> cameras = {
        {6000.0f, 300.0f, 5000.0f},  // 0: east of the house
        {1000.0f, 300.0f, 7000.0f},  // 1: north-west
        {5000.0f, 300.0f, 9500.0f},  // 2: far north
    };
    struct Case {
        const char* what;
        float x, z;
        int current;
        int expected;
    };
    const Case cases[] = {
        {"the nearest sees it", 6500.0f, 5500.0f, -1, 0},
        {"the house hides the car from the nearest", 3900.0f, 5000.0f, -1, 1},
        {"the one in use is kept while it sees", 5000.0f, 7500.0f, 0, 0},
        {"unless another is much nearer", 5000.0f, 9000.0f, 0, 2},
        {"the one in use lost its view", 3900.0f, 5000.0f, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(race::ChooseTracksideCamera(cameras, c.current, c.x, 90.0f, c.z, world),
                  c.expected)
            << c.what;
    }
    // A dune between hides the car.
    TestWorld();
    racetest::SetTerrain(64, 200, [](int xi, int) { return xi == 30 ? 2000 : 0; });
    EXPECT_FALSE(race::ClearLineOfSight(5000.0f, 300.0f, 1000.0f, 7000.0f, 90.0f, 1000.0f,
                                        race::DrivingWorld{racetest::Terrain(), {}, 12800}));
    EXPECT_TRUE(race::ClearLineOfSight(1000.0f, 300.0f, 1000.0f, 3000.0f, 90.0f, 1000.0f,
                                       race::DrivingWorld{racetest::Terrain(), {}, 12800}));
    racetest::Terrain() = scene::TerrainGrid{};
}

}  // namespace
