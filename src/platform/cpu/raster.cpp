// Pixel kernels of the CPU drawer (see raster.h).
#include "platform/cpu/raster.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::cpu {
namespace {

// i modulo size, for any i (textures repeat).
inline int Wrap(int i, int size) {
    if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) {
        return i;
    }
    const int m = i % size;
    return m < 0 ? m + size : m;
}

// Texel index of a coordinate on one axis, repeating: one test when it lies in the texture.
inline int Repeat(int i, int size, int mask) {
    if (mask != 0) {
        return i & mask;  // a power of two: masking wraps, negative numbers too
    }
    return static_cast<unsigned>(i) < static_cast<unsigned>(size) ? i : Wrap(i, size);
}

// The parts of TexelIndex that add up: a column part of x and a row part of y.
struct TileAddress {
    int tileRow = 0;  // texels per row of tiles
    int maskX = 0;    // width - 1 for a power-of-two width, else 0
    int maskY = 0;
    int width = 0;
    int height = 0;

    explicit TileAddress(const TexelView& texture)
        : tileRow(PaddedSide(texture.width) * kTile),
          maskX((texture.width & (texture.width - 1)) == 0 ? texture.width - 1 : 0),
          maskY((texture.height & (texture.height - 1)) == 0 ? texture.height - 1 : 0),
          width(texture.width),
          height(texture.height) {}

    static int Column(int x) {
        return (x >> 2) * 16 + (x & 3);
    }
    int Row(int y) const {
        return (y >> 2) * tileRow + ((y & 3) << 2);
    }
};

// Texel reads of the two storage formats, by index in the tiled layout.
struct WideTexels {
    const uint32_t* p = nullptr;
    // Indices are never negative: taken unsigned, they need no widening.
    uint32_t operator[](uint32_t i) const {
        return p[i];
    }
    WideTexels At(int i) const {
        return WideTexels{p + i};
    }
};

struct PackedTexels {
    const uint8_t* p = nullptr;
    uint32_t operator[](uint32_t i) const {
        return PackedTexel(p, i);
    }
    PackedTexels At(int i) const {
        return PackedTexels{p + static_cast<ptrdiff_t>(i) * 3};
    }
};

// The four texels of a bilinear sample and its weights.
struct Quartet {
    uint32_t t00 = 0, t10 = 0, t01 = 0, t11 = 0;
    int fx = 0, fy = 0;
};

// The texels left of and above (s - 1/2, t - 1/2) and their right and lower neighbours.
template <typename Texels>
inline Quartet Fetch(const Texels& texels, const TileAddress& a, int32_t s, int32_t t) {
    const int32_t sx = s - kFixedOne / 2;
    const int32_t ty = t - kFixedOne / 2;
    const int x0 = Repeat(sx >> 16, a.width, a.maskX);
    const int y0 = Repeat(ty >> 16, a.height, a.maskY);
    const int x1 = x0 + 1 == a.width ? 0 : x0 + 1;
    const int y1 = y0 + 1 == a.height ? 0 : y0 + 1;
    const int c0 = TileAddress::Column(x0);
    const int c1 = TileAddress::Column(x1);
    const int r0 = a.Row(y0);
    const int r1 = a.Row(y1);
    Quartet q;
    q.t00 = texels[r0 + c0];
    q.t10 = texels[r0 + c1];
    q.t01 = texels[r1 + c0];
    q.t11 = texels[r1 + c1];
    q.fx = (sx >> 8) & 255;
    q.fy = (ty >> 8) & 255;
    return q;
}

