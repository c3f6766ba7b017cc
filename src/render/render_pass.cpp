// The per-frame render pass: transforms the compiled vertices into the view of the camera it
// is handed, culls the faces, sorts the visible ones far to near and draws each as one
// platform quad. The main loop calls RenderFrame once per frame. Allocates nothing once the
// scratch buffers have grown to the face count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/frame.h"
#include "platform/platform.h"
#include "render/quad_math.h"
#include "render/render.h"
#include "scene/scene.h"
#include "view/view.h"

namespace render {

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kNearLimit = 1.0f;
constexpr float kSubstituteOffset = 0.1f;
constexpr float kProjectionMultiplier = 4.0f;
constexpr float kBillboardMultiplier = 2.0f;
constexpr float kFadeDivisor = 4.0f;
constexpr float kAlphaCeiling = 255.0f;
constexpr float kScreenMargin = 4.0f;
constexpr int kPrefetchFaces = 16;    // draw-loop look-ahead for face records
constexpr int kPrefetchVertices = 8;  // and for their projected corners

// Scratch for the radix sort; grows to the largest visible-face count, then stays.
std::vector<scene::DepthKey> sortScratch;

// What the draw loop learnt about a quad during the current pass. Quads are neither created
// nor released inside the pass, so one platform query per quad id and pass is enough.
struct QuadInfo {
    uint32_t pass = 0;  // pass number the entry belongs to, 0 for never
    bool exists = false;
    int32_t texW = 0;
    int32_t texH = 0;
};
constexpr int kQuadCacheSize = 4096;
QuadInfo quadCache[kQuadCacheSize];
uint32_t passNumber = 0;

const QuadInfo& LookUpQuad(int quadId, QuadInfo& fallback) {
    QuadInfo* info = &fallback;
    if (quadId >= 0 && quadId < kQuadCacheSize) {
        info = &quadCache[quadId];
        if (info->pass == passNumber) {
            return *info;
        }
    }
    info->pass = passNumber;
    info->exists = platform::QuadExists(quadId);
    info->texW = 0;
    info->texH = 0;
    if (info->exists) {
        platform::QuadTextureSize(quadId, &info->texW, &info->texH);
    }
    return *info;
}

// Order-preserving unsigned image of a float key, inverted so that ascending order of the
// result is descending order of the key.
inline uint32_t DescendingBits(float key) {
    uint32_t bits = 0;
    std::memcpy(&bits, &key, sizeof bits);  // std::bit_cast, which Emscripten's library lacks
    const uint32_t ordered = (bits & 0x80000000u) != 0u ? ~bits : (bits | 0x80000000u);
    return ~ordered;
}

// Sorts keys[0 .. count-1] by depth, largest first: a least-significant-digit radix sort in
// three passes of 11 bits, skipping passes in which every key has the same digit.
void SortDepthKeysDescending(scene::DepthKey* keys, int count) {
    if (count < 2) {
        return;
    }
    if (sortScratch.size() < static_cast<size_t>(count)) {
        sortScratch.resize(static_cast<size_t>(count));
    }
    constexpr int kBits = 11;
    constexpr int kBuckets = 1 << kBits;
    constexpr uint32_t kMask = kBuckets - 1;
    static uint32_t histograms[3][kBuckets];
    std::memset(histograms, 0, sizeof(histograms));
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = DescendingBits(keys[i].depth);
        ++histograms[0][bits & kMask];
        ++histograms[1][(bits >> kBits) & kMask];
        ++histograms[2][bits >> (2 * kBits)];
    }
    scene::DepthKey* source = keys;
    scene::DepthKey* target = sortScratch.data();
    for (int digit = 0; digit < 3; ++digit) {
        uint32_t* histogram = histograms[digit];
        const int shift = digit * kBits;
        const uint32_t firstDigit = (DescendingBits(source[0].depth) >> shift) & kMask;
        if (histogram[firstDigit] == static_cast<uint32_t>(count)) {
            continue;  // every key shares this digit: the pass would not move anything
        }
        uint32_t offset = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const uint32_t bucketCount = histogram[b];
            histogram[b] = offset;
            offset += bucketCount;
        }
        for (int i = 0; i < count; ++i) {
            const uint32_t d = (DescendingBits(source[i].depth) >> shift) & kMask;
            target[histogram[d]++] = source[i];
        }
        scene::DepthKey* swap = source;
        source = target;
        target = swap;
    }
    if (source != keys) {
        std::memcpy(keys, source, sizeof(scene::DepthKey) * static_cast<size_t>(count));
    }
}

