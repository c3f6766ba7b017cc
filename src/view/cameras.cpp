// The screen geometry and the camera operations on camera values.
#include <cmath>

#include "scene/scene.h"
#include "view/view.h"

namespace view {

// Keeps the shared screen measurements and changes cameras passed in by reference. Position is set
// first, because the terrain height and the aim are both worked out from the camera's current
// place. Turning and angle setting go through a single-step wrap, while aiming stores its angles
// unwrapped.
DisplayInfo display;

void SetDisplay(int width, int height, int colorDepth) {
    display.width = width;
    display.height = height;
    display.colorDepth = colorDepth;
    display.centerX = width / 2;
    display.centerY = height / 2;
    // A height of 1200 gives 0.5; zero or less gives 0 instead of a division by zero.
    display.viewScale = height > 0 ? 600.0f / static_cast<float>(height) : 0.0f;
}

// Corrects by one turn at most: 370 gives 10, 725 still gives 365, and exactly 360 stays.
float WrapOnce(float angle) {
    if (angle > 360.0f) {
        angle -= 360.0f;
    }
    if (angle < 0.0f) {
        angle += 360.0f;
    }
    return angle;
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
    // The height is returned even when the camera already stands higher and is left there.
    if (raiseOnly == 1 && !(height > camera.y)) {
        return height;
    }
    camera.y = height;
    return height;
}

void PointCameraAt(Camera& camera, int tx, int ty, int tz) {
    const float dx = camera.x - static_cast<float>(tx);
    const float dz = camera.z - static_cast<float>(tz);
    // A target straight along +z gives 270 + 90 = 360.
    camera.yaw = DirectionDeg(dx, dz) + 90.0f;
    const float h = std::sqrt(dx * dx + dz * dz);
    // A camera 100 above a target 100 away gets 135 - 90 = 45, so positive pitch looks down.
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

}  // namespace view
