// Cameras named by number, for tests, fuzzing and benchmarks that script a viewpoint by id: a
// list of camera values, the one an operation last touched, and whether one was touched since
// the flag was cleared.
#pragma once

#include <vector>

#include "scene/scene.h"
#include "view/view.h"

namespace testcam {

struct CameraList {
    std::vector<view::Camera> cameras;  // only added to, never removed
    view::Camera current;               // copy of the camera an operation last touched
    int changed = 1;                    // 1 once an operation touched a camera
};

inline CameraList& List() {
    static CameraList list;
    return list;
}
inline view::Camera& CurrentCamera() {
    return List().current;
}

// Empties the list and puts the current camera and the flag back to their start values.
inline void ResetCameras() {
    List() = CameraList{};
}

// Counts the operation on the camera (an aim, for the renderer) and copies it as the current one.
inline void MakeCameraCurrent(view::Camera& camera) {
    camera.aims += 1;
    List().current = camera;
    List().changed = 1;
}

// The first camera with the id, or nullptr.
inline view::Camera* FindCamera(int id) {
    for (view::Camera& camera : List().cameras) {
        if (camera.id == id) {
            return &camera;
        }
    }
    return nullptr;
}

// New cameras go to the end, so the first one created with an id is the one found.
inline void CreateCamera(int id) {
    view::Camera camera = List().current;
    camera.id = id;
    List().cameras.push_back(camera);
    MakeCameraCurrent(List().cameras.back());
}

inline void PlaceCamera(int id, int x, int y, int z) {
    if (view::Camera* camera = FindCamera(id)) {
        view::PlaceCamera(*camera, x, y, z);
        MakeCameraCurrent(*camera);
    }
}

inline void SetCameraX(int id, int x) {
    if (view::Camera* camera = FindCamera(id)) {
        camera->x = static_cast<float>(x);
        MakeCameraCurrent(*camera);
    }
}

inline void SetCameraZ(int id, int z) {
    if (view::Camera* camera = FindCamera(id)) {
        camera->z = static_cast<float>(z);
        MakeCameraCurrent(*camera);
    }
}

inline float SetCameraAboveTerrain(int id, const scene::TerrainGrid& terrain, int offset,
                                   int raiseOnly) {
    if (terrain.loaded != 1) {
        return 0.0f;
    }
    view::Camera* camera = FindCamera(id);
    if (camera == nullptr) {
        return 0.0f;
    }
    List().changed = 1;
    const float y = camera->y;
    const float height = view::SetCameraAboveTerrain(*camera, terrain, offset, raiseOnly);
    if (raiseOnly == 1 && !(height > y)) {
        return height;
    }
    MakeCameraCurrent(*camera);
    return height;
}

inline void SetCameraRange(int id, int range) {
    if (view::Camera* camera = FindCamera(id)) {
        camera->range = range;
        MakeCameraCurrent(*camera);
    }
}

inline void PointCameraAt(int id, int tx, int ty, int tz) {
    if (view::Camera* camera = FindCamera(id)) {
        view::PointCameraAt(*camera, tx, ty, tz);
        MakeCameraCurrent(*camera);
    }
}

inline void TurnCamera(int id, float dYaw, float dPitch, float dTwist) {
    if (view::Camera* camera = FindCamera(id)) {
        view::TurnCamera(*camera, dYaw, dPitch, dTwist);
        MakeCameraCurrent(*camera);
    }
}

inline void SetCameraYaw(int id, float angle, int absolute) {
    if (view::Camera* camera = FindCamera(id)) {
        view::SetCameraYaw(*camera, angle, absolute);
        MakeCameraCurrent(*camera);
    }
}

inline void SetCameraPitch(int id, float angle, int absolute) {
    if (view::Camera* camera = FindCamera(id)) {
        view::SetCameraPitch(*camera, angle, absolute);
        MakeCameraCurrent(*camera);
    }
}

inline void SetCameraRoll(int id, float angle) {
    if (view::Camera* camera = FindCamera(id)) {
        view::SetCameraRoll(*camera, angle);
        MakeCameraCurrent(*camera);
    }
}

}  // namespace testcam
