// The CPU drawer's flush: the queued quads drawn on a band's rows, nearest opaque quads first
// with the spans each scanline has covered, then the blended ones; each row's span cut into runs
// of pixels whose texture coordinates are stepped per chunk of columns, sampled and written.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {
namespace {

// floor and ceil for |v| below 2^31, without the library's handling of every float.
inline int FloorInt(float v) {
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i) ? 1 : 0);
}

inline int CeilInt(float v) {
    const int i = static_cast<int>(v);
    return i + (v > static_cast<float>(i) ? 1 : 0);
}

// Pixel columns [*x0, *x1) of the triangle on a row, clipped to the screen; false if none.
inline bool RowSpan(const Triangle& tri, int row, int width, int* x0, int* x1) {
    const float yc = static_cast<float>(row) + 0.5f;
    const float a = tri.x[0] + (yc - tri.y[0]) * tri.slope[0];
    const float b = yc < tri.y[1] ? tri.x[0] + (yc - tri.y[0]) * tri.slope[1]
                                  : tri.x[1] + (yc - tri.y[1]) * tri.slope[2];
    const float lo = std::min(a, b) - 0.5f;
    const float hi = std::max(a, b) - 0.5f;
    const float limit = static_cast<float>(width);
    const int left = lo <= 0.0f ? 0 : (lo >= limit ? width : CeilInt(lo));
    const int right = hi <= 0.0f ? 0 : (hi >= limit ? width : CeilInt(hi));
    *x0 = left;
    *x1 = right;
    return right > left;
}

// One stepped segment of n columns from column offset of a run of len columns that starts at
// (s0, t0) and steps (ds, dt); the range is the whole run's, so a chunk's test does not depend on
// where its span begins.
inline void PutSegment(int32_t s0, int32_t t0, int32_t ds, int32_t dt, int len, int offset, int n,
                       Segment* out, int* count, ChunkRange* range) {
    Segment& seg = out[(*count)++];
    seg.n = n;
    seg.s = s0 + offset * ds;
    seg.t = t0 + offset * dt;
    seg.ds = ds;
    seg.dt = dt;
    const int32_t s1 = s0 + (len - 1) * ds;
    const int32_t t1 = t0 + (len - 1) * dt;
    range->known = true;
    range->s0 = std::min(s0, s1);
    range->s1 = std::max(s0, s1);
    range->t0 = std::min(t0, t1);
    range->t1 = std::max(t0, t1);
}

