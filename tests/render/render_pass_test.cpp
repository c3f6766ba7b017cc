// The frame render pass on the recording backend: projection, culling, alpha, billboards,
// texturing, filtering, the sort and the quad calls it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/recorder.h"
#include "render/render.h"
#include "scene/scene.h"
#include "support/numbered_cameras.h"
#include "support/session.h"
#include "view/view.h"

namespace {

namespace recorder = platform::recorder;
using scene::SceneFace;
using scene::SceneVertex;

constexpr int kQuad = 1;  // a quad on a 256 x 256 texture

// Tests describe a world in vertices and faces, and Render() compiles it, runs one pass with the
// current camera and hands back the recorded quads. Tests that must keep an earlier projection, or
// that add movers, call RenderScene themselves, because Render() refills the arrays and forces a
// new projection.
class RenderPassTest : public ::testing::Test {
protected:
    // Tests with a table of cases also call this by hand to get a fresh camera and world for each
    // case, which is why it empties the two vectors that gtest would otherwise have built anew.
    void SetUp() override {
        recorder::Reset();
        ASSERT_TRUE(platform::OpenDisplay(1024, 768, "test"));
        recorder::AddImage("mem\\tex.bmp", 256, 256, std::vector<uint8_t>(256 * 256 * 4, 255));
        ASSERT_TRUE(platform::LoadTexture(2001, "mem\\tex.bmp"));
        ASSERT_TRUE(platform::CreateQuad(kQuad, 2001));
        view::SetDisplay(1024, 768, 32);
        testcam::ResetCameras();
        testcam::CreateCamera(0);
        vertices.clear();
        faces.clear();
    }

    int Vertex(float x, float y, float z) {
        vertices.push_back({x, y, z});
        return static_cast<int>(vertices.size()) - 1;
    }
    // A square face of half-size s at depth z facing the camera at the origin; corner 1 top
    // left, turning clockwise on screen, or the other way round when reversed.
    SceneFace& Square(float z, float s, int faceType, bool reversed = false) {
        SceneFace face;
        const int tl = Vertex(-s, s, z);
        const int tr = Vertex(s, s, z);
        const int br = Vertex(s, -s, z);
        const int bl = Vertex(-s, -s, z);
        face.corner1 = tl;
        // Swapping corners 2 and 4 reverses the winding while corners 1 and 3 stay where they are.
        face.corner2 = reversed ? bl : tr;
        face.corner3 = br;
        face.corner4 = reversed ? tr : bl;
        face.quadId = kQuad;
        face.faceType = static_cast<uint8_t>(faceType);
        faces.push_back(face);
        // The reference points into the vector, so the next face added may invalidate it. Finish
        // changing a face before adding another.
        return faces.back();
    }
    // Only corner1 is a vertex index here; corner2 and corner3 carry the width and the height
    // themselves.
    SceneFace& Billboard(float x, float y, float z, int width, int height) {
        SceneFace face;
        face.corner1 = Vertex(x, y, z);
        face.corner2 = width;
        face.corner3 = height;
        face.quadId = kQuad;
        face.faceType = scene::BillboardFace;
        faces.push_back(face);
        return faces.back();
    }
    // Installs the world as the compiled arrays.
    void Compile() {
        scene::RenderArrays& a = scene.arrays;
        // Starting from empty arrays drops whatever an earlier pass or a test's direct edit left
        // in them.
        a = scene::RenderArrays{};
        a.worldVertices = vertices;
        a.viewVertices.assign(vertices.size(), scene::ViewVertex{});
        a.faces = faces;
        a.depthKeys.assign(faces.size(), scene::DepthKey{});
        // The last indices are inclusive, so an empty world gives -1.
        a.lastVertexIndex = static_cast<int32_t>(vertices.size()) - 1;
        a.lastFaceIndex = static_cast<int32_t>(faces.size()) - 1;
        a.sceneCompiled = 1;
    }
    // Compiles, renders one pass and returns what was drawn.
    const std::vector<recorder::DrawnQuad>& Render() {
        Compile();
        recorder::ClearLog();
        // The view vertices were just blanked; with the flag still set, the pass would take them
        // for a finished projection.
        game::Session().renderer.projected = false;  // the arrays were filled anew
        render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                            render::DrawList{scene});
        // This is the recorder's own list, not a copy. Clearing the log or rendering again changes
        // what the caller sees, so copy a quad that must outlive the next frame.
        return recorder::GetLog().quads;
    }

