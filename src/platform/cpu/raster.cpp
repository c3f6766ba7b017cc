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

// Texel addresses of a bilinear run: the texels left of and above (s - 0.5, t - 0.5) and their
// right and lower neighbours (repeating), as the two parts of TexelIndex that add up.
struct BilinearRun {
    int x0[kRun], x1[kRun], y0[kRun], y1[kRun], fx[kRun], fy[kRun];
};

void AddressBilinear(const float* s, const float* t, int n, const TexelView& texture,
                     BilinearRun& run) {
    const int w = texture.width;
    const int h = texture.height;
    Address(s, 0.5f, n, w, run.x0, run.fx);
    Address(t, 0.5f, n, h, run.y0, run.fy);
    const int tileRow = PaddedSide(w) * kTile;
    // TexelIndex(w, x, y) = column part of x + row part of y.
    auto column = [](int x) { return (x >> 2) * 16 + (x & 3); };
    auto row = [tileRow](int y) { return (y >> 2) * tileRow + ((y & 3) << 2); };
    for (int k = 0; k < n; ++k) {
        const int x = run.x0[k];
        const int y = run.y0[k];
        const int x1 = x + 1 == w ? 0 : x + 1;
        const int y1 = y + 1 == h ? 0 : y + 1;
        run.x0[k] = column(x);
        run.x1[k] = column(x1);
        run.y0[k] = row(y);
        run.y1[k] = row(y1);
    }
}

inline Quartet Fetch(const TexelView& texture, const BilinearRun& run, int k) {
    const uint32_t* texels = texture.texels;
    Quartet q;
    q.t00 = texels[run.y0[k] + run.x0[k]];
    q.t10 = texels[run.y0[k] + run.x1[k]];
    q.t01 = texels[run.y1[k] + run.x0[k]];
    q.t11 = texels[run.y1[k] + run.x1[k]];
    q.fx = run.fx[k];
    q.fy = run.fy[k];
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
// The same arithmetic as BilinearScalar for two pixels a and b, on 16-bit lanes (a in the low
// four, b in the high four): first down both columns, then across.
inline uint64_t BilinearSse2(const Quartet& a, const Quartet& b) {
    const __m128i zero = _mm_setzero_si128();
    auto pair = [&](uint32_t x, uint32_t y) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(x)),
                                                    _mm_cvtsi32_si128(static_cast<int>(y))),
                                 zero);
    };
    auto weights = [](int fa, int fb) {
        const short wa = static_cast<short>(fa);
        const short wb = static_cast<short>(fb);
        return _mm_set_epi16(wb, wb, wb, wb, wa, wa, wa, wa);
    };
    const __m128i full = _mm_set1_epi16(256);
    const __m128i fy = weights(a.fy, b.fy);
    const __m128i fy0 = _mm_sub_epi16(full, fy);
    const __m128i fx = weights(a.fx, b.fx);
    const __m128i fx0 = _mm_sub_epi16(full, fx);
    const __m128i left = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pair(a.t00, b.t00), fy0),
                                                      _mm_mullo_epi16(pair(a.t01, b.t01), fy)),
                                        8);
    const __m128i right = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pair(a.t10, b.t10), fy0),
                                                       _mm_mullo_epi16(pair(a.t11, b.t11), fy)),
                                         8);
    const __m128i out =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, fx0), _mm_mullo_epi16(right, fx)), 8);
    uint64_t two = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&two), _mm_packus_epi16(out, zero));
    return two;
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
            out[at + k] = texture.texels[TexelIndex(texture.width, x[k], y[k])];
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
            out[at + k] = BilinearScalar(Fetch(texture, run, k));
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
        int k = 0;
        for (; k + 2 <= m; k += 2) {
            const uint64_t two = BilinearSse2(Fetch(texture, run, k), Fetch(texture, run, k + 1));
            out[at + k] = static_cast<uint32_t>(two);
            out[at + k + 1] = static_cast<uint32_t>(two >> 32);
        }
        if (k < m) {
            out[at + k] = BilinearScalar(Fetch(texture, run, k));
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