// Fixed-point texture coordinates of columns [x, x + n) of a row, all inside the aligned
// segment of len columns from first: stepped from the segment's ends when that is close enough
// to exact, else from shorter pieces, down to kMinSegment columns, else exact at each pixel.
void SegmentCoords(const RowPlanes& p, int first, int len, int x, int n, Segment* out, int* count,
                   ChunkRange* range) {
    const float a = static_cast<float>(first) + 0.5f;
    const float b = a + static_cast<float>(len);
    float sa = p.s + p.ds * a;
    float sb = p.s + p.ds * b;
    float ta = p.t + p.dt * a;
    float tb = p.t + p.dt * b;
    bool linear = true;
    float excess = 0.0f;  // how far past the allowed stray stepping would go
    if (!p.affine) {
        const float qa = p.w + p.dw * a;
        const float qb = p.w + p.dw * b;
        linear = qa > 0.0f && qb > 0.0f;
        if (linear) {
            sa /= qa;
            sb /= qb;
            ta /= qa;
            tb /= qb;
            // Stepping a coordinate c linearly between the ends strays from c at most
            // |cb - ca| |qb - qa| / (sqrt(qa) + sqrt(qb))^2, at most this over 4 min(qa, qb).
            // The stray lies along the segment's own step, so where a pixel steps far across
            // the texture (a far face) it may reach kLinearPixels of that step instead.
            const float moved = std::max(std::fabs(sb - sa), std::fabs(tb - ta));
            const float stray = moved * std::fabs(qb - qa);
            const float bound =
                std::max(kLinearError, kLinearPixels * moved / static_cast<float>(len));
            const float allowed = 4.0f * bound * std::min(qa, qb);
            linear = stray < allowed;
            excess = stray / allowed;
        }
    }
    constexpr float kFar = 1.0e9f;  // beyond this a coordinate is folded pixel by pixel
    if (linear && std::fabs(sa) < kFar && std::fabs(ta) < kFar) {
        // Whole repeats taken off at the segment's start keep the numbers small (the samplers
        // repeat whatever a rounding leaves outside).
        const float w = static_cast<float>(p.width);
        const float h = static_cast<float>(p.height);
        const float foldS = static_cast<float>(FloorInt(sa * p.perWidth)) * w;
        const float foldT = static_cast<float>(FloorInt(ta * p.perHeight)) * h;
        sa -= foldS;
        sb -= foldS;
        ta -= foldT;
        tb -= foldT;
        constexpr float kLimit = 16384.0f;  // keeps a segment's fixed point within 31 bits
        if (std::fabs(sa) < kLimit && std::fabs(sb) < kLimit && std::fabs(ta) < kLimit &&
            std::fabs(tb) < kLimit) {
            constexpr float kOne = static_cast<float>(kFixedOne);
            const int32_t s0 = FloorInt(sa * kOne);
            const int32_t t0 = FloorInt(ta * kOne);
            const float perColumn = kOne / static_cast<float>(len);
            const int32_t ds = static_cast<int32_t>((sb - sa) * perColumn);
            const int32_t dt = static_cast<int32_t>((tb - ta) * perColumn);
            PutSegment(s0, t0, ds, dt, len, x - first, n, out, count, range);
            return;
        }
    }
    if (len > kMinSegment) {
        // The stray shrinks with the square of the length: halves, or quarters when halves
        // would still stray too far.
        const int piece = std::max(kMinSegment, excess >= 3.5f ? len / 4 : len / 2);
        bool any = false;
        for (int start = first; start < first + len; start += piece) {
            const int from = std::max(x, start);
            const int to = std::min(x + n, start + piece);
            if (to <= from) {
                continue;
            }
            ChunkRange part;
            SegmentCoords(p, start, piece, from, to - from, out, count, &part);
            if (!any) {
                *range = part;
                any = true;
            } else {
                // The pieces' ranges together (each within its own repeat: a box over all
                // still holds every texel they read when each lies inside the texture).
                range->known = range->known && part.known;
                range->s0 = std::min(range->s0, part.s0);
                range->s1 = std::max(range->s1, part.s1);
                range->t0 = std::min(range->t0, part.t0);
                range->t1 = std::max(range->t1, part.t1);
            }
        }
        return;
    }
    range->known = false;
    for (int k = 0; k < n; ++k) {
        const float px = static_cast<float>(x + k) + 0.5f;
        const float q = p.affine ? 1.0f : 1.0f / (p.w + p.dw * px);
        out[(*count)++] = Segment{1, ToFixed((p.s + p.ds * px) * q, p.width),
                                  ToFixed((p.t + p.dt * px) * q, p.height), 0, 0};
    }
}

// A row's perspective chunks set up kChunkBatch at a time (SSE2, four chunks in one go), ahead
// of their pixels: for each chunk whose coordinates may be stepped from its two ends, the same
// fixed-point start and step SegmentCoords would give it; any other chunk is left to
// SegmentCoords. The four chunks' ends take one division each of s and t at each end.
constexpr int kChunkBatch = 16;  // a multiple of 4

struct RowChunks {
    int first = 0;    // chunk index of the batch's first
    int count = 0;    // chunks set up (0: none yet)
    int last = 0;     // the row's last chunk
    uint32_t ok = 0;  // bit k: chunk first + k is set up
    // Its start and step, fixed point.
    alignas(16) int32_t s0[kChunkBatch];
    alignas(16) int32_t t0[kChunkBatch];
    alignas(16) int32_t ds[kChunkBatch];
    alignas(16) int32_t dt[kChunkBatch];
};

#if defined(__SSE2__)
// floor for |v| below 2^31, four at a time (as FloorInt).
inline __m128i FloorInt4(__m128 v) {
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));
}

