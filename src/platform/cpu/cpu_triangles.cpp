// The CPU drawer's quads queued: mapped onto the frame's pixels, each set up as two triangles
// (planes of 1/w, s/w, t/w and edges), clipped in homogeneous space first when a corner lies far
// off the frame or behind the eye.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {
namespace {

void SetUpPlane(const double x[3], const double y[3], const double a[3], double perDet, Plane& p) {
    const double dx = ((a[1] - a[0]) * (y[2] - y[0]) - (a[2] - a[0]) * (y[1] - y[0])) * perDet;
    const double dy = ((a[2] - a[0]) * (x[1] - x[0]) - (a[1] - a[0]) * (x[2] - x[0])) * perDet;
    p.at = static_cast<float>(a[0]);
    p.dx = static_cast<float>(dx);
    p.dy = static_cast<float>(dy);
}

// Puts the corners in tri by y, ties by x, so that an edge shared with the other triangle is
// always walked from the same end and gives the same x on both sides, and finds the rows r with
// y0 <= r + 0.5 < y2 (clamped to the frame). False when there are none.
inline bool SortAndFindRows(const float px[3], const float py[3], int width, int height,
                            Triangle& tri) {
    auto before = [&](int a, int b) { return py[a] < py[b] || (py[a] == py[b] && px[a] < px[b]); };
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
        tri.x[n] = px[order[n]];
        tri.y[n] = py[order[n]];
    }
    const double first = std::ceil(static_cast<double>(tri.y[0]) - 0.5);
    const double end = std::ceil(static_cast<double>(tri.y[2]) - 0.5);
    tri.firstRow = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(height)));
    tri.endRow = static_cast<int>(std::clamp(end, 0.0, static_cast<double>(height)));
    return tri.endRow > tri.firstRow && width > 0;
}

// Sets up the triangle of corners i, j, k; not live when it covers no pixel centre.
void SetUpTriangle(const Vertex* corners, int i, int j, int k, bool affine, float texW, float texH,
                   int width, int height, Triangle& tri) {
    tri.live = false;
    const Vertex* v[3] = {&corners[i], &corners[j], &corners[k]};
    const float px[3] = {v[0]->x, v[1]->x, v[2]->x};
    const float py[3] = {v[0]->y, v[1]->y, v[2]->y};
    if (!SortAndFindRows(px, py, width, height, tri)) {
        return;  // most far faces hold no pixel centre and end here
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
                b[m++] =
                    ClipCorner{i.X + t * (o.X - i.X), i.Y + t * (o.Y - i.Y), i.W + t * (o.W - i.W),
                               i.u + t * (o.u - i.u), i.v + t * (o.v - i.v)};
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
    if (!SortAndFindRows(px, py, width, height, tri)) {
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

}  // namespace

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

}  // namespace platform::cpu
