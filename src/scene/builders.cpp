// Geometry builders: the integer-position vertex lookup, faces from corner points, subdivided
// textured panels, the texture-coordinate transform of the last panel and the palm trees.
// Start-up, the terrain walls and the track layout call them before the scene is compiled.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "scene/scene.h"
#include "view/view.h"

namespace scene {

namespace {

// A vertex matches a point when, on each axis, the stored coordinate truncated toward zero
// equals the point's coordinate rounded half-to-even. The index maps the truncated position of
// every stored vertex to the last (highest) vertex index with that position, which is exactly
// what a walk over the whole store that keeps the last match finds.
struct IntPosition {
    int32_t x = 0, y = 0, z = 0;
};

bool operator==(const IntPosition& a, const IntPosition& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The index (in the scene) is open addressing with linear probing; the capacity is a power of
// two, at most half full.
IntPosition KeyOf(const VertexIndex::Slot& slot) {
    return IntPosition{slot.x, slot.y, slot.z};
}

IntPosition StoredKey(const SceneVertex& v) {
    return IntPosition{view::Truncate(v.x), view::Truncate(v.y), view::Truncate(v.z)};
}

IntPosition LookupKey(float x, float y, float z) {
    return IntPosition{view::Round(x), view::Round(y), view::Round(z)};
}

size_t HashOf(const IntPosition& key) {
    // The three coordinates folded into 64 bits, then the splitmix64 finaliser: positions on a
    // coarse grid (multiples of 400) still spread over the low bits the table uses.
    uint64_t h = static_cast<uint32_t>(key.x);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(key.y);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(key.z);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<size_t>(h);
}

// Stores vertex as the latest vertex at key. Vertices arrive in increasing index order, so
// overwriting keeps the last one.
void Insert(VertexIndex& index, const IntPosition& key, int32_t vertex) {
    const size_t mask = index.slots.size() - 1;
    size_t slot = HashOf(key) & mask;
    while (index.slots[slot].vertex >= 0 && !(KeyOf(index.slots[slot]) == key)) {
        slot = (slot + 1) & mask;
    }
    if (index.slots[slot].vertex < 0) {
        ++index.used;
    }
    index.slots[slot] = VertexIndex::Slot{key.x, key.y, key.z, vertex};
}

void Grow(VertexIndex& vertexIndex, size_t capacity) {
    std::vector<VertexIndex::Slot> old;
    old.swap(vertexIndex.slots);
    vertexIndex.slots.assign(capacity, VertexIndex::Slot{});
    vertexIndex.used = 0;
    for (const VertexIndex::Slot& slot : old) {
        if (slot.vertex >= 0) {
            Insert(vertexIndex, KeyOf(slot), slot.vertex);
        }
    }
}

// Brings the index up to date with every vertex in the store, whoever appended it.
void CatchUpIndex(Scene& scene) {
    const SceneStore& store = scene.store;
    VertexIndex& vertexIndex = scene.vertexIndex;
    const int32_t count = static_cast<int32_t>(store.sceneVertices.size());
    if (count < vertexIndex.indexedCount) {
        // The store was emptied behind our back: start again.
        vertexIndex = VertexIndex{};
    }
    if (count == vertexIndex.indexedCount) {
        return;
    }
    size_t capacity = vertexIndex.slots.empty() ? 64 : vertexIndex.slots.size();
    while (static_cast<size_t>(count) * 2 > capacity) {
        capacity *= 2;
    }
    if (capacity != vertexIndex.slots.size()) {
        Grow(vertexIndex, capacity);
    }
    for (int32_t i = vertexIndex.indexedCount; i < count; ++i) {
        Insert(vertexIndex, StoredKey(store.sceneVertices[i]), i);
    }
    vertexIndex.indexedCount = count;
}

// The last stored vertex matching the point, or -1.
int32_t FindMatch(const VertexIndex& vertexIndex, float x, float y, float z) {
    if (vertexIndex.slots.empty()) {
        return -1;
    }
    const IntPosition key = LookupKey(x, y, z);
    const size_t mask = vertexIndex.slots.size() - 1;
    size_t slot = HashOf(key) & mask;
    while (vertexIndex.slots[slot].vertex >= 0) {
        if (KeyOf(vertexIndex.slots[slot]) == key) {
            return vertexIndex.slots[slot].vertex;
        }
        slot = (slot + 1) & mask;
    }
    return -1;
}

// start + (end - start) / parts * step, on one axis, in 32-bit floats.
float Lerp(float start, float end, int parts, int step) {
    return start + (end - start) / static_cast<float>(parts) * static_cast<float>(step);
}

Point3 LerpPoint(const Point3& start, const Point3& end, int parts, int step) {
    return Point3{Lerp(start.x, end.x, parts, step), Lerp(start.y, end.y, parts, step),
                  Lerp(start.z, end.z, parts, step)};
}

int64_t CeilHalf(int value) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(value) / 2.0));
}

}  // namespace

