// Pixel kernels of the CPU drawer: texel fetch with repeat, nearest and bilinear sampling of
// runs of pixels, tinting and source-alpha blending, on 32-bit pixels 0xAARRGGBB (the byte
// order of the window's surface, so the frame is shown without conversion). Bilinear sampling
// has an SSE2 path and a portable one that give the same bytes. Used by the CPU drawer's files
// (through cpu_drawer_parts.h) and its tests; no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::cpu {

// Texels are stored in tiles of 4 x 4 (one 64-byte cache line), tiles row by row, so that a
// texture crossed in any direction (a sky face seen turned, a road going away) reads few lines.
// A texture's storage is padded to whole tiles.
constexpr int kTile = 4;

inline int PaddedSide(int side) {
    return (side + kTile - 1) & ~(kTile - 1);
}

// Storage size, in texels, of a width x height texture.
inline size_t TiledSize(int width, int height) {
    return static_cast<size_t>(PaddedSide(width)) * static_cast<size_t>(PaddedSide(height));
}

// Where texel (x, y) of a texture width texels wide is stored.
inline size_t TexelIndex(int width, int x, int y) {
    const size_t tileRow = static_cast<size_t>(PaddedSide(width)) * kTile;
    return static_cast<size_t>(y >> 2) * tileRow + static_cast<size_t>(x >> 2) * 16 +
           static_cast<size_t>((y & 3) << 2 | (x & 3));
}

// A texture as the kernels read it. Opaque textures may be packed: three bytes a texel (blue,
// green, red), alpha 255; the storage then holds PackedBytes(width, height) bytes.
struct TexelView {
    const uint32_t* texels = nullptr;  // TiledSize(width, height), laid out by TexelIndex
    int width = 0;
    int height = 0;
    bool packed = false;
};

// Bytes of a packed texture's storage: three a texel and one more, so that every texel can be
// read as four bytes.
inline size_t PackedBytes(int width, int height) {
    return TiledSize(width, height) * 3 + 1;
}

// Texel i of a packed texture.
inline uint32_t PackedTexel(const uint8_t* bytes, size_t i) {
    uint32_t v = 0;
    __builtin_memcpy(&v, bytes + i * 3, 4);
    return v | 0xFF000000u;
}

// Pixels sampled at once; the span loops work in runs of this many.
constexpr int kRun = 64;

// 0xAARRGGBB from bytes.
constexpr uint32_t PackPixel(int r, int g, int b, int a) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// v / 255 rounded, for v in 0 .. 255 * 255.
inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Texel coordinates in 16.16 fixed point: s = u * width * 65536. The kernels take them for any
// value (textures repeat); they are fastest within one repeat either side of the texture.
constexpr int kFixedOne = 65536;

// A texel-space coordinate (any float; not finite reads as 0) in fixed point, folded by whole
// repeats of size texels into the texture's first copy.
int32_t ToFixed(float c, int size);

// n pixels whose coordinates step linearly: (s, t), (s + ds, t + dt), ... Made whole by its
// producer (no initial values: the span loops keep arrays of them on the stack).
struct Segment {
    int n;
    int32_t s, t, ds, dt;
};

// The nearest texel to (s, t) for each pixel of the segments, repeating outside the texture;
// out receives the segments' pixels one after another.
void SampleNearest(const TexelView& texture, const Segment* segments, int count, uint32_t* out);
// The portable nearest path (SampleNearest takes four pixels at a time with SSE2).
void SampleNearestScalar(const TexelView& texture, const Segment* segments, int count,
                         uint32_t* out);
// Bilinear: the four texels around (s - 1/2, t - 1/2) weighted in 1/256 steps, repeating.
void SampleBilinear(const TexelView& texture, const Segment* segments, int count, uint32_t* out);
// The portable bilinear path (SampleBilinear uses SSE2 where the machine has it).
void SampleBilinearScalar(const TexelView& texture, const Segment* segments, int count,
                          uint32_t* out);
// The same from texel-space floats s = u * width, t = v * height.
void SampleNearest(const TexelView& texture, const float* s, const float* t, int n, uint32_t* out);
void SampleBilinear(const TexelView& texture, const float* s, const float* t, int n, uint32_t* out);
void SampleBilinearScalar(const TexelView& texture, const float* s, const float* t, int n,
                          uint32_t* out);
// True when SampleBilinear runs the SSE2 path.
bool BilinearUsesSse2();

// Multiplies each pixel's channels by tint / 255 (tint 0xAARRGGBB).
void Tint(uint32_t* pixels, int n, uint32_t tint);

// out = each src pixel over its dst pixel with the source's alpha (BlendPixel), SSE2 where
// the machine has it; out may be dst.
void BlendOver(const uint32_t* src, const uint32_t* dst, uint32_t* out, int n);
void BlendOverScalar(const uint32_t* src, const uint32_t* dst, uint32_t* out, int n);

// One pixel over another with the source's alpha.
inline uint32_t BlendPixel(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    if (a == 255) {
        return src;
    }
    if (a == 0) {
        return dst;
    }
    const uint32_t na = 255 - a;
    const uint32_t r = Div255(((src >> 16) & 255) * a + ((dst >> 16) & 255) * na);
    const uint32_t g = Div255(((src >> 8) & 255) * a + ((dst >> 8) & 255) * na);
    const uint32_t b = Div255((src & 255) * a + (dst & 255) * na);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace platform::cpu
