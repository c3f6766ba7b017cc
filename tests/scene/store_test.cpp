// Scene store: face indices and fields, the texture coordinate order, billboards and their
// setters on the compiled arrays.
#include <gtest/gtest.h>

#include "platform/recorder.h"
#include "scene/scene.h"

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::recorder::Reset();
        scene::ResetScene();
    }
};

TEST_F(StoreTest, FacesGetConsecutiveIndicesAndKeepTheirFields) {
    EXPECT_EQ(scene::AddFace(1, 2, 3, 4, 7, scene::QuadFace, 0), 0);
    // Only the low 8 bits of the type are kept.
    EXPECT_EQ(scene::AddFace(5, 6, 7, 8, 9, 0x104, 128), 1);
    EXPECT_EQ(scene::store.currentFace, 1);

    const scene::SceneFace& face = scene::store.sceneFaces[1];
    EXPECT_EQ(face.corner1, 5);
    EXPECT_EQ(face.corner4, 8);
    EXPECT_EQ(face.quadId, 9);
    EXPECT_EQ(face.faceType, scene::DoubleSidedFace);
    EXPECT_EQ(face.transparency, 128.0f);
    EXPECT_EQ(face.hasTexCoords, 0);
    EXPECT_EQ(face.hasTextureRect, 0);

    // The mapping setters touch only the current (last) face.
    scene::SetFaceTextureRect(10, 20, 30, 40);
    EXPECT_EQ(scene::store.sceneFaces[0].hasTextureRect, 0);
    EXPECT_EQ(face.hasTextureRect, 1);
    EXPECT_EQ(face.textureRect[0], 10);
    EXPECT_EQ(face.textureRect[3], 40);
}

TEST_F(StoreTest, TexCoordsAreStoredInCornerOrder1423) {
    scene::AddFace(0, 0, 0, 0, 1, scene::QuadFace, 0);
    scene::SetFaceTexCoords(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    const float expectedUnit[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scene::store.sceneFaces[0].texCoords[i], expectedUnit[i]) << i;
    }
    // Distinct values pin every slot.
    scene::SetFaceTexCoords(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    const float expected[8] = {1.0f, 2.0f, 7.0f, 8.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scene::store.sceneFaces[0].texCoords[i], expected[i]) << i;
    }
    EXPECT_EQ(scene::store.sceneFaces[0].hasTexCoords, 1);
}

