// The CPU drawer: the game's own rasteriser for what it draws, screen-space quads with a depth
// per corner, shown through SDL's window surface so that no OpenGL (nor the LLVM a software
// OpenGL brings) is ever loaded. A flush draws the queued quads in two passes:
//  - opaque quads nearest first (the queue backwards); each scanline keeps the spans already
//    covered, and only the uncovered parts of a quad's span are sampled and written, so every
//    opaque pixel is drawn once;
//  - blended and colour-keyed quads in painter's order, each pixel only where no later opaque
//    quad lies (a per-pixel stamp of the opaque quad that owns it).
// Texture coordinates are divided by the interpolated depth at every pixel (exact perspective).
// The screen is cut into interleaved bands of rows, each drawn by one thread of a fixed pool
// (one per core, the calling thread included), so threads never share a pixel, a scanline or a
// lock during a flush. Everything the frame needs is allocated when the drawer is made, and
// again when the window's layout gives the frame a new size: quads come in the game's screen
// coordinates and are mapped onto the frame's real pixels, so a big window gets a sharp picture.
#include <SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cpu/raster.h"
#include "platform/drawer.h"

namespace platform::cpu {
namespace {

// Quads queued before the queue is drawn early; stamps leave room for a few billion quads.
constexpr int kQueueQuads = 32768;
// Rows per band; band b of n threads holds the rows whose (row / kBandRows) % n is b.
constexpr int kBandRows = 8;
// Covered spans kept per scanline; past this a scanline tests each pixel's stamp instead.
constexpr int kCoverSpans = 48;
constexpr int kMaxThreads = 16;
// Below this many pixels (bounding boxes summed) a flush is drawn on the calling thread alone.
constexpr double kThreadedPixels = 16384.0;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;
// Columns share the arithmetic of their texture coordinates in aligned chunks of this many:
// the exact coordinates at the chunk's two ends, stepped in fixed point between them where the
// step stays within kLinearError texel of exact perspective, else exact at every pixel. A
// pixel's coordinates depend on its column alone, never on where its span was cut.
constexpr int kChunk = 16;
constexpr float kLinearError = 0.1f;
constexpr int kMinSegment = 4;
// The largest frame area drawn. A bigger picture (fullscreen on a 4K screen, a big high-DPI
// window) is drawn at this area, in its aspect, and scaled up by the window's surface blit:
// the cost of a frame grows with the pixels drawn, and past this a frame would no longer fit
// the frame rate on the machines the game aims at (see the README).
constexpr long long kMaxFramePixels = 1440LL * 1080LL;

// An attribute that is affine in screen space: value at (ox, oy) plus gradients.
struct Plane {
    float at = 0.0f, dx = 0.0f, dy = 0.0f;
};

// One triangle of a quad, ready to be scanned.
struct Triangle {
    bool live = false;
    float ox = 0.0f, oy = 0.0f;  // origin of the planes
    Plane iw, sw, tw;            // 1/w, s/w and t/w (s, t in texels)
    // Vertices by rising y, and the slopes dx/dy of edges 0-2 (long), 0-1 and 1-2.
    float x[3] = {}, y[3] = {};
    float slope[3] = {};
    int firstRow = 0;  // rows whose centre lies inside, clipped to the screen
    int endRow = 0;
};

// One queued quad, set up when queued.
struct Prepared {
    Triangle triangles[2];  // corners 1-2-3 and 1-3-4
    // A quad with a corner far off the screen is drawn from its clipped triangles instead
    // (CpuDrawer::clipped_, from firstClipped on); both of the above are then not live.
    uint32_t firstClipped = 0;
    uint32_t clippedCount = 0;
    unsigned texture = 0;
    bool bilinear = false;
    bool blend = false;
    bool affine = false;  // one depth at every corner: no division per pixel
    bool solid = false;   // a texture of one colour (a 1 x 1 one, a filled panel)
    uint32_t tint = kWhite;
    uint32_t colour = 0;     // the solid colour, tinted
    bool skipClear = false;  // blended with a texture that has wholly clear tiles
};

// A row's texture planes: s/w, t/w and 1/w at column 0 and per column.
struct RowPlanes {
    float s = 0.0f, t = 0.0f, w = 0.0f;
    float ds = 0.0f, dt = 0.0f, dw = 0.0f;
    bool affine = false;
    int width = 0;  // the texture's
    int height = 0;
    float perWidth = 0.0f;  // 1 / width
    float perHeight = 0.0f;
    // Affine rows in fixed point: coordinates at column c are base + c * step, whole repeats
    // taken off; a row whose step does not fit has fixed false and takes the float path.
    bool fixed = false;
    int64_t baseS = 0, baseT = 0;
    int32_t stepS = 0, stepT = 0;
};

// The range of a chunk's fixed-point coordinates; known false when they were not stepped.
struct ChunkRange {
    bool known = false;
    int32_t s0 = 0, s1 = 0, t0 = 0, t1 = 0;
};

struct Texture {
    bool used = false;
    int width = 0;
    int height = 0;
    // In tiles (raster.h); packed: three bytes a texel (PackedBytes), while every texel is
    // opaque.
    std::vector<uint32_t> texels;
    bool packed = false;
    uint64_t queuedIn = 0;  // flush serial in which a queued quad reads it
    // Per tile of texels: kTileSeen when some texel in it is not clear (alpha above 0);
    // kept up to date by every upload.
    std::vector<uint8_t> tileFlags;
    // Derived from the texels when a quad is queued after they changed:
    bool stale = true;
    bool uniform = false;  // every texel is texels[0]
    // Tiles holding a texel that is not clear, summed over [0, x) x [0, y) of the tile grid
    // ((tilesX + 1) x (tilesY + 1)); empty when no tile is wholly clear.
    std::vector<uint32_t> seenSums;
};

constexpr uint8_t kTileSeen = 1;
// Textures of at least this many texels are kept packed while they are opaque (the sky, the
// terrain, the walls): a quarter less memory for one more instruction a texel read.
constexpr long long kPackTexels = 64 * 64;

size_t StorageWords(int w, int h, bool packed) {
    return packed ? (PackedBytes(w, h) + 3) / 4 : TiledSize(w, h);
}

uint8_t* PackedStorage(Texture& t) {
    return reinterpret_cast<uint8_t*>(t.texels.data());
}

// Texel i (in the tiled layout) of a texture in either format.
uint32_t TexelAt(const Texture& t, size_t i) {
    return t.packed ? PackedTexel(reinterpret_cast<const uint8_t*>(t.texels.data()), i)
                    : t.texels[i];
}

void SetTexel(Texture& t, size_t i, uint32_t value) {
    if (t.packed) {
        uint8_t* b = PackedStorage(t) + i * 3;
        b[0] = static_cast<uint8_t>(value);
        b[1] = static_cast<uint8_t>(value >> 8);
        b[2] = static_cast<uint8_t>(value >> 16);
    } else {
        t.texels[i] = value;
    }
}

// Four bytes a texel from now on (a texel that is not opaque arrived).
void Unpack(Texture& t) {
    std::vector<uint32_t> wide(TiledSize(t.width, t.height));
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = TexelAt(t, i);
    }
    t.texels = std::move(wide);
    t.packed = false;
}

// The tile grid of a texture.
inline int TilesAcross(int side) {
    return PaddedSide(side) / kTile;
}

// Spans of one scanline covered by opaque quads of this flush, sorted and disjoint.
struct LineCover {
    int count = 0;
    bool overflow = false;  // a span was not recorded: test each pixel's stamp
    int16_t x0[kCoverSpans] = {};
    int16_t x1[kCoverSpans] = {};
};

enum class Pass { Opaque, Blended, PainterOpaque, PainterBlended };

// Interleaved rows owned by one band.
inline bool OwnsRow(int row, int band, int bands) {
    return (row / kBandRows) % bands == band;
}

void SetUpPlane(const double x[3], const double y[3], const double a[3], double perDet, Plane& p) {
    const double dx = ((a[1] - a[0]) * (y[2] - y[0]) - (a[2] - a[0]) * (y[1] - y[0])) * perDet;
    const double dy = ((a[2] - a[0]) * (x[1] - x[0]) - (a[1] - a[0]) * (x[2] - x[0])) * perDet;
    p.at = static_cast<float>(a[0]);
    p.dx = static_cast<float>(dx);
    p.dy = static_cast<float>(dy);
}

// Sets up the triangle of corners i, j, k; not live when it covers no pixel centre.
void SetUpTriangle(const Vertex* corners, int i, int j, int k, bool affine, float texW, float texH,
                   int width, int height, Triangle& tri) {
    tri.live = false;
    const Vertex* v[3] = {&corners[i], &corners[j], &corners[k]};
    // Vertices by y; ties by x, so that an edge shared with the other triangle is always
    // walked from the same end and gives the same x on both sides.
    auto before = [&](int a, int b) {
        return v[a]->y < v[b]->y || (v[a]->y == v[b]->y && v[a]->x < v[b]->x);
    };
    int order[3] = {0, 1, 2};
    if (before(order[1], order[0])) {
        std::swap(order[0], order[1]);
    }
    if (before(order[2], order[1])) {
        std::swap(order[1], order[2]);
    }
    if (before(order[1], order[0])) {
        std::swap(order[0], order[1]);
    }
    for (int n = 0; n < 3; ++n) {
        tri.x[n] = v[order[n]]->x;
        tri.y[n] = v[order[n]]->y;
    }
    // Rows r with y0 <= r + 0.5 < y2; most far faces hold none and end here.
    const double first = std::ceil(static_cast<double>(tri.y[0]) - 0.5);
    const double end = std::ceil(static_cast<double>(tri.y[2]) - 0.5);
    tri.firstRow = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(height)));
    tri.endRow = static_cast<int>(std::clamp(end, 0.0, static_cast<double>(height)));
    if (tri.endRow <= tri.firstRow || width <= 0) {
        return;
    }
    double x[3], y[3], iw[3], sw[3], tw[3];
    for (int n = 0; n < 3; ++n) {
        x[n] = v[n]->x;
        y[n] = v[n]->y;
        iw[n] = affine ? 1.0 : 1.0 / v[n]->w;
        sw[n] = static_cast<double>(v[n]->u) * texW * iw[n];
        tw[n] = static_cast<double>(v[n]->v) * texH * iw[n];
    }
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (!(std::fabs(det) > 1e-9)) {
        return;
    }
    const double perDet = 1.0 / det;
    tri.ox = v[0]->x;
    tri.oy = v[0]->y;
    SetUpPlane(x, y, iw, perDet, tri.iw);
    SetUpPlane(x, y, sw, perDet, tri.sw);
    SetUpPlane(x, y, tw, perDet, tri.tw);
    auto slope = [&](int a, int b) {
        return tri.y[b] > tri.y[a] ? (tri.x[b] - tri.x[a]) / (tri.y[b] - tri.y[a]) : 0.0f;
    };
    tri.slope[0] = slope(0, 2);
    tri.slope[1] = slope(0, 1);
    tri.slope[2] = slope(1, 2);
    const bool finite =
        std::isfinite(tri.iw.dx) && std::isfinite(tri.iw.dy) && std::isfinite(tri.sw.dx) &&
        std::isfinite(tri.sw.dy) && std::isfinite(tri.tw.dx) && std::isfinite(tri.tw.dy) &&
        std::isfinite(tri.slope[0]) && std::isfinite(tri.slope[1]) && std::isfinite(tri.slope[2]);
    tri.live = finite;
}

