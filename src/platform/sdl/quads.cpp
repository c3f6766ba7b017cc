// Quad records of the real backend: corners, depths, texture coordinates and rotation set by
// the quad operations, and DrawQuad, which hands each drawn quad to the chosen drawer. Shared
// by every drawer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

// One quad record. Written by the quad operations below; read by DrawQuad.
struct Quad {
    bool exists = false;
    int textureId = 0;
    float sizeW = 0.0f;  // default corners span sizeW x sizeH from (0, 0)
    float sizeH = 0.0f;
    float rotation = 0.0f;  // degrees, clockwise on screen
    float x[4] = {}, y[4] = {}, z[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Quads by id, grown on demand; pass state and filtering are global.
struct QuadStore {
    std::vector<Quad> quads;
    bool inPass = false;
    int filtering = 1;
};
QuadStore store;

Quad* FindQuad(int quadId) {
    if (quadId < 0 || quadId >= static_cast<int>(store.quads.size())) {
        return nullptr;
    }
    Quad& quad = store.quads[static_cast<size_t>(quadId)];
    return quad.exists ? &quad : nullptr;
}

// A quad drawn upright with nearest texels at one texel per pixel, texel edges on pixel edges
// (the cockpit): every pixel samples the middle of one texel, so the quad may be cut along
// texel edges without changing a pixel. Its blocks of clear texels are then skipped and its
// blocks of opaque texels drawn without blending (so they hide what lies behind them). False,
// with nothing queued, for any other quad.
bool PushCoveredQuad(const TextureView& texture, int alpha, const Vertex corners[4]) {
    if (texture.cover.empty()) {
        return false;
    }
    const Vertex& tl = corners[0];
    const Vertex& br = corners[2];
    const bool upright = corners[1].x == br.x && corners[3].x == tl.x && corners[1].y == tl.y &&
                         corners[3].y == br.y && corners[1].u == br.u && corners[3].u == tl.u &&
                         corners[1].v == tl.v && corners[3].v == br.v;
    if (!upright || tl.w != 1.0f || corners[1].w != 1.0f || br.w != 1.0f || corners[3].w != 1.0f) {
        return false;
    }
    const float texW = static_cast<float>(texture.width);
    const float texH = static_cast<float>(texture.height);
    // Texel coordinates of the corners; all whole numbers, within the texture, one per pixel.
    const float s0 = tl.u * texW;
    const float t0 = tl.v * texH;
    const float s1 = br.u * texW;
    const float t1 = br.v * texH;
    const bool whole = s0 == std::floor(s0) && t0 == std::floor(t0) && s1 == std::floor(s1) &&
                       t1 == std::floor(t1) && tl.x == std::floor(tl.x) && tl.y == std::floor(tl.y);
    if (!whole || s0 < 0.0f || t0 < 0.0f || s1 > texW || t1 > texH || s1 - s0 != br.x - tl.x ||
        t1 - t0 != br.y - tl.y || s1 <= s0 || t1 <= t0 || std::fabs(tl.x) > 1e6f ||
        std::fabs(tl.y) > 1e6f) {
        return false;
    }
    const int firstS = static_cast<int>(s0);
    const int firstT = static_cast<int>(t0);
    const int endS = static_cast<int>(s1);
    const int endT = static_cast<int>(t1);
    // Screen position of texel (0, 0).
    const float originX = tl.x - s0;
    const float originY = tl.y - t0;
    auto corner = [&](int s, int t) {
        Vertex v = tl;
        v.x = originX + static_cast<float>(s);
        v.y = originY + static_cast<float>(t);
        v.u = static_cast<float>(s) / texW;
        v.v = static_cast<float>(t) / texH;
        return v;
    };
    for (int row = firstT / kCoverBlock; row * kCoverBlock < endT; ++row) {
        const int top = std::max(row * kCoverBlock, firstT);
        const int bottom = std::min((row + 1) * kCoverBlock, endT);
        const uint8_t* blocks = &texture.cover[static_cast<size_t>(row) * texture.coverColumns];
        int column = firstS / kCoverBlock;
        while (column * kCoverBlock < endS) {
            // A run of blocks of one kind.
            const uint8_t kind = blocks[column];
            int next = column + 1;
            while (next * kCoverBlock < endS && blocks[next] == kind) {
                ++next;
            }
            if (kind != kCoverClear) {
                const int left = std::max(column * kCoverBlock, firstS);
                const int right = std::min(next * kCoverBlock, endS);
                const Vertex piece[4] = {corner(left, top), corner(right, top),
                                         corner(right, bottom), corner(left, bottom)};
                PushQuad(texture.texture, 0, kind != kCoverOpaque || alpha < 255, piece);
            }
            column = next;
        }
    }
    return true;
}

// Default corners: the size from (0, 0), turned about its centre. With y pointing down, the
// usual rotation matrix turns clockwise on screen.
void SetDefaultCorners(Quad& quad) {
    const float kDegToRad = 3.14159265358979f / 180.0f;
    float c = std::cos(quad.rotation * kDegToRad);
    float s = std::sin(quad.rotation * kDegToRad);
    float cx = quad.sizeW * 0.5f;
    float cy = quad.sizeH * 0.5f;
    const float dx[4] = {-cx, cx, cx, -cx};
    const float dy[4] = {-cy, -cy, cy, cy};
    for (int i = 0; i < 4; ++i) {
        quad.x[i] = cx + dx[i] * c - dy[i] * s;
        quad.y[i] = cy + dx[i] * s + dy[i] * c;
        quad.z[i] = 1.0f;
    }
}

}  // namespace

void ResetQuads() {
    store = QuadStore{};
}

}  // namespace platform::sdl

