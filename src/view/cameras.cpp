// The screen geometry and the cameras: the camera list, currentCamera (the copy the render pass
// and the sky box read) and viewChanged. Start-up, the driving code and the pause menu move the
// cameras; only these operations write them.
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

void PlaceCamera(int id, int x, int y, int z) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->x = static_cast<float>(x);
    camera->y = static_cast<float>(y);
    camera->z = static_cast<float>(z);
    MakeCameraCurrent(*camera);
}

void SetCameraX(int id, int x) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->x = static_cast<float>(x);
    MakeCameraCurrent(*camera);
}

void SetCameraZ(int id, int z) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->z = static_cast<float>(z);
    MakeCameraCurrent(*camera);
}

float SetCameraAboveTerrain(int id, int offset, int raiseOnly) {
    if (scene::terrain.loaded != 1) {
        return 0.0f;
    }
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return 0.0f;
    }
    const float height =
        scene::TerrainHeightAt(Round(camera->x), Round(camera->z)) + static_cast<float>(offset);
    viewChanged = 1;
    if (raiseOnly == 1 && !(height > camera->y)) {
        return height;
    }
    camera->y = height;
    MakeCameraCurrent(*camera);
    return height;
}

void SetCameraRange(int id, int range) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->range = range;
    MakeCameraCurrent(*camera);
}

void PointCameraAt(int id, int tx, int ty, int tz) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    const float dx = camera->x - static_cast<float>(tx);
    const float dz = camera->z - static_cast<float>(tz);
    camera->yaw = DirectionDeg(dx, dz) + 90.0f;
    const float h = std::sqrt(dx * dx + dz * dz);
    camera->pitch = DirectionDeg(camera->y - static_cast<float>(ty), h) - 90.0f;
    MakeCameraCurrent(*camera);
}

void TurnCamera(int id, float dYaw, float dPitch, float dTwist) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->yaw = WrapOnce(camera->yaw + dYaw);
    camera->pitch = WrapOnce(camera->pitch + dPitch);
    camera->twist = WrapOnce(camera->twist + dTwist);
    MakeCameraCurrent(*camera);
}

void SetCameraYaw(int id, float angle, int absolute) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->yaw = WrapOnce(absolute == 1 ? angle : camera->yaw + angle);
    MakeCameraCurrent(*camera);
}

void SetCameraPitch(int id, float angle, int absolute) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->pitch = WrapOnce(absolute == 1 ? angle : camera->pitch + angle);
    MakeCameraCurrent(*camera);
}

void SetCameraRoll(int id, float angle) {
    Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return;
    }
    camera->roll = WrapOnce(angle);
    MakeCameraCurrent(*camera);
}

}  // namespace view
