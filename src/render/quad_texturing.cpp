// Quad texturing and the plane-side test: texture rectangles and explicit texture coordinates
// for platform quads, and which side of a face's plane a point lies on. Used by the render
// pass, the bitmap font, the cockpit HUD and the pause menu.
#include "platform/platform.h"
#include "render/quad_math.h"
#include "render/render.h"

namespace render {

int SetQuadTextureRect(int quadId, int x, int y, int width, int height) {
    if (!platform::QuadExists(quadId)) {
        return 0;
    }
    int texW = 0;
    int texH = 0;
    platform::QuadTextureSize(quadId, &texW, &texH);
    float uv[8] = {};
    if (!detail::TextureRectCoords(texW, texH, x, y, width, height, uv)) {
        return 0;
    }
    platform::SetQuadTexCoords(quadId, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], uv[6], uv[7]);
    return 1;
}

int MapQuadTexCoords(int quadId, float uA, float vA, float uB, float vB, float uC, float vC,
                     float uD, float vD) {
    if (!platform::QuadExists(quadId)) {
        return 0;
    }
    // The pairs arrive as corners 1, 4, 2, 3; the quad takes 1, 2, 3, 4.
    platform::SetQuadTexCoords(quadId, uA, vA, uC, vC, uD, vD, uB, vB);
    return 1;
}

float FacePlaneSide(scene::Point3 p1, scene::Point3 p2, scene::Point3 p3, scene::Point3 q) {
    return detail::PlaneSide(p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z, q.x, q.y, q.z);
}

}  // namespace render
