// Heightmap terrain: the grid and faces built from a synthetic heightmap, the bilinear ground
// height, bad heightmaps, and the boundary walls standing on the terrain.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/recorder.h"
#include "scene/scene.h"

namespace {

// Names that exist nowhere on disk: the tests run from the repository root, beside files/.
const char* const kHeightmap = "fixture\\trrndesert.bmp";
const char* const kTexture = "fixture\\trrndesert.jpg";
constexpr int kTerrainQuad = 2007;

// An image whose pixel (column, row) has the RGB colour fn returns.
void AddImage(const std::string& path, int width, int height,
              const std::function<int(int, int)>& fn) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int rgb = fn(column, row);
            uint8_t* p = &rgba[(static_cast<size_t>(row) * width + column) * 4];
            p[0] = rgb & 255;
            p[1] = (rgb >> 8) & 255;
            p[2] = (rgb >> 16) & 255;
        }
    }
    platform::recorder::AddImage(path, width, height, rgba);
}

int Height(const scene::Scene& scene, int xi, int zi) {
    return scene.terrain.heights[static_cast<size_t>(xi) * (scene.terrain.cells + 1) + zi];
}

class TerrainTest : public ::testing::Test {
protected:
    scene::Scene scene;  // the scene under test, fresh for each

    void SetUp() override {
        platform::recorder::Reset();
        AddImage(kTexture, 1024, 1024, [](int, int) { return 0x808080; });
    }
};

// Grid point (xi, zi) is the pixel in column xi and row 128 - zi; green and blue do not count.
int GameMapRed(int column, int row) {
    const int xi = column;
    const int zi = 128 - row;
    if (zi == 0 && xi < 4) {
        const int reds[4] = {0, 1, 255, 128};
        return reds[xi];
    }
    if (xi == 5 && zi == 7) {
        return 51;
    }
    return (xi * 7 + zi * 3) % 256;
}

TEST_F(TerrainTest, GameSizedMapBuildsGridVerticesAndFaces) {
    AddImage(kHeightmap, 129, 129,
             [](int column, int row) { return GameMapRed(column, row) | 0xC8C800; });
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);  // an earlier face
    scene::LoadTerrain(scene, kHeightmap, kTexture, 6250, 51200, 0, 0);

    EXPECT_EQ(scene.terrain.loaded, 1);
    EXPECT_EQ(scene.terrain.cells, 128);
    EXPECT_EQ(scene.terrain.cellSize, 400);
    EXPECT_EQ(scene.store.sceneVertices.size(), 16641u);
    EXPECT_EQ(scene.store.sceneFaces.size(), 1u + 16384u);
    EXPECT_EQ(scene.builtFacesBegin, 1);
    EXPECT_EQ(scene.builtFacesEnd, 16385);

    // Red 0, 1, 255, 128 and an exact 51: ceil(red * 6250 / 255).
    const int expected[4] = {0, 25, 6250, 3138};
    for (int xi = 0; xi < 4; ++xi) {
        EXPECT_EQ(Height(scene, xi, 0), expected[xi]) << xi;
    }
    EXPECT_EQ(Height(scene, 5, 7), 1250);

    // Vertex (xi, zi) has index zi * 129 + xi and sits at (xi * 400, height, zi * 400).
    const scene::SceneVertex& v = scene.store.sceneVertices[7 * 129 + 5];
    EXPECT_EQ(v.x, 2000.0f);
    EXPECT_EQ(v.y, 1250.0f);
    EXPECT_EQ(v.z, 2800.0f);
    const scene::SceneVertex& corner = scene.store.sceneVertices[16640];
    EXPECT_EQ(corner.x, 51200.0f);
    EXPECT_EQ(corner.z, 51200.0f);
    EXPECT_EQ(corner.y, static_cast<float>(Height(scene, 128, 128)));

    // First cell: V(0,1), V(1,1), V(1,0), V(0,0); texture squares of 1024 / 128 = 8 pixels,
    // the near row at the bottom of the texture.
    const scene::SceneFace& first = scene.store.sceneFaces[1];
    EXPECT_EQ(first.corner1, 129);
    EXPECT_EQ(first.corner2, 130);
    EXPECT_EQ(first.corner3, 1);
    EXPECT_EQ(first.corner4, 0);
    EXPECT_EQ(first.quadId, kTerrainQuad);
    EXPECT_EQ(first.faceType, scene::DoubleSidedFace);
    const int firstRect[4] = {0, 1016, 8, 8};
    const scene::SceneFace& last = scene.store.sceneFaces[16384];
    const int lastRect[4] = {1016, 0, 8, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first.textureRect[i], firstRect[i]) << i;
        EXPECT_EQ(last.textureRect[i], lastRect[i]) << i;
    }
    EXPECT_EQ(last.corner1, 128 * 129 + 127);

    // The heightmap sprite made way for the texture and its quad, which the scene keeps.
    const int texture = platform::recorder::QuadTexture(kTerrainQuad);
    EXPECT_EQ(platform::SpriteWidth(texture), 1024);
    EXPECT_EQ(scene.textures, std::vector<int>{texture});
    EXPECT_EQ(scene.quads, std::vector<int>{kTerrainQuad});
    int handed = 0;  // the heightmap's sprite is gone: the texture is the one picture left
    for (int id = platform::kFirstHandedId; id < platform::kFirstHandedId + platform::kHandedIds;
         ++id) {
        handed += platform::SpriteWidth(id) > 0 ? 1 : 0;
    }
    EXPECT_EQ(handed, 1);
    scene::DropScene(scene);
    EXPECT_EQ(platform::SpriteWidth(texture), 0);
    EXPECT_FALSE(platform::QuadExists(kTerrainQuad));
}

