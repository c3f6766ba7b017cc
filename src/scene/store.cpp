// The scene store: the append-only sequences the world is built into at start-up, the face
// mapping setters and the billboards. Builders, the track layout and start-up append; the
// billboard setters write the compiled arrays for the dust trail.
#include "scene/scene.h"
#include "scene/scene_local.h"

namespace scene {

SceneStore store;

namespace {

// The first billboard with this id, or nullptr. Linear: there are only a few dozen.
const Billboard* FindBillboard(int id) {
    for (const Billboard& billboard : store.billboards) {
        if (billboard.id == id) {
            return &billboard;
        }
    }
    return nullptr;
}

// The compiled face of the first billboard with this id, or nullptr (unknown id, or the
// arrays are not compiled yet).
SceneFace* CompiledBillboardFace(int id) {
    const Billboard* billboard = FindBillboard(id);
    if (billboard == nullptr || billboard->faceIndex < 0 ||
        billboard->faceIndex >= static_cast<int>(arrays.faces.size())) {
        return nullptr;
    }
    return &arrays.faces[billboard->faceIndex];
}

SceneFace* CurrentFace() {
    if (store.currentFace < 0 || store.currentFace >= static_cast<int>(store.sceneFaces.size())) {
        return nullptr;
    }
    return &store.sceneFaces[store.currentFace];
}

}  // namespace

void ResetScene() {
    store = SceneStore{};
    arrays = RenderArrays{};
    terrain = TerrainGrid{};
    skyBox = SkyBox{};
    for (SceneVertex& offset : skyOffsets) {
        offset = SceneVertex{};
    }
    builtFacesBegin = 0;
    builtFacesEnd = 0;
    swayPhase = 0.0f;
    swayStrength = 30;
    ResetVertexIndex();
}

int AddVertex(float x, float y, float z) {
    store.sceneVertices.push_back(SceneVertex{x, y, z});
    return static_cast<int>(store.sceneVertices.size()) - 1;
}

int AddFace(int corner1, int corner2, int corner3, int corner4, int quadId, int faceType,
            int transparency) {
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

void SetFaceTextureRect(int x, int y, int width, int height) {
    SceneFace* face = CurrentFace();
    if (face == nullptr) {
        return;
    }
    face->textureRect[0] = x;
    face->textureRect[1] = y;
    face->textureRect[2] = width;
    face->textureRect[3] = height;
    face->hasTextureRect = 1;
}

void SetFaceTexCoords(float u1, float v1, float u2, float v2, float u3, float v3, float u4,
                      float v4) {
    SceneFace* face = CurrentFace();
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

void AddRestVertex(float x, float y, float z) {
    store.restVertices.push_back(SceneVertex{x, y, z});
}

int AddBillboard(int id, float x, float y, float z, int width, int height, int quadId,
                 int transparency) {
    store.billboards.push_back(Billboard{id, static_cast<int32_t>(store.sceneFaces.size())});
    const int centre = AddVertex(x, y, z);
    AddFace(centre, width, height, 0, quadId, BillboardFace, transparency);
    return 0;
}

void SetBillboardTransparency(int id, int transparency) {
    SceneFace* face = CompiledBillboardFace(id);
    if (face != nullptr) {
        face->transparency = static_cast<float>(transparency);
    }
}

void SetBillboardPosition(int id, float x, float y, float z) {
    const SceneFace* face = CompiledBillboardFace(id);
    if (face == nullptr || face->corner1 < 0 ||
        face->corner1 >= static_cast<int>(arrays.worldVertices.size())) {
        return;
    }
    arrays.worldVertices[face->corner1] = SceneVertex{x, y, z};
}

void SetBillboardSize(int id, int width, int height) {
    SceneFace* face = CompiledBillboardFace(id);
    if (face != nullptr) {
        face->corner2 = width;
        face->corner3 = height;
    }
}

}  // namespace scene