// The same for a sample whose four texels lie inside the texture (no repeating): the right
// neighbour is the next texel of the tile row or the first of the next tile, the lower one
// the next row of the tile or the first row of the next row of tiles.
template <typename Texels>
inline Quartet FetchInside(const Texels& texels, int tileRow, int32_t s, int32_t t) {
    const int32_t sx = s - kFixedOne / 2;
    const int32_t ty = t - kFixedOne / 2;
    const int x = sx >> 16;
    const int y = ty >> 16;
    const int c0 = TileAddress::Column(x);
    const int c1 = c0 + ((x & 3) == 3 ? 13 : 1);
    const int r0 = (y >> 2) * tileRow + ((y & 3) << 2);
    const int r1 = r0 + ((y & 3) == 3 ? tileRow - 12 : 4);
    Quartet q;
    q.t00 = texels[r0 + c0];
    q.t10 = texels[r0 + c1];
    q.t01 = texels[r1 + c0];
    q.t11 = texels[r1 + c1];
    q.fx = (sx >> 8) & 255;
    q.fy = (ty >> 8) & 255;
    return q;
}

// True when every pixel of the segment, moved back by offset (fixed point), lies in
// [0, width - 1) x [0, height - 1) texels: its ends do, as its coordinates step linearly. With
// offset 1/2, every bilinear sample's four texels lie inside the texture.
inline bool SegmentInside(const Segment& seg, int32_t offset, int width, int height) {
    const int64_t last = seg.n - 1;
    const int64_t s0 = int64_t{seg.s} - offset;
    const int64_t s1 = s0 + last * seg.ds;
    const int64_t t0 = int64_t{seg.t} - offset;
    const int64_t t1 = t0 + last * seg.dt;
    const int64_t maxS = int64_t{width - 1} << 16;
    const int64_t maxT = int64_t{height - 1} << 16;
    return std::min(s0, s1) >= 0 && std::max(s0, s1) < maxS && std::min(t0, t1) >= 0 &&
           std::max(t0, t1) < maxT;
}

// a * (256 - f) + b * f, over 256: never more than 255 * 256 before the shift.
inline uint32_t Lerp8(uint32_t a, uint32_t b, int f) {
    return (a * static_cast<uint32_t>(256 - f) + b * static_cast<uint32_t>(f)) >> 8;
}

inline uint32_t BilinearScalar(const Quartet& q) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t left = Lerp8((q.t00 >> shift) & 255, (q.t01 >> shift) & 255, q.fy);
        const uint32_t right = Lerp8((q.t10 >> shift) & 255, (q.t11 >> shift) & 255, q.fy);
        out |= Lerp8(left, right, q.fx) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// Texels x and y widened to 16-bit lanes, x in the low four.
inline __m128i TexelPair(uint32_t x, uint32_t y) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(x)),
                                                _mm_cvtsi32_si128(static_cast<int>(y))),
                             _mm_setzero_si128());
}

// The same arithmetic as BilinearScalar for two pixels a and b, on 16-bit lanes (a in the low
// four, b in the high four, texels as TexelPair gives them, weights likewise): first down both
// columns, then across.
inline __m128i BilinearLanes(__m128i t00, __m128i t10, __m128i t01, __m128i t11, __m128i fx,
                             __m128i fy) {
    const __m128i full = _mm_set1_epi16(256);
    const __m128i fy0 = _mm_sub_epi16(full, fy);
    const __m128i fx0 = _mm_sub_epi16(full, fx);
    const __m128i left =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t00, fy0), _mm_mullo_epi16(t01, fy)), 8);
    const __m128i right =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t10, fy0), _mm_mullo_epi16(t11, fy)), 8);
    const __m128i out =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, fx0), _mm_mullo_epi16(right, fx)), 8);
    return _mm_packus_epi16(out, _mm_setzero_si128());
}

inline uint64_t BilinearSse2(const Quartet& a, const Quartet& b) {
    // fa in the four low lanes, fb in the four high ones.
    auto weights = [](int fa, int fb) {
        const __m128i w = _mm_cvtsi32_si128(fa | (fb << 16));
        return _mm_shuffle_epi32(_mm_unpacklo_epi16(w, w), _MM_SHUFFLE(1, 1, 0, 0));
    };
    const __m128i out =
        BilinearLanes(TexelPair(a.t00, b.t00), TexelPair(a.t10, b.t10), TexelPair(a.t01, b.t01),
                      TexelPair(a.t11, b.t11), weights(a.fx, b.fx), weights(a.fy, b.fy));
    uint64_t two = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&two), out);
    return two;
}