TEST_F(StoreTest, MappingSettersOnAnEmptyStoreDoNothing) {
    scene::SetFaceTextureRect(1, 2, 3, 4);
    scene::SetFaceTexCoords(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    EXPECT_TRUE(scene::store.sceneFaces.empty());
}

TEST_F(StoreTest, BillboardRecordsItsFaceAndCentreVertex) {
    scene::AddVertex(1.0f, 2.0f, 3.0f);
    scene::AddFace(0, 0, 0, 0, 1, scene::QuadFace, 0);
    scene::AddFace(0, 0, 0, 0, 1, scene::QuadFace, 0);

    EXPECT_EQ(scene::AddBillboard(100, 10.0f, 20.0f, 30.0f, 64, 32, 5, 200), 0);
    ASSERT_EQ(scene::store.billboards.size(), 1u);
    EXPECT_EQ(scene::store.billboards[0].id, 100);
    EXPECT_EQ(scene::store.billboards[0].faceIndex, 2);
    EXPECT_EQ(scene::store.currentFace, 2);

    const scene::SceneFace& face = scene::store.sceneFaces[2];
    EXPECT_EQ(face.corner1, 1);  // the vertex added with it, the last one
    EXPECT_EQ(face.corner2, 64);
    EXPECT_EQ(face.corner3, 32);
    EXPECT_EQ(face.corner4, 0);
    EXPECT_EQ(face.quadId, 5);
    EXPECT_EQ(face.faceType, scene::BillboardFace);
    EXPECT_EQ(face.transparency, 200.0f);
    EXPECT_EQ(scene::store.sceneVertices[1].z, 30.0f);
}

TEST_F(StoreTest, SettersChangeOnlyTheFirstBillboardOfAnIdInTheCompiledArrays) {
    scene::AddBillboard(7, 1.0f, 1.0f, 1.0f, 10, 10, 3, 0);
    scene::AddBillboard(7, 2.0f, 2.0f, 2.0f, 20, 20, 3, 0);
    scene::AddBillboard(8, 3.0f, 3.0f, 3.0f, 30, 30, 3, 0);
    scene::CompileScene();

    scene::SetBillboardTransparency(7, 99);
    scene::SetBillboardSize(7, 11, 12);
    scene::SetBillboardPosition(7, 5.0f, 6.0f, 7.0f);

    const scene::SceneFace& first = scene::arrays.faces[0];
    EXPECT_EQ(first.transparency, 99.0f);
    EXPECT_EQ(first.corner2, 11);
    EXPECT_EQ(first.corner3, 12);
    EXPECT_EQ(scene::arrays.worldVertices[0].x, 5.0f);
    EXPECT_EQ(scene::arrays.worldVertices[0].y, 6.0f);
    EXPECT_EQ(scene::arrays.worldVertices[0].z, 7.0f);

    const scene::SceneFace& second = scene::arrays.faces[1];
    EXPECT_EQ(second.transparency, 0.0f);
    EXPECT_EQ(second.corner2, 20);
    EXPECT_EQ(scene::arrays.worldVertices[1].x, 2.0f);

    // The store keeps the built values.
    EXPECT_EQ(scene::store.sceneFaces[0].transparency, 0.0f);
    EXPECT_EQ(scene::store.sceneVertices[0].x, 1.0f);
}

TEST_F(StoreTest, SettersIgnoreUnknownIdsAndUncompiledArrays) {
    scene::AddBillboard(7, 1.0f, 1.0f, 1.0f, 10, 10, 3, 0);
    // Not compiled yet: nothing to write, and nothing may break.
    scene::SetBillboardTransparency(7, 50);
    scene::SetBillboardSize(7, 1, 1);
    scene::SetBillboardPosition(7, 9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(scene::arrays.faces.empty());

    scene::CompileScene();
    scene::SetBillboardTransparency(8, 50);
    scene::SetBillboardSize(8, 1, 1);
    scene::SetBillboardPosition(8, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(scene::arrays.faces[0].transparency, 0.0f);
    EXPECT_EQ(scene::arrays.faces[0].corner2, 10);
    EXPECT_EQ(scene::arrays.worldVertices[0].x, 1.0f);
}

TEST_F(StoreTest, ResetSceneEmptiesEverything) {
    scene::BuildPalmTree(0, 0, 0, 100, 1000, 4, 1);
    scene::BuildPanel({0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, 3, 1, 1);
    scene::AddBillboard(1, 0.0f, 0.0f, 0.0f, 1, 1, 1, 0);
    scene::CompileScene();
    scene::SetSwayStrength(40);
    scene::swayPhase = 100.0f;

    scene::ResetScene();
    EXPECT_TRUE(scene::store.sceneVertices.empty());
    EXPECT_TRUE(scene::store.sceneFaces.empty());
    EXPECT_TRUE(scene::store.restVertices.empty());
    EXPECT_TRUE(scene::store.palmObjects.empty());
    EXPECT_TRUE(scene::store.billboards.empty());
    EXPECT_EQ(scene::store.currentFace, -1);
    EXPECT_TRUE(scene::arrays.worldVertices.empty());
    EXPECT_EQ(scene::arrays.sceneCompiled, 0);
    EXPECT_EQ(scene::arrays.lastFaceIndex, -1);
    EXPECT_EQ(scene::builtFacesBegin, 0);
    EXPECT_EQ(scene::builtFacesEnd, 0);
    EXPECT_EQ(scene::swayPhase, 0.0f);
    EXPECT_EQ(scene::swayStrength, 30);
    EXPECT_EQ(scene::terrain.loaded, 0);
    EXPECT_EQ(scene::skyBox.loaded, 0);

    // The vertex lookup starts afresh too: the old panel's corners are gone.
    EXPECT_EQ(scene::FindOrAddVertex(10.0f, 0.0f, 10.0f), 0);
    EXPECT_EQ(scene::store.sceneVertices.size(), 1u);
}

}  // namespace