inline __m128 Abs4(__m128 v) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// Chunks first .. first + 3 of a perspective row, as SegmentCoords sets up a whole chunk;
// returns the mask of those it could step.
inline int SetUpFourChunks(const RowPlanes& p, int first, RowChunks* rows, int at) {
    const __m128i index = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    const __m128 a = _mm_add_ps(_mm_cvtepi32_ps(_mm_slli_epi32(index, 4)), _mm_set1_ps(0.5f));
    const __m128 b = _mm_add_ps(a, _mm_set1_ps(static_cast<float>(kChunk)));
    const __m128 s = _mm_set1_ps(p.s), ds = _mm_set1_ps(p.ds);
    const __m128 t = _mm_set1_ps(p.t), dt = _mm_set1_ps(p.dt);
    const __m128 w = _mm_set1_ps(p.w), dw = _mm_set1_ps(p.dw);
    const __m128 qa = _mm_add_ps(w, _mm_mul_ps(dw, a));
    const __m128 qb = _mm_add_ps(w, _mm_mul_ps(dw, b));
    const __m128 zero = _mm_setzero_ps();
    __m128 ok = _mm_and_ps(_mm_cmpgt_ps(qa, zero), _mm_cmpgt_ps(qb, zero));
    __m128 sa = _mm_div_ps(_mm_add_ps(s, _mm_mul_ps(ds, a)), qa);
    __m128 sb = _mm_div_ps(_mm_add_ps(s, _mm_mul_ps(ds, b)), qb);
    __m128 ta = _mm_div_ps(_mm_add_ps(t, _mm_mul_ps(dt, a)), qa);
    __m128 tb = _mm_div_ps(_mm_add_ps(t, _mm_mul_ps(dt, b)), qb);
    // The operands in std::max's and std::min's order, so that a NaN goes the same way.
    const __m128 moved = _mm_max_ps(Abs4(_mm_sub_ps(tb, ta)), Abs4(_mm_sub_ps(sb, sa)));
    const __m128 stray = _mm_mul_ps(moved, Abs4(_mm_sub_ps(qb, qa)));
    const __m128 bound =
        _mm_max_ps(_mm_mul_ps(moved, _mm_set1_ps(kLinearPixels / static_cast<float>(kChunk))),
                   _mm_set1_ps(kLinearError));
    const __m128 allowed = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), bound), _mm_min_ps(qb, qa));
    ok = _mm_and_ps(ok, _mm_cmplt_ps(stray, allowed));
    const __m128 far = _mm_set1_ps(1.0e9f);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmplt_ps(Abs4(sa), far), _mm_cmplt_ps(Abs4(ta), far)));
    const __m128 width = _mm_set1_ps(static_cast<float>(p.width));
    const __m128 height = _mm_set1_ps(static_cast<float>(p.height));
    const __m128 foldS =
        _mm_mul_ps(_mm_cvtepi32_ps(FloorInt4(_mm_mul_ps(sa, _mm_set1_ps(p.perWidth)))), width);
    const __m128 foldT =
        _mm_mul_ps(_mm_cvtepi32_ps(FloorInt4(_mm_mul_ps(ta, _mm_set1_ps(p.perHeight)))), height);
    sa = _mm_sub_ps(sa, foldS);
    sb = _mm_sub_ps(sb, foldS);
    ta = _mm_sub_ps(ta, foldT);
    tb = _mm_sub_ps(tb, foldT);
    const __m128 limit = _mm_set1_ps(16384.0f);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmplt_ps(Abs4(sa), limit), _mm_cmplt_ps(Abs4(sb), limit)));
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmplt_ps(Abs4(ta), limit), _mm_cmplt_ps(Abs4(tb), limit)));
    const int mask = _mm_movemask_ps(ok);
    if (mask == 0) {
        return 0;
    }
    const __m128 one = _mm_set1_ps(static_cast<float>(kFixedOne));
    const __m128 perColumn =
        _mm_set1_ps(static_cast<float>(kFixedOne) / static_cast<float>(kChunk));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows->s0 + at), FloorInt4(_mm_mul_ps(sa, one)));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows->t0 + at), FloorInt4(_mm_mul_ps(ta, one)));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows->ds + at),
                    _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(sb, sa), perColumn)));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows->dt + at),
                    _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(tb, ta), perColumn)));
    return mask;
}
#endif

// Sets up the row's chunks from chunk on.
void SetUpChunks(const RowPlanes& p, int chunk, RowChunks* rows) {
    rows->first = chunk;
    rows->count = std::min(kChunkBatch, rows->last - chunk + 1);
    rows->ok = 0;
#if defined(__SSE2__)
    for (int k = 0; k < rows->count; k += 4) {
        rows->ok |= static_cast<uint32_t>(SetUpFourChunks(p, chunk + k, rows, k)) << k;
    }
#else
    static_cast<void>(p);
#endif
}