// Four bilinear samples at (s, t) lanes whose texels lie inside the texture, as FetchInside
// finds them, their addresses worked out four at a time. tileRow holds a.tileRow (below 2^15),
// tileStep a.tileRow - 16.
template <typename Texels>
inline void BilinearInside4(const Texels& texels, __m128i tileRow, __m128i tileStep, __m128i s,
                            __m128i t, uint32_t* out) {
    const __m128i half = _mm_set1_epi32(kFixedOne / 2);
    const __m128i three = _mm_set1_epi32(3);
    const __m128i sx = _mm_sub_epi32(s, half);
    const __m128i ty = _mm_sub_epi32(t, half);
    const __m128i x = _mm_srai_epi32(sx, 16);
    const __m128i y = _mm_srai_epi32(ty, 16);
    // The right neighbour is the next texel of the tile row or the first of the next tile.
    const __m128i xl = _mm_and_si128(x, three);
    const __m128i c0 = _mm_or_si128(_mm_slli_epi32(_mm_sub_epi32(x, xl), 2), xl);
    const __m128i c1 = _mm_add_epi32(
        c0, _mm_add_epi32(_mm_set1_epi32(1),
                          _mm_and_si128(_mm_cmpeq_epi32(xl, three), _mm_set1_epi32(12))));
    // The lower one the next row of the tile or the first row of the next row of tiles.
    const __m128i yl = _mm_and_si128(y, three);
    const __m128i r0 =
        _mm_add_epi32(_mm_madd_epi16(_mm_srai_epi32(y, 2), tileRow), _mm_slli_epi32(yl, 2));
    const __m128i r1 = _mm_add_epi32(
        r0, _mm_add_epi32(_mm_set1_epi32(4), _mm_and_si128(_mm_cmpeq_epi32(yl, three), tileStep)));
    alignas(16) int32_t i00[4], i10[4], i01[4], i11[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i00), _mm_add_epi32(r0, c0));
    _mm_store_si128(reinterpret_cast<__m128i*>(i10), _mm_add_epi32(r0, c1));
    _mm_store_si128(reinterpret_cast<__m128i*>(i01), _mm_add_epi32(r1, c0));
    _mm_store_si128(reinterpret_cast<__m128i*>(i11), _mm_add_epi32(r1, c1));
    // Weights (s >> 8) & 255 as 16-bit lanes: pixels 0 and 1 in one register, 2 and 3 in another.
    const __m128i byte = _mm_set1_epi32(255);
    const __m128i fx = _mm_and_si128(_mm_srai_epi32(sx, 8), byte);
    const __m128i fy = _mm_and_si128(_mm_srai_epi32(ty, 8), byte);
    const __m128i fx16 = _mm_packs_epi32(fx, fx);
    const __m128i fy16 = _mm_packs_epi32(fy, fy);
    const __m128i wx = _mm_unpacklo_epi16(fx16, fx16);
    const __m128i wy = _mm_unpacklo_epi16(fy16, fy16);
    const __m128i first = BilinearLanes(
        TexelPair(texels[i00[0]], texels[i00[1]]), TexelPair(texels[i10[0]], texels[i10[1]]),
        TexelPair(texels[i01[0]], texels[i01[1]]), TexelPair(texels[i11[0]], texels[i11[1]]),
        _mm_unpacklo_epi32(wx, wx), _mm_unpacklo_epi32(wy, wy));
    const __m128i second = BilinearLanes(
        TexelPair(texels[i00[2]], texels[i00[3]]), TexelPair(texels[i10[2]], texels[i10[3]]),
        TexelPair(texels[i01[2]], texels[i01[3]]), TexelPair(texels[i11[2]], texels[i11[3]]),
        _mm_unpackhi_epi32(wx, wx), _mm_unpackhi_epi32(wy, wy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(first, second));
}
#endif

}  // namespace