// Rolling a projected vertex costs an arctangent, a sine and a cosine, so it is done lazily:
// only for vertices that a face needs on the screen (the screen tests and the drawing), at most
// once per transform. Only this pass reads the projected positions, and a vertex is rolled
// before any of them is read, so the result equals rolling every vertex at the transform.
std::vector<uint32_t> rollStamps;  // transformNumber at which the vertex was rolled
uint32_t transformNumber = 0;      // counts transforms, never 0 after the first
float pendingRoll = 0.0f;          // roll of the last transform; 0 when none is pending
float rollCos = 1.0f;              // its cosine and sine, for the culling estimate
float rollSin = 0.0f;
// The estimate is a plain rotation; the exact roll goes through angles in degrees and may differ
// by some millionths of the distance from the centre. The margin covers that many times over.
constexpr float kRollMarginPixels = 1.0f;
constexpr float kRollMarginScale = 1.0e-4f;
const scene::ViewVertex* rolledArray = nullptr;  // the viewVertices the stamps belong to

void RollVertex(scene::ViewVertex& vertex) {
    const float centerX = static_cast<float>(view::display.centerX);
    const float centerY = static_cast<float>(view::display.centerY);
    const float px = vertex.screenX - centerX;
    const float py = vertex.screenY - centerY;
    const float r = std::sqrt(px * px + py * py);
    const float alpha = view::DirectionDeg(py, px) - pendingRoll;
    vertex.screenX = centerX + view::SinDeg(alpha) * r;
    vertex.screenY = centerY - view::CosDeg(alpha) * r;
}

inline void EnsureRolled(scene::ViewVertex* vertices, int32_t index) {
    if (rollStamps[index] != transformNumber) {
        rollStamps[index] = transformNumber;
        RollVertex(vertices[index]);
    }
}

// The view-space transform and projection of vertices first .. end - 1.
void ProjectVertices(const view::Camera& camera, scene::RenderArrays& arrays, int first, int end) {
    const view::Camera& c = camera;
    const float sinYaw = std::sin(c.yaw / kRadToDeg);
    const float cosYaw = std::cos(c.yaw / kRadToDeg);
    const float sinPitch = std::sin(c.pitch / kRadToDeg);
    const float cosPitch = std::cos(c.pitch / kRadToDeg);
    const float sinTwist = std::sin(c.twist / kRadToDeg);
    const float cosTwist = std::cos(c.twist / kRadToDeg);
    const float focal = static_cast<float>(c.focalLength);
    const float projection = kProjectionMultiplier / view::display.viewScale;
    const float centerX = static_cast<float>(view::display.centerX);
    const float centerY = static_cast<float>(view::display.centerY);
    const scene::SceneVertex* world = arrays.worldVertices.data();
    scene::ViewVertex* out = arrays.viewVertices.data();

    for (int i = first; i < end; ++i) {
        const float dx = world[i].x - c.x;
        const float dy = world[i].y - c.y;
        const float dz = world[i].z - c.z;
        const float a = -dx * cosTwist + dy * sinTwist;
        const float b = dx * sinTwist + dy * cosTwist;
        const float e = dz * sinYaw + a * cosYaw;  // left of the view axis
        const float f = dz * cosYaw - a * sinYaw;
        const float g = b * cosPitch + f * sinPitch;   // above the view axis
        const float h = -b * sinPitch + f * cosPitch;  // ahead
        float depth = h;
        if (!(h >= kNearLimit)) {
            // At or behind the near limit: a small positive stand-in instead of clipping.
            const float t = std::fabs(h) + kSubstituteOffset;
            const float tt = t * t;
            depth = 1.0f / tt;
        }
        const float ex = e * focal / depth;
        const float gy = g * focal / depth;
        out[i].screenX = centerX - ex * projection;
        out[i].screenY = centerY - gy * projection;
        out[i].depth = depth;
    }
}

// The view-space transform and projection of every vertex (only when the camera moved).
void TransformVertices(const view::Camera& camera, scene::RenderArrays& arrays, int vertexCount) {
    const view::Camera& c = camera;
    ProjectVertices(camera, arrays, 0, vertexCount);
    scene::ViewVertex* out = arrays.viewVertices.data();
    pendingRoll = c.roll;
    rollCos = std::cos(c.roll / kRadToDeg);
    rollSin = std::sin(c.roll / kRadToDeg);
    rolledArray = out;
    if (pendingRoll != 0.0f) {
        if (rollStamps.size() < static_cast<size_t>(vertexCount)) {
            rollStamps.resize(static_cast<size_t>(vertexCount), 0u);
        }
        ++transformNumber;
        if (transformNumber == 0) {
            // After 2^32 transforms: forget every stamp rather than trust a stale one.
            std::fill(rollStamps.begin(), rollStamps.end(), 0u);
            transformNumber = 1;
        }
    }
}

