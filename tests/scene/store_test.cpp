// Scene store: face indices and fields, the texture coordinate order, billboards and their
// setters on the compiled arrays.
#include <gtest/gtest.h>

#include "platform/recorder.h"
#include "scene/scene.h"

namespace {

class StoreTest : public ::testing::Test {
protected:
    scene::Scene scene;  // the scene under test, fresh for each

    void SetUp() override {
        platform::recorder::Reset();
    }
};

TEST_F(StoreTest, FacesGetConsecutiveIndicesAndKeepTheirFields) {
    EXPECT_EQ(scene::AddFace(scene, 1, 2, 3, 4, 7, scene::QuadFace, 0), 0);
    // Only the low 8 bits of the type are kept.
    EXPECT_EQ(scene::AddFace(scene, 5, 6, 7, 8, 9, 0x104, 128), 1);
    EXPECT_EQ(scene.store.currentFace, 1);

    const scene::SceneFace& face = scene.store.sceneFaces[1];
    EXPECT_EQ(face.corner1, 5);
    EXPECT_EQ(face.corner4, 8);
    EXPECT_EQ(face.quadId, 9);
    EXPECT_EQ(face.faceType, scene::DoubleSidedFace);
    EXPECT_EQ(face.transparency, 128.0f);
    EXPECT_EQ(face.hasTexCoords, 0);
    EXPECT_EQ(face.hasTextureRect, 0);

    // The mapping setters touch only the current (last) face.
    scene::SetFaceTextureRect(scene, 10, 20, 30, 40);
    EXPECT_EQ(scene.store.sceneFaces[0].hasTextureRect, 0);
    EXPECT_EQ(face.hasTextureRect, 1);
    EXPECT_EQ(face.textureRect[0], 10);
    EXPECT_EQ(face.textureRect[3], 40);
}

TEST_F(StoreTest, TexCoordsAreStoredInCornerOrder1423) {
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);
    scene::SetFaceTexCoords(scene, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    const float expectedUnit[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scene.store.sceneFaces[0].texCoords[i], expectedUnit[i]) << i;
    }
    // Distinct values pin every slot.
    scene::SetFaceTexCoords(scene, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    const float expected[8] = {1.0f, 2.0f, 7.0f, 8.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scene.store.sceneFaces[0].texCoords[i], expected[i]) << i;
    }
    EXPECT_EQ(scene.store.sceneFaces[0].hasTexCoords, 1);
}

TEST_F(StoreTest, MappingSettersOnAnEmptyStoreDoNothing) {
    scene::SetFaceTextureRect(scene, 1, 2, 3, 4);
    scene::SetFaceTexCoords(scene, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    EXPECT_TRUE(scene.store.sceneFaces.empty());
}

TEST_F(StoreTest, BillboardRecordsItsFaceAndCentreVertex) {
    scene::AddVertex(scene, 1.0f, 2.0f, 3.0f);
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);

    EXPECT_EQ(scene::AddBillboard(scene, 100, 10.0f, 20.0f, 30.0f, 64, 32, 5, 200), 0);
    ASSERT_EQ(scene.store.billboards.size(), 1u);
    EXPECT_EQ(scene.store.billboards[0].id, 100);
    EXPECT_EQ(scene.store.billboards[0].faceIndex, 2);
    EXPECT_EQ(scene.store.currentFace, 2);

    const scene::SceneFace& face = scene.store.sceneFaces[2];
    EXPECT_EQ(face.corner1, 1);  // the vertex added with it, the last one
    EXPECT_EQ(face.corner2, 64);
    EXPECT_EQ(face.corner3, 32);
    EXPECT_EQ(face.corner4, 0);
    EXPECT_EQ(face.quadId, 5);
    EXPECT_EQ(face.faceType, scene::BillboardFace);
    EXPECT_EQ(face.transparency, 200.0f);
    EXPECT_EQ(scene.store.sceneVertices[1].z, 30.0f);
}