// Corners within this many pixels of the frame are set up as they come. A corner beyond it
// (the render pass gives a corner at or behind its near limit a tiny stand-in depth, which
// throws it millions of pixels away) or at a depth of 0 or less sends the quad through
// ClipTriangle first: single-precision planes and edges set up from such a corner
// would lose every digit that matters on the screen.
constexpr float kGuard = 4096.0f;

// A corner in homogeneous form, as OpenGL's clipper sees it: (x w, y w, w) and the texture
// coordinates, which are linear in this space (that is what makes them perspective-correct).
struct ClipCorner {
    double X = 0.0, Y = 0.0, W = 0.0, u = 0.0, v = 0.0;
};

// The largest clipped polygon: a triangle cut by four planes.
constexpr int kClipCorners = 7;

// Clips a triangle to x in [-1, width + 1], y in [-1, height + 1] in homogeneous space, as the
// GPU does; the margin keeps the new edges off every pixel centre, so coverage on the screen
// is the unclipped triangle's. The four planes together keep only w > 0. Returns the corners of
// the convex polygon left (0 when nothing is).
int ClipTriangle(const ClipCorner in[3], int width, int height, ClipCorner out[kClipCorners]) {
    ClipCorner a[kClipCorners];
    ClipCorner b[kClipCorners];
    int n = 3;
    std::copy(in, in + 3, a);
    const double x1 = width + 1.0;
    const double y1 = height + 1.0;
    for (int plane = 0; plane < 4 && n > 0; ++plane) {
        // Signed distance to the plane, inside when not negative.
        auto distance = [&](const ClipCorner& c) {
            switch (plane) {
                case 0:
                    return c.X + c.W;
                case 1:
                    return x1 * c.W - c.X;
                case 2:
                    return c.Y + c.W;
                default:
                    return y1 * c.W - c.Y;
            }
        };
        int m = 0;
        for (int k = 0; k < n; ++k) {
            const ClipCorner& p = a[k];
            const ClipCorner& q = a[(k + 1) % n];
            const double dp = distance(p);
            const double dq = distance(q);
            if (dp >= 0.0) {
                b[m++] = p;
            }
            if ((dp >= 0.0) != (dq >= 0.0)) {
                // Always from the inside corner to the outside one, so that the edge two
                // triangles share is cut at the same point in both.
                const ClipCorner& i = dp >= 0.0 ? p : q;
                const ClipCorner& o = dp >= 0.0 ? q : p;
                const double di = dp >= 0.0 ? dp : dq;
                const double dout = dp >= 0.0 ? dq : dp;
                const double t = di / (di - dout);
                b[m++] = ClipCorner{i.X + t * (o.X - i.X), i.Y + t * (o.Y - i.Y),
                                    i.W + t * (o.W - i.W), i.u + t * (o.u - i.u),
                                    i.v + t * (o.v - i.v)};
            }
        }
        n = m;
        std::copy(b, b + n, a);
    }
    std::copy(a, a + n, out);
    return n;
}