int32_t ToFixed(float c, int size) {
    if (!(std::fabs(c) < 1.0e9f)) {
        c = std::isfinite(c) ? std::fmod(c, static_cast<float>(size)) : 0.0f;
    }
    const float folded = c - std::floor(c / static_cast<float>(size)) * static_cast<float>(size);
    const float fixed = std::floor(folded * static_cast<float>(kFixedOne));
    // Rounding may leave the fold a hair outside its copy; the kernels repeat it back.
    return static_cast<int32_t>(std::clamp(fixed, -2.0e9f, 2.0e9f));
}

namespace {

#if defined(__SSE2__)
// The tiled column part of four texel columns x (not negative), as TileAddress::Column.
inline __m128i Columns4(__m128i x) {
    const __m128i three = _mm_set1_epi32(3);
    return _mm_or_si128(_mm_slli_epi32(_mm_andnot_si128(three, x), 2), _mm_and_si128(x, three));
}

// The four texels at the indices of v.
template <typename Texels>
inline void Gather4(const Texels& texels, __m128i v, uint32_t* out) {
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), v);
    out[0] = texels[index[0]];
    out[1] = texels[index[1]];
    out[2] = texels[index[2]];
    out[3] = texels[index[3]];
}

inline __m128i Steps4(int32_t at, int32_t step) {
    // Wrapping as the scalar loop's sums do.
    const uint32_t u = static_cast<uint32_t>(at);
    const uint32_t d = static_cast<uint32_t>(step);
    return _mm_setr_epi32(static_cast<int>(u), static_cast<int>(u + d), static_cast<int>(u + 2 * d),
                          static_cast<int>(u + 3 * d));
}
#endif

// True when every pixel of the segment lies in texel columns [0, width).
inline bool ColumnsInside(const Segment& seg, int width) {
    const int64_t s0 = seg.s;
    const int64_t s1 = s0 + int64_t{seg.n - 1} * seg.ds;
    return std::min(s0, s1) >= 0 && std::max(s0, s1) < (int64_t{width} << 16);
}

// Nearest sampling of segments; vector false keeps to the portable loops.
template <typename Texels>
void NearestRuns(const TexelView& texture, const Texels& texels, const Segment* segments, int count,
                 uint32_t* out, bool vector) {
    const TileAddress a(texture);
#if defined(__SSE2__)
    // Rows of tiles multiplied as 16-bit halves.
    vector = vector && a.tileRow < 32768 && a.height < 131072;
#else
    static_cast<void>(vector);
#endif
    for (int g = 0; g < count; ++g) {
        const Segment& seg = segments[g];
        int32_t s = seg.s;
        int32_t t = seg.t;
        if (seg.dt == 0) {
            // Along a texel row (a quad upright on the screen): one row for the segment.
            const Texels row = texels.At(a.Row(Repeat(t >> 16, a.height, a.maskY)));
            int k = 0;
#if defined(__SSE2__)
            // Four at a time where a mask repeats the columns or none leaves the texture.
            if (vector && seg.n >= 4 && (a.maskX != 0 || ColumnsInside(seg, a.width))) {
                const __m128i mask = _mm_set1_epi32(a.maskX != 0 ? a.maskX : -1);
                const __m128i step =
                    _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(seg.ds)));
                __m128i sv = Steps4(s, seg.ds);
                for (; k + 4 <= seg.n; k += 4) {
                    Gather4(row, Columns4(_mm_and_si128(_mm_srai_epi32(sv, 16), mask)), out + k);
                    sv = _mm_add_epi32(sv, step);
                }
                s = static_cast<int32_t>(static_cast<uint32_t>(seg.s) +
                                         static_cast<uint32_t>(k) * static_cast<uint32_t>(seg.ds));
            }
#endif
            for (; k < seg.n; ++k, s += seg.ds) {
                out[k] = row[TileAddress::Column(Repeat(s >> 16, a.width, a.maskX))];
            }
        } else if (SegmentInside(seg, 0, a.width + 1, a.height + 1)) {
            // Inside the texture: nothing to repeat.
            int k = 0;
#if defined(__SSE2__)
            if (vector) {
                const __m128i stepS =
                    _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(seg.ds)));
                const __m128i stepT =
                    _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(seg.dt)));
                const __m128i tileRow = _mm_set1_epi32(a.tileRow);
                const __m128i three = _mm_set1_epi32(3);
                __m128i sv = Steps4(s, seg.ds);
                __m128i tv = Steps4(t, seg.dt);
                for (; k + 4 <= seg.n; k += 4) {
                    const __m128i y = _mm_srai_epi32(tv, 16);
                    // (y >> 2) * tileRow + ((y & 3) << 2), both factors below 2^15.
                    const __m128i rows =
                        _mm_add_epi32(_mm_madd_epi16(_mm_srai_epi32(y, 2), tileRow),
                                      _mm_slli_epi32(_mm_and_si128(y, three), 2));
                    Gather4(texels, _mm_add_epi32(rows, Columns4(_mm_srai_epi32(sv, 16))), out + k);
                    sv = _mm_add_epi32(sv, stepS);
                    tv = _mm_add_epi32(tv, stepT);
                }
                s = static_cast<int32_t>(static_cast<uint32_t>(seg.s) +
                                         static_cast<uint32_t>(k) * static_cast<uint32_t>(seg.ds));
                t = static_cast<int32_t>(static_cast<uint32_t>(seg.t) +
                                         static_cast<uint32_t>(k) * static_cast<uint32_t>(seg.dt));
            }
