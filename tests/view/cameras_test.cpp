// Cameras: creation, the wrapping setters, pointing, unknown ids, currentCamera and
// viewChanged, and following the terrain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "support/numbered_cameras.h"
#include "view/view.h"

namespace {

// The fixture drives view's camera functions through the numbered list in testcam, then reads back
// the stored camera, the current copy and the changed flag. The list is one static object for the
// whole program, so it is emptied before each test and a test creates the cameras it needs first.
// Operations find a camera by id, change the stored record and then copy it as the current one,
// which is why many checks read the copy. The display test at the end stands apart and uses only
// view's global display.
class CamerasTest : public ::testing::Test {
protected:
    void SetUp() override {
        testcam::ResetCameras();
    }

    scene::TerrainGrid terrain;  // the ground the cameras stand on, none at first
};

TEST_F(CamerasTest, CreateCameraCopiesTheStartValues) {
    // A reset leaves the flag at 1, so it is cleared first; otherwise the last check would pass
    // without the creation raising it.
    testcam::List().changed = 0;
    testcam::CreateCamera(0);
    ASSERT_EQ(testcam::List().cameras.size(), 1u);
    // The reference is to the list's single current camera, which creation has overwritten with a
    // copy of the new record.
    const view::Camera& c = testcam::CurrentCamera();
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.yaw + c.pitch + c.twist + c.roll, 0.0f);
    EXPECT_EQ(c.focalLength, 125);
    EXPECT_EQ(c.range, 10000);
    EXPECT_EQ(testcam::List().changed, 1);
}

// One turn at most is added or taken off: 800 becomes 440, not 80. Exactly 360 stays 360, while
// 361 becomes 1.
TEST_F(CamerasTest, AngleSettersWrapOnce) {
    testcam::CreateCamera(0);
    struct Case {
        float start;
        float angle;
        int absolute;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 360.0f, 1, 360.0f}, {0.0f, 361.0f, 1, 1.0f},   {0.0f, -10.0f, 1, 350.0f},
        {0.0f, 800.0f, 1, 440.0f}, {350.0f, 30.0f, 0, 20.0f}, {10.0f, -30.0f, 0, 340.0f},
    };
    for (const Case& c : cases) {
        // The absolute call gives the relative cases a known start: 350 plus 30 is 380, which
        // wraps to 20, and 10 minus 30 is -20, which wraps to 340.
        testcam::SetCameraYaw(0, c.start, 1);
        testcam::SetCameraYaw(0, c.angle, c.absolute);
        EXPECT_EQ(testcam::CurrentCamera().yaw, c.expected) << c.start << " " << c.angle;
        testcam::SetCameraPitch(0, c.start, 1);
        testcam::SetCameraPitch(0, c.angle, c.absolute);
        EXPECT_EQ(testcam::CurrentCamera().pitch, c.expected) << c.start << " " << c.angle;
    }
    testcam::SetCameraRoll(0, -10.0f);
    EXPECT_EQ(testcam::CurrentCamera().roll, 350.0f);
    // The last case left yaw and pitch at 340, so both go back to 0 before the turn. Then -90
    // wraps to 270 and 370 to 10, while twist, still 0 from creation, becomes 30.
    testcam::SetCameraYaw(0, 0.0f, 1);
    testcam::SetCameraPitch(0, 0.0f, 1);
    testcam::TurnCamera(0, -90.0f, 370.0f, 30.0f);
    EXPECT_EQ(testcam::CurrentCamera().yaw, 270.0f);
    EXPECT_EQ(testcam::CurrentCamera().pitch, 10.0f);
    EXPECT_EQ(testcam::CurrentCamera().twist, 30.0f);
}

// Yaw is 90 along +x and comes out as 360, not 0, along +z; positive pitch looks down. The target
// (1000, 0, 1500) lies 500 ahead and 500 below, hence 45 degrees. Straight up and down have no
// heading of their own and give a yaw of 90.
TEST_F(CamerasTest, PointCameraAtTurnsTowardTheTarget) {
    testcam::CreateCamera(0);
    struct Case {
        int tx, ty, tz;
        float yaw, pitch;
    };
    // The camera stands at (1000, 500, 1000).
    const Case cases[] = {
        {1000, 0, 1000, 90.0f, 90.0f},     // straight below
        {1000, 900, 1000, 90.0f, -90.0f},  // straight above
        {2000, 500, 1000, 90.0f, 0.0f},    // along +x at the camera's height
        {1000, 500, 3000, 360.0f, 0.0f},   // along +z
        {0, 500, 1000, 270.0f, 0.0f},      // along -x
        {1000, 500, 0, 180.0f, 0.0f},      // along -z
        {1000, 0, 1500, 360.0f, 45.0f},    // ahead and below
    };
    for (const Case& c : cases) {
        testcam::PlaceCamera(0, 1000, 500, 1000);
        testcam::PointCameraAt(0, c.tx, c.ty, c.tz);
        EXPECT_NEAR(testcam::CurrentCamera().yaw, c.yaw, 1e-3f)
            << c.tx << "," << c.ty << "," << c.tz;
        EXPECT_NEAR(testcam::CurrentCamera().pitch, c.pitch, 1e-3f)
            << c.tx << "," << c.ty << "," << c.tz;
    }
}