// Row range and edges of a triangle of frame positions (set-up as SetUpTriangle does it);
// false when it holds no pixel centre.
bool SetUpEdges(const float px[3], const float py[3], int width, int height, Triangle& tri) {
    int order[3] = {0, 1, 2};
    auto before = [&](int a, int b) {
        return py[a] < py[b] || (py[a] == py[b] && px[a] < px[b]);
    };
    if (before(order[1], order[0])) {
        std::swap(order[0], order[1]);
    }
    if (before(order[2], order[1])) {
        std::swap(order[1], order[2]);
    }
    if (before(order[1], order[0])) {
        std::swap(order[0], order[1]);
    }
    for (int n = 0; n < 3; ++n) {
        tri.x[n] = px[order[n]];
        tri.y[n] = py[order[n]];
    }
    const double first = std::ceil(static_cast<double>(tri.y[0]) - 0.5);
    const double end = std::ceil(static_cast<double>(tri.y[2]) - 0.5);
    tri.firstRow = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(height)));
    tri.endRow = static_cast<int>(std::clamp(end, 0.0, static_cast<double>(height)));
    if (tri.endRow <= tri.firstRow || width <= 0) {
        return false;
    }
    auto slope = [&](int a, int b) {
        return tri.y[b] > tri.y[a] ? (tri.x[b] - tri.x[a]) / (tri.y[b] - tri.y[a]) : 0.0f;
    };
    tri.slope[0] = slope(0, 2);
    tri.slope[1] = slope(0, 1);
    tri.slope[2] = slope(1, 2);
    return std::isfinite(tri.slope[0]) && std::isfinite(tri.slope[1]) &&
           std::isfinite(tri.slope[2]);
}