#endif
            for (; k < seg.n; ++k, s += seg.ds, t += seg.dt) {
                out[k] = texels[a.Row(t >> 16) + TileAddress::Column(s >> 16)];
            }
        } else {
            for (int k = 0; k < seg.n; ++k, s += seg.ds, t += seg.dt) {
                const int x = Repeat(s >> 16, a.width, a.maskX);
                const int y = Repeat(t >> 16, a.height, a.maskY);
                out[k] = texels[a.Row(y) + TileAddress::Column(x)];
            }
        }
        out += seg.n;
    }
}

template <typename Texels>
void BilinearScalarRuns(const TexelView& texture, const Texels& texels, const Segment* segments,
                        int count, uint32_t* out) {
    const TileAddress a(texture);
    for (int g = 0; g < count; ++g) {
        const Segment& seg = segments[g];
        int32_t s = seg.s;
        int32_t t = seg.t;
        for (int k = 0; k < seg.n; ++k, s += seg.ds, t += seg.dt) {
            out[k] = BilinearScalar(Fetch(texels, a, s, t));
        }
        out += seg.n;
    }
}

#if defined(__SSE2__)
template <typename Texels>
void BilinearSse2Runs(const TexelView& texture, const Texels& texels, const Segment* segments,
                      int count, uint32_t* out) {
    const TileAddress a(texture);
    for (int g = 0; g < count; ++g) {
        const Segment& seg = segments[g];
        int32_t s = seg.s;
        int32_t t = seg.t;
        int k = 0;
        if (SegmentInside(seg, kFixedOne / 2, a.width, a.height)) {
            if (seg.dt == 0) {
                // Along a texel row: both rows and the vertical weight hold for the segment.
                const int32_t ty = t - kFixedOne / 2;
                const int y = ty >> 16;
                const int fy = (ty >> 8) & 255;
                const int r0 = (y >> 2) * a.tileRow + ((y & 3) << 2);
                const int r1 = r0 + ((y & 3) == 3 ? a.tileRow - 12 : 4);
                const Texels upper = texels.At(r0);
                const Texels lower = texels.At(r1);
                auto fetch = [&](int32_t at) {
                    const int32_t sx = at - kFixedOne / 2;
                    const int x = sx >> 16;
                    const int c0 = TileAddress::Column(x);
                    const int c1 = c0 + ((x & 3) == 3 ? 13 : 1);
                    Quartet q;
                    q.t00 = upper[c0];
                    q.t10 = upper[c1];
                    q.t01 = lower[c0];
                    q.t11 = lower[c1];
                    q.fx = (sx >> 8) & 255;
                    q.fy = fy;
                    return q;
                };
                for (; k + 2 <= seg.n; k += 2) {
                    const uint64_t two = BilinearSse2(fetch(s), fetch(s + seg.ds));
                    out[k] = static_cast<uint32_t>(two);
                    out[k + 1] = static_cast<uint32_t>(two >> 32);
                    s += 2 * seg.ds;
                }
            } else {
                if (a.tileRow < 32768 && a.height < 131072) {
                    const __m128i tileRow = _mm_set1_epi32(a.tileRow);
                    const __m128i tileStep = _mm_set1_epi32(a.tileRow - 16);
                    const __m128i stepS =
                        _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(seg.ds)));
                    const __m128i stepT =
                        _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(seg.dt)));
                    __m128i sv = Steps4(s, seg.ds);
                    __m128i tv = Steps4(t, seg.dt);
                    for (; k + 4 <= seg.n; k += 4) {
                        BilinearInside4(texels, tileRow, tileStep, sv, tv, out + k);
                        sv = _mm_add_epi32(sv, stepS);
                        tv = _mm_add_epi32(tv, stepT);
                    }
                    s = static_cast<int32_t>(static_cast<uint32_t>(seg.s) +
                                             static_cast<uint32_t>(k) *
                                                 static_cast<uint32_t>(seg.ds));
                    t = static_cast<int32_t>(static_cast<uint32_t>(seg.t) +
                                             static_cast<uint32_t>(k) *
                                                 static_cast<uint32_t>(seg.dt));
                }
                for (; k + 2 <= seg.n; k += 2) {
                    const Quartet first = FetchInside(texels, a.tileRow, s, t);
                    const Quartet second = FetchInside(texels, a.tileRow, s + seg.ds, t + seg.dt);
                    const uint64_t two = BilinearSse2(first, second);
                    out[k] = static_cast<uint32_t>(two);
                    out[k + 1] = static_cast<uint32_t>(two >> 32);
                    s += 2 * seg.ds;
                    t += 2 * seg.dt;
                }
            }
        }
        for (; k + 2 <= seg.n; k += 2) {
            const Quartet first = Fetch(texels, a, s, t);
            const Quartet second = Fetch(texels, a, s + seg.ds, t + seg.dt);
            const uint64_t two = BilinearSse2(first, second);
            out[k] = static_cast<uint32_t>(two);
            out[k + 1] = static_cast<uint32_t>(two >> 32);
            s += 2 * seg.ds;
            t += 2 * seg.dt;
        }
        if (k < seg.n) {
            // The odd pixel, paired with itself.
            const Quartet last = Fetch(texels, a, s, t);
            out[k] = static_cast<uint32_t>(BilinearSse2(last, last));
        }
        out += seg.n;
    }
}
#endif

}  // namespace

