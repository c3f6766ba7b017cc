// The scene store: the append-only sequences the world is built into at start-up, the face
// mapping setters and the billboards. Builders, the track layout and start-up append; the
// billboard setters write the compiled arrays for the dust trail.
#include "scene/scene.h"

namespace scene {

namespace {

// The first billboard with this id, or nullptr. Linear: there are only a few dozen.
const Billboard* FindBillboard(const Scene& scene, int id) {
    for (const Billboard& billboard : scene.store.billboards) {
        if (billboard.id == id) {
            return &billboard;
        }
    }
    return nullptr;
}

// The compiled face of the first billboard with this id, or nullptr (unknown id, or the
// arrays are not compiled yet).
SceneFace* CompiledBillboardFace(Scene& scene, int id) {
    RenderArrays& arrays = scene.arrays;
    const Billboard* billboard = FindBillboard(scene, id);
    if (billboard == nullptr || billboard->faceIndex < 0 ||
        billboard->faceIndex >= static_cast<int>(arrays.faces.size())) {
        return nullptr;
    }
    return &arrays.faces[billboard->faceIndex];
}

SceneFace* CurrentFace(Scene& scene) {
    SceneStore& store = scene.store;
    if (store.currentFace < 0 || store.currentFace >= static_cast<int>(store.sceneFaces.size())) {
        return nullptr;
    }
    return &store.sceneFaces[store.currentFace];
}

}  // namespace

int AddVertex(Scene& scene, float x, float y, float z) {
    scene.store.sceneVertices.push_back(SceneVertex{x, y, z});
    return static_cast<int>(scene.store.sceneVertices.size()) - 1;
}

int AddFace(Scene& scene, int corner1, int corner2, int corner3, int corner4, int quadId,
            int faceType, int transparency) {
    SceneStore& store = scene.store;
    SceneFace face;
    face.corner1 = corner1;
    face.corner2 = corner2;
    face.corner3 = corner3;
    face.corner4 = corner4;
    face.quadId = quadId;
    face.faceType = static_cast<uint8_t>(faceType & 0xFF);
    face.transparency = static_cast<float>(transparency);
    store.sceneFaces.push_back(face);
    store.currentFace = static_cast<int>(store.sceneFaces.size()) - 1;
    return store.currentFace;
}

void SetFaceTextureRect(Scene& scene, int x, int y, int width, int height) {
    SceneFace* face = CurrentFace(scene);
    if (face == nullptr) {
        return;
    }
    face->textureRect[0] = x;
    face->textureRect[1] = y;
    face->textureRect[2] = width;
    face->textureRect[3] = height;
    face->hasTextureRect = 1;
}

void SetFaceTexCoords(Scene& scene, float u1, float v1, float u2, float v2, float u3, float v3,
                      float u4, float v4) {
    SceneFace* face = CurrentFace(scene);
    if (face == nullptr) {
        return;
    }
    // The quad takes its coordinates in the order corner 1, 4, 2, 3.
    const float ordered[8] = {u1, v1, u4, v4, u2, v2, u3, v3};
    for (int i = 0; i < 8; ++i) {
        face->texCoords[i] = ordered[i];
    }
    face->hasTexCoords = 1;
}

void AddRestVertex(Scene& scene, float x, float y, float z) {
    scene.store.restVertices.push_back(SceneVertex{x, y, z});
}

int AddBillboard(Scene& scene, int id, float x, float y, float z, int width, int height, int quadId,
                 int transparency) {
    scene.store.billboards.push_back(
        Billboard{id, static_cast<int32_t>(scene.store.sceneFaces.size())});
    const int centre = AddVertex(scene, x, y, z);
    AddFace(scene, centre, width, height, 0, quadId, BillboardFace, transparency);
    return 0;
}

void SetBillboardTransparency(Scene& scene, int id, int transparency) {
    SceneFace* face = CompiledBillboardFace(scene, id);
    if (face != nullptr) {
        face->transparency = static_cast<float>(transparency);
    }
}

void SetBillboardPosition(Scene& scene, int id, float x, float y, float z) {
    const SceneFace* face = CompiledBillboardFace(scene, id);
    if (face == nullptr || face->corner1 < 0 ||
        face->corner1 >= static_cast<int>(scene.arrays.worldVertices.size())) {
        return;
    }
    scene.arrays.worldVertices[face->corner1] = SceneVertex{x, y, z};
}

void SetBillboardSize(Scene& scene, int id, int width, int height) {
    SceneFace* face = CompiledBillboardFace(scene, id);
    if (face != nullptr) {
        face->corner2 = width;
        face->corner3 = height;
    }
}

}  // namespace scene