// Sets up the triangle of corners i, j, k of a quad with a corner beyond the guard: clipped,
// then cut into a fan whose triangles share the planes of the clipped polygon's largest one.
// Appends the live ones to out.
void SetUpClipped(const Vertex* corners, int i, int j, int k, bool affine, float texW, float texH,
                  int width, int height, std::vector<Triangle>& out) {
    ClipCorner in[3];
    const int index[3] = {i, j, k};
    for (int n = 0; n < 3; ++n) {
        const Vertex& c = corners[index[n]];
        const double w = static_cast<double>(c.w);
        in[n] = ClipCorner{static_cast<double>(c.x) * w, static_cast<double>(c.y) * w, w,
                           static_cast<double>(c.u) * texW, static_cast<double>(c.v) * texH};
        if (!std::isfinite(in[n].X) || !std::isfinite(in[n].Y) || !std::isfinite(in[n].W) ||
            !std::isfinite(in[n].u) || !std::isfinite(in[n].v)) {
            return;  // no picture can be made of it
        }
    }
    ClipCorner poly[kClipCorners];
    const int n = ClipTriangle(in, width, height, poly);
    if (n < 3) {
        return;
    }
    double x[kClipCorners], y[kClipCorners], iw[kClipCorners];
    double most = 0.0;
    for (int c = 0; c < n; ++c) {
        if (!(poly[c].W > 0.0)) {
            return;  // only the apex of the view cone: no area
        }
        x[c] = poly[c].X / poly[c].W;
        y[c] = poly[c].Y / poly[c].W;
        iw[c] = 1.0 / poly[c].W;
        most = std::max(most, iw[c]);
    }
    // The planes from the fan's largest triangle, 1/w scaled to at most 1 (s = (s/w) / (1/w)
    // does not change): the best conditioned and within single precision.
    int best = 1;
    double bestDet = 0.0;
    for (int c = 1; c + 1 < n; ++c) {
        const double det = (x[c] - x[0]) * (y[c + 1] - y[0]) - (x[c + 1] - x[0]) * (y[c] - y[0]);
        if (std::fabs(det) > std::fabs(bestDet)) {
            bestDet = det;
            best = c;
        }
    }
    if (!(std::fabs(bestDet) > 1e-9)) {
        return;
    }
    Triangle planes;
    {
        const int at[3] = {0, best, best + 1};
        double px[3], py[3], pw[3], ps[3], pt[3];
        for (int m = 0; m < 3; ++m) {
            const ClipCorner& c = poly[at[m]];
            px[m] = x[at[m]];
            py[m] = y[at[m]];
            pw[m] = affine ? 1.0 : iw[at[m]] / most;
            ps[m] = c.u * pw[m];
            pt[m] = c.v * pw[m];
        }
        const double perDet = 1.0 / bestDet;
        planes.ox = static_cast<float>(px[0]);
        planes.oy = static_cast<float>(py[0]);
        SetUpPlane(px, py, pw, perDet, planes.iw);
        SetUpPlane(px, py, ps, perDet, planes.sw);
        SetUpPlane(px, py, pt, perDet, planes.tw);
        if (!std::isfinite(planes.iw.dx) || !std::isfinite(planes.iw.dy) ||
            !std::isfinite(planes.sw.dx) || !std::isfinite(planes.sw.dy) ||
            !std::isfinite(planes.tw.dx) || !std::isfinite(planes.tw.dy)) {
            return;
        }
    }
    for (int c = 1; c + 1 < n; ++c) {
        const float fx[3] = {static_cast<float>(x[0]), static_cast<float>(x[c]),
                             static_cast<float>(x[c + 1])};
        const float fy[3] = {static_cast<float>(y[0]), static_cast<float>(y[c]),
                             static_cast<float>(y[c + 1])};
        Triangle tri = planes;
        if (SetUpEdges(fx, fy, width, height, tri)) {
            tri.live = true;
            out.push_back(tri);
        }
    }
}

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
            const float moved = std::max(std::fabs(sb - sa), std::fabs(tb - ta));
            const float stray = moved * std::fabs(qb - qa);
            const float allowed = 4.0f * kLinearError * std::min(qa, qb);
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
            const int offset = x - first;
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
void ChunkCoords(const RowPlanes& p, int x, int n, Segment* out, int* count, ChunkRange* range) {
    const int first = x & ~(kChunk - 1);
    if (!p.fixed) {
        SegmentCoords(p, first, kChunk, x, n, out, count, range);
        return;
    }
    // Exact integer steps from the row's column 0, so a column's coordinates do not depend on
    // where its span begins.
    const int32_t s0 = static_cast<int32_t>(
        Fold(p.baseS + static_cast<int64_t>(first) * p.stepS, int64_t{p.width} * kFixedOne));
    const int32_t t0 = static_cast<int32_t>(
        Fold(p.baseT + static_cast<int64_t>(first) * p.stepT, int64_t{p.height} * kFixedOne));
    Segment& seg = out[(*count)++];
    seg.n = n;
    seg.s = s0 + (x - first) * p.stepS;
    seg.t = t0 + (x - first) * p.stepT;
    seg.ds = p.stepS;
    seg.dt = p.stepT;
    const int32_t s1 = s0 + (kChunk - 1) * p.stepS;
    const int32_t t1 = t0 + (kChunk - 1) * p.stepT;
    range->known = true;
    range->s0 = std::min(s0, s1);
    range->s1 = std::max(s0, s1);
    range->t0 = std::min(t0, t1);
    range->t1 = std::max(t0, t1);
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

class CpuDrawer;

// A fixed pool of threads that draw bands 1 .. n - 1 of a flush while the caller draws band 0.
class BandPool {
public:
    void Start(CpuDrawer* drawer, int bands);
    void Stop();
    // Draws every band and returns when all are done.
    void Run();
    int Bands() const {
        return bands_;
    }

private:
    void Work(int band);

    CpuDrawer* drawer_ = nullptr;
    int bands_ = 1;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t generation_ = 0;  // counts Run calls
    int pending_ = 0;          // bands of this generation not finished
    bool quit_ = false;
};

class CpuDrawer final : public Drawer {
public:
    CpuDrawer(SDL_Window* window, int width, int height);
    ~CpuDrawer() override;

    const char* Name() const override {
        return "CPU";
    }
    int Width() const override {
        return gameWidth_;
    }
    int Height() const override {
        return gameHeight_;
    }
    long long MaxFramePixels() const override {
        return kMaxFramePixels;
    }
    void SetLayout(const OutputLayout& layout) override;
    void Clear(int rgb) override;
    void PushQuad(TextureHandle texture, int filtering, bool blend,
                  const Vertex corners[4]) override;
    // Nothing needs the pixels yet: the queue waits for the rest of the frame, so that quads
    // of later passes (the cockpit over the scene) hide what they cover before it is drawn.
    void Flush() override {}
    bool FrameChanged() override {
        DrawQueue();
        return changed_;
    }
    void FinishFrame() override;
    void Present() override;
    void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) override;
    void EndFrameCounters() override {
        flushesLastFrame_ = flushes_;
        flushes_ = 0;
    }
    int DrawCallsLastFrame() const override {
        return flushesLastFrame_;
    }
    void SetReferenceDrawing(bool on) override {
        DrawQueue();
        reference_ = on;
    }
    TextureHandle NewTexture() override;
    TextureHandle WhiteTexture() override {
        return white_;
    }
    void UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) override;
    void AllocateTexture(TextureHandle texture, int w, int h) override;
    void UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                           const uint8_t* rgba) override;
    void ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) override;
    void DeleteTexture(TextureHandle texture) override;

    // Draws the queued quads on the rows of one band (called by the pool's threads).
    void DrawBand(int band, int bands);