void SampleNearest(const TexelView& texture, const Segment* segments, int count, uint32_t* out) {
    if (texture.packed) {
        const PackedTexels texels{reinterpret_cast<const uint8_t*>(texture.texels)};
        NearestRuns(texture, texels, segments, count, out, true);
    } else {
        NearestRuns(texture, WideTexels{texture.texels}, segments, count, out, true);
    }
}

void SampleNearestScalar(const TexelView& texture, const Segment* segments, int count,
                         uint32_t* out) {
    if (texture.packed) {
        const PackedTexels texels{reinterpret_cast<const uint8_t*>(texture.texels)};
        NearestRuns(texture, texels, segments, count, out, false);
    } else {
        NearestRuns(texture, WideTexels{texture.texels}, segments, count, out, false);
    }
}

void SampleBilinearScalar(const TexelView& texture, const Segment* segments, int count,
                          uint32_t* out) {
    if (texture.packed) {
        const PackedTexels texels{reinterpret_cast<const uint8_t*>(texture.texels)};
        BilinearScalarRuns(texture, texels, segments, count, out);
    } else {
        BilinearScalarRuns(texture, WideTexels{texture.texels}, segments, count, out);
    }
}

void SampleBilinear(const TexelView& texture, const Segment* segments, int count, uint32_t* out) {
#if defined(__SSE2__)
    if (texture.packed) {
        const PackedTexels texels{reinterpret_cast<const uint8_t*>(texture.texels)};
        BilinearSse2Runs(texture, texels, segments, count, out);
    } else {
        BilinearSse2Runs(texture, WideTexels{texture.texels}, segments, count, out);
    }
#else
    SampleBilinearScalar(texture, segments, count, out);
#endif
}