    std::vector<SceneVertex> vertices;
    std::vector<SceneFace> faces;
    scene::Scene scene;  // the world drawn: only its compiled arrays are set
};

TEST_F(RenderPassTest, ProjectsVerticesWithSubstituteDepths) {
    struct Case {
        float yaw, pitch;
        SceneVertex world;
        float screenX, screenY, depth;
    };
    // On this display one unit at depth 1 spans 640 pixels: x 100 at depth 1000 gives 512 + 64 =
    // 576, and y 50 gives 384 - 32 = 352. The expected depths below 1 follow 1 / (|z| + 0.1)^2, so
    // z 0 gives 1 / 0.01 = 100 and a point behind the viewer still gets a small positive depth.
    const Case cases[] = {
        {0, 0, {100, 50, 1000}, 576, 352, 1000},
        {0, 0, {0, 0, 1}, 512, 384, 1},
        {0, 0, {0, 0, 0.5f}, 512, 384, 1.0f / (0.6f * 0.6f)},
        {0, 0, {0, 0, 0}, 512, 384, 100},
        {0, 0, {0, 0, -10}, 512, 384, 1.0f / (10.1f * 10.1f)},
        {90, 0, {1000, 0, -100}, 576, 384, 1000},  // looking along +x, -z is on the right
        {0, 90, {0, -1000, 100}, 512, 320, 1000},  // looking down, +z is up on the screen
    };
    for (const Case& c : cases) {
        vertices = {c.world};
        // Both angles are set in each case, so the turn of one case does not carry over into the
        // next.
        testcam::SetCameraYaw(0, c.yaw, 1);
        testcam::SetCameraPitch(0, c.pitch, 1);
        Render();
        const scene::ViewVertex& v = scene.arrays.viewVertices[0];
        EXPECT_NEAR(v.screenX, c.screenX, 1e-3f)
            << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(v.screenY, c.screenY, 1e-3f) << c.world.z;
        // The tolerance is relative because the depths run from about 0.0098 to 1000.
        EXPECT_NEAR(v.depth, c.depth, c.depth * 1e-5f) << c.world.z;
    }
    EXPECT_TRUE(game::Session().renderer.projected);
}

TEST_F(RenderPassTest, RollTurnsTheImageCounterClockwise) {
    Billboard(100, 0, 640, 64, 64);  // 32 pixels wide, 100 pixels right of the centre
    testcam::SetCameraRoll(0, 90.0f);
    const auto& drawn = Render();
    ASSERT_EQ(drawn.size(), 1u);
    // The centre lies 100 pixels right of the middle before the roll, and a quarter turn
    // counter-clockwise puts it 100 pixels above: 384 - 100 = 284. Corner 1 is still 16 pixels
    // left of and above that centre, because the rectangle itself does not turn.
    EXPECT_NEAR(scene.arrays.viewVertices[0].screenX, 512.0f, 1e-3f);
    EXPECT_NEAR(scene.arrays.viewVertices[0].screenY, 284.0f, 1e-3f);
    EXPECT_NEAR(drawn[0].corners[0].x, 512.0f - 16.0f, 1e-3f);
    EXPECT_NEAR(drawn[0].corners[0].y, 284.0f - 16.0f, 1e-3f);
}

TEST_F(RenderPassTest, RolledCornersHoldWhenAFaceAppearsWithoutACameraMove) {
    Square(10, 1, scene::QuadFace).transparency = 255.0f;
    testcam::SetCameraRoll(0, 90.0f);
    EXPECT_TRUE(Render().empty());
    // Unhidden between frames: the face is drawn from the same transform, rolled once.
    scene.arrays.faces[0].transparency = 0.0f;
    recorder::ClearLog();
    // Called directly, since Render() would project again and hide the case under test. Two frames
    // are drawn to show that the roll is not applied a second time; another quarter turn would
    // move corner 1 from (448, 448) to (576, 448).
    render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                        render::DrawList{scene});
    render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                        render::DrawList{scene});
    const auto& drawn = recorder::GetLog().quads;
    ASSERT_EQ(drawn.size(), 2u);
    // Corner 1, (-1, 1) in the world, projects 64 pixels left of and above the centre; turned
    // a quarter counter-clockwise it lies left of and below it.
    for (const recorder::DrawnQuad& quad : drawn) {
        EXPECT_NEAR(quad.corners[0].x, 448.0f, 1e-3f);
        EXPECT_NEAR(quad.corners[0].y, 448.0f, 1e-3f);
    }
}

