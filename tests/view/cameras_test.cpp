// Cameras: creation, the wrapping setters, pointing, unknown ids, currentCamera and
// viewChanged, and following the terrain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "view/view.h"

namespace {

class CamerasTest : public ::testing::Test {
protected:
    void SetUp() override {
        view::ResetCameras();
    }

    scene::TerrainGrid terrain;  // the ground the cameras stand on, none at first
};

TEST_F(CamerasTest, CreateCameraCopiesTheStartValues) {
    view::viewChanged = 0;
    view::CreateCamera(0);
    ASSERT_EQ(view::cameras.size(), 1u);
    const view::Camera& c = view::currentCamera;
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.yaw + c.pitch + c.twist + c.roll, 0.0f);
    EXPECT_EQ(c.focalLength, 125);
    EXPECT_EQ(c.range, 10000);
    EXPECT_EQ(view::viewChanged, 1);
}

TEST_F(CamerasTest, AngleSettersWrapOnce) {
    view::CreateCamera(0);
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
        view::SetCameraYaw(0, c.start, 1);
        view::SetCameraYaw(0, c.angle, c.absolute);
        EXPECT_EQ(view::currentCamera.yaw, c.expected) << c.start << " " << c.angle;
        view::SetCameraPitch(0, c.start, 1);
        view::SetCameraPitch(0, c.angle, c.absolute);
        EXPECT_EQ(view::currentCamera.pitch, c.expected) << c.start << " " << c.angle;
    }
    view::SetCameraRoll(0, -10.0f);
    EXPECT_EQ(view::currentCamera.roll, 350.0f);
    view::SetCameraYaw(0, 0.0f, 1);
    view::SetCameraPitch(0, 0.0f, 1);
    view::TurnCamera(0, -90.0f, 370.0f, 30.0f);
    EXPECT_EQ(view::currentCamera.yaw, 270.0f);
    EXPECT_EQ(view::currentCamera.pitch, 10.0f);
    EXPECT_EQ(view::currentCamera.twist, 30.0f);
}

TEST_F(CamerasTest, PointCameraAtTurnsTowardTheTarget) {
    view::CreateCamera(0);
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
        view::PlaceCamera(0, 1000, 500, 1000);
        view::PointCameraAt(0, c.tx, c.ty, c.tz);
        EXPECT_NEAR(view::currentCamera.yaw, c.yaw, 1e-3f) << c.tx << "," << c.ty << "," << c.tz;
        EXPECT_NEAR(view::currentCamera.pitch, c.pitch, 1e-3f)
            << c.tx << "," << c.ty << "," << c.tz;
    }
}

TEST_F(CamerasTest, UnknownIdsChangeNothingAndKnownIdsRaiseViewChanged) {
    view::CreateCamera(0);
    view::PlaceCamera(0, 1, 2, 3);
    const std::vector<std::pair<std::string, std::function<void(int)>>> operations = {
        {"PlaceCamera", [](int id) { view::PlaceCamera(id, 1, 2, 3); }},
        {"SetCameraX", [](int id) { view::SetCameraX(id, 1); }},
        {"SetCameraZ", [](int id) { view::SetCameraZ(id, 3); }},
        {"SetCameraRange", [](int id) { view::SetCameraRange(id, 10000); }},
        {"PointCameraAt", [](int id) { view::PointCameraAt(id, 1, 2, 3); }},
        {"TurnCamera", [](int id) { view::TurnCamera(id, 0.0f, 0.0f, 0.0f); }},
        {"SetCameraYaw", [](int id) { view::SetCameraYaw(id, 0.0f, 0); }},
        {"SetCameraPitch", [](int id) { view::SetCameraPitch(id, 0.0f, 0); }},
        {"SetCameraRoll", [](int id) { view::SetCameraRoll(id, 0.0f); }},
    };
    for (const auto& [name, operation] : operations) {
        const view::Camera before = view::cameras[0];
        view::viewChanged = 0;
        operation(7);
        EXPECT_EQ(view::viewChanged, 0) << name;
        EXPECT_EQ(view::cameras[0].x, before.x) << name;
        EXPECT_EQ(view::cameras.size(), 1u) << name;
        operation(0);
        EXPECT_EQ(view::viewChanged, 1) << name;
    }
}

TEST_F(CamerasTest, CurrentCameraIsACopyOfTheLastTouched) {
    view::CreateCamera(0);
    view::CreateCamera(1);
    view::PlaceCamera(1, 10, 20, 30);
    EXPECT_EQ(view::currentCamera.id, 1);
    EXPECT_EQ(view::currentCamera.x, 10.0f);
    view::SetCameraRange(0, 5000);
    EXPECT_EQ(view::currentCamera.id, 0);
    EXPECT_EQ(view::currentCamera.x, 0.0f);
    EXPECT_EQ(view::currentCamera.range, 5000);
    EXPECT_EQ(view::cameras[1].range, 10000);
    view::cameras[1].x = 99.0f;  // an untouched record does not reach the copy
    EXPECT_EQ(view::currentCamera.x, 0.0f);
}

TEST_F(CamerasTest, SetCameraAboveTerrainFollowsTheGround) {
    view::CreateCamera(0);
    view::PlaceCamera(0, 150, 900, 50);
    view::viewChanged = 0;
    // No terrain yet: nothing happens.
    EXPECT_EQ(view::SetCameraAboveTerrain(0, terrain, 150, 0), 0.0f);
    EXPECT_EQ(view::currentCamera.y, 900.0f);
    EXPECT_EQ(view::viewChanged, 0);

    terrain.loaded = 1;
    terrain.cellSize = 100;
    terrain.cells = 2;
    terrain.heights.assign(9, 500);
    EXPECT_EQ(view::SetCameraAboveTerrain(3, terrain, 150, 0), 0.0f);
    EXPECT_EQ(view::viewChanged, 0);

    // Raise-only with the camera already higher: y stays, the flag still rises.
    EXPECT_EQ(view::SetCameraAboveTerrain(0, terrain, 150, 1), 650.0f);
    EXPECT_EQ(view::cameras[0].y, 900.0f);
    EXPECT_EQ(view::viewChanged, 1);

    EXPECT_EQ(view::SetCameraAboveTerrain(0, terrain, 150, 0), 650.0f);
    EXPECT_EQ(view::cameras[0].y, 650.0f);
    EXPECT_EQ(view::currentCamera.y, 650.0f);
    EXPECT_EQ(view::SetCameraAboveTerrain(0, terrain, 170, 1), 670.0f);
    EXPECT_EQ(view::currentCamera.y, 670.0f);
}

TEST(Display, SetDisplayDerivesCentreAndScale) {
    view::SetDisplay(1024, 768, 32);
    EXPECT_EQ(view::display.width, 1024);
    EXPECT_EQ(view::display.height, 768);
    EXPECT_EQ(view::display.centerX, 512);
    EXPECT_EQ(view::display.centerY, 384);
    EXPECT_EQ(view::display.viewScale, 0.78125f);
}

}  // namespace
