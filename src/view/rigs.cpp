// The camera rigs: small pieces that compute a camera from what they follow, each frame. The
// cockpit rig puts the camera at the driver's eye of a car pose, the orbit rig circles the
// world's middle (the menu and the pause). The player's update runs one of them on the camera
// the shell owns; a chase rig for another car is one more of these.
#include <cmath>

#include "scene/scene.h"
#include "view/view.h"

namespace view {

void CockpitRig::Aim(Camera& camera, const CarPose& pose, const scene::TerrainGrid& terrain) const {
    // Height from the ground under the camera's previous place, then the new place.
    SetCameraAboveTerrain(camera, terrain, eyeHeight, 0);
    camera.x = static_cast<float>(Round(pose.x));
    camera.z = static_cast<float>(Round(pose.z));
    camera.aims += 1;
    if (pose.airborne != 0) {
        return;  // in the air the view keeps its angles
    }
    // The view leads into the slide and shakes with the bumps.
    SetCameraYaw(camera, pose.heading + pose.slideAngle * yawLead + pose.shake, 1);
    SetCameraPitch(camera, pose.pitch, 1);
    SetCameraRoll(camera, -pose.roll);
}

void CockpitRig::Start(Camera& camera, float x, float z, const scene::TerrainGrid& terrain) const {
    PlaceCamera(camera, Round(x), 0, Round(z));
    SetCameraAboveTerrain(camera, terrain, startHeight, 0);
    camera.aims += 1;
}

namespace {

constexpr float kRadToDeg = 57.29578f;

// Yaw and pitch that look from the camera at (tx, ty, tz).
void LookAt(Camera& camera, float tx, float ty, float tz) {
    const float dx = tx - camera.x;
    const float dy = ty - camera.y;
    const float dz = tz - camera.z;
    const float flat = std::sqrt(dx * dx + dz * dz);
    camera.yaw = WrapDegrees(std::atan2(dx, dz) * kRadToDeg);
    camera.pitch = -std::atan2(dy, flat) * kRadToDeg;
    camera.twist = 0.0f;
    camera.roll = 0.0f;
}

}  // namespace

float GroundTopAt(const scene::TerrainGrid& terrain, float x, float z) {
    if (terrain.loaded != 1 || terrain.cellSize <= 0) {
        return 0.0f;
    }
    // The drawn cell lies between its corners' heights: the highest of them is safe.
    const float size = static_cast<float>(terrain.cellSize);
    const float x0 = std::floor((x - static_cast<float>(terrain.originX)) / size) * size +
                     static_cast<float>(terrain.originX);
    const float z0 = std::floor((z - static_cast<float>(terrain.originZ)) / size) * size +
                     static_cast<float>(terrain.originZ);
    float top = scene::TerrainHeightAt(terrain, Round(x), Round(z));
    for (int k = 0; k < 4; ++k) {
        const float cx = x0 + ((k & 1) != 0 ? size - 1.0f : 0.0f);
        const float cz = z0 + ((k & 2) != 0 ? size - 1.0f : 0.0f);
        const float h = scene::TerrainHeightAt(terrain, Round(cx), Round(cz));
        top = h > top ? h : top;
    }
    return top;
}

void ChaseRig::Aim(Camera& camera, ChaseState& state, const CarPose& pose, float groundY,
                   const scene::TerrainGrid& terrain, int worldSize,
                   std::span<const Blocker> blockers, float f) const {
    const float tx = pose.x - SinDeg(pose.heading) * distance;
    const float tz = pose.z - CosDeg(pose.heading) * distance;
    const float ty = groundY + height;
    if (state.placed == 0) {
        state = ChaseState{1, tx, ty, tz, 0.0f, 0.0f, 0.0f};
    } else {
        // Critically damped: no overshoot, so it never swings through the car. Small steps
        // keep it stable at any frame factor.
        const float damping = 2.0f * std::sqrt(stiffness);
        float remaining = f / 60.0f;
        while (remaining > 0.0f) {
            const float dt = remaining < 0.01f ? remaining : 0.01f;
            remaining -= dt;
            state.vx += (stiffness * (tx - state.x) - damping * state.vx) * dt;
            state.vy += (stiffness * (ty - state.y) - damping * state.vy) * dt;
            state.vz += (stiffness * (tz - state.z) - damping * state.vz) * dt;
            state.x += state.vx * dt;
            state.y += state.vy * dt;
            state.z += state.vz * dt;
        }
    }
    // Inside the walls.
    const float high = static_cast<float>(worldSize) - wallMargin;
    state.x = state.x < wallMargin ? wallMargin : (state.x > high ? high : state.x);
    state.z = state.z < wallMargin ? wallMargin : (state.z > high ? high : state.z);
    // Out of houses and palms: set on the circle's rim, a little outside.
    for (const Blocker& b : blockers) {
        const float dx = state.x - b.x;
        const float dz = state.z - b.z;
        const float reach = b.radius + groundClearance;
        const float d2 = dx * dx + dz * dz;
        if (d2 < reach * reach) {
            const float d = std::sqrt(d2);
            if (d > 0.001f) {
                state.x = b.x + dx / d * reach;
                state.z = b.z + dz / d * reach;
            } else {
                state.x = b.x + reach;
            }
        }
    }
    // Above the ground under it.
    const float floor = GroundTopAt(terrain, state.x, state.z) + groundClearance;
    if (state.y < floor) {
        state.y = floor;
        if (state.vy < 0.0f) {
            state.vy = 0.0f;
        }
    }
    camera.x = state.x;
    camera.y = state.y;
    camera.z = state.z;
    LookAt(camera, pose.x, groundY + lookHeight, pose.z);
    camera.aims += 1;
}

void BumperRig::Aim(Camera& camera, const CarPose& pose, float groundY) const {
    camera.x = pose.x + SinDeg(pose.heading) * ahead;
    camera.z = pose.z + CosDeg(pose.heading) * ahead;
    camera.y = groundY + height;
    camera.twist = 0.0f;
    SetCameraYaw(camera, pose.heading, 1);
    SetCameraPitch(camera, pose.pitch, 1);
    SetCameraRoll(camera, -pose.roll);
    camera.aims += 1;
}

void OrbitRig::Aim(Camera& camera, float angle, int worldSize, int heightScale) const {
    const float c = static_cast<float>(worldSize / 2);
    PlaceCamera(camera, Round(c + c * SinDeg(angle)), heightScale + heightAboveTerrain,
                Round(c + c * CosDeg(angle)));
    PointCameraAt(camera, static_cast<int>(c), 0, static_cast<int>(c));
    SetCameraRoll(camera, 0.0f);
    camera.aims += 1;
}

}  // namespace view