TEST_F(RenderPassTest, RolledFramesDrawWhatRollingEveryVertexWouldDraw) {
    // Double-sided squares ahead of the camera, many of them partly or wholly off the screen:
    // only the screen tests, made on the rolled positions, decide which are drawn.
    std::mt19937 random(11);
    // The sizes and offsets are multiplied by the depth, so their spread on screen does not depend
    // on it. Centres reach 1.5 x 640 = 960 pixels from the middle on either axis, well past the
    // half screen of 512 x 384, and half-sizes run from 6.4 to 192 pixels.
    std::uniform_real_distribution<float> depth(2.0f, 20000.0f);
    std::uniform_real_distribution<float> spread(-1.5f, 1.5f);
    std::uniform_real_distribution<float> size(0.01f, 0.3f);
    for (int i = 0; i < 2000; ++i) {
        const float z = depth(random);
        const float s = size(random) * z;
        const float x = spread(random) * z;
        const float y = spread(random) * z;
        Square(z, s, scene::DoubleSidedFace);
        // Square() has just appended its four corners around the view axis, so the last four
        // vertices are the ones to shift.
        for (int k = 0; k < 4; ++k) {
            vertices[vertices.size() - 1 - k].x += x;
            vertices[vertices.size() - 1 - k].y += y;
        }
    }
    // The range lies beyond the largest depth of 20000, so distance removes none of the squares.
    testcam::SetCameraRange(0, 25000);
    // This first pass has no roll; it supplies the plain projection from which the expected
    // picture is computed. The copy taken next survives the second Render(), which refills the
    // arrays.
    Render();
    // Unrolled projections, rolled by 37 degrees about the screen centre.
    std::vector<scene::ViewVertex> rolled = scene.arrays.viewVertices;
    for (scene::ViewVertex& p : rolled) {
        const float px = p.screenX - 512.0f;
        const float py = p.screenY - 384.0f;
        const float r = std::sqrt(px * px + py * py);
        // The angle runs clockwise from straight up, so subtracting 37 turns the point
        // counter-clockwise. A point to the right, at 90 degrees, would with a roll of 90 come to
        // 0, straight above the centre.
        const float alpha = view::DirectionDeg(py, px) - 37.0f;
        p.screenX = 512.0f + view::SinDeg(alpha) * r;
        p.screenY = 384.0f - view::CosDeg(alpha) * r;
    }
    std::vector<int> expected;
    for (int i = 0; i < static_cast<int>(faces.size()); ++i) {
        const int corners[4] = {faces[i].corner1, faces[i].corner2, faces[i].corner3,
                                faces[i].corner4};
        // Each flag survives only if all four corners are past the same limit, so a square that
        // crosses an edge is expected to be drawn. The last two compare distances from the centre
        // with twice the screen size, without regard to the side.
        bool right = true, left = true, below = true, above = true, farX = true, farY = true;
        for (int k : corners) {
            const scene::ViewVertex& p = rolled[k];
            right = right && p.screenX > 1024.0f;
            left = left && p.screenX < 0.0f;
            below = below && p.screenY > 768.0f;
            above = above && p.screenY < 0.0f;
            farX = farX && std::fabs(p.screenX - 512.0f) > 2048.0f;
            farY = farY && std::fabs(p.screenY - 384.0f) > 1536.0f;
        }
        if (!(right || left || below || above || farX || farY)) {
            expected.push_back(i);
        }
    }

    testcam::SetCameraRoll(0, 37.0f);
    const auto& drawn = Render();
    ASSERT_EQ(drawn.size(), expected.size());
    // These bounds keep the comparison meaningful: the random squares must give a good number both
    // of drawn and of rejected faces.
    ASSERT_GT(expected.size(), 200u);
    ASSERT_LT(expected.size(), 1800u);
    std::vector<int> drawnFaces;
    for (size_t k = 0; k < drawn.size(); ++k) {
        // After the pass the sorted keys run in step with the draws, so key k names the face
        // behind quad k.
        const SceneFace& face = faces[scene.arrays.depthKeys[k].faceIndex];
        drawnFaces.push_back(scene.arrays.depthKeys[k].faceIndex);
        const int corners[4] = {face.corner1, face.corner2, face.corner3, face.corner4};
        for (int c = 0; c < 4; ++c) {
            // The comparison is exact. Rearranging the roll calculation above may change the last
            // bit of a coordinate and fail here although the picture is the same.
            EXPECT_EQ(drawn[k].corners[c].x, rolled[corners[c]].screenX);
            EXPECT_EQ(drawn[k].corners[c].y, rolled[corners[c]].screenY);
        }
    }
    // The draws come in depth order while the expected list is in face order, so sort before
    // comparing.
    std::sort(drawnFaces.begin(), drawnFaces.end());
    EXPECT_EQ(drawnFaces, expected);
}

