// Pixel kernels of the CPU drawer (see raster.h).
#include "platform/cpu/raster.h"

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

// Integer texel and 8-bit fraction of a texel-space coordinate; very large coordinates
// (a quad stretched far past its texture) are folded first so the integer cannot overflow.
inline void Split(float c, int size, int* whole, int* fraction) {
    if (!(std::fabs(c) < 1.0e8f)) {
        c = std::isfinite(c) ? std::fmod(c, static_cast<float>(size)) : 0.0f;
    }
    const float f = std::floor(c);
    *whole = static_cast<int>(f);
    *fraction = static_cast<int>((c - f) * 256.0f);
    if (*fraction > 255) {
        *fraction = 255;
    }
}

// The four texels of a bilinear sample and its weights.
struct Quartet {
    uint32_t t00 = 0, t10 = 0, t01 = 0, t11 = 0;
    int fx = 0, fy = 0;
};

inline Quartet Fetch(const TexelView& texture, float s, float t) {
    int x = 0, y = 0;
    Quartet q;
    Split(s - 0.5f, texture.width, &x, &q.fx);
    Split(t - 0.5f, texture.height, &y, &q.fy);
    const int x0 = Wrap(x, texture.width);
    const int x1 = x0 + 1 == texture.width ? 0 : x0 + 1;
    const int y0 = Wrap(y, texture.height);
    const int y1 = y0 + 1 == texture.height ? 0 : y0 + 1;
    const uint32_t* row0 = texture.texels + static_cast<size_t>(y0) * texture.width;
    const uint32_t* row1 = texture.texels + static_cast<size_t>(y1) * texture.width;
    q.t00 = row0[x0];
    q.t10 = row0[x1];
    q.t01 = row1[x0];
    q.t11 = row1[x1];
    return q;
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
// The same arithmetic as BilinearScalar, on 16-bit lanes: first down the two columns at once,
// then across.
inline uint32_t BilinearSse2(const Quartet& q) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i row0 = _mm_unpacklo_epi8(
        _mm_set_epi32(0, 0, static_cast<int>(q.t10), static_cast<int>(q.t00)), zero);
    const __m128i row1 = _mm_unpacklo_epi8(
        _mm_set_epi32(0, 0, static_cast<int>(q.t11), static_cast<int>(q.t01)), zero);
    const __m128i wy = _mm_set1_epi16(static_cast<short>(q.fy));
    const __m128i wy0 = _mm_set1_epi16(static_cast<short>(256 - q.fy));
    const __m128i column =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(row0, wy0), _mm_mullo_epi16(row1, wy)), 8);
    const short left = static_cast<short>(256 - q.fx);
    const short right = static_cast<short>(q.fx);
    const __m128i wx = _mm_set_epi16(right, right, right, right, left, left, left, left);
    const __m128i weighted = _mm_mullo_epi16(column, wx);
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
}
#endif

}  // namespace

void SampleNearest(const TexelView& texture, const float* s, const float* t, int n, uint32_t* out) {
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0, unused = 0;
        Split(s[i], texture.width, &x, &unused);
        Split(t[i], texture.height, &y, &unused);
        out[i] = texture.texels[static_cast<size_t>(Wrap(y, texture.height)) * texture.width +
                                Wrap(x, texture.width)];
    }
}

void SampleBilinearScalar(const TexelView& texture, const float* s, const float* t, int n,
                          uint32_t* out) {
    for (int i = 0; i < n; ++i) {
        out[i] = BilinearScalar(Fetch(texture, s[i], t[i]));
    }
}

void SampleBilinear(const TexelView& texture, const float* s, const float* t, int n,
                    uint32_t* out) {
#if defined(__SSE2__)
    for (int i = 0; i < n; ++i) {
        out[i] = BilinearSse2(Fetch(texture, s[i], t[i]));
    }
#else
    SampleBilinearScalar(texture, s, t, n, out);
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