int FindOrAddVertex(Scene& scene, float x, float y, float z) {
    CatchUpIndex(scene);
    const int32_t match = FindMatch(scene.vertexIndex, x, y, z);
    if (match >= 0) {
        return match;
    }
    return AddVertex(scene, x, y, z);
}

int AddFaceByCorners(Scene& scene, Point3 p1, Point3 p2, Point3 p3, Point3 p4, int quadId,
                     int faceType, int transparency) {
    // All four are looked up before any is appended: two unmatched corners at one integer
    // position get two vertices.
    CatchUpIndex(scene);
    const Point3 points[4] = {p1, p2, p3, p4};
    int corners[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        corners[i] = FindMatch(scene.vertexIndex, points[i].x, points[i].y, points[i].z);
    }
    for (int i = 0; i < 4; ++i) {
        if (corners[i] < 0) {
            corners[i] = AddVertex(scene, points[i].x, points[i].y, points[i].z);
        }
    }
    return AddFace(scene, corners[0], corners[1], corners[2], corners[3], quadId, faceType,
                   transparency);
}

void BuildPanel(Scene& scene, Point3 k1, Point3 k2, Point3 k3, Point3 k4, int quadId, int columns,
                int rows) {
    scene.builtFacesBegin = static_cast<int32_t>(scene.store.sceneFaces.size());
    for (int i = 1; i <= rows; ++i) {
        const Point3 p = LerpPoint(k1, k4, rows, i - 1);
        const Point3 q = LerpPoint(k2, k3, rows, i - 1);
        const Point3 pFar = LerpPoint(k1, k4, rows, i);
        const Point3 qFar = LerpPoint(k2, k3, rows, i);
        const float v0 = static_cast<float>(i - 1) / static_cast<float>(rows);
        const float v1 = static_cast<float>(i) / static_cast<float>(rows);
        for (int j = 1; j <= columns; ++j) {
            const Point3 c1 = LerpPoint(p, q, columns, j - 1);
            const Point3 c2 = LerpPoint(p, q, columns, j);
            const Point3 c3 = LerpPoint(pFar, qFar, columns, j);
            const Point3 c4 = LerpPoint(pFar, qFar, columns, j - 1);
            // Looked up from corner 4 back to corner 1: this fixes the new vertices' indices.
            const int i4 = FindOrAddVertex(scene, c4.x, c4.y, c4.z);
            const int i3 = FindOrAddVertex(scene, c3.x, c3.y, c3.z);
            const int i2 = FindOrAddVertex(scene, c2.x, c2.y, c2.z);
            const int i1 = FindOrAddVertex(scene, c1.x, c1.y, c1.z);
            AddFace(scene, i1, i2, i3, i4, quadId, QuadFace, 0);
            const float u0 = static_cast<float>(j - 1) / static_cast<float>(columns);
            const float u1 = static_cast<float>(j) / static_cast<float>(columns);
            SetFaceTexCoords(scene, u0, v0, u1, v0, u1, v1, u0, v1);
        }
    }
    scene.builtFacesEnd = static_cast<int32_t>(scene.store.sceneFaces.size());
}