TEST_F(RenderPassTest, ProjectionWaitsForACameraOperation) {
    Vertex(100, 50, 1000);
    Render();
    // Edits the compiled copy behind the pass's back. The next frame still shows 576, the
    // projection of the old x 100, because no camera operation has taken place.
    scene.arrays.worldVertices[0].x = 0.0f;
    render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                        render::DrawList{scene});
    EXPECT_EQ(scene.arrays.viewVertices[0].screenX, 576.0f);
    // The camera already stands at x 0. It is the call itself, not a changed position, that brings
    // the new projection, and the vertex now falls on the centre at 512.
    testcam::SetCameraX(0, 0);
    render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                        render::DrawList{scene});
    EXPECT_EQ(scene.arrays.viewVertices[0].screenX, 512.0f);
}

TEST_F(RenderPassTest, FacesSeenFromBehindAreCulledUnlessSkyOrDoubleSided) {
    struct Case {
        int faceType;
        bool reversed;
        bool drawn;
    };
    const Case cases[] = {
        {scene::QuadFace, false, true},        {scene::QuadFace, true, false},
        {scene::SkyFace, true, true},          {scene::DoubleSidedFace, true, true},
        {scene::DoubleSidedFace, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Square(10, 1, c.faceType, c.reversed);
        const auto& drawn = Render();
        ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u) << c.faceType << " " << c.reversed;
        EXPECT_EQ(game::Session().renderer.facesDrawn, c.drawn ? 1 : 0);
        if (c.drawn && !c.reversed) {
            // At depth 10 one unit is 64 pixels, so the corners lie 64 from the centre (512, 384).
            // The z handed to the quad is the face's depth.
            const recorder::Corner* k = drawn[0].corners;
            EXPECT_FLOAT_EQ(k[0].x, 448.0f);  // corner 1 top left
            EXPECT_FLOAT_EQ(k[0].y, 320.0f);
            EXPECT_FLOAT_EQ(k[2].x, 576.0f);  // corner 3 bottom right
            EXPECT_FLOAT_EQ(k[2].y, 448.0f);
            EXPECT_FLOAT_EQ(k[2].z, 10.0f);
        }
    }
}

TEST_F(RenderPassTest, CullsNearFarAndOffScreenFaces) {
    struct Case {
        const char* what;
        int faceType;
        float z;
        float x;  // sideways shift of the whole face
        bool drawn;
    };
    // Depths below 1 are replaced before they are averaged: 0.954 becomes 1 / 1.054^2, about 0.9,
    // and falls under the near limit of 1, which holds for sky and double-sided faces too. Sky is
    // exempt from the far limit alone. For the sideways shift, 120 at depth 100 puts the nearest
    // edge at 119 x 6.4 = 761.6 pixels from the centre, past the half width of 512.
    const Case cases[] = {
        {"average depth 0.9", scene::QuadFace, 0.954f, 0, false},
        {"sky at average depth 0.9", scene::SkyFace, 0.954f, 0, false},
        {"double-sided at average depth 0.9", scene::DoubleSidedFace, 0.954f, 0, false},
        {"average depth 1", scene::QuadFace, 1.0f, 0, true},
        {"beyond range", scene::QuadFace, 30000, 0, false},
        {"sky beyond range", scene::SkyFace, 30000, 0, true},
        {"right of the screen", scene::QuadFace, 100, 120, false},
        {"left of the screen", scene::QuadFace, 100, -120, false},
        {"partly on the screen", scene::QuadFace, 100, 75, true},
    };
    for (const Case& c : cases) {
        SetUp();
        testcam::SetCameraRange(0, 25000);
        SceneFace& face = Square(c.z, c.z < 1000 ? 1.0f : 1000.0f, c.faceType);
        for (int k : {face.corner1, face.corner2, face.corner3, face.corner4}) {
            vertices[k].x += c.x;
        }
        EXPECT_EQ(Render().size(), c.drawn ? 1u : 0u) << c.what;
    }
    SetUp();
    Square(10, 1, scene::QuadFace).transparency = 255.0f;
    EXPECT_TRUE(Render().empty()) << "fully transparent";
}

