// The screen geometry and the camera operations, on camera values and on the numbered camera
// list (currentCamera and viewChanged follow the list's operations).
#include <cmath>

#include "scene/scene.h"
#include "view/view.h"

namespace view {

DisplayInfo display;
std::vector<Camera> cameras;
Camera currentCamera;
int32_t viewChanged = 1;

namespace {

// The first camera with the id, or nullptr.
Camera* FindCamera(int id) {
    for (Camera& camera : cameras) {
        if (camera.id == id) {
            return &camera;
        }
    }
    return nullptr;
}

}  // namespace

void SetDisplay(int width, int height, int colorDepth) {
    display.width = width;
    display.height = height;
    display.colorDepth = colorDepth;
    display.centerX = width / 2;
    display.centerY = height / 2;
    display.viewScale = height > 0 ? 600.0f / static_cast<float>(height) : 0.0f;
}

void ResetCameras() {
    cameras.clear();
    currentCamera = Camera{};
    viewChanged = 1;
}

void MakeCameraCurrent(const Camera& camera) {
    currentCamera = camera;
    viewChanged = 1;
}

float WrapOnce(float angle) {
    if (angle > 360.0f) {
        angle -= 360.0f;
    }
    if (angle < 0.0f) {
        angle += 360.0f;
    }
    return angle;
}

void CreateCamera(int id) {
    // New cameras go to the end, so the first one created with an id is the one found.
    Camera camera = currentCamera;
    camera.id = id;
    cameras.push_back(camera);
    MakeCameraCurrent(cameras.back());
}

// ---------------------------------------------------------------------------------------------
// Camera values

void PlaceCamera(Camera& camera, int x, int y, int z) {
    camera.x = static_cast<float>(x);
    camera.y = static_cast<float>(y);
    camera.z = static_cast<float>(z);
}

float SetCameraAboveTerrain(Camera& camera, const scene::TerrainGrid& terrain, int offset,
                            int raiseOnly) {
    if (terrain.loaded != 1) {
        return 0.0f;
    }
    const float height = scene::TerrainHeightAt(terrain, Round(camera.x), Round(camera.z)) +
                         static_cast<float>(offset);
    if (raiseOnly == 1 && !(height > camera.y)) {
        return height;
    }
    camera.y = height;
    return height;
}

void PointCameraAt(Camera& camera, int tx, int ty, int tz) {
    const float dx = camera.x - static_cast<float>(tx);
    const float dz = camera.z - static_cast<float>(tz);
    camera.yaw = DirectionDeg(dx, dz) + 90.0f;
    const float h = std::sqrt(dx * dx + dz * dz);
    camera.pitch = DirectionDeg(camera.y - static_cast<float>(ty), h) - 90.0f;
}

void TurnCamera(Camera& camera, float dYaw, float dPitch, float dTwist) {
    camera.yaw = WrapOnce(camera.yaw + dYaw);
    camera.pitch = WrapOnce(camera.pitch + dPitch);
    camera.twist = WrapOnce(camera.twist + dTwist);
}

void SetCameraYaw(Camera& camera, float angle, int absolute) {
    camera.yaw = WrapOnce(absolute == 1 ? angle : camera.yaw + angle);
}

void SetCameraPitch(Camera& camera, float angle, int absolute) {
    camera.pitch = WrapOnce(absolute == 1 ? angle : camera.pitch + angle);
}

void SetCameraRoll(Camera& camera, float angle) {
    camera.roll = WrapOnce(angle);
}

// ---------------------------------------------------------------------------------------------
// Cameras by id: the value operations on the listed camera, which then becomes current.

void PlaceCamera(int id, int x, int y, int z) {
    if (Camera* camera = FindCamera(id)) {
        PlaceCamera(*camera, x, y, z);
        MakeCameraCurrent(*camera);
    }
}

void SetCameraX(int id, int x) {
    if (Camera* camera = FindCamera(id)) {
        camera->x = static_cast<float>(x);
        MakeCameraCurrent(*camera);
    }
}

void SetCameraZ(int id, int z) {
    if (Camera* camera = FindCamera(id)) {
        camera->z = static_cast<float>(z);
        MakeCameraCurrent(*camera);
    }
}

float SetCameraAboveTerrain(int id, const scene::TerrainGrid& terrain, int offset, int raiseOnly) {
    if (terrain.loaded != 1) {
        return 0.0f;
    }
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return 0.0f;
    }
    viewChanged = 1;
    const float y = camera->y;
    const float height = SetCameraAboveTerrain(*camera, terrain, offset, raiseOnly);
    if (raiseOnly == 1 && !(height > y)) {
        return height;
    }
    MakeCameraCurrent(*camera);
    return height;
}

void SetCameraRange(int id, int range) {
    if (Camera* camera = FindCamera(id)) {
        camera->range = range;
        MakeCameraCurrent(*camera);
    }
}

void PointCameraAt(int id, int tx, int ty, int tz) {
    if (Camera* camera = FindCamera(id)) {
        PointCameraAt(*camera, tx, ty, tz);
        MakeCameraCurrent(*camera);
    }
}

void TurnCamera(int id, float dYaw, float dPitch, float dTwist) {
    if (Camera* camera = FindCamera(id)) {
        TurnCamera(*camera, dYaw, dPitch, dTwist);
        MakeCameraCurrent(*camera);
    }
}

void SetCameraYaw(int id, float angle, int absolute) {
    if (Camera* camera = FindCamera(id)) {
        SetCameraYaw(*camera, angle, absolute);
        MakeCameraCurrent(*camera);
    }
}

void SetCameraPitch(int id, float angle, int absolute) {
    if (Camera* camera = FindCamera(id)) {
        SetCameraPitch(*camera, angle, absolute);
        MakeCameraCurrent(*camera);
    }
}

void SetCameraRoll(int id, float angle) {
    if (Camera* camera = FindCamera(id)) {
        SetCameraRoll(*camera, angle);
        MakeCameraCurrent(*camera);
    }
}

}  // namespace view
