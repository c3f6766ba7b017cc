// Quad texturing helpers and the plane-side test, on the recording backend.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/recorder.h"
#include "render/render.h"

namespace {

namespace recorder = platform::recorder;

// Each test starts from an empty recorder and an open 1024 x 768 display. The tests change a quad
// through the render helpers and then read its corners back from the recorder, so nothing has to
// be drawn.
class QuadTexturingTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder::Reset();
        ASSERT_TRUE(platform::OpenDisplay(1024, 768, "test"));
    }
    // A quad on a fresh w x h texture.
    void MakeQuad(int quadId, int w, int h) {
        // The path and the texture id both derive from quadId, so quads of different sizes do not
        // share a texture.
        const std::string path = "mem\\tex" + std::to_string(quadId) + ".bmp";
        recorder::AddImage(path, w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255));
        ASSERT_TRUE(platform::LoadTexture(2000 + quadId, path));
        ASSERT_TRUE(platform::CreateQuad(quadId, 2000 + quadId));
    }
    static void ExpectCoords(int quadId, const float (&uv)[8]) {
        recorder::Corner corners[4];
        recorder::QuadCorners(quadId, corners);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(corners[i].u, uv[2 * i]) << "corner " << i + 1;
            EXPECT_FLOAT_EQ(corners[i].v, uv[2 * i + 1]) << "corner " << i + 1;
        }
    }
};

TEST_F(QuadTexturingTest, TextureRectMapsTheClampedRectangle) {
    struct Case {
        int texW, texH;
        int x, y, width, height;
        float uv[8];  // corners 1..4
    };
    // The origin is clamped first and the size is counted from there: -10 with width 50 on 100
    // texels ends at 50 / 100 = 0.5, not at 0.4. In the third case 200 + 100 passes 256, so u runs
    // from 200 / 256 = 0.78125 to 1. Negative sizes shrink to a point, and INT_MAX must not
    // overflow when added to 50.
    const Case cases[] = {
        {256, 256, 0, 128, 256, 128, {0, 0.5f, 1, 0.5f, 1, 1, 0, 1}},
        {100, 100, -10, -10, 50, 50, {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}},
        {256, 64, 200, 0, 100, 10, {0.78125f, 0, 1, 0, 1, 0.15625f, 0.78125f, 0.15625f}},
        {100, 100, 10, 20, -5, -7, {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f}},
        {100, 100, 150, 150, 10, 10, {1, 1, 1, 1, 1, 1, 1, 1}},
        {100, 100, 50, 50, INT_MAX, INT_MAX, {0.5f, 0.5f, 1, 0.5f, 1, 1, 0.5f, 1}},
    };
    int quadId = 1;
    for (const Case& c : cases) {
        MakeQuad(quadId, c.texW, c.texH);
        EXPECT_EQ(render::SetQuadTextureRect(quadId, c.x, c.y, c.width, c.height), 1);
        ExpectCoords(quadId, c.uv);
        ++quadId;
    }
}

TEST_F(QuadTexturingTest, MapQuadTexCoordsTakesCorners1423) {
    MakeQuad(1, 64, 64);
    EXPECT_EQ(render::MapQuadTexCoords(1, 0, 0, 0, 1, 1, 0, 1, 1), 1);
    ExpectCoords(1, {0, 0, 1, 0, 1, 1, 0, 1});
    // Eight different values expose a swapped pair: the second pair, 0.3 and 0.4, must land on
    // corner 4, and the third on corner 2.
    EXPECT_EQ(render::MapQuadTexCoords(1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f), 1);
    ExpectCoords(1, {0.1f, 0.2f, 0.5f, 0.6f, 0.7f, 0.8f, 0.3f, 0.4f});
}

TEST_F(QuadTexturingTest, MissingQuadsReturnZeroAndChangeNothing) {
    MakeQuad(1, 64, 64);
    // Gives quad 1 a mapping from 16 / 64 = 0.25 to 48 / 64 = 0.75, so the last check would notice
    // if a failed call on quad 2 had touched it.
    EXPECT_EQ(render::SetQuadTextureRect(1, 16, 16, 32, 32), 1);
    EXPECT_EQ(render::SetQuadTextureRect(2, 0, 0, 8, 8), 0);
    EXPECT_EQ(render::MapQuadTexCoords(2, 0, 0, 0, 1, 1, 0, 1, 1), 0);
    ExpectCoords(1, {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f});
    EXPECT_TRUE(recorder::GetLog().quads.empty());
}

TEST(FacePlaneSide, SignTellsTheSideOfThePlane) {
    struct Case {
        scene::Point3 p1, p2, p3, q;
        float expected;
    };
    // The value is the cross product of p2 - p1 and p3 - p1, dotted with p1 - q. In the first case
    // that is (0, 0, -4) with (1, 1, 10), giving -40; the opposite winding flips the sign.
    // Collinear corners have a zero cross product, hence 0 for whatever q.
    const Case cases[] = {
        {{1, 1, 10}, {1, -1, 10}, {-1, -1, 10}, {0, 0, 0}, -40.0f},
        {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {0, 0, 0}, 40.0f},
        {{1, 1, 10}, {1, -1, 10}, {-1, -1, 10}, {5, 7, 10}, 0.0f},  // in the plane
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, -4, 5}, 0.0f},        // collinear corners
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render::FacePlaneSide(c.p1, c.p2, c.p3, c.q), c.expected);
    }
}

}  // namespace