TEST_F(TerrainTest, HeightAtInterpolatesWithinCells) {
    // 3 x 3 samples, cells of 400, origin (1000, 2000). Reds 51 / 102 / 255 give 1250 / 2500 /
    // 6250. Rows from the top: zi = 2, 1, 0.
    const int reds[3][3] = {{0, 0, 0}, {102, 255, 0}, {0, 51, 102}};
    AddImage(kHeightmap, 3, 3, [&](int column, int row) { return reds[row][column]; });
    scene::LoadTerrain(scene, kHeightmap, kTexture, 6250, 800, 1000, 2000);
    ASSERT_EQ(scene.terrain.cellSize, 400);
    ASSERT_EQ(Height(scene, 1, 1), 6250);

    struct Case {
        int x, z;
        float expected;
    };
    const Case cases[] = {
        {1400, 2400, 6250.0f},    // on a grid point
        {1200, 2000, 625.0f},     // halfway along x: the mean
        {1200, 2200, 2500.0f},    // centre of the first cell
        {1799, 2000, 2496.875f},  // last unit before the far edge
        {800, 2000, -625.0f},     // just before the near edge: the first cell's slope goes on
        {1000, 1801, -1243.75f},  // dz = -199 is cell 0 too: 2500 / 400 * -199
        {600, 2000, 0.0f},        // a whole cell before the edge
        {1800, 2000, 0.0f},       // the far edge itself
        {1400, 2800, 0.0f},      {-100000, 2000, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene::TerrainHeightAt(scene.terrain, c.x, c.z), c.expected)
            << c.x << ", " << c.z;
    }
}

TEST_F(TerrainTest, BadHeightmapsLeaveNoTerrainButLoadTheTexture) {
    struct Case {
        const char* name;
        int width, height;  // 0: no image at all
    };
    const Case cases[] = {
        {"missing", 0, 0}, {"one pixel", 1, 1}, {"wider than tall", 4, 3}, {"one row", 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::recorder::Reset();
        scene = scene::Scene{};
        AddImage(kTexture, 256, 256, [](int, int) { return 0x808080; });
        if (c.width > 0) {
            AddImage(kHeightmap, c.width, c.height, [](int, int) { return 200; });
        }
        scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);
        scene::LoadTerrain(scene, kHeightmap, kTexture, 6250, 51200, 0, 0);

        EXPECT_EQ(scene.terrain.loaded, 0);
        EXPECT_TRUE(scene.store.sceneVertices.empty());
        EXPECT_EQ(scene.store.sceneFaces.size(), 1u);
        EXPECT_EQ(scene.builtFacesBegin, 1);
        EXPECT_EQ(scene.builtFacesEnd, 1);
        EXPECT_EQ(scene::TerrainHeightAt(scene.terrain, 0, 0), 0.0f);
        EXPECT_EQ(scene::TerrainHeightAt(scene.terrain, 400, 400), 0.0f);
        EXPECT_TRUE(platform::QuadExists(kTerrainQuad));

        // The walls then stand on height 0: bottom -150, top 250.
        scene::BuildBoundaryWalls(scene, 1);
        const scene::SceneFace& wall = scene.store.sceneFaces[1];
        EXPECT_EQ(scene.store.sceneVertices[wall.corner1].y, 250.0f);
        EXPECT_EQ(scene.store.sceneVertices[wall.corner3].y, -150.0f);
    }
}

TEST_F(TerrainTest, TallHeightmapUsesItsTopSquare) {
    // 3 wide, 5 tall: grid rows come from image rows 2, 1, 0; the two bottom rows are unused.
    AddImage(kHeightmap, 3, 5, [](int, int row) { return row < 3 ? 51 : 255; });
    scene::LoadTerrain(scene, kHeightmap, kTexture, 6250, 800, 0, 0);
    ASSERT_EQ(scene.terrain.loaded, 1);
    EXPECT_EQ(scene.terrain.cells, 2);
    for (int xi = 0; xi <= 2; ++xi) {
        for (int zi = 0; zi <= 2; ++zi) {
            EXPECT_EQ(Height(scene, xi, zi), 1250) << xi << ", " << zi;
        }
    }
}

