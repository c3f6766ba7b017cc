// The renderer: the per-frame pass that transforms the compiled world into the view of the
// camera it is handed, culls and sorts the faces far to near and draws each as one platform
// quad, plus the quad texturing helpers that the HUD uses too. Called once per frame by the
// main loop.
#pragma once

#include <cstdint>
#include <span>

#include "frame/frame.h"
#include "scene/scene.h"
#include "view/view.h"

namespace render {

// What the render pass keeps from one frame to the next, owned by the shell: the frame clock it
// counts, the fade it draws over the frame, and what it projected last.
struct Renderer {
    frame::FrameClock clock;
    frame::ScreenFade fade;
    int32_t facesDrawn = 0;  // faces handed to the draw loop in the last frame
    // The world's projection: for which camera and arrays (projected again when either changes).
    bool projected = false;
    view::Camera projectedFrom;
    const scene::RenderArrays* projectedArrays = nullptr;
};

// What a frame draws besides its camera: the course's scene (its compiled arrays and sky box)
// and the moving things of this frame (the dust trail, the cars), whose faces are sorted with
// the scene's. Made by the main loop for each frame.
struct DrawList {
    scene::Scene& world;
    std::span<const scene::Mover* const> movers = {};
    int32_t clearColor = 0;  // RGB the screen is cleared to, black
    int32_t now = 0;         // the platform tick the frame is drawn at (the frame clock's)
};
// The frame: the sky box centred on the camera, the world seen from it, then the fade.
void RenderFrame(Renderer& renderer, const view::Camera& camera, const DrawList& list);
// The world's pass alone: transformed into the camera's view when the camera or the world
// changed since the last pass, culled, sorted and drawn.
void RenderScene(Renderer& renderer, const view::Camera& camera, const DrawList& list);

// Maps a pixel rectangle of the quad's texture onto the quad; 0 when the quad is missing.
int SetQuadTextureRect(int quadId, int x, int y, int width, int height);
// Pairs for corners 1, 4, 2, 3 in this order; 0 when the quad is missing.
int MapQuadTexCoords(int quadId, float uA, float vA, float uB, float vB, float uC, float vC,
                     float uD, float vD);
float FacePlaneSide(scene::Point3 p1, scene::Point3 p2, scene::Point3 p3, scene::Point3 q);

}  // namespace render
