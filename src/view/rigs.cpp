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
    viewChanged = 1;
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
    viewChanged = 1;
}

void OrbitRig::Aim(Camera& camera, float angle, int worldSize, int heightScale) const {
    const float c = static_cast<float>(worldSize / 2);
    PlaceCamera(camera, Round(c + c * SinDeg(angle)), heightScale + heightAboveTerrain,
                Round(c + c * CosDeg(angle)));
    PointCameraAt(camera, static_cast<int>(c), 0, static_cast<int>(c));
    SetCameraRoll(camera, 0.0f);
    viewChanged = 1;
}

}  // namespace view