TEST_F(StoreTest, SettersChangeOnlyTheFirstBillboardOfAnIdInTheCompiledArrays) {
    scene::AddBillboard(scene, 7, 1.0f, 1.0f, 1.0f, 10, 10, 3, 0);
    scene::AddBillboard(scene, 7, 2.0f, 2.0f, 2.0f, 20, 20, 3, 0);
    scene::AddBillboard(scene, 8, 3.0f, 3.0f, 3.0f, 30, 30, 3, 0);
    scene::CompileScene(scene);

    scene::SetBillboardTransparency(scene, 7, 99);
    scene::SetBillboardSize(scene, 7, 11, 12);
    scene::SetBillboardPosition(scene, 7, 5.0f, 6.0f, 7.0f);

    const scene::SceneFace& first = scene.arrays.faces[0];
    EXPECT_EQ(first.transparency, 99.0f);
    EXPECT_EQ(first.corner2, 11);
    EXPECT_EQ(first.corner3, 12);
    EXPECT_EQ(scene.arrays.worldVertices[0].x, 5.0f);
    EXPECT_EQ(scene.arrays.worldVertices[0].y, 6.0f);
    EXPECT_EQ(scene.arrays.worldVertices[0].z, 7.0f);

    const scene::SceneFace& second = scene.arrays.faces[1];
    EXPECT_EQ(second.transparency, 0.0f);
    EXPECT_EQ(second.corner2, 20);
    EXPECT_EQ(scene.arrays.worldVertices[1].x, 2.0f);

    // The store keeps the built values.
    EXPECT_EQ(scene.store.sceneFaces[0].transparency, 0.0f);
    EXPECT_EQ(scene.store.sceneVertices[0].x, 1.0f);
}

TEST_F(StoreTest, SettersIgnoreUnknownIdsAndUncompiledArrays) {
    scene::AddBillboard(scene, 7, 1.0f, 1.0f, 1.0f, 10, 10, 3, 0);
    // Not compiled yet: nothing to write, and nothing may break.
    scene::SetBillboardTransparency(scene, 7, 50);
    scene::SetBillboardSize(scene, 7, 1, 1);
    scene::SetBillboardPosition(scene, 7, 9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(scene.arrays.faces.empty());

    scene::CompileScene(scene);
    scene::SetBillboardTransparency(scene, 8, 50);
    scene::SetBillboardSize(scene, 8, 1, 1);
    scene::SetBillboardPosition(scene, 8, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(scene.arrays.faces[0].transparency, 0.0f);
    EXPECT_EQ(scene.arrays.faces[0].corner2, 10);
    EXPECT_EQ(scene.arrays.worldVertices[0].x, 1.0f);
}

// Two courses' scenes side by side: building, compiling and swaying one leaves the other as
// it was made, down to its vertex lookup (nothing is kept outside the value).
TEST_F(StoreTest, ScenesAreIndependentValues) {
    scene::Scene other;
    scene::BuildPalmTree(scene, 0, 0, 0, 100, 1000, 4, 1);
    scene::BuildPanel(scene, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, 3, 1, 1);
    scene::AddBillboard(scene, 1, 0.0f, 0.0f, 0.0f, 1, 1, 1, 0);
    scene::CompileScene(scene);
    scene::SetSwayStrength(scene, 40);
    scene::SwayPalms(scene, 1.0f);

    EXPECT_TRUE(other.store.sceneVertices.empty());
    EXPECT_TRUE(other.store.sceneFaces.empty());
    EXPECT_TRUE(other.store.palmObjects.empty());
    EXPECT_TRUE(other.store.billboards.empty());
    EXPECT_EQ(other.store.currentFace, -1);
    EXPECT_TRUE(other.arrays.worldVertices.empty());
    EXPECT_EQ(other.arrays.sceneCompiled, 0);
    EXPECT_EQ(other.builtFacesBegin, 0);
    EXPECT_EQ(other.builtFacesEnd, 0);
    EXPECT_EQ(other.swayPhase, 0.0f);
    EXPECT_EQ(other.swayStrength, 30);

    // The other scene's lookup does not find the first one's panel corner: it appends.
    EXPECT_EQ(scene::FindOrAddVertex(other, 10.0f, 0.0f, 10.0f), 0);
    EXPECT_EQ(other.store.sceneVertices.size(), 1u);
    // The first one still finds its own (the palm's 15 vertices come first).
    const size_t before = scene.store.sceneVertices.size();
    EXPECT_GE(scene::FindOrAddVertex(scene, 10.0f, 0.0f, 10.0f), 15);
    EXPECT_EQ(scene.store.sceneVertices.size(), before);
}

}  // namespace
