// The heightmap terrain: the height grid read from a greyscale image, one textured face per
// cell, the bilinear ground height under any point and the walls along the world's edges.
// Start-up loads it once; the track layout, the cameras, the car and the dust ask heights.
#include <cmath>
#include <cstdint>
#include <string>

#include "course/course.h"
#include "course/quads.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "view/view.h"

namespace scene {

namespace {

using course::kTerrainQuad;
// Largest heightmap width accepted: a bigger grid would need gigabytes of faces.
constexpr int kMaxHeightmapWidth = 1025;
// Room reserved beyond the terrain for what start-up builds after it (sky, walls, track
// objects, billboards), so that those appends do not copy the whole terrain again.
constexpr size_t kHeadroom = 8192;
// Wall bottom below the ground, wall height, and the width of the strip on top.
constexpr float kWallSink = 150.0f;
constexpr float kWallHeight = 400.0f;
constexpr float kWallTopWidth = 500.0f;
using course::kWallQuad;
using course::kWallTopQuad;

// Reads the grid from the sprite. The image must be at least 2 pixels wide and at least as
// tall as wide (rows beyond the width are not used); anything else is treated as a failed load
// so that no pixel outside the image is ever asked for.
bool ReadHeightmap(TerrainGrid& terrain, int spriteId, int heightScale, int worldSize) {
    const int width = platform::SpriteWidth(spriteId);
    const int height = platform::SpriteHeight(spriteId);
    if (width < 2 || height < width || width > kMaxHeightmapWidth) {
        return false;
    }
    const int cells = width - 1;
    const float cellSize = static_cast<float>(static_cast<double>(worldSize) / cells);
    const double cellCeil = std::ceil(cellSize);
    if (!(cellCeil >= 1.0) || cellCeil > 1.0e6) {
        return false;  // a zero, negative or absurd world size gives no usable grid
    }

    terrain.loaded = 1;
    terrain.cells = cells;
    terrain.cellSize = static_cast<int32_t>(cellCeil);
    terrain.heights.assign(static_cast<size_t>(width) * width, 0);

    // Only the red channel counts; the bottom image row is the near edge zi = 0.
    platform::BeginDrawing(spriteId);
    for (int zi = 0; zi <= cells; ++zi) {
        for (int xi = 0; xi <= cells; ++xi) {
            const int red = platform::ReadPixel(xi, cells - zi) & 0xFF;
            const double exact = red * static_cast<double>(heightScale) / 255.0;
            const float scaled = static_cast<float>(exact);
            terrain.heights[static_cast<size_t>(xi) * width + zi] =
                view::Truncate(std::ceil(scaled));
        }
    }
    platform::EndDrawing();
    return true;
}

int32_t HeightSample(const TerrainGrid& grid, int xi, int zi) {
    return grid.heights[static_cast<size_t>(xi) * (grid.cells + 1) + zi];
}

// Top of a wall standing on ground height h.
float WallTop(float bottom) {
    return static_cast<float>(view::Round(bottom + kWallHeight));
}

}  // namespace

void LoadTerrain(Scene& scene, const std::string& heightmapPath, const std::string& texturePath,
                 int heightScale, int worldSize, int originX, int originZ) {
    SceneStore& store = scene.store;
    TerrainGrid& terrain = scene.terrain;
    scene.builtFacesBegin = static_cast<int32_t>(store.sceneFaces.size());

    terrain = TerrainGrid{};
    terrain.originX = originX;
    terrain.originZ = originZ;
    bool loaded = false;
    const int heightmap = platform::LoadSpriteHandle(heightmapPath);
    if (heightmap != platform::kNoTexture) {
        loaded = ReadHeightmap(terrain, heightmap, heightScale, worldSize);
        platform::FreeSprite(heightmap);
    }
    if (!loaded) {
        terrain = TerrainGrid{};
    }
    const int texture = platform::LoadTextureHandle(texturePath);
    if (texture != platform::kNoTexture) {
        platform::CreateQuad(kTerrainQuad, texture);
        scene.textures.push_back(texture);
        scene.quads.push_back(kTerrainQuad);
    }

    if (loaded) {
        const int cells = terrain.cells;
        const int points = cells + 1;
        const int64_t cellSize = terrain.cellSize;
        const int firstVertex = static_cast<int>(store.sceneVertices.size());
        store.sceneVertices.reserve(store.sceneVertices.size() +
                                    static_cast<size_t>(points) * points + kHeadroom);
        for (int zi = 0; zi <= cells; ++zi) {
            for (int xi = 0; xi <= cells; ++xi) {
                AddVertex(scene, static_cast<float>(originX + xi * cellSize),
                          static_cast<float>(HeightSample(terrain, xi, zi)),
                          static_cast<float>(originZ + zi * cellSize));
            }
        }

        const int f = platform::SpriteWidth(texture) / cells;  // texture pixels per cell
        auto vertexAt = [&](int xi, int zi) { return firstVertex + zi * points + xi; };
        store.sceneFaces.reserve(store.sceneFaces.size() + static_cast<size_t>(cells) * cells +
                                 kHeadroom);
        for (int zi = 0; zi < cells; ++zi) {
            for (int xi = 0; xi < cells; ++xi) {
                AddFace(scene, vertexAt(xi, zi + 1), vertexAt(xi + 1, zi + 1), vertexAt(xi + 1, zi),
                        vertexAt(xi, zi), kTerrainQuad, DoubleSidedFace, 0);
                SetFaceTextureRect(scene, f * xi, f * (cells - 1 - zi), f, f);
            }
        }
    }
    scene.builtFacesEnd = static_cast<int32_t>(store.sceneFaces.size());
}

float TerrainHeightAt(const TerrainGrid& terrain, int x, int z) {
    // A grid filled in by hand must still be whole before it is read.
    const size_t points = terrain.cells > 0 ? static_cast<size_t>(terrain.cells) + 1 : 0;
    if (terrain.loaded != 1 || terrain.cellSize <= 0 || terrain.heights.size() < points * points) {
        return 0.0f;
    }
    const int64_t dx = static_cast<int64_t>(x) - terrain.originX;
    const int64_t dz = static_cast<int64_t>(z) - terrain.originZ;
    const double cellSize = terrain.cellSize;
    // Truncated toward zero: a point just before the near edges still uses cell 0.
    const int64_t cx = static_cast<int64_t>(static_cast<double>(dx) / cellSize);
    const int64_t cz = static_cast<int64_t>(static_cast<double>(dz) / cellSize);
    if (cx < 0 || cz < 0 || cx >= terrain.cells || cz >= terrain.cells) {
        return 0.0f;
    }
    const double fx = static_cast<double>(dx - cx * terrain.cellSize);
    const double fz = static_cast<double>(dz - cz * terrain.cellSize);
    const int ix = static_cast<int>(cx);
    const int iz = static_cast<int>(cz);
    const double h00 = HeightSample(terrain, ix, iz);
    const double h10 = HeightSample(terrain, ix + 1, iz);
    const double h01 = HeightSample(terrain, ix, iz + 1);
    const double h11 = HeightSample(terrain, ix + 1, iz + 1);
    const float a = static_cast<float>(h00 + (h10 - h00) / cellSize * fx);
    const float b = static_cast<float>(h01 + (h11 - h01) / cellSize * fx);
    return static_cast<float>(a + (static_cast<double>(b) - a) / cellSize * fz);
}

void BuildBoundaryWalls(Scene& scene, int segments) {
    const TerrainGrid& terrain = scene.terrain;
    if (segments < 1) {
        return;
    }
    const float w = static_cast<float>(course::kWorldSize);
    const float s = w / static_cast<float>(segments);
    const float outer = w + kWallTopWidth;
    for (int i = 0; i < segments; ++i) {
        const float s0 = static_cast<float>(i) * s;
        const float s1 = s0 + s;
        const int r0 = view::Round(s0);
        const int r1 = view::Round(s1);
        const int edge = course::kWorldSize;

        // South, z = 0.
        float bottom0 = TerrainHeightAt(terrain, r0, 0) - kWallSink;
        float bottom1 = TerrainHeightAt(terrain, r1, 0) - kWallSink;
        float top0 = WallTop(bottom0);
        float top1 = WallTop(bottom1);
        AddFaceByCorners(scene, {s1, top1, 0.0f}, {s0, top0, 0.0f}, {s0, bottom0, 0.0f},
                         {s1, bottom1, 0.0f}, kWallQuad, QuadFace, 0);
        AddFaceByCorners(scene, {s1, top1, -kWallTopWidth}, {s0, top0, -kWallTopWidth},
                         {s0, top0, 0.0f}, {s1, top1, 0.0f}, kWallTopQuad, QuadFace, 0);
        SetFaceTextureRect(scene, 0, 128, 256, 128);

        // North, z = W.
        bottom0 = TerrainHeightAt(terrain, r0, edge) - kWallSink;
        bottom1 = TerrainHeightAt(terrain, r1, edge) - kWallSink;
        top0 = WallTop(bottom0);
        top1 = WallTop(bottom1);
        AddFaceByCorners(scene, {s0, top0, w}, {s1, top1, w}, {s1, bottom1, w}, {s0, bottom0, w},
                         kWallQuad, QuadFace, 0);
        AddFaceByCorners(scene, {s1, top1, w}, {s0, top0, w}, {s0, top0, outer}, {s1, top1, outer},
                         kWallTopQuad, QuadFace, 0);
        SetFaceTextureRect(scene, 0, 128, 256, 128);

        // West, x = 0.
        bottom0 = TerrainHeightAt(terrain, 0, r0) - kWallSink;
        bottom1 = TerrainHeightAt(terrain, 0, r1) - kWallSink;
        top0 = WallTop(bottom0);
        top1 = WallTop(bottom1);
        AddFaceByCorners(scene, {0.0f, top0, s0}, {0.0f, top1, s1}, {0.0f, bottom1, s1},
                         {0.0f, bottom0, s0}, kWallQuad, QuadFace, 0);
        AddFaceByCorners(scene, {-kWallTopWidth, top0, s0}, {-kWallTopWidth, top1, s1},
                         {0.0f, top1, s1}, {0.0f, top0, s0}, kWallTopQuad, QuadFace, 0);
        SetFaceTextureRect(scene, 0, 128, 256, 128);

        // East, x = W.
        bottom0 = TerrainHeightAt(terrain, edge, r0) - kWallSink;
        bottom1 = TerrainHeightAt(terrain, edge, r1) - kWallSink;
        top0 = WallTop(bottom0);
        top1 = WallTop(bottom1);
        AddFaceByCorners(scene, {w, top1, s1}, {w, top0, s0}, {w, bottom0, s0}, {w, bottom1, s1},
                         kWallQuad, QuadFace, 0);
        AddFaceByCorners(scene, {outer, top1, s1}, {outer, top0, s0}, {w, top0, s0}, {w, top1, s1},
                         kWallTopQuad, QuadFace, 0);
        SetFaceTextureRect(scene, 0, 128, 256, 128);
    }
}

void DropScene(const Scene& scene) {
    for (int quad : scene.quads) {
        platform::FreeQuad(quad);
    }
    for (int texture : scene.textures) {
        platform::FreeTexture(texture);
    }
}

}  // namespace scene