inline bool InRange(int32_t index, int32_t count) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(count);
}

// The screen tests of a four-cornered face: true when all four corners lie beyond the same
// screen edge, or all four beyond four half-screens from the centre on the same axis.
// Comparisons are strict; a corner whose position is only known to within margin[k] counts
// as beyond only when it is beyond by more than that.
inline bool OffScreen(const float sx[4], const float sy[4], const float margin[4], float width,
                      float height, float centerX, float centerY, float farX, float farY) {
    bool right = true;
    bool left = true;
    bool below = true;
    bool above = true;
    bool farSideways = true;
    bool farUpDown = true;
    for (int k = 0; k < 4; ++k) {
        right = right && sx[k] - margin[k] > width;
        left = left && sx[k] + margin[k] < 0.0f;
        below = below && sy[k] - margin[k] > height;
        above = above && sy[k] + margin[k] < 0.0f;
        farSideways = farSideways && std::fabs(sx[k] - centerX) - margin[k] > farX;
        farUpDown = farUpDown && std::fabs(sy[k] - centerY) - margin[k] > farY;
    }
    return right || left || below || above || farSideways || farUpDown;
}

// Fills depthKeys from index visible on with the visible faces among first .. end - 1;
// returns the new number of visible faces. lifts (null for the world) are indexed from first:
// a face is sorted as if that much nearer.
int CullFaces(const view::Camera& camera, scene::RenderArrays& arrays, int first, int end,
              int vertexCount, int visible, const float* lifts) {
    const int faceCount = end;
    const view::Camera& c = camera;
    const float range = static_cast<float>(c.range);
    const float focal = static_cast<float>(c.focalLength);
    const float billboardFactor = kBillboardMultiplier / view::display.viewScale;
    const float width = static_cast<float>(view::display.width);
    const float height = static_cast<float>(view::display.height);
    const float centerX = static_cast<float>(view::display.centerX);
    const float centerY = static_cast<float>(view::display.centerY);
    const float farX = kScreenMargin * centerX;
    const float farY = kScreenMargin * centerY;
    const scene::SceneFace* faces = arrays.faces.data();
    const scene::SceneVertex* world = arrays.worldVertices.data();
    scene::ViewVertex* v = arrays.viewVertices.data();
    scene::DepthKey* keys = arrays.depthKeys.data();
    // Rolls are pending only for the arrays the last transform wrote.
    const bool rolling = pendingRoll != 0.0f && rolledArray == v &&
                         rollStamps.size() >= static_cast<size_t>(vertexCount);
    // Billboards take their screen margins from the first compiled face.
    const float marginWidth = faceCount > 0 ? static_cast<float>(faces[0].corner2) : 0.0f;
    const float marginHeight = faceCount > 0 ? static_cast<float>(faces[0].corner3) : 0.0f;

    for (int i = first; i < end; ++i) {
        const scene::SceneFace& face = faces[i];
        if (face.transparency == 255.0f) {
            continue;
        }
        if (face.faceType == scene::BillboardFace) {
            if (!InRange(face.corner1, vertexCount)) {
                continue;
            }
            const float d = v[face.corner1].depth;
            if (d < 0.0f || d > range) {
                continue;
            }
            if (rolling) {
                EnsureRolled(v, face.corner1);
            }
            const scene::ViewVertex& centre = v[face.corner1];
            const float mx = marginWidth / d * focal * billboardFactor;
            const float my = marginHeight / d * focal * billboardFactor;
            if (std::fabs(centre.screenX - centerX) > centerX + mx ||
                std::fabs(centre.screenY - centerY) > centerY + my) {
                continue;
            }
            keys[visible].depth = d;
            keys[visible].faceIndex = i;
            ++visible;
            continue;
        }
        if (!InRange(face.corner1, vertexCount) || !InRange(face.corner2, vertexCount) ||
            !InRange(face.corner3, vertexCount) || !InRange(face.corner4, vertexCount)) {
            continue;  // a face with a corner outside the arrays cannot be drawn
        }
        const scene::ViewVertex& v1 = v[face.corner1];
        const scene::ViewVertex& v2 = v[face.corner2];
        const scene::ViewVertex& v3 = v[face.corner3];
        const scene::ViewVertex& v4 = v[face.corner4];
        const float key = (v1.depth + v2.depth + v3.depth + v4.depth) / 4.0f;
        if (key < 1.0f) {
            continue;
        }
        const bool sky = face.faceType == scene::SkyFace;
        if (!sky && key > range) {
            continue;
        }
        if (!sky && face.faceType != scene::DoubleSidedFace) {
            const scene::SceneVertex& w2 = world[face.corner2];
            const scene::SceneVertex& w3 = world[face.corner3];
            const scene::SceneVertex& w4 = world[face.corner4];
            const float side = detail::PlaneSide(w2.x, w2.y, w2.z, w3.x, w3.y, w3.z, w4.x, w4.y,
                                                 w4.z, c.x, c.y, c.z);
            if (side > 0.0f) {
                continue;  // seen from behind
            }
        }
        const int32_t corners[4] = {face.corner1, face.corner2, face.corner3, face.corner4};
        float sx[4] = {};
        float sy[4] = {};
        float margin[4] = {};
        if (rolling) {
            // Most faces that the screen tests drop lie far off the screen: a cheap rotation
            // with a generous error margin settles them without the exact roll.
            for (int k = 0; k < 4; ++k) {
                const scene::ViewVertex& p = v[corners[k]];
                if (rollStamps[corners[k]] == transformNumber) {
                    sx[k] = p.screenX;
                    sy[k] = p.screenY;
                    margin[k] = 0.0f;
                } else {
                    const float px = p.screenX - centerX;
                    const float py = p.screenY - centerY;
                    sx[k] = centerX + px * rollCos + py * rollSin;
                    sy[k] = centerY + py * rollCos - px * rollSin;
                    margin[k] =
                        kRollMarginPixels + kRollMarginScale * (std::fabs(px) + std::fabs(py));
                }
            }
            if (OffScreen(sx, sy, margin, width, height, centerX, centerY, farX, farY)) {
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                EnsureRolled(v, corners[k]);
                margin[k] = 0.0f;
            }
        }
        for (int k = 0; k < 4; ++k) {
            sx[k] = v[corners[k]].screenX;
            sy[k] = v[corners[k]].screenY;
        }
        if (OffScreen(sx, sy, margin, width, height, centerX, centerY, farX, farY)) {
            continue;
        }
        keys[visible].depth = lifts != nullptr ? key - lifts[i - first] : key;
        keys[visible].faceIndex = i;
        ++visible;
    }
    return visible;
}