TEST_F(RenderPassTest, AlphaFadesTowardTheRangeAndFollowsTransparency) {
    struct Case {
        int faceType;
        float depth;
        float transparency;
        int alpha;
    };
    // With the range at 25000, the faded values fit (25000 - depth) / 4, capped at 255: depth
    // 24000 gives 250, and 24998 gives 0.5, cut to 0. Transparency is taken off the full 255, so
    // 51 leaves 204. Sky does not fade with depth.
    const Case cases[] = {
        {scene::QuadFace, 24000, 0, 250},      {scene::QuadFace, 1000, 0, 255},
        {scene::QuadFace, 1000, 51, 204},      {scene::SkyFace, 30000, 51, 204},
        {scene::SkyFace, 24000, 0, 255},       {scene::BillboardFace, 24000, 0, 250},
        {scene::BillboardFace, 1000, 51, 204}, {scene::QuadFace, 24998, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        testcam::SetCameraRange(0, 25000);
        SceneFace& face = c.faceType == scene::BillboardFace ? Billboard(0, 0, c.depth, 100, 100)
                                                             : Square(c.depth, 1000, c.faceType);
        face.transparency = c.transparency;
        const auto& drawn = Render();
        // A face faded down to alpha 0 is still drawn, unlike one whose transparency is 255, which
        // the pass skips.
        ASSERT_EQ(drawn.size(), 1u) << c.faceType << " " << c.depth;
        EXPECT_EQ(drawn[0].alpha, c.alpha) << c.faceType << " " << c.depth;
    }
}

TEST_F(RenderPassTest, BillboardIsAnUprightRectangleScaledByDepth) {
    Billboard(0, 0, 320, 100, 50);
    testcam::SetCameraRoll(0, 30.0f);  // the centre turns about the screen centre, the shape not
    const auto& drawn = Render();
    ASSERT_EQ(drawn.size(), 1u);
    const recorder::Corner* k = drawn[0].corners;
    // A billboard measures its size x 320 / depth in pixels, so at depth 320 its 100 x 50 appears
    // unchanged around the centre (512, 384): 50 to either side, 25 up and down.
    const float expected[4][2] = {{462, 359}, {562, 359}, {562, 409}, {462, 409}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(k[i].x, expected[i][0], 1e-3f) << "corner " << i + 1;
        EXPECT_NEAR(k[i].y, expected[i][1], 1e-3f) << "corner " << i + 1;
    }
}

TEST_F(RenderPassTest, BillboardMarginsComeFromTheFirstFace) {
    // Face 0 stands for the terrain's first cell: corner2 = 5 and corner3 = 1 are read as
    // the billboard margins. The billboards sit 10 units behind the viewer, where the
    // substitute depth makes every offset huge.
    SceneFace& first = Square(10, 1, scene::QuadFace);
    // Hides face 0 itself, so the number of quads counts the billboard alone.
    first.transparency = 255.0f;
    first.corner2 = 5;
    first.corner3 = 1;
    // The square uses vertices 0 to 3. These two fill 4 and 5, so that corner2 = 5 also remains a
    // valid vertex index.
    Vertex(0, 0, 0);
    Vertex(0, 0, 0);
    struct Case {
        float y;
        bool drawn;
    };
    // At z -10 the substitute depth is 1 / 10.1^2, about 0.0098. A y of 0.3 then lies some 19600
    // pixels from the centre and is kept, while 1.0 lies some 65300 away and is dropped, on either
    // side. The drawn cases also show that the near limit for quads does not apply to billboards.
    const Case cases[] = {{0.0f, true}, {0.3f, true}, {1.0f, false}, {-1.0f, false}};
    for (const Case& c : cases) {
        // Removes the previous case's billboard but keeps face 0, which holds the margins. The old
        // vertices stay behind unused, as the new billboard refers to its own.
        faces.resize(1);
        Billboard(0, c.y, -10, 100, 50);
        EXPECT_EQ(Render().size(), c.drawn ? 1u : 0u) << "y=" << c.y;
    }
}

TEST_F(RenderPassTest, TextureRectanglesAndCoordinatesAreSetBeforeEachDraw) {
    SceneFace& far = Square(100, 1, scene::QuadFace);
    far.hasTextureRect = 1;
    far.textureRect[0] = 0;
    far.textureRect[1] = 128;
    far.textureRect[2] = 256;
    far.textureRect[3] = 128;
    // The three squares share one quad, and the mapping lives on the quad. Drawn far to near, this
    // one follows the face at 100 and therefore shows that face's lower half; changing the depths
    // would change what it inherits.
    Square(50, 1, scene::QuadFace);  // keeps the mapping its quad last received
    SceneFace& near = Square(10, 1, scene::QuadFace);
    near.hasTexCoords = 1;
    const float stored[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};  // 1, 4, 2, 3
    std::copy(stored, stored + 8, near.texCoords);
    const auto& drawn = Render();
    ASSERT_EQ(drawn.size(), 3u);
    const float lowerHalf[8] = {0, 0.5f, 1, 0.5f, 1, 1, 0, 1};
    // The same values in corner order 1, 2, 3, 4: the stored second pair belongs to corner 4 and
    // so comes last here.
    const float nearUv[8] = {0.1f, 0.2f, 0.5f, 0.6f, 0.7f, 0.8f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(drawn[0].corners[i].u, lowerHalf[2 * i]);
        EXPECT_FLOAT_EQ(drawn[0].corners[i].v, lowerHalf[2 * i + 1]);
        EXPECT_FLOAT_EQ(drawn[1].corners[i].u, lowerHalf[2 * i]);
        EXPECT_FLOAT_EQ(drawn[1].corners[i].v, lowerHalf[2 * i + 1]);
        EXPECT_FLOAT_EQ(drawn[2].corners[i].u, nearUv[2 * i]);
        EXPECT_FLOAT_EQ(drawn[2].corners[i].v, nearUv[2 * i + 1]);
    }
}

TEST_F(RenderPassTest, FilteringIsOffForSkyFacesOnly) {
    Square(30000, 1000, scene::SkyFace);
    Square(29000, 1000, scene::SkyFace);
    Square(10, 1, scene::QuadFace);
    const auto& drawn = Render();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].filtering, 0);
    EXPECT_EQ(drawn[1].filtering, 0);
    EXPECT_EQ(drawn[2].filtering, 1);
    // The nearest face is an ordinary quad and is drawn last, so the pass ends with filtering on.
    EXPECT_EQ(recorder::Filtering(), 1);

    // The state persists: a frame of sky alone leaves filtering off.
    faces.resize(1);
    Render();
    EXPECT_EQ(recorder::Filtering(), 0);
}