void TransformBuiltTexCoords(Scene& scene, float a, float b, float c, float d) {
    SceneStore& store = scene.store;
    const int32_t end =
        std::min(scene.builtFacesEnd, static_cast<int32_t>(store.sceneFaces.size()));
    const int32_t begin = std::max(scene.builtFacesBegin, 0);
    for (int32_t k = begin; k < end; ++k) {
        float* coords = store.sceneFaces[k].texCoords;
        for (int pair = 0; pair < 4; ++pair) {
            coords[2 * pair] = a + c * coords[2 * pair];
            coords[2 * pair + 1] = b + d * coords[2 * pair + 1];
        }
        store.currentFace = k;
    }
}

void BuildPalmTree(Scene& scene, int x, int y, int z, int width, int height, int quadId,
                   int sways) {
    SceneStore& store = scene.store;
    // Whole numbers, as 64-bit so that no input overflows.
    const int64_t half = CeilHalf(height);
    const int64_t middle = y + half;
    const int64_t top = middle + half;
    const int64_t r = CeilHalf(width);
    const int firstVertex = static_cast<int>(store.sceneVertices.size());
    const int firstRestVertex = static_cast<int>(store.restVertices.size());
    store.palmObjects.push_back(
        PalmObject{firstVertex, sways, static_cast<float>(height) / 4000.0f, firstRestVertex});

    // k = 0..2 the axis, then the four fin edges of the ground, middle and top storeys.
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const float fr = static_cast<float>(r);
    const float levels[3] = {static_cast<float>(y), static_cast<float>(middle),
                             static_cast<float>(top)};
    SceneVertex points[15];
    for (int level = 0; level < 3; ++level) {
        const float h = levels[level];
        points[level] = SceneVertex{fx, h, fz};
        SceneVertex* ring = &points[3 + 4 * level];
        ring[0] = SceneVertex{fx - fr, h, fz};
        ring[1] = SceneVertex{fx, h, fz + fr};
        ring[2] = SceneVertex{fx + fr, h, fz};
        ring[3] = SceneVertex{fx, h, fz - fr};
    }
    for (const SceneVertex& point : points) {
        AddVertex(scene, point.x, point.y, point.z);
    }
    for (const SceneVertex& point : points) {
        AddRestVertex(scene, point.x, point.y, point.z);
    }

    struct FinFace {
        int corners[4];
        int rx, ry;
    };
    static constexpr FinFace kFaces[16] = {
        {{7, 1, 0, 3}, 0, 128},   {{1, 7, 3, 0}, 128, 128}, {{1, 9, 5, 0}, 128, 128},
        {{9, 1, 0, 5}, 0, 128},   {{10, 1, 0, 6}, 0, 128},  {{1, 10, 6, 0}, 128, 128},
        {{1, 8, 4, 0}, 128, 128}, {{8, 1, 0, 4}, 0, 128},   {{11, 2, 1, 7}, 0, 0},
        {{2, 11, 7, 1}, 128, 0},  {{2, 13, 9, 1}, 128, 0},  {{13, 2, 1, 9}, 0, 0},
        {{14, 2, 1, 10}, 0, 0},   {{2, 14, 10, 1}, 128, 0}, {{2, 12, 8, 1}, 128, 0},
        {{12, 2, 1, 8}, 0, 0},
    };
    for (const FinFace& face : kFaces) {
        AddFace(scene, firstVertex + face.corners[0], firstVertex + face.corners[1],
                firstVertex + face.corners[2], firstVertex + face.corners[3], quadId,
                DoubleSidedFace, 0);
        SetFaceTextureRect(scene, face.rx, face.ry, 128, 128);
    }
}

}  // namespace scene