TEST_F(TerrainTest, MissingTextureKeepsFacesWithoutQuad) {
    platform::recorder::Reset();
    AddImage(kHeightmap, 5, 5, [](int, int) { return 10; });
    scene::LoadTerrain(scene, kHeightmap, "files\\nothing.jpg", 6250, 51200, 0, 0);
    EXPECT_EQ(scene.terrain.loaded, 1);
    EXPECT_EQ(scene.terrain.cellSize, 12800);
    EXPECT_EQ(scene.store.sceneFaces.size(), 16u);
    EXPECT_FALSE(platform::QuadExists(kTerrainQuad));
    EXPECT_EQ(scene.store.sceneFaces[0].textureRect[2], 0);
}

TEST_F(TerrainTest, CellSizeIsRoundedUp) {
    AddImage(kHeightmap, 256, 256, [](int, int) { return 0; });
    scene::LoadTerrain(scene, kHeightmap, kTexture, 6250, 51200, 0, 0);
    EXPECT_EQ(scene.terrain.cellSize, 201);  // 51200 / 255 = 200.78
    EXPECT_EQ(scene.terrain.cells, 255);
}

TEST_F(TerrainTest, BoundaryWallsFollowTheGround) {
    // Red 40 everywhere: ground 981 inside the grid, 0 on the far edges x or z = 51200.
    AddImage(kHeightmap, 129, 129, [](int, int) { return 40; });
    scene::LoadTerrain(scene, kHeightmap, kTexture, 6250, 51200, 0, 0);
    const int base = static_cast<int>(scene.store.sceneFaces.size());
    scene::BuildBoundaryWalls(scene, 40);
    ASSERT_EQ(scene.store.sceneFaces.size(), static_cast<size_t>(base) + 320u);

    auto corner = [this](int face, int n) {
        const scene::SceneFace& f = scene.store.sceneFaces[face];
        const int corners[4] = {f.corner1, f.corner2, f.corner3, f.corner4};
        return scene.store.sceneVertices[corners[n]];
    };
    struct Case {
        const char* name;
        int face;  // segment * 8 + side slot
        scene::SceneVertex expected[4];
    };
    const Case cases[] = {
        {"south wall, segment 0", 0, {{1280, 1231, 0}, {0, 1231, 0}, {0, 831, 0}, {1280, 831, 0}}},
        {"south top, segment 0",
         1,
         {{1280, 1231, -500}, {0, 1231, -500}, {0, 1231, 0}, {1280, 1231, 0}}},
        {"north wall on height 0",
         2,
         {{0, 250, 51200}, {1280, 250, 51200}, {1280, -150, 51200}, {0, -150, 51200}}},
        {"north top",
         3,
         {{1280, 250, 51200}, {0, 250, 51200}, {0, 250, 51700}, {1280, 250, 51700}}},
        {"west wall", 4, {{0, 1231, 0}, {0, 1231, 1280}, {0, 831, 1280}, {0, 831, 0}}},
        {"west top", 5, {{-500, 1231, 0}, {-500, 1231, 1280}, {0, 1231, 1280}, {0, 1231, 0}}},
        {"east wall on height 0",
         6,
         {{51200, 250, 1280}, {51200, 250, 0}, {51200, -150, 0}, {51200, -150, 1280}}},
        {"east top", 7, {{51700, 250, 1280}, {51700, 250, 0}, {51200, 250, 0}, {51200, 250, 1280}}},
        {"south wall, last segment: far end on 0",
         39 * 8,
         {{51200, 250, 0}, {49920, 1231, 0}, {49920, 831, 0}, {51200, -150, 0}}},
        {"west wall, last segment: far end on 0",
         39 * 8 + 4,
         {{0, 1231, 49920}, {0, 250, 51200}, {0, -150, 51200}, {0, 831, 49920}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 4; ++n) {
            const scene::SceneVertex v = corner(base + c.face, n);
            EXPECT_EQ(v.x, c.expected[n].x) << n;
            EXPECT_EQ(v.y, c.expected[n].y) << n;
            EXPECT_EQ(v.z, c.expected[n].z) << n;
        }
    }

    const scene::SceneFace& wall = scene.store.sceneFaces[base];
    const scene::SceneFace& top = scene.store.sceneFaces[base + 1];
    EXPECT_EQ(wall.quadId, 15);
    EXPECT_EQ(wall.hasTextureRect, 0);
    EXPECT_EQ(wall.faceType, scene::QuadFace);
    EXPECT_EQ(top.quadId, 16);
    EXPECT_EQ(top.hasTextureRect, 1);
    const int band[4] = {0, 128, 256, 128};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(top.textureRect[i], band[i]);
    }
    // Corners are shared: the top strip's inner edge and the next segment's wall.
    EXPECT_EQ(top.corner3, wall.corner2);
    EXPECT_EQ(top.corner4, wall.corner1);
    EXPECT_EQ(scene.store.sceneFaces[base + 8].corner2, wall.corner1);
}

}  // namespace