private:
    // Draws every queued quad.
    void DrawQueue();
    Texture* Find(TextureHandle texture);
    // Draws the queue first when it reads the texture about to change.
    void FlushIfQueued(TextureHandle texture);
    void CarryFlippedFrame();
    // The two frames, their surfaces, stamps and cover lines at width x height.
    void MakeFrames(int width, int height);
    void DrawTriangle(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp,
                      int band, int bands);
    // Draws the triangles a quad was clipped into (none for most quads).
    void DrawClipped(const Prepared& quad, Pass pass, uint32_t stamp, int band, int bands);
    void DrawRun(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp, int row,
                 int x0, int x1);
    void DrawOpaqueSpan(const Prepared& quad, const Triangle& tri, uint32_t stamp, int row, int x0,
                        int x1);
    // Draws [x0, x1) of a row whole: DrawRun has taken off the pixels the quad must not change.
    void DrawPixels(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp, int row,
                    int x0, int x1);
    // Samples (or fills) n pixels and writes them to d, and their stamps to o, as pass says.
    void WritePixels(const Prepared& quad, const TexelView& view, Pass pass, uint32_t stamp,
                     const Segment* segments, int count, uint32_t* texels, int n, uint32_t* d,
                     uint32_t* o);
    // Brings a texture's derived data up to date with its texels (before a quad reads it).
    static void Refresh(Texture& texture);

    SDL_Window* window_ = nullptr;
    int gameWidth_ = 0;  // the game's screen: the coordinates quads come in
    int gameHeight_ = 0;
    int width_ = 0;  // the frame, in real pixels (see OutputLayout)
    int height_ = 0;
    float scaleX_ = 1.0f;  // frame pixels per game pixel
    float scaleY_ = 1.0f;
    OutputLayout layout_;
    // Two frames: the one being drawn and the last flipped one (0xAARRGGBB, alpha 255).
    std::vector<uint32_t> frames_[2];
    int drawing_ = 0;
    bool carryPending_ = false;  // the frame being drawn must first receive the flipped one
    SDL_Surface* frameSurfaces_[2] = {nullptr, nullptr};  // the frames as SDL sees them
    // Per pixel: the stamp of the opaque quad that wrote it (stampBase_ + index + 1).
    std::vector<uint32_t> stamps_;
    uint32_t stampBase_ = 0;  // stamps of earlier flushes are at most this
    std::vector<LineCover> cover_;
    std::vector<Prepared> queue_;
    std::vector<Triangle> clipped_;  // the triangles of clipped queued quads
    bool queueHasBlended_ = false;
    bool queueHasOpaque_ = false;
    double queuedPixels_ = 0.0;      // bounding boxes of the queued quads, summed
    std::vector<Texture> textures_;  // by handle - 1
    std::vector<TextureHandle> freeHandles_;
    TextureHandle white_ = 0;
    uint64_t flushSerial_ = 1;
    bool changed_ = true;
    bool reference_ = false;
    int flushes_ = 0;
    int flushesLastFrame_ = 0;
    BandPool pool_;
};

