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

// Coordinates of a run in 1/256 texel steps fit an int with room for the shifts below.
constexpr float kFastLimit = 4.0e6f;

// Texel indices and 8-bit fractions of one axis of a run of coordinates c - offset:
// whole[k] in 0 .. size - 1, fraction[k] in 0 .. 255. Runs along a scanline are monotonic, so
// their ends bound them; any other run is still addressed safely, only more slowly.
void Address(const float* c, float offset, int n, int size, int* whole, int* fraction) {
    const float lo = std::min(c[0], c[n - 1]) - offset;
    const float hi = std::max(c[0], c[n - 1]) - offset;
    if (!(lo > -kFastLimit && hi < kFastLimit)) {
        // Far out or not a number: one texel at a time, folded first.
        for (int k = 0; k < n; ++k) {
            float v = c[k] - offset;
            if (!(std::fabs(v) < 1.0e8f)) {
                v = std::isfinite(v) ? std::fmod(v, static_cast<float>(size)) : 0.0f;
            }
            const float f = std::floor(v);
            whole[k] = Wrap(static_cast<int>(f), size);
            fraction[k] = std::min(255, static_cast<int>((v - f) * 256.0f));
        }
        return;
    }
    const bool pow2 = (size & (size - 1)) == 0;
    // Whole repeats taken off, so that the run starts in the texture's first copy.
    const float shift = offset + (pow2 ? 0.0f : std::floor(lo / static_cast<float>(size)) * size);
    for (int k = 0; k < n; ++k) {
        const float v = (c[k] - shift) * 256.0f;
        int i = static_cast<int>(v);
        i -= v < static_cast<float>(i) ? 1 : 0;  // floor
        whole[k] = i >> 8;
        fraction[k] = i & 255;
    }
    if (pow2) {
        for (int k = 0; k < n; ++k) {
            whole[k] &= size - 1;
        }
        return;
    }
    for (int k = 0; k < n; ++k) {
        int i = whole[k];
        if (i >= size) {
            i -= size;  // a run rarely spans more than one repeat
        }
        whole[k] = static_cast<unsigned>(i) < static_cast<unsigned>(size) ? i : Wrap(i, size);
    }
}

// The four texels of a bilinear sample and its weights.
struct Quartet {
    uint32_t t00 = 0, t10 = 0, t01 = 0, t11 = 0;
    int fx = 0, fy = 0;
};

inline Quartet Fetch(const TexelView& texture, int x0, int y0, int fx, int fy) {
    const int x1 = x0 + 1 == texture.width ? 0 : x0 + 1;
    const int y1 = y0 + 1 == texture.height ? 0 : y0 + 1;
    const uint32_t* row0 = texture.texels + static_cast<size_t>(y0) * texture.width;
    const uint32_t* row1 = texture.texels + static_cast<size_t>(y1) * texture.width;
    Quartet q;
    q.t00 = row0[x0];
    q.t10 = row0[x1];
    q.t01 = row1[x0];
    q.t11 = row1[x1];
    q.fx = fx;
    q.fy = fy;
    return q;
}

// Texel addresses of a bilinear run: the texel left of and above (s - 0.5, t - 0.5).
struct BilinearRun {
    int x[kRun], y[kRun], fx[kRun], fy[kRun];
};

void AddressBilinear(const float* s, const float* t, int n, const TexelView& texture,
                     BilinearRun& run) {
    Address(s, 0.5f, n, texture.width, run.x, run.fx);
    Address(t, 0.5f, n, texture.height, run.y, run.fy);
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
    int x[kRun], y[kRun], unused[kRun];
    for (int at = 0; at < n; at += kRun) {
        const int m = std::min(kRun, n - at);
        Address(s + at, 0.0f, m, texture.width, x, unused);
        Address(t + at, 0.0f, m, texture.height, y, unused);
        for (int k = 0; k < m; ++k) {
            out[at + k] = texture.texels[static_cast<size_t>(y[k]) * texture.width + x[k]];
        }
    }
}

void SampleBilinearScalar(const TexelView& texture, const float* s, const float* t, int n,
                          uint32_t* out) {
    BilinearRun run;
    for (int at = 0; at < n; at += kRun) {
        const int m = std::min(kRun, n - at);
        AddressBilinear(s + at, t + at, m, texture, run);
        for (int k = 0; k < m; ++k) {
            out[at + k] = BilinearScalar(Fetch(texture, run.x[k], run.y[k], run.fx[k], run.fy[k]));
        }
    }
}

void SampleBilinear(const TexelView& texture, const float* s, const float* t, int n,
                    uint32_t* out) {
#if defined(__SSE2__)
    BilinearRun run;
    for (int at = 0; at < n; at += kRun) {
        const int m = std::min(kRun, n - at);
        AddressBilinear(s + at, t + at, m, texture, run);
        for (int k = 0; k < m; ++k) {
            out[at + k] = BilinearSse2(Fetch(texture, run.x[k], run.y[k], run.fx[k], run.fy[k]));
        }
    }
#else
    SampleBilinearScalar(texture, s, t, n, out);
#endif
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
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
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
