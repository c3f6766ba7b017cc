// The compiled render arrays: flat copies of the scene store that the render pass, the
// billboard setters, the sky box and the palm sway work on every frame. Start-up compiles
// them once, after the whole world is built.
#include "scene/scene.h"

namespace scene {

void CompileScene(Scene& scene) {
    const SceneStore& store = scene.store;
    RenderArrays& arrays = scene.arrays;
    const size_t vertexCount = store.sceneVertices.size();
    const size_t faceCount = store.sceneFaces.size();
    arrays.lastVertexIndex = static_cast<int32_t>(vertexCount) - 1;
    arrays.lastFaceIndex = static_cast<int32_t>(faceCount) - 1;
    // Fresh arrays: every earlier in-place change is discarded.
    arrays.worldVertices.assign(store.sceneVertices.begin(), store.sceneVertices.end());
    arrays.viewVertices.assign(vertexCount, ViewVertex{});
    arrays.faces.assign(store.sceneFaces.begin(), store.sceneFaces.end());
    arrays.depthKeys.assign(faceCount, DepthKey{});
    arrays.restPositions.assign(store.restVertices.begin(), store.restVertices.end());
    arrays.sceneCompiled = 1;
}

}  // namespace scene
