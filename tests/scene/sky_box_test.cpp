// Sky box: vertices, faces and texture quarters, the optional bottom, missing pictures, and the
// cube following the camera.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/recorder.h"
#include "scene/scene.h"
#include "support/numbered_cameras.h"
#include "view/view.h"

namespace {

const std::string kFolder = "files\\testsky";

// The picture is two rows high and takes four bytes a pixel, so a width of 1024 needs 8192 bytes.
// The quarters still come out 512 high, which shows that their size follows the width alone.
void AddPicture(const std::string& path, int width) {
    platform::recorder::AddImage(path, width, 2, std::vector<uint8_t>(size_t(width) * 2 * 4, 90));
}

class SkyBoxTest : public ::testing::Test {
protected:
    scene::Scene scene;  // the scene under test, fresh for each

    // Pictures, quads and cameras are kept outside the scene, so a new scene alone would not clear
    // what an earlier test left in them.
    void SetUp() override {
        platform::recorder::Reset();
        testcam::ResetCameras();
    }

    // The five sides; the bottom only when asked. The size query uses a forward slash.
    static void AddFolder(bool bottom, int frontWidth = 1024) {
        AddPicture(kFolder + "\\front.jpg", frontWidth);
        for (const char* name : {"\\right.jpg", "\\back.jpg", "\\left.jpg", "\\top.jpg"}) {
            AddPicture(kFolder + name, 1024);
        }
        if (bottom) {
            AddPicture(kFolder + "\\bottom.jpg", 1024);
            AddPicture(kFolder + "/bottom.jpg", 1024);
        }
    }
};

// The rectangle is x, y, width, height. The flag must be set even when all four are zero, as for a
// side without its picture.
void ExpectRect(const scene::SceneFace& face, int x, int y, int w, int h) {
    EXPECT_EQ(face.hasTextureRect, 1);
    EXPECT_EQ(face.textureRect[0], x);
    EXPECT_EQ(face.textureRect[1], y);
    EXPECT_EQ(face.textureRect[2], w);
    EXPECT_EQ(face.textureRect[3], h);
}

// Five sides of four quarters give 20 faces. The one vertex added beforehand takes index 0, so the
// sky's 26 start at 1 and the store ends with 27; the "1 +" in the indices below is that shift.
TEST_F(SkyBoxTest, FiveSidesGiveTwentyFacesOnTwentySixVertices) {
    AddFolder(false);
    scene::AddVertex(scene, 5.0f, 5.0f, 5.0f);
    scene::LoadSkyBox(scene, kFolder);

    EXPECT_EQ(scene.skyBox.loaded, 1);
    EXPECT_EQ(scene.skyBox.scale, 500000);
    EXPECT_EQ(scene.skyBox.firstQuad, 2100);
    EXPECT_EQ(scene.skyBox.firstVertex, 1);
    ASSERT_EQ(scene.store.sceneVertices.size(), 27u);
    // In the store the sky's vertices stay collapsed at zero; the cube's shape is held in
    // skyOffsets and is applied when the box is centred on a camera.
    for (size_t k = 1; k < 27; ++k) {
        EXPECT_EQ(scene.store.sceneVertices[k].x, 0.0f);
        EXPECT_EQ(scene.store.sceneVertices[k].y, 0.0f);
    }
    ASSERT_EQ(scene.store.sceneFaces.size(), 20u);
    // Each side's quad draws its picture, a texture the scene keeps and frees with it.
    const char* const sides[] = {"front.jpg", "right.jpg", "back.jpg", "left.jpg", "top.jpg"};
    ASSERT_EQ(scene.textures.size(), 5u);
    for (int side = 0; side < 5; ++side) {
        const int texture = platform::recorder::QuadTexture(2100 + side);
        EXPECT_EQ(platform::recorder::SpriteName(texture), sides[side]) << side;
        EXPECT_EQ(scene.textures[static_cast<size_t>(side)], texture) << side;
    }
    EXPECT_FALSE(platform::QuadExists(2105));
    // Dropping the scene removes the quads and frees the textures, whose width then reads 0. The
    // loop still reads the handles from scene.textures and the checks below still read the faces,
    // so both lists must outlive the drop.
    scene::DropScene(scene);
    for (int side = 0; side < 5; ++side) {
        EXPECT_FALSE(platform::QuadExists(2100 + side)) << side;
        EXPECT_EQ(platform::SpriteWidth(scene.textures[static_cast<size_t>(side)]), 0) << side;
    }

    const scene::SceneFace& front1 = scene.store.sceneFaces[0];
    EXPECT_EQ(front1.corner1, 1 + 0);
    EXPECT_EQ(front1.corner2, 1 + 1);
    EXPECT_EQ(front1.corner3, 1 + 9);
    EXPECT_EQ(front1.corner4, 1 + 8);
    EXPECT_EQ(front1.quadId, 2100);
    EXPECT_EQ(front1.faceType, scene::SkyFace);
    EXPECT_EQ(front1.transparency, 0.0f);
    ExpectRect(front1, 0, 0, 512, 512);
    ExpectRect(scene.store.sceneFaces[1], 512, 0, 512, 512);
    ExpectRect(scene.store.sceneFaces[2], 0, 512, 512, 512);
    const scene::SceneFace& front4 = scene.store.sceneFaces[3];
    EXPECT_EQ(front4.corner1, 1 + 9);
    EXPECT_EQ(front4.corner4, 1 + 17);
    ExpectRect(front4, 512, 512, 512, 512);

    // Faces run side by side, four to each, so 13 is side 3 (left), second quarter: 3 * 4 + 1. Its
    // edge goes from sky vertex 7 back to 0, closing the ring of eight around the box.
    const scene::SceneFace& left2 = scene.store.sceneFaces[13];
    EXPECT_EQ(left2.corner1, 1 + 7);
    EXPECT_EQ(left2.corner2, 1 + 0);
    EXPECT_EQ(left2.quadId, 2103);
    const scene::SceneFace& top4 = scene.store.sceneFaces[19];
    EXPECT_EQ(top4.corner1, 1 + 24);
    EXPECT_EQ(top4.corner4, 1 + 1);
    EXPECT_EQ(top4.quadId, 2104);

    // Offsets are the unit points times 500000.
    EXPECT_EQ(scene.skyOffsets[0].x, -500000.0f);
    EXPECT_EQ(scene.skyOffsets[0].z, 500000.0f);
    EXPECT_EQ(scene.skyOffsets[24].y, 500000.0f);
    EXPECT_EQ(scene.skyOffsets[13].z, -500000.0f);
}

// No vertex is added first here, so the corner numbers are the sky's own, without a shift. The
// bottom's faces follow the other twenty, as 20 to 23, and use quad 2100 + 5.
TEST_F(SkyBoxTest, BottomPictureAddsFourFaces) {
    AddFolder(true);
    scene::LoadSkyBox(scene, kFolder);
    ASSERT_EQ(scene.store.sceneFaces.size(), 24u);
    const scene::SceneFace& bottom1 = scene.store.sceneFaces[20];
    EXPECT_EQ(bottom1.quadId, 2105);
    EXPECT_EQ(bottom1.corner1, 16);
    EXPECT_EQ(bottom1.corner3, 25);
    ExpectRect(scene.store.sceneFaces[23], 512, 512, 512, 512);
    EXPECT_EQ(platform::recorder::SpriteName(platform::recorder::QuadTexture(2105)), "bottom.jpg");
}

// 1023 / 2 gives 511, so the fourth quarter covers columns 511 to 1021 and the last column is left
// out. Each side uses its own picture's width: face 4, the first of the right side, still gets
// 512.
TEST_F(SkyBoxTest, QuarterSizeIsHalfTheWidthRoundedDown) {
    AddFolder(false, 1023);
    scene::LoadSkyBox(scene, kFolder);
    ExpectRect(scene.store.sceneFaces[3], 511, 511, 511, 511);
    ExpectRect(scene.store.sceneFaces[4], 0, 0, 512, 512);  // the right side is 1024 wide
}

// Only the front picture exists. The other sides keep their faces and quad numbers, so the
// numbering does not shift: face 5 is the right side's second quarter and names quad 2101, though
// that quad was never made.
TEST_F(SkyBoxTest, MissingSidePictureLeavesEmptyQuartersAndNoQuad) {
    AddPicture(kFolder + "\\front.jpg", 1024);
    scene::LoadSkyBox(scene, kFolder);
    EXPECT_EQ(scene.store.sceneFaces.size(), 20u);
    EXPECT_FALSE(platform::QuadExists(2101));
    ExpectRect(scene.store.sceneFaces[5], 0, 0, 0, 0);
    EXPECT_EQ(scene.store.sceneFaces[5].quadId, 2101);
}

// Vertex 0 and the uncentred sky vertices share the origin in the store, and the lookup accepts a
// point up to half a unit off on an axis. The last match wins, so the answer is 26, the final sky
// vertex, not 0.
TEST_F(SkyBoxTest, PointAtTheOriginResolvesToTheLastSkyVertex) {
    AddFolder(false);
    scene::AddVertex(scene, 0.0f, 0.0f, 0.0f);
    scene::LoadSkyBox(scene, kFolder);
    EXPECT_EQ(scene::FindOrAddVertex(scene, 0.3f, -0.4f, 0.5f), 1 + 25);
}

TEST_F(SkyBoxTest, CentringMovesOnlyTheCompiledSkyVertices) {
    scene::AddVertex(scene, 7.0f, 8.0f, 9.0f);
    scene::CompileScene(scene);
    scene::CenterSkyBoxOnCamera(scene, testcam::CurrentCamera());  // no sky yet: nothing moves
    EXPECT_EQ(scene.arrays.worldVertices[0].x, 7.0f);

    scene = scene::Scene{};
    AddFolder(false);
    scene::AddVertex(scene, 7.0f, 8.0f, 9.0f);
    scene::LoadSkyBox(scene, kFolder);
    scene::CenterSkyBoxOnCamera(
        scene, testcam::CurrentCamera());  // not compiled yet: nothing to write, nothing breaks
    // Centring writes to the compiled vertices, so it takes effect only once the sky has been
    // loaded and the scene compiled, in that order.
    scene::CompileScene(scene);

    testcam::CurrentCamera().x = 100.0f;
    testcam::CurrentCamera().y = 200.0f;
    testcam::CurrentCamera().z = -300.0f;
    testcam::List().changed = 0;
    scene::CenterSkyBoxOnCamera(scene, testcam::CurrentCamera());

    // Each vertex becomes camera plus offset. The top centre's offset is (0, 500000, 0), giving y
    // 200 + 500000 = 500200; vertex 22 has -500000 on all three axes, giving x 100 - 500000 =
    // -499900.
    const scene::SceneVertex& top = scene.arrays.worldVertices[1 + 24];
    EXPECT_EQ(top.x, 100.0f);
    EXPECT_EQ(top.y, 500200.0f);
    EXPECT_EQ(top.z, -300.0f);
    const scene::SceneVertex& corner = scene.arrays.worldVertices[1 + 22];
    EXPECT_EQ(corner.x, -499900.0f);
    EXPECT_EQ(corner.y, -499800.0f);
    EXPECT_EQ(corner.z, -500300.0f);
    EXPECT_EQ(scene.arrays.worldVertices[0].x, 7.0f);
    // The store keeps its zeros, so compiling again collapses the sky until it is centred once
    // more.
    EXPECT_EQ(scene.store.sceneVertices[1 + 24].y, 0.0f);
    // Centring only reads the camera, so it must not mark the camera list as changed.
    EXPECT_EQ(testcam::List().changed, 0);
}

}  // namespace