TEST_F(RenderPassTest, FacesAreDrawnFarToNear) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depth(1.0f, 20000.0f);
    for (int i = 0; i < 3000; ++i) {
        // Some keys repeat and some differ only in their lowest bits.
        const float z = i % 10 == 0 ? 500.0f : (i % 10 == 1 ? 500.0f + 0.001f * i : depth(random));
        // The squares sit on the view axis at depths from 1 to 20000, inside the range set below,
        // so none is culled and all 3000 must come out.
        Square(z, 1, scene::QuadFace);
    }
    testcam::SetCameraRange(0, 25000);
    const auto& drawn = Render();
    ASSERT_EQ(drawn.size(), faces.size());
    EXPECT_EQ(game::Session().renderer.facesDrawn, 3000);
    std::vector<int> seen;
    for (int k = 0; k < 3000; ++k) {
        const scene::DepthKey& key = scene.arrays.depthKeys[k];
        if (k > 0) {
            // Equal depths are allowed, and the order among them is left open: many faces share
            // the depth 500.
            ASSERT_GE(scene.arrays.depthKeys[k - 1].depth, key.depth) << k;
        }
        EXPECT_EQ(drawn[k].corners[0].z, vertices[faces[key.faceIndex].corner1].z) << k;
        seen.push_back(key.faceIndex);
    }
    // Sorted, the face indices must be exactly 0 to 2999. This catches a sort that loses one key
    // and repeats another, which the order check alone would let through.
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(seen[k], k);
    }
}

TEST_F(RenderPassTest, CountsFacesWhoseQuadIsMissingOrZero) {
    Square(10, 1, scene::QuadFace).quadId = 9;
    Square(20, 1, scene::QuadFace).quadId = 0;
    Square(30, 1, scene::QuadFace);
    EXPECT_EQ(Render().size(), 1u);
    // The counter counts faces that pass the culling, whether or not their quad exists, so it
    // reads 3 while a single quad is recorded.
    EXPECT_EQ(game::Session().renderer.facesDrawn, 3);
}