// Draws the sorted visible faces far to near.
int DrawFaces(const view::Camera& camera, const scene::RenderArrays& arrays, int visible) {
    int drawn = 0;
    const view::Camera& c = camera;
    const float range = static_cast<float>(c.range);
    const float focal = static_cast<float>(c.focalLength);
    const float billboardFactor = kBillboardMultiplier / view::display.viewScale;
    const scene::SceneFace* faces = arrays.faces.data();
    const scene::ViewVertex* v = arrays.viewVertices.data();
    const scene::DepthKey* keys = arrays.depthKeys.data();

    ++passNumber;
    if (passNumber == 0) {
        passNumber = 1;  // 0 marks cache entries never filled
    }
    // The pass assumes that filtering is on when it starts.
    bool filteringOff = false;
    for (int k = 0; k < visible; ++k) {
        // The sorted order jumps through the face array: fetch ahead of use.
        if (k + kPrefetchFaces < visible) {
            const scene::SceneFace* aheadFace = &faces[keys[k + kPrefetchFaces].faceIndex];
            const char* ahead = reinterpret_cast<const char*>(aheadFace);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(scene::SceneFace) - 1);
        }
        if (k + kPrefetchVertices < visible) {
            const scene::SceneFace& next = faces[keys[k + kPrefetchVertices].faceIndex];
            __builtin_prefetch(&v[next.corner1]);
            if (next.faceType != scene::BillboardFace) {
                __builtin_prefetch(&v[next.corner2]);
                __builtin_prefetch(&v[next.corner3]);
                __builtin_prefetch(&v[next.corner4]);
            }
        }
        const scene::SceneFace& face = faces[keys[k].faceIndex];
        const bool sky = face.faceType == scene::SkyFace;
        const bool billboard = face.faceType == scene::BillboardFace;
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        float alpha = 0.0f;
        if (billboard) {
            const scene::ViewVertex& centre = v[face.corner1];
            const float d = centre.depth;
            const float w = static_cast<float>(face.corner2) / d * focal * billboardFactor;
            const float h = static_cast<float>(face.corner3) / d * focal * billboardFactor;
            left = centre.screenX - w / 2.0f;
            bottom = centre.screenY + h / 2.0f;
            top = bottom - h;
            right = left + w;
            alpha = (range - d) / kFadeDivisor;
        } else if (sky) {
            alpha = kAlphaCeiling;
        } else {
            const float sum = v[face.corner1].depth + v[face.corner2].depth +
                              v[face.corner3].depth + v[face.corner4].depth;
            alpha = (range - std::fabs(sum / 4.0f)) / kFadeDivisor;
        }
        if (alpha > kAlphaCeiling) {
            alpha = kAlphaCeiling;
        }
        alpha = alpha * (255.0f - face.transparency) / 255.0f;
        if (alpha < 0.0f) {
            alpha = 0.0f;  // a transparency above 255 must not hand a negative alpha on
        }

        if (sky && !filteringOff) {
            platform::SetQuadFiltering(0);
            filteringOff = true;
        } else if (!sky && filteringOff) {
            platform::SetQuadFiltering(1);
            filteringOff = false;
        }

        QuadInfo fallback;
        const QuadInfo& quad = LookUpQuad(face.quadId, fallback);
        if (quad.exists) {
            const int id = face.quadId;
            if (billboard) {
                platform::SetQuadCorners(id, left, top, right, top, right, bottom, left, bottom);
            } else {
                const scene::ViewVertex& v1 = v[face.corner1];
                const scene::ViewVertex& v2 = v[face.corner2];
                const scene::ViewVertex& v3 = v[face.corner3];
                const scene::ViewVertex& v4 = v[face.corner4];
                platform::SetQuadCorners3D(id, v1.screenX, v1.screenY, v1.depth, v2.screenX,
                                           v2.screenY, v2.depth, v3.screenX, v3.screenY, v3.depth,
                                           v4.screenX, v4.screenY, v4.depth);
            }
            if (face.hasTextureRect != 0) {
                float uv[8] = {};
                if (detail::TextureRectCoords(quad.texW, quad.texH, face.textureRect[0],
                                              face.textureRect[1], face.textureRect[2],
                                              face.textureRect[3], uv)) {
                    platform::SetQuadTexCoords(id, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], uv[6],
                                               uv[7]);
                }
            }
            if (face.hasTexCoords == 1) {
                // Stored as corners 1, 4, 2, 3.
                const float* t = face.texCoords;
                platform::SetQuadTexCoords(id, t[0], t[1], t[4], t[5], t[6], t[7], t[2], t[3]);
            }
            if (id > 0) {
                platform::DrawQuad(id, 0, 0, view::Round(alpha));
            }
        }
        ++drawn;
    }
    return drawn;
}

}  // namespace