// c folded into [0, size) (size > 0).
inline int64_t Fold(int64_t c, int64_t size) {
    if ((size & (size - 1)) == 0) {
        return c & (size - 1);
    }
    const int64_t m = c % size;
    return m < 0 ? m + size : m;
}

// Fixed-point texture coordinates of columns [x, x + n) of a row, all inside the aligned chunk
// of x (see kChunk).
void ChunkCoords(const RowPlanes& p, int x, int n, Segment* out, int* count, ChunkRange* range,
                 RowChunks* rows) {
    const int first = x & ~(kChunk - 1);
    if (!p.fixed) {
        const int chunk = x / kChunk;
        const bool unset = chunk - rows->first >= rows->count;
        // A batch of one chunk (the row's last) is no cheaper than SegmentCoords.
        if (!p.affine && !(unset && chunk == rows->last)) {
            if (unset) {
                SetUpChunks(p, chunk, rows);
            }
            const int k = chunk - rows->first;
            if ((rows->ok >> k) & 1) {
                PutSegment(rows->s0[k], rows->t0[k], rows->ds[k], rows->dt[k], kChunk, x - first, n,
                           out, count, range);
                return;
            }
        }
        SegmentCoords(p, first, kChunk, x, n, out, count, range);
        return;
    }
    // Exact integer steps from the row's column 0, so a column's coordinates do not depend on
    // where its span begins.
    const int32_t s0 = static_cast<int32_t>(
        Fold(p.baseS + static_cast<int64_t>(first) * p.stepS, int64_t{p.width} * kFixedOne));
    const int32_t t0 = static_cast<int32_t>(
        Fold(p.baseT + static_cast<int64_t>(first) * p.stepT, int64_t{p.height} * kFixedOne));
    PutSegment(s0, t0, p.stepS, p.stepT, kChunk, x - first, n, out, count, range);
}

// True when every texel a chunk of the range samples is clear (the texture's tiles, without
// repeating; a range that crosses an edge is not tested).
bool ChunkClear(const Texture& texture, bool bilinear, const ChunkRange& range) {
    if (!range.known || texture.seenSums.empty()) {
        return false;
    }
    const int32_t half = bilinear ? kFixedOne / 2 : 0;
    const int x0 = (range.s0 - half) >> 16;
    const int x1 = ((range.s1 - half) >> 16) + (bilinear ? 1 : 0);
    const int y0 = (range.t0 - half) >> 16;
    const int y1 = ((range.t1 - half) >> 16) + (bilinear ? 1 : 0);
    if (x0 < 0 || y0 < 0 || x1 >= texture.width || y1 >= texture.height) {
        return false;
    }
    const size_t stride = static_cast<size_t>(TilesAcross(texture.width)) + 1;
    const size_t left = static_cast<size_t>(x0 / kTile);
    const size_t right = static_cast<size_t>(x1 / kTile) + 1;
    const size_t top = static_cast<size_t>(y0 / kTile) * stride;
    const size_t bottom = (static_cast<size_t>(y1 / kTile) + 1) * stride;
    const std::vector<uint32_t>& sums = texture.seenSums;
    return sums[bottom + right] - sums[bottom + left] - sums[top + right] + sums[top + left] == 0;
}

// The first column in [x, end) whose stamp is below limit (below false) or not below it (below
// true); end if none.
inline int FindStamp(const uint32_t* stamps, int x, int end, uint32_t limit, bool below) {
#if defined(__SSE2__)
    // Four at a time: unsigned comparison as signed with the top bits flipped.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i bound = _mm_set1_epi32(static_cast<int>(limit ^ 0x80000000u));
    const int wanted = below ? 0xF : 0;  // the mask while the run goes on
    for (; x + 4 <= end; x += 4) {
        const __m128i v =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stamps + x)), flip);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, bound)));
        if (mask != wanted) {
            break;
        }
    }
#endif
    while (x < end && (stamps[x] < limit) == below) {
        ++x;
    }
    return x;
}

// True when one covered span of the line holds all of [x0, x1).
inline bool Covered(const LineCover& line, int x0, int x1) {
    for (int n = 0; n < line.count; ++n) {
        if (line.x1[n] >= x1) {
            return line.x0[n] <= x0;
        }
    }
    return false;
}