// ---------------------------------------------------------------------------------------------
// Quad operations

namespace platform {

using sdl::FindQuad;
using sdl::Quad;

bool CreateQuad(int quadId, int textureId) {
    if (quadId < 0 || quadId > sdl::kMaxId) {
        return false;
    }
    int width = 0;
    int height = 0;
    if (!sdl::TextureSize(textureId, &width, &height)) {
        return false;
    }
    if (quadId >= static_cast<int>(sdl::store.quads.size())) {
        sdl::store.quads.resize(static_cast<size_t>(quadId) + 1);
    }
    Quad& quad = sdl::store.quads[static_cast<size_t>(quadId)];
    quad = Quad{};
    quad.exists = true;
    quad.textureId = textureId;
    quad.sizeW = static_cast<float>(width);
    quad.sizeH = static_cast<float>(height);
    sdl::SetDefaultCorners(quad);
    return true;
}

bool QuadExists(int quadId) {
    return FindQuad(quadId) != nullptr;
}

void FreeQuad(int quadId) {
    if (Quad* quad = FindQuad(quadId)) {
        *quad = Quad{};  // exists false
    }
}

void QuadTextureSize(int quadId, int* width, int* height) {
    int w = 0;
    int h = 0;
    if (const Quad* quad = FindQuad(quadId)) {
        sdl::TextureSize(quad->textureId, &w, &h);
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

void BeginQuads() {
    sdl::store.inPass = true;
}

void EndQuads() {
    sdl::FlushBatch();
    sdl::store.inPass = false;
}

void SetQuadSize(int quadId, int w, int h) {
    if (Quad* quad = FindQuad(quadId)) {
        quad->sizeW = static_cast<float>(w);
        quad->sizeH = static_cast<float>(h);
        sdl::SetDefaultCorners(*quad);
    }
}

void RotateQuad(int quadId, float degrees) {
    if (Quad* quad = FindQuad(quadId)) {
        quad->rotation = std::isfinite(degrees) ? std::fmod(degrees, 360.0f) : 0.0f;
        sdl::SetDefaultCorners(*quad);
    }
}

void SetQuadCorners(int quadId, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4) {
    SetQuadCorners3D(quadId, x1, y1, 1.0f, x2, y2, 1.0f, x3, y3, 1.0f, x4, y4, 1.0f);
}

void SetQuadCorners3D(int quadId, float x1, float y1, float z1, float x2, float y2, float z2,
                      float x3, float y3, float z3, float x4, float y4, float z4) {
    Quad* quad = FindQuad(quadId);
    if (quad == nullptr) {
        return;
    }
    const float xs[4] = {x1, x2, x3, x4};
    const float ys[4] = {y1, y2, y3, y4};
    const float zs[4] = {z1, z2, z3, z4};
    for (int i = 0; i < 4; ++i) {
        quad->x[i] = xs[i];
        quad->y[i] = ys[i];
        quad->z[i] = zs[i];
    }
}

void SetQuadTexCoords(int quadId, float u1, float v1, float u2, float v2, float u3, float v3,
                      float u4, float v4) {
    Quad* quad = FindQuad(quadId);
    if (quad == nullptr) {
        return;
    }
    const float us[4] = {u1, u2, u3, u4};
    const float vs[4] = {v1, v2, v3, v4};
    for (int i = 0; i < 4; ++i) {
        quad->u[i] = us[i];
        quad->v[i] = vs[i];
    }
}

void DrawQuad(int quadId, int x, int y, int alpha) {
    if (!sdl::store.inPass || alpha <= 0) {
        return;
    }
    const Quad* quad = FindQuad(quadId);
    if (quad == nullptr) {
        return;
    }
    const sdl::TextureView* texture = sdl::TextureForDraw(quad->textureId);
    if (texture == nullptr) {
        return;
    }
    if (alpha > 255) {
        alpha = 255;
    }
    sdl::Vertex corners[4];
    for (int i = 0; i < 4; ++i) {
        sdl::Vertex& v = corners[i];
        v.x = quad->x[i] + static_cast<float>(x);
        v.y = quad->y[i] + static_cast<float>(y);
        v.w = quad->z[i];
        v.u = quad->u[i];
        v.v = quad->v[i];
        v.a = static_cast<uint8_t>(alpha);
        // A corner at or behind the eye, or a broken number, has no sensible picture.
        if (!(v.w > 0.0f) || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.w) ||
            !std::isfinite(v.u) || !std::isfinite(v.v)) {
            return;
        }
    }
    if (!sdl::ReferenceDrawing() && sdl::store.filtering == 0 &&
        sdl::PushCoveredQuad(*texture, alpha, corners)) {
        return;
    }
    // Blending only where it can change a pixel.
    bool blend = texture->hasTransparent || alpha < 255;
    sdl::PushQuad(texture->texture, sdl::store.filtering, blend, corners);
}

void SetQuadFiltering(int on) {
    sdl::store.filtering = on != 0 ? 1 : 0;
}

int DrawCallsLastFrame() {
    return sdl::DrawCallsLastFrame();
}

}  // namespace platform
