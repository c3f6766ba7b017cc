// The sky box: a cube of 26 vertices and 20 or 24 sky faces, textured from a folder of six
// pictures, that travels with the camera. Start-up loads it once; the render pass centres it
// on the current camera at the start of every frame.
#include <string>

#include "course/quads.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "view/view.h"

namespace scene {

namespace {

constexpr int kSkyScale = 500000;
using course::kFirstSkyQuad;

// Unit points of the cube: the top ring, the middle ring, the bottom ring, then the centres of
// top and bottom.
constexpr int kUnitPoints[26][3] = {
    {-1, 1, 1},  {0, 1, 1},    {1, 1, 1},   {1, 1, 0},  {1, 1, -1}, {0, 1, -1}, {-1, 1, -1},
    {-1, 1, 0},  {-1, 0, 1},   {0, 0, 1},   {1, 0, 1},  {1, 0, 0},  {1, 0, -1}, {0, 0, -1},
    {-1, 0, -1}, {-1, 0, 0},   {-1, -1, 1}, {0, -1, 1}, {1, -1, 1}, {1, -1, 0}, {1, -1, -1},
    {0, -1, -1}, {-1, -1, -1}, {-1, -1, 0}, {0, 1, 0},  {0, -1, 0},
};

// One sky face: four sky vertex numbers and the texture quarter it shows.
struct SkyQuarter {
    int a, b, c, d;
    int quarter;
};

// Four quarters per side, sides in the order front (+z), right (+x), back (-z), left (-x), top.
constexpr SkyQuarter kSideFaces[5][4] = {
    {{0, 1, 9, 8, 1}, {1, 2, 10, 9, 2}, {8, 9, 17, 16, 3}, {9, 10, 18, 17, 4}},
    {{2, 3, 11, 10, 1}, {3, 4, 12, 11, 2}, {10, 11, 19, 18, 3}, {11, 12, 20, 19, 4}},
    {{4, 5, 13, 12, 1}, {5, 6, 14, 13, 2}, {12, 13, 21, 20, 3}, {13, 14, 22, 21, 4}},
    {{6, 7, 15, 14, 1}, {7, 0, 8, 15, 2}, {14, 15, 23, 22, 3}, {15, 8, 16, 23, 4}},
    {{6, 5, 24, 7, 1}, {5, 4, 3, 24, 2}, {7, 24, 1, 0, 3}, {24, 3, 2, 1, 4}},
};
constexpr SkyQuarter kBottomFaces[4] = {
    {16, 17, 25, 23, 1}, {17, 18, 19, 25, 2}, {23, 25, 21, 22, 3}, {25, 19, 20, 21, 4}};

const char* const kSideNames[5] = {"\\front.jpg", "\\right.jpg", "\\back.jpg", "\\left.jpg",
                                   "\\top.jpg"};

void AddSideFaces(Scene& scene, const SkyQuarter (&faces)[4], int quadId) {
    int width = 0;
    int height = 0;
    platform::QuadTextureSize(quadId, &width, &height);
    for (const SkyQuarter& face : faces) {
        AddSkyFace(scene, face.a, face.b, face.c, face.d, quadId, face.quarter, width);
    }
}

// A side's picture as a texture of the scene's own, drawn by its quad.
void LoadSide(Scene& scene, int quad, const std::string& path) {
    const int texture = platform::LoadTextureHandle(path);
    if (texture != platform::kNoTexture) {
        platform::CreateQuad(quad, texture);
        scene.textures.push_back(texture);
        scene.quads.push_back(quad);
    }
}

}  // namespace

void LoadSkyBox(Scene& scene, const std::string& folderPath) {
    SkyBox& skyBox = scene.skyBox;
    skyBox.loaded = 1;
    skyBox.firstQuad = kFirstSkyQuad;
    skyBox.firstVertex = static_cast<int32_t>(scene.store.sceneVertices.size());
    skyBox.scale = kSkyScale;
    for (int k = 0; k < 26; ++k) {
        scene.skyOffsets[k] = SceneVertex{static_cast<float>(kUnitPoints[k][0] * kSkyScale),
                                          static_cast<float>(kUnitPoints[k][1] * kSkyScale),
                                          static_cast<float>(kUnitPoints[k][2] * kSkyScale)};
    }
    // Stored at the origin; only the compiled copies follow the camera.
    for (int k = 0; k < 26; ++k) {
        AddVertex(scene, 0.0f, 0.0f, 0.0f);
    }

    const int firstQuad = skyBox.firstQuad;
    for (int side = 0; side < 5; ++side) {
        LoadSide(scene, firstQuad + side, folderPath + kSideNames[side]);
    }
    for (int side = 0; side < 5; ++side) {
        AddSideFaces(scene, kSideFaces[side], firstQuad + side);
    }

    // The bottom is optional; without it the terrain fills the view downwards.
    if (platform::FileSize(folderPath + "/bottom.jpg") >= 0) {
        const int bottomQuad = firstQuad + 5;
        LoadSide(scene, bottomQuad, folderPath + "\\bottom.jpg");
        AddSideFaces(scene, kBottomFaces, bottomQuad);
    }
}

std::vector<std::string> SkyBoxFiles(const std::string& folderPath) {
    std::vector<std::string> files;
    for (const char* name : kSideNames) {
        files.push_back(folderPath + name);
    }
    files.push_back(folderPath + "\\bottom.jpg");
    return files;
}

void AddSkyFace(Scene& scene, int a, int b, int c, int d, int quadId, int quarter,
                int textureWidth) {
    const int first = scene.skyBox.firstVertex;
    AddFace(scene, first + a, first + b, first + c, first + d, quadId, SkyFace, 0);
    const int m = textureWidth / 2;
    switch (quarter) {
        case 1:
            SetFaceTextureRect(scene, 0, 0, m, m);
            break;
        case 2:
            SetFaceTextureRect(scene, m, 0, m, m);
            break;
        case 3:
            SetFaceTextureRect(scene, 0, m, m, m);
            break;
        case 4:
            SetFaceTextureRect(scene, m, m, m, m);
            break;
        default:
            break;
    }
}

void CenterSkyBoxOnCamera(Scene& scene, const view::Camera& camera) {
    const SkyBox& skyBox = scene.skyBox;
    const SceneVertex* skyOffsets = scene.skyOffsets;
    RenderArrays& arrays = scene.arrays;
    // Nothing before the sky exists in the compiled arrays.
    if (skyBox.loaded != 1 || skyBox.firstVertex < 0 ||
        static_cast<size_t>(skyBox.firstVertex) + 26 > arrays.worldVertices.size()) {
        return;
    }
    SceneVertex* sky = &arrays.worldVertices[skyBox.firstVertex];
    for (int k = 0; k < 26; ++k) {
        sky[k].x = camera.x + skyOffsets[k].x;
        sky[k].y = camera.y + skyOffsets[k].y;
        sky[k].z = camera.z + skyOffsets[k].z;
    }
}

}  // namespace scene