// Records [x0, x1) as covered on the line.
void AddCover(LineCover& line, int x0, int x1) {
    // First span that reaches x0 and the first that starts beyond x1.
    int first = 0;
    while (first < line.count && line.x1[first] < x0) {
        ++first;
    }
    int last = first;
    while (last < line.count && line.x0[last] <= x1) {
        ++last;
    }
    if (last > first) {
        // Merge spans first .. last - 1 with the new one.
        line.x0[first] = static_cast<int16_t>(std::min<int>(line.x0[first], x0));
        line.x1[first] = static_cast<int16_t>(std::max<int>(line.x1[last - 1], x1));
        const int removed = last - first - 1;
        for (int n = first + 1; n + removed < line.count; ++n) {
            line.x0[n] = line.x0[n + removed];
            line.x1[n] = line.x1[n + removed];
        }
        line.count -= removed;
        return;
    }
    if (line.count == kCoverSpans) {
        line.overflow = true;
        return;
    }
    for (int n = line.count; n > first; --n) {
        line.x0[n] = line.x0[n - 1];
        line.x1[n] = line.x1[n - 1];
    }
    line.x0[first] = static_cast<int16_t>(x0);
    line.x1[first] = static_cast<int16_t>(x1);
    ++line.count;
}

}  // namespace

void CpuDrawer::DrawQueue() {
    if (queue_.empty()) {
        return;
    }
    // Stamps must stay above those of earlier flushes; start again long before they wrap.
    if (stampBase_ > 0xF0000000u) {
        std::fill(stamps_.begin(), stamps_.end(), 0u);
        stampBase_ = 0;
    }
    if (queuedPixels_ < kThreadedPixels) {
        for (int band = 0; band < pool_.Bands(); ++band) {
            DrawBand(band, pool_.Bands());
        }
    } else {
        pool_.Run();
    }
    stampBase_ += static_cast<uint32_t>(queue_.size()) + 1;
    queue_.clear();
    clipped_.clear();
    queueHasBlended_ = false;
    queueHasOpaque_ = false;
    queuedPixels_ = 0.0;
    ++flushSerial_;
    ++flushes_;
    changed_ = true;
}

void CpuDrawer::DrawBand(int band, int bands) {
    const int count = static_cast<int>(queue_.size());
    if (reference_) {
        for (int q = 0; q < count; ++q) {
            const Prepared& quad = queue_[static_cast<size_t>(q)];
            const Pass pass = quad.blend ? Pass::PainterBlended : Pass::PainterOpaque;
            DrawTriangle(quad, quad.triangles[0], pass, 0, band, bands);
            DrawTriangle(quad, quad.triangles[1], pass, 0, band, bands);
            DrawClipped(quad, pass, 0, band, bands);
        }
        return;
    }
    if (queueHasOpaque_) {
        for (int row = 0; row < height_; ++row) {
            if (OwnsRow(row, band, bands)) {
                LineCover& line = cover_[static_cast<size_t>(row)];
                line.count = 0;
                line.overflow = false;
            }
        }
        // Nearest first; the second triangle of a quad covers its first where they overlap.
        for (int q = count - 1; q >= 0; --q) {
            const Prepared& quad = queue_[static_cast<size_t>(q)];
            if (!quad.blend) {
                const uint32_t stamp = stampBase_ + static_cast<uint32_t>(q) + 1;
                DrawTriangle(quad, quad.triangles[1], Pass::Opaque, stamp, band, bands);
                DrawTriangle(quad, quad.triangles[0], Pass::Opaque, stamp, band, bands);
                DrawClipped(quad, Pass::Opaque, stamp, band, bands);
            }
        }
    }
    if (queueHasBlended_) {
        for (int q = 0; q < count; ++q) {
            const Prepared& quad = queue_[static_cast<size_t>(q)];
            if (quad.blend) {
                const uint32_t stamp = stampBase_ + static_cast<uint32_t>(q) + 1;
                DrawTriangle(quad, quad.triangles[0], Pass::Blended, stamp, band, bands);
                DrawTriangle(quad, quad.triangles[1], Pass::Blended, stamp, band, bands);
                DrawClipped(quad, Pass::Blended, stamp, band, bands);
            }
        }
    }
}

void CpuDrawer::DrawClipped(const Prepared& quad, Pass pass, uint32_t stamp, int band, int bands) {
    for (uint32_t k = 0; k < quad.clippedCount; ++k) {
        DrawTriangle(quad, clipped_[quad.firstClipped + k], pass, stamp, band, bands);
    }
}