namespace {

// Float coordinates in fixed point, a run at a time, then sampled by sample.
template <typename Sample>
void SampleFloats(const TexelView& texture, const float* s, const float* t, int n, uint32_t* out,
                  Sample sample) {
    Segment pixels[kRun];
    for (int at = 0; at < n; at += kRun) {
        const int m = std::min(kRun, n - at);
        for (int k = 0; k < m; ++k) {
            pixels[k] = Segment{1, ToFixed(s[at + k], texture.width),
                                ToFixed(t[at + k], texture.height), 0, 0};
        }
        sample(texture, pixels, m, out + at);
    }
}

}  // namespace

void SampleNearest(const TexelView& texture, const float* s, const float* t, int n, uint32_t* out) {
    SampleFloats(texture, s, t, n, out,
                 [](const TexelView& v, const Segment* g, int m, uint32_t* o) {
                     SampleNearest(v, g, m, o);
                 });
}

void SampleBilinear(const TexelView& texture, const float* s, const float* t, int n,
                    uint32_t* out) {
    SampleFloats(texture, s, t, n, out,
                 [](const TexelView& v, const Segment* g, int m, uint32_t* o) {
                     SampleBilinear(v, g, m, o);
                 });
}

void SampleBilinearScalar(const TexelView& texture, const float* s, const float* t, int n,
                          uint32_t* out) {
    SampleFloats(texture, s, t, n, out,
                 [](const TexelView& v, const Segment* g, int m, uint32_t* o) {
                     SampleBilinearScalar(v, g, m, o);
                 });
}

void BlendOverScalar(const uint32_t* src, const uint32_t* dst, uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = BlendPixel(src[i], dst[i]);
    }
}

void BlendOver(const uint32_t* src, const uint32_t* dst, uint32_t* out, int n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    // Two pixels per 16-bit register: s * a + d * (255 - a), divided by 255 rounded.
    auto two = [&](__m128i s, __m128i d) {
        __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i na = _mm_sub_epi16(full, a);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, na));
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Four opaque texels are the texels, four clear ones leave the pixels (the same bytes
        // as the arithmetic below gives).
        const int alphaTop = _mm_movemask_epi8(s) & 0x8888;
        const int opaqueMask = _mm_movemask_epi8(_mm_cmpeq_epi8(s, opaque)) & 0x8888;
        if (opaqueMask == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        if (alphaTop == 0 &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(d, opaque));
            continue;
        }
        const __m128i lo = two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    BlendOverScalar(src + i, dst + i, out + i, n - i);
#else
    BlendOverScalar(src, dst, out, n);
#endif
}

bool BilinearUsesSse2() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

void Tint(uint32_t* pixels, int n, uint32_t tint) {
    const uint32_t ta = tint >> 24;
    if ((tint & 0xFFFFFFu) == 0xFFFFFFu) {
        // Alpha alone (a quad drawn see-through).
        for (int i = 0; i < n; ++i) {
            const uint32_t p = pixels[i];
            pixels[i] = (p & 0xFFFFFFu) | (Div255((p >> 24) * ta) << 24);
        }
        return;
    }
    const uint32_t tr = (tint >> 16) & 255;
    const uint32_t tg = (tint >> 8) & 255;
    const uint32_t tb = tint & 255;
    for (int i = 0; i < n; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = (Div255((p >> 24) * ta) << 24) | (Div255(((p >> 16) & 255) * tr) << 16) |
                    (Div255(((p >> 8) & 255) * tg) << 8) | Div255((p & 255) * tb);
    }
}

}  // namespace platform::cpu
