// Arithmetic shared by the quad texturing helpers and the render pass, inline so that the
// per-face culling and texturing in the pass pay no call. Internal to the renderer folder.
#pragma once

#include <cstdint>

namespace render::detail {

// Signed side of point q against the plane through p1, p2, p3 (normal (p1 - p2) x (p3 - p2)).
// Every intermediate is a stored 32-bit float.
inline float PlaneSide(float p1x, float p1y, float p1z, float p2x, float p2y, float p2z, float p3x,
                       float p3y, float p3z, float qx, float qy, float qz) {
    const float ax = p1x - p2x;
    const float ay = p1y - p2y;
    const float az = p1z - p2z;
    const float bx = p3x - p2x;
    const float by = p3y - p2y;
    const float bz = p3z - p2z;
    const float nx = ay * bz - az * by;
    const float ny = az * bx - ax * bz;
    const float nz = ax * by - ay * bx;
    const float dx = qx - p2x;
    const float dy = qy - p2y;
    const float dz = qz - p2z;
    return nx * dx + ny * dy + nz * dz;
}

// Texture coordinates of corners 1..4 (u1, v1, ... u4, v4) showing the pixel rectangle of a
// texW x texH texture; the rectangle is clamped to the texture first. False for an empty
// texture, which cannot be mapped.
inline bool TextureRectCoords(int texW, int texH, int x, int y, int width, int height,
                              float out[8]) {
    if (texW <= 0 || texH <= 0) {
        return false;
    }
    if (x < 0) {
        x = 0;
    }
    if (y < 0) {
        y = 0;
    }
    if (width < 0) {
        width = 0;
    }
    if (height < 0) {
        height = 0;
    }
    if (x > texW) {
        x = texW;
    }
    if (y > texH) {
        y = texH;
    }
    // 64-bit sums: a huge width or height must not overflow.
    if (static_cast<int64_t>(x) + width > texW) {
        width = texW - x;
    }
    if (static_cast<int64_t>(y) + height > texH) {
        height = texH - y;
    }
    const float w = static_cast<float>(texW);
    const float h = static_cast<float>(texH);
    const float left = static_cast<float>(x) / w;
    const float top = static_cast<float>(y) / h;
    const float right = static_cast<float>(x + width) / w;
    const float bottom = static_cast<float>(y + height) / h;
    out[0] = left;
    out[1] = top;
    out[2] = right;
    out[3] = top;
    out[4] = right;
    out[5] = bottom;
    out[6] = left;
    out[7] = bottom;
    return true;
}

}  // namespace render::detail