void CpuDrawer::DrawTriangle(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp,
                             int band, int bands) {
    if (!tri.live) {
        return;
    }
    // Chunks of kBandRows rows; this band holds every bands-th one.
    const int lastChunk = (tri.endRow - 1) / kBandRows;
    int chunk = tri.firstRow / kBandRows;
    chunk += ((band - chunk % bands) % bands + bands) % bands;
    for (; chunk <= lastChunk; chunk += bands) {
        const int first = std::max(tri.firstRow, chunk * kBandRows);
        const int end = std::min(tri.endRow, (chunk + 1) * kBandRows);
        for (int r = first; r < end; ++r) {
            // Most rows of most opaque triangles lie behind nearer ones: a row wholly covered
            // (behind the cockpit's dashboard) is passed over before its span is worked out.
            if (pass == Pass::Opaque && Covered(cover_[static_cast<size_t>(r)], 0, width_)) {
                continue;
            }
            int x0 = 0, x1 = 0;
            if (!RowSpan(tri, r, width_, &x0, &x1)) {
                continue;
            }
            if (pass == Pass::Opaque) {
                DrawOpaqueSpan(quad, tri, stamp, r, x0, x1);
            } else {
                DrawRun(quad, tri, pass, stamp, r, x0, x1);
            }
        }
    }
}

// Draws the parts of [x0, x1) that no nearer opaque quad has covered, and covers them.
inline void CpuDrawer::DrawOpaqueSpan(const Prepared& quad, const Triangle& tri, uint32_t stamp,
                                      int row, int x0, int x1) {
    LineCover& line = cover_[static_cast<size_t>(row)];
    if (Covered(line, x0, x1)) {
        return;  // nothing to draw, nothing to add
    }
    int x = x0;
    for (int n = 0; n < line.count && x < x1; ++n) {
        if (line.x1[n] <= x) {
            continue;
        }
        if (line.x0[n] >= x1) {
            break;
        }
        if (line.x0[n] > x) {
            DrawRun(quad, tri, Pass::Opaque, stamp, row, x, line.x0[n]);
        }
        x = std::max<int>(x, line.x1[n]);
    }
    if (x < x1) {
        DrawRun(quad, tri, Pass::Opaque, stamp, row, x, x1);
    }
    AddCover(line, x0, x1);
}

inline void CpuDrawer::DrawRun(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp,
                               int row, int x0, int x1) {
    const uint32_t* stamps = stamps_.data() + static_cast<size_t>(row) * width_;
    // Only the pixels this quad may change are sampled: in the blended pass those that no
    // later opaque quad owns, in the opaque pass on a scanline whose cover list overflowed
    // those that no nearer opaque quad has taken yet.
    uint32_t limit = 0;
    if (pass == Pass::Blended) {
        limit = stamp;
    } else if (pass == Pass::Opaque && cover_[static_cast<size_t>(row)].overflow) {
        limit = stampBase_ + 1;
    }
    if (limit == 0) {
        DrawPixels(quad, tri, pass, stamp, row, x0, x1);
        return;
    }
    int x = x0;
    while (x < x1) {
        x = FindStamp(stamps, x, x1, limit, false);
        const int start = x;
        x = FindStamp(stamps, x, x1, limit, true);
        if (x > start) {
            DrawPixels(quad, tri, pass, stamp, row, start, x);
        }
    }
}

