// Render arrays: the compiled copies of the store, their sizes and bounds, and what compiling
// again discards.
#include <gtest/gtest.h>

#include "platform/recorder.h"
#include "scene/scene.h"

namespace {

// CompileScene copies scene.store into scene.arrays, so each test fills the store, compiles, and
// compares the two sides.
class RenderArraysTest : public ::testing::Test {
protected:
    scene::Scene scene;  // the scene under test, fresh for each

    // The scene member is new for each test, but the recorder lives outside it and would carry its
    // state from one test to the next.
    void SetUp() override {
        platform::recorder::Reset();
    }
};

// Compares field by field with non-fatal checks, so one run reports each field that differs. A
// field added to SceneFace goes unchecked until it gets a line here.
void ExpectSameFace(const scene::SceneFace& a, const scene::SceneFace& b) {
    EXPECT_EQ(a.corner1, b.corner1);
    EXPECT_EQ(a.corner2, b.corner2);
    EXPECT_EQ(a.corner3, b.corner3);
    EXPECT_EQ(a.corner4, b.corner4);
    EXPECT_EQ(a.quadId, b.quadId);
    EXPECT_EQ(a.faceType, b.faceType);
    EXPECT_EQ(a.transparency, b.transparency);
    EXPECT_EQ(a.hasTexCoords, b.hasTexCoords);
    EXPECT_EQ(a.hasTextureRect, b.hasTextureRect);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.texCoords[i], b.texCoords[i]);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.textureRect[i], b.textureRect[i]);
    }
}

// Mixes a textured panel, a swaying palm and a billboard so that the copied faces and vertices
// come from different builders.
TEST_F(RenderArraysTest, CompileCopiesEveryVertexFaceAndRestPosition) {
    scene::BuildPanel(scene, {0, 0, 0}, {300, 0, 0}, {300, 50, 300}, {0, 50, 300}, 3, 3, 2);
    scene::TransformBuiltTexCoords(scene, 0.5f, 0.25f, 0.5f, 0.75f);
    scene::BuildPalmTree(scene, 100, 0, 200, 80, 1000, 4, 1);
    scene::AddBillboard(scene, 100, 1.0f, 2.0f, 3.0f, 40, 50, 6, 128);
    scene::CompileScene(scene);

    const auto& store = scene.store;
    const auto& arrays = scene.arrays;
    // The sizes are asserted, not just expected, because the loops below index the arrays by the
    // store's sizes and would read past the end of a shorter array.
    ASSERT_EQ(arrays.worldVertices.size(), store.sceneVertices.size());
    ASSERT_EQ(arrays.faces.size(), store.sceneFaces.size());
    ASSERT_EQ(arrays.restPositions.size(), store.restVertices.size());
    EXPECT_EQ(arrays.viewVertices.size(), store.sceneVertices.size());
    EXPECT_EQ(arrays.depthKeys.size(), store.sceneFaces.size());
    // The bounds are the last valid index, not a count, hence size minus one.
    EXPECT_EQ(arrays.lastVertexIndex, static_cast<int>(store.sceneVertices.size()) - 1);
    EXPECT_EQ(arrays.lastFaceIndex, static_cast<int>(store.sceneFaces.size()) - 1);
    EXPECT_EQ(arrays.sceneCompiled, 1);

    for (size_t k = 0; k < store.sceneVertices.size(); ++k) {
        EXPECT_EQ(arrays.worldVertices[k].x, store.sceneVertices[k].x) << k;
        EXPECT_EQ(arrays.worldVertices[k].y, store.sceneVertices[k].y) << k;
        EXPECT_EQ(arrays.worldVertices[k].z, store.sceneVertices[k].z) << k;
    }
    for (size_t k = 0; k < store.sceneFaces.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectSameFace(arrays.faces[k], store.sceneFaces[k]);
    }
    for (size_t k = 0; k < store.restVertices.size(); ++k) {
        EXPECT_EQ(arrays.restPositions[k].y, store.restVertices[k].y) << k;
    }
}

// An empty store compiles successfully and gives -1 for both bounds, so an inclusive loop from 0
// to the bound runs zero times. Three vertices and one face give 2 and 0.
TEST_F(RenderArraysTest, BoundsFollowTheStoreSize) {
    scene::CompileScene(scene);
    EXPECT_EQ(scene.arrays.lastVertexIndex, -1);
    EXPECT_EQ(scene.arrays.lastFaceIndex, -1);
    EXPECT_TRUE(scene.arrays.faces.empty());
    EXPECT_EQ(scene.arrays.sceneCompiled, 1);

    scene = scene::Scene{};
    scene::AddVertex(scene, 0.0f, 0.0f, 0.0f);
    scene::AddVertex(scene, 1.0f, 0.0f, 0.0f);
    scene::AddVertex(scene, 2.0f, 0.0f, 0.0f);
    scene::AddFace(scene, 0, 1, 2, 0, 1, scene::QuadFace, 0);
    scene::CompileScene(scene);
    EXPECT_EQ(scene.arrays.lastVertexIndex, 2);
    EXPECT_EQ(scene.arrays.lastFaceIndex, 0);
}

// Dirties the compiled arrays in several ways, then shows that a second compile rebuilds them from
// the store.
TEST_F(RenderArraysTest, CompilingAgainStartsFromTheStore) {
    scene::AddBillboard(scene, 5, 1.0f, 2.0f, 3.0f, 40, 50, 6, 0);
    scene::CompileScene(scene);
    scene.arrays.viewVertices[0].depth = 9.0f;
    scene.arrays.depthKeys[0].faceIndex = 4;
    // Moves only the compiled copy: after the second compile the vertex is back at x 1, the value
    // the store kept, not 7.
    scene::SetBillboardPosition(scene, 5, 7.0f, 7.0f, 7.0f);
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);  // after compiling: not in the arrays
    EXPECT_EQ(scene.arrays.faces.size(), 1u);
    EXPECT_EQ(scene.arrays.lastFaceIndex, 0);

    scene::CompileScene(scene);
    EXPECT_EQ(scene.arrays.faces.size(), 2u);
    EXPECT_EQ(scene.arrays.worldVertices[0].x, 1.0f);
    EXPECT_EQ(scene.arrays.viewVertices[0].depth, 0.0f);
    EXPECT_EQ(scene.arrays.depthKeys[0].faceIndex, 0);
}

}  // namespace