TEST_F(RenderPassTest, FaceWithACornerOutsideTheArraysIsNotDrawn) {
    // One index past the last vertex and one below zero, on a quad and on a billboard. Such faces
    // are rejected before they are counted, unlike faces with a missing quad.
    Square(10, 1, scene::QuadFace).corner3 = 1000;
    Billboard(0, 0, 100, 10, 10).corner1 = -1;
    EXPECT_TRUE(Render().empty());
    EXPECT_EQ(game::Session().renderer.facesDrawn, 0);
}

TEST_F(RenderPassTest, EmptyFrameClearsAndLeavesTheQuadSceneOpen) {
    // A reversed square is culled, so the world is not empty but nothing of it is drawn.
    Square(10, 1, scene::QuadFace, true);
    EXPECT_TRUE(Render().empty());
    const recorder::Log& log = recorder::GetLog();
    EXPECT_EQ(log.clears, 1);
    EXPECT_EQ(log.beginQuads, 1);
    EXPECT_EQ(log.endQuads, 0);
    EXPECT_EQ(game::Session().renderer.facesDrawn, 0);

    recorder::ClearLog();
    // The log is a reference, so after the clearing it shows this frame alone. Where RenderScene
    // begins the quads once and leaves them open, RenderFrame begins them twice and ends them
    // once.
    render::RenderFrame(game::Session().renderer, testcam::CurrentCamera(),
                        render::DrawList{scene});
    EXPECT_EQ(log.clears, 1);
    EXPECT_EQ(log.beginQuads, 2);
    EXPECT_EQ(log.endQuads, 1);
    EXPECT_EQ(game::Session().renderer.facesDrawn, 0);
}

}  // namespace

namespace {

// A mover of squares of half-size 1 facing the camera at the origin, at (x, 0, z) each.
scene::Mover SquareMover(const std::vector<std::pair<float, float>>& places,
                         const std::vector<float>& lifts) {
    scene::Mover mover;
    for (const auto& [x, z] : places) {
        // Corner indices count from the mover's own first vertex, not from the world's.
        const int32_t first = static_cast<int32_t>(mover.vertices.size());
        mover.vertices.push_back({x - 1.0f, 1.0f, z});
        mover.vertices.push_back({x + 1.0f, 1.0f, z});
        mover.vertices.push_back({x + 1.0f, -1.0f, z});
        mover.vertices.push_back({x - 1.0f, -1.0f, z});
        SceneFace face;
        face.corner1 = first;
        face.corner2 = first + 1;
        face.corner3 = first + 2;
        face.corner4 = first + 3;
        face.quadId = kQuad;
        mover.faces.push_back(face);
    }
    // The lifts are taken over as given; the callers pass one for each place, in the same order.
    mover.lifts = lifts;
    return mover;
}

}  // namespace

TEST_F(RenderPassTest, MoversAreSortedWithTheWorldAndLeaveItsArraysAsTheyWere) {
    Square(2500, 1, scene::QuadFace);
    Square(1500, 1, scene::QuadFace);
    Square(500, 1, scene::QuadFace);
    Compile();
    const size_t worldVertices = scene.arrays.worldVertices.size();
    const size_t worldFaces = scene.arrays.faces.size();
    // The square at 1600 is lifted 200 nearer: it sorts after the world's square at 1500.
    const scene::Mover first = SquareMover({{0.0f, 2000.0f}, {0.0f, 1000.0f}}, {0.0f, 0.0f});
    const scene::Mover second = SquareMover({{0.0f, 1600.0f}}, {200.0f});
    const scene::Mover* movers[] = {&first, &second};
    testcam::SetCameraRange(0, 25000);
    recorder::ClearLog();
    // Compile() has blanked the view vertices, so the world needs a projection before its squares
    // can be sorted with the movers'.
    game::Session().renderer.projected = false;
    render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                        render::DrawList{scene, movers});
    const auto& drawn = recorder::GetLog().quads;
    // The lift changes the sort key and not the geometry: 1600 - 200 = 1400 falls between 1500 and
    // 1000, yet the corners are still handed over with z 1600.
    const float expected[] = {2500, 2000, 1500, 1600, 1000, 500};
    ASSERT_EQ(drawn.size(), std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(drawn[k].corners[0].z, expected[k]) << k;
    }
    // Movers must leave nothing behind in the world's arrays, or they would pile up from frame to
    // frame. The last face index 2 stands for the three world squares.
    EXPECT_EQ(scene.arrays.worldVertices.size(), worldVertices);
    EXPECT_EQ(scene.arrays.viewVertices.size(), worldVertices);
    EXPECT_EQ(scene.arrays.faces.size(), worldFaces);
    EXPECT_EQ(scene.arrays.lastFaceIndex, 2);
}