void CpuDrawer::DrawPixels(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp,
                           int row, int x0, int x1) {
    const size_t rowStart = static_cast<size_t>(row) * width_;
    uint32_t* dst = frames_[drawing_].data() + rowStart;
    uint32_t* stamps = stamps_.data() + rowStart;
    const Texture& texture = textures_[quad.texture - 1];
    const TexelView view{texture.texels.data(), texture.width, texture.height, texture.packed};
    RowPlanes planes;
    const float py = static_cast<float>(row) + 0.5f - tri.oy;
    planes.s = tri.sw.at + tri.sw.dy * py - tri.sw.dx * tri.ox;
    planes.t = tri.tw.at + tri.tw.dy * py - tri.tw.dx * tri.ox;
    planes.w = tri.iw.at + tri.iw.dy * py - tri.iw.dx * tri.ox;
    planes.ds = tri.sw.dx;
    planes.dt = tri.tw.dx;
    planes.dw = tri.iw.dx;
    planes.affine = quad.affine;
    planes.width = texture.width;
    planes.height = texture.height;
    planes.perWidth = 1.0f / static_cast<float>(texture.width);
    planes.perHeight = 1.0f / static_cast<float>(texture.height);
    if (quad.affine && !quad.solid) {
        // Steps below 1/8 of the fixed-point range keep a chunk's sums in 32 bits.
        constexpr double kOne = kFixedOne;
        const double stepS = std::round(static_cast<double>(planes.ds) * kOne);
        const double stepT = std::round(static_cast<double>(planes.dt) * kOne);
        const double baseS = (static_cast<double>(planes.s) + 0.5 * planes.ds) * kOne;
        const double baseT = (static_cast<double>(planes.t) + 0.5 * planes.dt) * kOne;
        planes.fixed = std::fabs(stepS) < 2.0e8 / kChunk && std::fabs(stepT) < 2.0e8 / kChunk &&
                       std::fabs(baseS) < 1.0e15 && std::fabs(baseT) < 1.0e15;
        if (planes.fixed) {
            planes.stepS = static_cast<int32_t>(stepS);
            planes.stepT = static_cast<int32_t>(stepT);
            planes.baseS = static_cast<int64_t>(std::floor(baseS));
            planes.baseT = static_cast<int64_t>(std::floor(baseT));
        }
    }
    RowChunks rows;
    rows.last = (x1 - 1) / kChunk;
    Segment segments[kRun];
    uint32_t texels[kRun];
    int x = x0;
    while (x < x1) {
        // A run of up to kRun pixels, in whole chunks but for its ends; a wholly clear chunk
        // of a blended quad ends the run and is skipped.
        const int start = x;
        int n = 0;
        int count = 0;
        bool skip = false;
        while (x < x1 && n < kRun) {
            const int end = std::min({x1, (x | (kChunk - 1)) + 1, start + kRun});
            ChunkRange range;
            if (quad.solid) {
                range.known = false;
            } else {
                const int before = count;
                ChunkCoords(planes, x, end - x, segments, &count, &range, &rows);
                if (quad.skipClear && ChunkClear(texture, quad.bilinear, range)) {
                    count = before;
                    skip = true;
                    x = end;
                    break;
                }
            }
            n += end - x;
            x = end;
        }
        if (n > 0) {
            WritePixels(quad, view, pass, stamp, segments, count, texels, n, dst + start,
                        stamps + start);
        }
        if (skip) {
            // The skipped chunk's pixels are left as they are: clear texels change nothing.
            continue;
        }
    }
}

void CpuDrawer::WritePixels(const Prepared& quad, const TexelView& view, Pass pass, uint32_t stamp,
                            const Segment* segments, int count, uint32_t* texels, int n,
                            uint32_t* d, uint32_t* o) {
    const bool opaquePass = pass == Pass::Opaque || pass == Pass::PainterOpaque;
    if (opaquePass && !quad.solid && quad.tint == kWhite) {
        // Sampled straight into the frame; a packed texture's texels are opaque already.
        if (quad.bilinear) {
            SampleBilinear(view, segments, count, d);
        } else {
            SampleNearest(view, segments, count, d);
        }
        if (!view.packed) {
            for (int k = 0; k < n; ++k) {
                d[k] |= kOpaque;
            }
        }
        if (pass == Pass::Opaque) {
            std::fill(o, o + n, stamp);
        }
        return;
    }
    const uint32_t* src = texels;
    if (quad.solid) {
        std::fill(texels, texels + n, quad.colour);
    } else {
        if (quad.bilinear) {
            SampleBilinear(view, segments, count, texels);
        } else {
            SampleNearest(view, segments, count, texels);
        }
        if (quad.tint != kWhite) {
            Tint(texels, n, quad.tint);
        }
    }
    switch (pass) {
        case Pass::Opaque:
            for (int k = 0; k < n; ++k) {
                d[k] = src[k] | kOpaque;
                o[k] = stamp;
            }
            break;
        case Pass::Blended:
        case Pass::PainterBlended:
            BlendOver(src, d, d, n);
            break;
        case Pass::PainterOpaque:
            for (int k = 0; k < n; ++k) {
                d[k] = src[k] | kOpaque;
            }
            break;
    }
}

}  // namespace platform::cpu