void BandPool::Start(CpuDrawer* drawer, int bands) {
    drawer_ = drawer;
    bands_ = std::clamp(bands, 1, kMaxThreads);
    for (int band = 1; band < bands_; ++band) {
        threads_.emplace_back([this, band] { Work(band); });
    }
}

void BandPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void BandPool::Run() {
    if (threads_.empty()) {
        drawer_->DrawBand(0, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        pending_ = bands_ - 1;
    }
    wake_.notify_all();
    drawer_->DrawBand(0, bands_);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void BandPool::Work(int band) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) {
                return;
            }
            seen = generation_;
        }
        drawer_->DrawBand(band, bands_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) {
            done_.notify_one();
        }
    }
}

CpuDrawer::CpuDrawer(SDL_Window* window, int width, int height)
    : window_(window), gameWidth_(width), gameHeight_(height) {
    layout_ = FitOutput(width, height, width, height, 0);
    MakeFrames(width, height);
    queue_.reserve(kQueueQuads);
    clipped_.reserve(1024);
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    white_ = NewTexture();
    UploadTexture(white_, 1, 1, whitePixel);
    const unsigned cores = std::thread::hardware_concurrency();
    pool_.Start(this, cores == 0 ? 1 : static_cast<int>(cores));
}

void CpuDrawer::MakeFrames(int width, int height) {
    for (SDL_Surface*& surface : frameSurfaces_) {
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
            surface = nullptr;
        }
    }
    width_ = width;
    height_ = height;
    scaleX_ = static_cast<float>(width) / static_cast<float>(gameWidth_);
    scaleY_ = static_cast<float>(height) / static_cast<float>(gameHeight_);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int i = 0; i < 2; ++i) {
        frames_[i].assign(pixels, kOpaque);
        frameSurfaces_[i] = SDL_CreateRGBSurfaceWithFormatFrom(frames_[i].data(), width, height, 32,
                                                               width * 4, SDL_PIXELFORMAT_RGB888);
    }
    stamps_.assign(pixels, 0);
    stampBase_ = 0;
    cover_.assign(static_cast<size_t>(height), LineCover{});
}

// New frames at the layout's size; the last flipped picture is carried over scaled, so the
// window (and a grab) shows it until the game draws the next frame.
void CpuDrawer::SetLayout(const OutputLayout& layout) {
    DrawQueue();
    const bool resize = layout.frameWidth != width_ || layout.frameHeight != height_;
    layout_ = layout;
    if (!resize) {
        return;
    }
    const int oldWidth = width_;
    const int oldHeight = height_;
    std::vector<uint32_t> old = std::move(frames_[1 - drawing_]);
    MakeFrames(layout.frameWidth, layout.frameHeight);
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(old.data(), oldWidth, oldHeight, 32,
                                                           oldWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (from != nullptr) {
        SDL_SoftStretchLinear(from, nullptr, frameSurfaces_[1 - drawing_], nullptr);
        SDL_FreeSurface(from);
    }
    carryPending_ = true;
    changed_ = false;
}

CpuDrawer::~CpuDrawer() {
    pool_.Stop();
    for (SDL_Surface* surface : frameSurfaces_) {
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
        }
    }
}

Texture* CpuDrawer::Find(TextureHandle texture) {
    if (texture == 0 || texture > textures_.size()) {
        return nullptr;
    }
    Texture& t = textures_[texture - 1];
    return t.used ? &t : nullptr;
}

void CpuDrawer::FlushIfQueued(TextureHandle texture) {
    const Texture* t = Find(texture);
    if (t != nullptr && t->queuedIn == flushSerial_ && !queue_.empty()) {
        DrawQueue();
    }
}

TextureHandle CpuDrawer::NewTexture() {
    TextureHandle handle = 0;
    if (!freeHandles_.empty()) {
        handle = freeHandles_.back();
        freeHandles_.pop_back();
    } else {
        textures_.emplace_back();
        handle = static_cast<TextureHandle>(textures_.size());
    }
    Texture& t = textures_[handle - 1];
    t = Texture{};
    t.used = true;
    return handle;
}

void CpuDrawer::AllocateTexture(TextureHandle texture, int w, int h) {
    Texture* t = Find(texture);
    if (t == nullptr || w <= 0 || h <= 0) {
        return;
    }
    FlushIfQueued(texture);
    t->width = w;
    t->height = h;
    t->packed = static_cast<long long>(w) * h >= kPackTexels;
    t->texels = std::vector<uint32_t>(StorageWords(w, h, t->packed), 0);
    t->tileFlags.assign(static_cast<size_t>(TilesAcross(w)) * TilesAcross(h), 0);
    t->stale = true;
}

