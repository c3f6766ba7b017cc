// The palm sway: once per frame, before the render, leans the middle and top storeys of every
// swaying palm along the x-z diagonal, in a wave across the desert. The main loop calls it; it
// writes only the compiled vertex positions and allocates nothing.
#include "scene/scene.h"
#include "view/view.h"

namespace scene {

namespace {

constexpr int kPalmVertices = 15;
// The phase offset per world unit of the palm's position, so neighbours move out of step.
constexpr double kPhaseSpread = 20.0;

}  // namespace

void SwayPalms(Scene& scene, float f) {
    scene.swayPhase = scene.swayPhase + f * 2.0f;
    if (scene.swayPhase > 359.0f) {
        scene.swayPhase -= 360.0f;
    }
    RenderArrays& arrays = scene.arrays;

    const size_t vertexCount = arrays.worldVertices.size();
    const size_t restCount = arrays.restPositions.size();
    for (const PalmObject& palm : scene.store.palmObjects) {
        // A palm outside the compiled arrays (built after compiling) cannot move.
        if (palm.sways != 1 || palm.firstVertex < 0 || palm.firstRestVertex < 0 ||
            static_cast<size_t>(palm.firstVertex) + kPalmVertices > vertexCount ||
            static_cast<size_t>(palm.firstRestVertex) + kPalmVertices > restCount) {
            continue;
        }
        SceneVertex* vertices = &arrays.worldVertices[palm.firstVertex];
        const SceneVertex* rest = &arrays.restPositions[palm.firstRestVertex];
        const SceneVertex& base = vertices[0];  // the ground centre never moves
        const float angle = static_cast<float>(
            scene.swayPhase + (static_cast<double>(base.x) + base.z) / kPhaseSpread);
        const float d = static_cast<float>(static_cast<double>(view::SinDeg(angle)) *
                                           palm.swayScale * scene.swayStrength);
        const float d2 = 2.0f * d;
        // Middle storey by d, top storey by 2d, on x and z; k = 1 and 2 are the axis.
        for (int k = 7; k <= 10; ++k) {
            vertices[k].x = rest[k].x - d;
            vertices[k].z = rest[k].z - d;
            vertices[k + 4].x = rest[k + 4].x - d2;
            vertices[k + 4].z = rest[k + 4].z - d2;
        }
        vertices[1].x = rest[1].x - d;
        vertices[1].z = rest[1].z - d;
        vertices[2].x = rest[2].x - d2;
        vertices[2].z = rest[2].z - d2;
    }
}

void SetSwayStrength(Scene& scene, int strength) {
    scene.swayStrength = strength;
}

}  // namespace scene