void RenderScene(Renderer& renderer, const view::Camera& camera, const DrawList& list) {
    renderer.facesDrawn = 0;
    scene::RenderArrays& arrays = list.world.arrays;
    // Projected again for another camera, a camera aimed anew, a new world or moved storage.
    bool project = !renderer.projected || !(camera == renderer.projectedFrom) ||
                   renderer.projectedArrays != &arrays;
    // Bounds from the counters, never past what the arrays hold.
    int vertexCount = arrays.lastVertexIndex + 1;
    if (vertexCount < 0) {
        vertexCount = 0;
    }
    if (static_cast<size_t>(vertexCount) > arrays.worldVertices.size()) {
        vertexCount = static_cast<int>(arrays.worldVertices.size());
    }
    if (static_cast<size_t>(vertexCount) > arrays.viewVertices.size()) {
        vertexCount = static_cast<int>(arrays.viewVertices.size());
    }
    int faceCount = arrays.lastFaceIndex + 1;
    if (faceCount < 0) {
        faceCount = 0;
    }
    if (static_cast<size_t>(faceCount) > arrays.faces.size()) {
        faceCount = static_cast<int>(arrays.faces.size());
    }
    if (static_cast<size_t>(faceCount) > arrays.depthKeys.size()) {
        faceCount = static_cast<int>(arrays.depthKeys.size());
    }

    // The movers go in after the world's vertices and faces, for this pass only.
    int moverVertices = 0;
    int moverFaces = 0;
    for (const scene::Mover* mover : list.movers) {
        moverVertices += static_cast<int>(mover->vertices.size());
        moverFaces += static_cast<int>(mover->faces.size());
    }
    const size_t worldVertexSize = arrays.worldVertices.size();
    const size_t viewVertexSize = arrays.viewVertices.size();
    const size_t faceSize = arrays.faces.size();
    const size_t keySize = arrays.depthKeys.size();
    // Past everything the arrays hold, so nothing of the world is overwritten.
    const int vertexBase = static_cast<int>(std::max(worldVertexSize, viewVertexSize));
    const int faceBase = static_cast<int>(faceSize);
    if (moverFaces > 0) {
        const scene::ViewVertex* before = arrays.viewVertices.data();
        const size_t vertices = static_cast<size_t>(vertexBase + moverVertices);
        const size_t faces = static_cast<size_t>(faceBase + moverFaces);
        arrays.worldVertices.resize(vertices);
        arrays.viewVertices.resize(vertices);
        arrays.faces.resize(faces);
        arrays.depthKeys.resize(std::max(static_cast<size_t>(faceCount + moverFaces), keySize));
        if (arrays.viewVertices.data() != before) {
            project = true;  // the projected world moved with its storage
        }
        int v = vertexBase;
        int f = faceBase;
        for (const scene::Mover* mover : list.movers) {
            const int base = v;
            for (const scene::SceneVertex& vertex : mover->vertices) {
                arrays.worldVertices[static_cast<size_t>(v++)] = vertex;
            }
            for (const scene::SceneFace& face : mover->faces) {
                scene::SceneFace& placed = arrays.faces[static_cast<size_t>(f++)];
                placed = face;
                placed.corner1 += base;
                if (placed.faceType != scene::BillboardFace) {
                    // A billboard's other corners are its width, height and 0.
                    placed.corner2 += base;
                    placed.corner3 += base;
                    placed.corner4 += base;
                }
            }
        }
    }

    if (project) {
        TransformVertices(camera, arrays, vertexCount);
    }
    renderer.projected = true;
    renderer.projectedFrom = camera;
    renderer.projectedArrays = &arrays;

    int visible = CullFaces(camera, arrays, 0, faceCount, vertexCount, 0, nullptr);
    if (moverFaces > 0) {
        const int allVertices = vertexBase + moverVertices;
        ProjectVertices(camera, arrays, vertexBase, allVertices);
        if (pendingRoll != 0.0f && rolledArray == arrays.viewVertices.data()) {
            // Projected afresh: not rolled yet.
            if (rollStamps.size() < static_cast<size_t>(allVertices)) {
                rollStamps.resize(static_cast<size_t>(allVertices), 0u);
            }
            std::fill(rollStamps.begin() + vertexBase, rollStamps.begin() + allVertices,
                      transformNumber - 1u);
        }
        int f = faceBase;
        for (const scene::Mover* mover : list.movers) {
            const int count = static_cast<int>(mover->faces.size());
            const float* lifts =
                mover->lifts.size() == mover->faces.size() ? mover->lifts.data() : nullptr;
            visible = CullFaces(camera, arrays, f, f + count, allVertices, visible, lifts);
            f += count;
        }
    }

    platform::ClearScreen(list.clearColor);
    platform::BeginQuads();
    if (visible > 0) {
        SortDepthKeysDescending(arrays.depthKeys.data(), visible);
        renderer.facesDrawn = DrawFaces(camera, arrays, visible);
        platform::EndQuads();
    }
    // RenderFrame's own BeginQuads / EndQuads close a quad scene left open.
    if (moverFaces > 0) {
        arrays.worldVertices.resize(worldVertexSize);
        arrays.viewVertices.resize(viewVertexSize);
        arrays.faces.resize(faceSize);
        arrays.depthKeys.resize(keySize);
    }
}

void RenderFrame(Renderer& renderer, const view::Camera& camera, const DrawList& list) {
    if (list.world.arrays.sceneCompiled != 1) {
        scene::CompileScene(list.world);
    }
    frame::CountFrame(renderer.clock, list.now);
    scene::CenterSkyBoxOnCamera(list.world, camera);
    renderer.facesDrawn = 0;
    RenderScene(renderer, camera, list);
    platform::BeginQuads();
    frame::UpdateFade(renderer.fade, view::display.width, view::display.height);
    platform::EndQuads();
}

}  // namespace render