void CpuDrawer::UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                                  const uint8_t* rgba) {
    Texture* t = Find(texture);
    if (t == nullptr || w != t->width || rows <= 0 || firstRow < 0 || firstRow + rows > t->height) {
        return;
    }
    FlushIfQueued(texture);
    const size_t bytes = static_cast<size_t>(w) * rows * 4;
    if (t->packed) {
        for (size_t i = 3; i < bytes; i += 4) {
            if (rgba[i] != 255) {
                Unpack(*t);
                break;
            }
        }
    }
    for (int row = 0; row < rows; ++row) {
        const uint8_t* p = rgba + static_cast<size_t>(row) * w * 4;
        for (int x = 0; x < w; ++x, p += 4) {
            SetTexel(*t, TexelIndex(w, x, firstRow + row), PackPixel(p[0], p[1], p[2], p[3]));
        }
    }
    const uint32_t* out = t->texels.data();
    // The flags of the tile rows touched, from their texels (16 in a row in storage).
    const int tilesX = TilesAcross(w);
    for (int tileY = firstRow / kTile; tileY <= (firstRow + rows - 1) / kTile; ++tileY) {
        for (int tileX = 0; tileX < tilesX; ++tileX) {
            const size_t tile = static_cast<size_t>(tileY) * tilesX + tileX;
            if (t->packed) {
                t->tileFlags[tile] = kTileSeen;
                continue;
            }
            const uint32_t* texels = out + tile * kTile * kTile;
            uint32_t alpha = 0;
            for (int k = 0; k < kTile * kTile; ++k) {
                alpha |= texels[k];
            }
            t->tileFlags[tile] = (alpha >> 24) != 0 ? kTileSeen : 0;
        }
    }
    t->stale = true;
}

void CpuDrawer::Refresh(Texture& texture) {
    texture.stale = false;
    const int w = texture.width;
    const int h = texture.height;
    const uint32_t first = TexelAt(texture, 0);
    texture.uniform = true;
    for (int y = 0; y < h && texture.uniform; ++y) {
        for (int x = 0; x < w; ++x) {
            if (TexelAt(texture, TexelIndex(w, x, y)) != first) {
                texture.uniform = false;
                break;
            }
        }
    }
    // Sums of the tiles that show something, when some tile shows nothing.
    const std::vector<uint8_t>& flags = texture.tileFlags;
    texture.seenSums.clear();
    if (texture.uniform || std::find(flags.begin(), flags.end(), 0) == flags.end()) {
        return;
    }
    const size_t tilesX = static_cast<size_t>(TilesAcross(w));
    const size_t tilesY = static_cast<size_t>(TilesAcross(h));
    const size_t stride = tilesX + 1;
    texture.seenSums.assign(stride * (tilesY + 1), 0);
    for (size_t y = 0; y < tilesY; ++y) {
        uint32_t line = 0;
        for (size_t x = 0; x < tilesX; ++x) {
            line += flags[y * tilesX + x] & kTileSeen;
            texture.seenSums[(y + 1) * stride + x + 1] =
                texture.seenSums[y * stride + x + 1] + line;
        }
    }
}

void CpuDrawer::UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) {
    if (Find(texture) == nullptr || w <= 0 || h <= 0) {
        return;
    }
    Texture& t = *Find(texture);
    FlushIfQueued(texture);
    t.width = w;
    t.height = h;
    bool opaque = static_cast<long long>(w) * h >= kPackTexels;
    for (size_t i = 3; opaque && i < static_cast<size_t>(w) * h * 4; i += 4) {
        opaque = rgba[i] == 255;
    }
    if (opaque != t.packed) {
        t.texels = std::vector<uint32_t>();
        t.packed = opaque;
    }
    // Text textures change size often: keep the storage, as vectors do when they shrink.
    t.texels.resize(StorageWords(w, h, t.packed));
    t.tileFlags.resize(static_cast<size_t>(TilesAcross(w)) * TilesAcross(h));
    UploadTextureRows(texture, 0, w, h, rgba);
}

void CpuDrawer::ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) {
    const Texture* t = Find(texture);
    if (t == nullptr || w != t->width || h != t->height) {
        return;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = TexelAt(*t, TexelIndex(w, x, y));
            uint8_t* out = rgba + (static_cast<size_t>(y) * w + x) * 4;
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = static_cast<uint8_t>(p >> 24);
        }
    }
}

void CpuDrawer::DeleteTexture(TextureHandle texture) {
    Texture* t = Find(texture);
    if (t == nullptr) {
        return;
    }
    FlushIfQueued(texture);
    *t = Texture{};
    freeHandles_.push_back(texture);
}

void CpuDrawer::CarryFlippedFrame() {
    if (!carryPending_) {
        return;
    }
    carryPending_ = false;
    frames_[drawing_] = frames_[1 - drawing_];
}

void CpuDrawer::Clear(int rgb) {
    queue_.clear();
    clipped_.clear();
    queueHasBlended_ = false;
    queueHasOpaque_ = false;
    queuedPixels_ = 0.0;
    carryPending_ = false;
    const uint32_t colour = PackPixel(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255, 255);
    std::fill(frames_[drawing_].begin(), frames_[drawing_].end(), colour);
    changed_ = true;
}