TEST_F(RenderPassTest, MoversAreProjectedEveryFrameAndRolledLikeTheWorld) {
    struct Case {
        float roll;
    };
    for (const Case c : {Case{0.0f}, Case{90.0f}, Case{-33.0f}}) {
        SCOPED_TRACE(c.roll);
        vertices.clear();
        faces.clear();
        // The world's square at x 3 is the picture the mover's square must make there.
        Square(10, 1, scene::QuadFace);
        for (int k = 0; k < 4; ++k) {
            vertices[static_cast<size_t>(k)].x += 3.0f;
        }
        testcam::SetCameraRoll(0, c.roll);
        Render();
        // A copy, because the log is cleared before the mover is drawn.
        const recorder::DrawnQuad world = recorder::GetLog().quads.at(0);
        scene.arrays.faces[0].transparency = 255.0f;  // hidden: only the mover draws now
        // The camera does not move; the mover does, between two frames.
        for (float x : {-3.0f, 3.0f}) {
            // The mover is first drawn at x -3 and then at 3, with no camera operation between.
            // Without roll its centre moves from 192 pixels left of the middle to 192 right, so a
            // projection kept from the first frame would miss the world's picture clearly.
            const scene::Mover mover = SquareMover({{x, 10.0f}}, {0.0f});
            const scene::Mover* movers[] = {&mover};
            recorder::ClearLog();
            render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                                render::DrawList{scene, movers});
            ASSERT_EQ(recorder::GetLog().quads.size(), 1u);
        }
        const recorder::DrawnQuad& moved = recorder::GetLog().quads[0];
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(moved.corners[k].x, world.corners[k].x, 1e-3f) << k;
            EXPECT_NEAR(moved.corners[k].y, world.corners[k].y, 1e-3f) << k;
        }
    }
}

// A billboard among the movers (the dust trail) is drawn as the same billboard in the world:
// only its centre is a vertex of the mover; its width and height stay as they are.
TEST_F(RenderPassTest, MoverBillboardIsDrawnAsTheWorldsBillboard) {
    struct Case {
        float x, z;
        int width, height;
        float transparency;
    };
    for (const Case c : {Case{3.0f, 900.0f, 120, 80, 0.0f}, Case{-40.0f, 2500.0f, 600, 600, 64.0f},
                         Case{0.0f, 300.0f, 12, 40, 200.0f}}) {
        SCOPED_TRACE(c.z);
        vertices.clear();
        faces.clear();
        // It also puts four vertices ahead of the mover's, whose corner1 = 0 must be counted from
        // its own first vertex; taken as a world index, it would pick a corner of this square.
        // Being the farther face, it is drawn first, which makes the billboard quad 1 in both
        // pictures.
        Square(5000, 1, scene::QuadFace);  // world vertices before the mover's
        Billboard(c.x, 0.0f, c.z, c.width, c.height).transparency = c.transparency;
        Render();
        ASSERT_EQ(recorder::GetLog().quads.size(), 2u);
        const recorder::DrawnQuad world = recorder::GetLog().quads[1];
        scene.arrays.faces[1].transparency = 255.0f;  // hidden: only the mover draws it now

        // The lifts stay empty here, and the billboard must be drawn all the same.
        scene::Mover mover;
        mover.vertices.push_back({c.x, 0.0f, c.z});
        SceneFace face;
        face.corner1 = 0;
        face.corner2 = c.width;
        face.corner3 = c.height;
        face.quadId = kQuad;
        face.faceType = scene::BillboardFace;
        face.transparency = c.transparency;
        mover.faces.push_back(face);
        const scene::Mover* movers[] = {&mover};
        recorder::ClearLog();
        render::RenderScene(game::Session().renderer, testcam::CurrentCamera(),
                            render::DrawList{scene, movers});
        ASSERT_EQ(recorder::GetLog().quads.size(), 2u);
        const recorder::DrawnQuad& drawn = recorder::GetLog().quads[1];
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(drawn.corners[k].x, world.corners[k].x) << k;
            EXPECT_FLOAT_EQ(drawn.corners[k].y, world.corners[k].y) << k;
        }
        EXPECT_EQ(drawn.alpha, world.alpha);
    }
}