TEST_F(CamerasTest, UnknownIdsChangeNothingAndKnownIdsRaiseViewChanged) {
    testcam::CreateCamera(0);
    // Several operations below write the values the camera already has, such as x = 1, z = 3 and
    // range 10000. The flag must rise even so, since it marks a touch and not a difference.
    testcam::PlaceCamera(0, 1, 2, 3);
    const std::vector<std::pair<std::string, std::function<void(int)>>> operations = {
        {"PlaceCamera", [](int id) { testcam::PlaceCamera(id, 1, 2, 3); }},
        {"SetCameraX", [](int id) { testcam::SetCameraX(id, 1); }},
        {"SetCameraZ", [](int id) { testcam::SetCameraZ(id, 3); }},
        {"SetCameraRange", [](int id) { testcam::SetCameraRange(id, 10000); }},
        {"PointCameraAt", [](int id) { testcam::PointCameraAt(id, 1, 2, 3); }},
        {"TurnCamera", [](int id) { testcam::TurnCamera(id, 0.0f, 0.0f, 0.0f); }},
        {"SetCameraYaw", [](int id) { testcam::SetCameraYaw(id, 0.0f, 0); }},
        {"SetCameraPitch", [](int id) { testcam::SetCameraPitch(id, 0.0f, 0); }},
        {"SetCameraRoll", [](int id) { testcam::SetCameraRoll(id, 0.0f); }},
    };
    for (const auto& [name, operation] : operations) {
        const view::Camera before = testcam::List().cameras[0];
        // Cleared in each round, because the previous operation raised it on camera 0.
        testcam::List().changed = 0;
        // No camera has id 7, so the lookup gives nullptr and the operation must leave list and
        // flag alone.
        operation(7);
        EXPECT_EQ(testcam::List().changed, 0) << name;
        EXPECT_EQ(testcam::List().cameras[0].x, before.x) << name;
        EXPECT_EQ(testcam::List().cameras.size(), 1u) << name;
        operation(0);
        EXPECT_EQ(testcam::List().changed, 1) << name;
    }
}

TEST_F(CamerasTest, CurrentCameraIsACopyOfTheLastTouched) {
    testcam::CreateCamera(0);
    testcam::CreateCamera(1);
    testcam::PlaceCamera(1, 10, 20, 30);
    EXPECT_EQ(testcam::CurrentCamera().id, 1);
    EXPECT_EQ(testcam::CurrentCamera().x, 10.0f);
    // Touching camera 0 replaces the whole current copy, so its x goes from 10 back to 0, while
    // camera 1 keeps its own range.
    testcam::SetCameraRange(0, 5000);
    EXPECT_EQ(testcam::CurrentCamera().id, 0);
    EXPECT_EQ(testcam::CurrentCamera().x, 0.0f);
    EXPECT_EQ(testcam::CurrentCamera().range, 5000);
    EXPECT_EQ(testcam::List().cameras[1].range, 10000);
    testcam::List().cameras[1].x = 99.0f;  // an untouched record does not reach the copy
    EXPECT_EQ(testcam::CurrentCamera().x, 0.0f);
}

TEST_F(CamerasTest, SetCameraAboveTerrainFollowsTheGround) {
    testcam::CreateCamera(0);
    testcam::PlaceCamera(0, 150, 900, 50);
    testcam::List().changed = 0;
    // No terrain yet: nothing happens.
    EXPECT_EQ(testcam::SetCameraAboveTerrain(0, terrain, 150, 0), 0.0f);
    EXPECT_EQ(testcam::CurrentCamera().y, 900.0f);
    EXPECT_EQ(testcam::List().changed, 0);

    terrain.loaded = 1;
    terrain.cellSize = 100;
    terrain.cells = 2;
    // Two cells a side need three corners a side, so nine heights. The camera at x 150, z 50
    // stands inside this 200 by 200 ground, level at 500.
    terrain.heights.assign(9, 500);
    // An unknown id returns before the flag is set, unlike the raise-only call below, which sets
    // it without moving the camera.
    EXPECT_EQ(testcam::SetCameraAboveTerrain(3, terrain, 150, 0), 0.0f);
    EXPECT_EQ(testcam::List().changed, 0);

    // Raise-only with the camera already higher: y stays, the flag still rises.
    EXPECT_EQ(testcam::SetCameraAboveTerrain(0, terrain, 150, 1), 650.0f);
    EXPECT_EQ(testcam::List().cameras[0].y, 900.0f);
    EXPECT_EQ(testcam::List().changed, 1);

    EXPECT_EQ(testcam::SetCameraAboveTerrain(0, terrain, 150, 0), 650.0f);
    EXPECT_EQ(testcam::List().cameras[0].y, 650.0f);
    EXPECT_EQ(testcam::CurrentCamera().y, 650.0f);
    // Raise-only moves the camera this time, since 500 + 170 = 670 lies above its present 650.
    EXPECT_EQ(testcam::SetCameraAboveTerrain(0, terrain, 170, 1), 670.0f);
    EXPECT_EQ(testcam::CurrentCamera().y, 670.0f);
}

TEST(Display, SetDisplayDerivesCentreAndScale) {
    view::SetDisplay(1024, 768, 32);
    EXPECT_EQ(view::display.width, 1024);
    EXPECT_EQ(view::display.height, 768);
    EXPECT_EQ(view::display.centerX, 512);
    EXPECT_EQ(view::display.centerY, 384);
    // 0.78125 is 25/32, which a float holds exactly, so plain equality works.
    EXPECT_EQ(view::display.viewScale, 0.78125f);
}

}  // namespace