void CpuDrawer::PushQuad(TextureHandle texture, int filtering, bool blend,
                         const Vertex gameCorners[4]) {
    Texture* t = Find(texture);
    if (t == nullptr || t->width <= 0) {
        return;
    }
    // From the game's screen coordinates to the frame's pixels.
    Vertex corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = gameCorners[i];
        corners[i].x *= scaleX_;
        corners[i].y *= scaleY_;
    }
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    float minW = corners[0].w;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
        minW = std::min(minW, corners[i].w);
    }
    if (maxX <= 0.0f || maxY <= 0.0f || minX >= static_cast<float>(width_) ||
        minY >= static_cast<float>(height_)) {
        return;
    }
    if (static_cast<int>(queue_.size()) == kQueueQuads) {
        DrawQueue();
    }
    CarryFlippedFrame();
    Prepared quad;
    quad.texture = texture;
    quad.bilinear = filtering != 0;
    quad.blend = blend;
    quad.affine = corners[0].w == corners[1].w && corners[0].w == corners[2].w &&
                  corners[0].w == corners[3].w;
    quad.tint = PackPixel(corners[0].r, corners[0].g, corners[0].b, corners[0].a);
    if (t->stale) {
        Refresh(*t);
    }
    quad.solid = t->uniform;
    quad.skipClear = blend && !t->seenSums.empty();
    if (quad.solid) {
        uint32_t colour = TexelAt(*t, 0);
        Tint(&colour, 1, quad.tint);
        quad.colour = colour;
    }
    const float texW = static_cast<float>(t->width);
    const float texH = static_cast<float>(t->height);
    // Written so that a NaN first corner fails it; a NaN elsewhere leaves a triangle that
    // SetUpTriangle finds not finite.
    const bool guarded = minX >= -kGuard && maxX <= static_cast<float>(width_) + kGuard &&
                         minY >= -kGuard && maxY <= static_cast<float>(height_) + kGuard &&
                         minW > 0.0f;
    if (guarded) {
        SetUpTriangle(corners, 0, 1, 2, quad.affine, texW, texH, width_, height_,
                      quad.triangles[0]);
        SetUpTriangle(corners, 0, 2, 3, quad.affine, texW, texH, width_, height_,
                      quad.triangles[1]);
        if (!quad.triangles[0].live && !quad.triangles[1].live) {
            return;
        }
    } else {
        quad.firstClipped = static_cast<uint32_t>(clipped_.size());
        SetUpClipped(corners, 0, 1, 2, quad.affine, texW, texH, width_, height_, clipped_);
        SetUpClipped(corners, 0, 2, 3, quad.affine, texW, texH, width_, height_, clipped_);
        quad.clippedCount = static_cast<uint32_t>(clipped_.size()) - quad.firstClipped;
        if (quad.clippedCount == 0) {
            return;
        }
    }
    t->queuedIn = flushSerial_;
    queueHasBlended_ = queueHasBlended_ || blend;
    queueHasOpaque_ = queueHasOpaque_ || !blend;
    queuedPixels_ +=
        static_cast<double>(std::min(maxX, static_cast<float>(width_)) - std::max(minX, 0.0f)) *
        static_cast<double>(std::min(maxY, static_cast<float>(height_)) - std::max(minY, 0.0f));
    queue_.push_back(quad);
    changed_ = true;
}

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

void CpuDrawer::DrawClipped(const Prepared& quad, Pass pass, uint32_t stamp, int band,
                            int bands) {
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
void CpuDrawer::DrawOpaqueSpan(const Prepared& quad, const Triangle& tri, uint32_t stamp, int row,
                               int x0, int x1) {
    LineCover& line = cover_[static_cast<size_t>(row)];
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

void CpuDrawer::DrawRun(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp,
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
                ChunkCoords(planes, x, end - x, segments, &count, &range);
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

void CpuDrawer::FinishFrame() {
    DrawQueue();
    changed_ = false;
    drawing_ = 1 - drawing_;
    carryPending_ = true;
}

void CpuDrawer::Present() {
    if (window_ == nullptr) {
        return;
    }
    if (layout_.outputWidth <= 0 || layout_.outputHeight <= 0) {
        return;  // minimised: nothing to show
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    SDL_Surface* frame = frameSurfaces_[1 - drawing_];
    if (surface == nullptr || frame == nullptr) {
        return;
    }
    SDL_Rect picture{layout_.pictureX, layout_.pictureY, layout_.pictureWidth,
                     layout_.pictureHeight};
    if (picture.x > 0 || picture.y > 0 || picture.w < surface->w || picture.h < surface->h) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));  // the bars
    }
    if (picture.w == width_ && picture.h == height_) {
        SDL_BlitSurface(frame, nullptr, surface, &picture);
    } else if (surface->format->format == frame->format->format) {
        // A capped frame scaled up to the picture: bilinear, so it is soft rather than blocky.
        SDL_SoftStretchLinear(frame, nullptr, surface, &picture);
    } else {
        SDL_BlitScaled(frame, nullptr, surface, &picture);
    }
    SDL_UpdateWindowSurface(window_);
}

void CpuDrawer::ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) {
    DrawQueue();
    if (!lastCompleted) {
        CarryFlippedFrame();
    }
    const std::vector<uint32_t>& frame = frames_[lastCompleted ? 1 - drawing_ : drawing_];
    for (int row = 0; row < h; ++row) {
        const long long sy = static_cast<long long>(y) + row;
        for (int col = 0; col < w; ++col) {
            const long long sx = static_cast<long long>(x) + col;
            uint8_t* out = rgba + (static_cast<size_t>(row) * w + col) * 4;
            uint32_t p = 0;
            if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_) {
                p = frame[static_cast<size_t>(sy) * width_ + static_cast<size_t>(sx)];
            }
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = 255;
        }
    }
}

}  // namespace
}  // namespace platform::cpu

namespace platform {

std::unique_ptr<Drawer> OpenCpuDrawer(SDL_Window* window, int width, int height,
                                      std::string& error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        error = "screen size out of range";
        return nullptr;
    }
#if defined(__GLIBC__)
    // Big buffers (decoded pictures, texture storage, frames) are mapped on their own and given
    // back to the system when freed. By default glibc raises this threshold to the size of the
    // first big buffer freed, after which the decoded pictures freed at the first frame leave
    // their pages resident in the heap (about 8 MB here).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    return std::make_unique<cpu::CpuDrawer>(window, width, height);
}

}  // namespace platform
