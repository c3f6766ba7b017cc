// Geometry builders: the integer-position vertex lookup (and its index against a plain walk),
// faces by corners, panels, the texture-coordinate transform and the palm tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/recorder.h"
#include "scene/scene.h"
#include "view/view.h"

namespace {

using scene::Point3;

// Each test gets its own scene and builds into it with the free functions of the scene module,
// then reads the store directly: vertices, faces, rest vertices and palms by index. Most
// expectations are therefore exact indices, which depend on the order in which a builder looks up
// and appends.
class BuildersTest : public ::testing::Test {
protected:
    scene::Scene scene;  // the scene under test, fresh for each

    void SetUp() override {
        // The recorder is not part of the scene, so a fresh scene alone would not reset it between
        // tests.
        platform::recorder::Reset();
    }
};

// The matching rule written as the plain walk over the whole store: last match wins.
int LinearFind(const scene::Scene& scene, float x, float y, float z) {
    // Stays -1 when nothing matches, which callers take as the sign that a vertex has to be
    // appended.
    int found = -1;
    const auto& vertices = scene.store.sceneVertices;
    for (size_t i = 0; i < vertices.size(); ++i) {
        // The two sides are treated differently: the stored coordinate is truncated, the wanted
        // one rounded. A stored 10.7 counts as 10 while a lookup of 10.7 asks for 11, so a point
        // can miss its own vertex.
        if (view::Truncate(vertices[i].x) == view::Round(x) &&
            view::Truncate(vertices[i].y) == view::Round(y) &&
            view::Truncate(vertices[i].z) == view::Round(z)) {
            // No break here: a later match has to overwrite an earlier one.
            found = static_cast<int>(i);
        }
    }
    return found;
}

struct MatchCase {
    const char* name;
    std::vector<Point3> stored;  // appended with AddVertex first
    Point3 lookup;
    int expected;  // index returned; == stored.size() means a new vertex was appended
};

TEST_F(BuildersTest, FindOrAddVertexMatchesTruncatedStoredAgainstRoundedPoint) {
    const MatchCase cases[] = {
        {"empty store appends", {}, {10, 0, 10}, 0},
        {"same point again", {{10, 0, 10}}, {10, 0, 10}, 0},
        {"stored 10.7 matches 10.2", {{10.7f, 0, 0}}, {10.2f, 0, 0}, 0},
        {"stored 10.7 misses 10.7", {{10.7f, 0, 0}}, {10.7f, 0, 0}, 1},
        {"point 10.7 matches stored 11.9", {{11.9f, 0, 0}}, {10.7f, 0, 0}, 0},
        {"stored -10.3 matches -10.3", {{-10.3f, 0, 0}}, {-10.3f, 0, 0}, 0},
        {"stored -10.7 misses -10.7", {{-10.7f, 0, 0}}, {-10.7f, 0, 0}, 1},
        {"half rounds down to even", {{2, 0, 0}}, {2.5f, 0, 0}, 0},
        {"half rounds up to even", {{2, 0, 0}}, {1.5f, 0, 0}, 0},
        {"half does not round to odd", {{3, 0, 0}}, {2.5f, 0, 0}, 1},
        {"-0.5 rounds to 0", {{0.9f, 0, 0}}, {-0.5f, 0, 0}, 0},
        {"stored -0.7 truncates to 0", {{-0.7f, 0, 0}}, {0.4f, 0, 0}, 0},
        {"every axis must match", {{5, 5, 5}}, {5, 5, 6}, 1},
        {"last match wins", {{10, 0, 0}, {99, 0, 0}, {10.7f, 0, 0}}, {10, 0, 0}, 2},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with an empty store, so that expected counts from 0 and no vertex of an
        // earlier row can match.
        scene = scene::Scene{};
        // AddVertex appends without searching, so a row can store several vertices that match the
        // same lookup, as the last row does with 10 and 10.7.
        for (const Point3& p : c.stored) {
            scene::AddVertex(scene, p.x, p.y, p.z);
        }
        EXPECT_EQ(scene::FindOrAddVertex(scene, c.lookup.x, c.lookup.y, c.lookup.z), c.expected);
        // An index equal to the number of stored points can only be a newly appended vertex.
        if (c.expected == static_cast<int>(c.stored.size())) {
            // Appended unrounded.
            EXPECT_EQ(scene.store.sceneVertices.back().x, c.lookup.x);
            EXPECT_EQ(scene.store.sceneVertices.back().y, c.lookup.y);
        } else {
            // A match must reuse the vertex and leave the store's size alone.
            EXPECT_EQ(scene.store.sceneVertices.size(), c.stored.size());
        }
    }
}

// The index has to notice vertices that did not come through FindOrAddVertex. One that only knew
// its own additions would go on answering 0 here, although later matches exist.
TEST_F(BuildersTest, LookupSeesVerticesAppendedByAnyone) {
    EXPECT_EQ(scene::FindOrAddVertex(scene, 1, 1, 1), 0);
    // Appended after the index was built: plainly, and through a billboard.
    scene::AddVertex(scene, 1.2f, 1.0f, 1.0f);
    scene::AddBillboard(scene, 3, 1.0f, 1.0f, 1.0f, 1, 1, 1, 0);
    // Vertices 0, 1 and 2 all match (1, 1, 1), the stored 1.2 by truncation; the billboard's is
    // the last.
    EXPECT_EQ(scene::FindOrAddVertex(scene, 1, 1, 1), 2);
    scene::BuildPalmTree(scene, 1, 1, 1, 10, 10, 1, 1);
    EXPECT_EQ(scene::FindOrAddVertex(scene, 1, 1, 1), 3);  // the palm's ground centre, its vertex 0
}

// Applies a random mix of appends, lookups and faces to one growing scene and checks every lookup
// against LinearFind. Since nothing is cleared between steps, the index is tested on a store with
// many matching vertices and not just on small tables.
TEST_F(BuildersTest, IndexedLookupEqualsLinearWalk) {
    // A fixed seed repeats the same sequence from run to run, so the step number in a failure
    // message can be reached again.
    std::mt19937 random(1234);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values at the edges of truncating and rounding: signed zeros, halves and their neighbours,
    // numbers around and beyond the 32-bit integer range, infinities and NaN. The index must agree
    // with the plain walk on these too.
    const std::vector<float> awkward = {
        0.0f,           -0.0f,         0.5f,         -0.5f,  1.5f,   -1.5f,      2.5f,
        -2.5f,          0.49999997f,   -0.49999997f, 10.7f,  -10.7f, 10.3f,      -10.3f,
        11.0f,          -11.0f,        1e10f,        -1e10f, 3e9f,   -3e9f,      2147483520.0f,
        -2147483648.0f, 2147483648.0f, nan,          inf,    -inf,   8388607.5f, 16777216.0f};
    auto coordinate = [&]() {
        // Four equally likely sources. The narrow ranges matter because a match needs all three
        // axes to agree; wide random values alone would hardly ever hit.
        switch (random() % 4) {
            case 0:
                return awkward[random() % awkward.size()];
            case 1:  // halves on a small grid, where collisions are frequent
                return static_cast<float>(static_cast<int>(random() % 25) - 12) / 2.0f;
            case 2:
                return std::uniform_real_distribution<float>(-20.0f, 20.0f)(random);
            default:
                return std::uniform_real_distribution<float>(-3.0f, 3.0f)(random);
        }
    };
    // Braces evaluate from left to right, so x, y and z are drawn in a fixed order; function
    // arguments would not promise that.
    auto point = [&]() { return Point3{coordinate(), coordinate(), coordinate()}; };

    for (int step = 0; step < 4000; ++step) {
        // A quarter of the steps append blindly, half look up and a quarter add a face.
        const int op = static_cast<int>(random() % 4);
        if (op == 0) {
            const Point3 p = point();
            scene::AddVertex(scene, p.x, p.y, p.z);
        } else if (op == 1 || op == 2) {
            const Point3 p = point();
            // The plain walk has to run before the call, which may append a vertex and so change
            // the answer.
            const int expected = LinearFind(scene, p.x, p.y, p.z);
            const size_t before = scene.store.sceneVertices.size();
            const int got = scene::FindOrAddVertex(scene, p.x, p.y, p.z);
            if (expected >= 0) {
                // ASSERT stops at the first difference; later steps would build on a store that
                // has already gone astray.
                ASSERT_EQ(got, expected)
                    << "step " << step << " at " << p.x << ' ' << p.y << ' ' << p.z;
                ASSERT_EQ(scene.store.sceneVertices.size(), before);
            } else {
                // Without a match the new vertex goes to the end, so its index is the size from
                // before the call.
                ASSERT_EQ(got, static_cast<int>(before)) << "step " << step;
            }
        } else {
            const Point3 corners[4] = {point(), point(), point(), point()};
            int expected[4] = {};
            // The index the first missing corner will get, taken before the face is added.
            size_t next = scene.store.sceneVertices.size();
            for (int i = 0; i < 4; ++i) {
                // All four corners are searched against the store as it was before the face, so
                // corners of the same face cannot match each other's new vertices.
                expected[i] = LinearFind(scene, corners[i].x, corners[i].y, corners[i].z);
            }
            // Corners without a match are numbered in the order 1 to 4. With 20 vertices stored
            // and corners 2 and 4 missing, they become 20 and 21.
            for (int& e : expected) {
                if (e < 0) {
                    e = static_cast<int>(next++);
                }
            }
            const int face = scene::AddFaceByCorners(scene, corners[0], corners[1], corners[2],
                                                     corners[3], 1, scene::QuadFace, 0);
            const scene::SceneFace& f = scene.store.sceneFaces[face];
            ASSERT_EQ(f.corner1, expected[0]) << "step " << step;
            ASSERT_EQ(f.corner2, expected[1]) << "step " << step;
            ASSERT_EQ(f.corner3, expected[2]) << "step " << step;
            ASSERT_EQ(f.corner4, expected[3]) << "step " << step;
        }
    }
}

// Fixes the order inside AddFaceByCorners: first all four searches, then the appends. Searching
// and appending corner by corner would fold equal corners into one vertex and change every later
// index.
TEST_F(BuildersTest, AddFaceByCornersSearchesOnceBeforeAppending) {
    const Point3 p{3.0f, 4.0f, 5.0f};
    // No match: four separate vertices although all corners share one position.
    EXPECT_EQ(scene::AddFaceByCorners(scene, p, p, p, p, 6, scene::QuadFace, 10), 0);
    // A copy, so the values of the first face are kept apart from whatever the second call does to
    // the store.
    const scene::SceneFace first = scene.store.sceneFaces[0];
    EXPECT_EQ(first.corner1, 0);
    EXPECT_EQ(first.corner2, 1);
    EXPECT_EQ(first.corner3, 2);
    EXPECT_EQ(first.corner4, 3);
    EXPECT_EQ(first.quadId, 6);
    EXPECT_EQ(first.transparency, 10.0f);
    // Now a match exists: every corner takes the last of them.
    EXPECT_EQ(scene::AddFaceByCorners(scene, p, p, p, p, 6, scene::QuadFace, 0), 1);
    const scene::SceneFace second = scene.store.sceneFaces[1];
    // Vertices 0 to 3 share the position and the last match wins, so the corners all get 3 and the
    // store stays at four vertices.
    EXPECT_EQ(second.corner1, 3);
    EXPECT_EQ(second.corner4, 3);
    EXPECT_EQ(scene.store.sceneVertices.size(), 4u);
}

// Four cells need 16 corners, but neighbours find each other's vertices by position, which leaves
// the 3 x 3 grid of 9. The built range is half open: face 1 is the first of the panel and 5 is one
// past its last.
TEST_F(BuildersTest, PanelTwoByTwoSharesInnerVertices) {
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);  // an earlier face keeps its place
    scene::BuildPanel(scene, {0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}, 12, 2, 2);

    EXPECT_EQ(scene.builtFacesBegin, 1);
    EXPECT_EQ(scene.builtFacesEnd, 5);
    EXPECT_EQ(scene.store.sceneFaces.size(), 5u);
    EXPECT_EQ(scene.store.sceneVertices.size(), 9u);

    // The first cell looks its corners up from 4 back to 1.
    const scene::SceneFace& cell11 = scene.store.sceneFaces[1];
    // The lookup order decides the numbering: corner 4 is appended first and gets 0, corner 1
    // comes last and gets 3.
    EXPECT_EQ(cell11.corner4, 0);
    EXPECT_EQ(cell11.corner3, 1);
    EXPECT_EQ(cell11.corner2, 2);
    EXPECT_EQ(cell11.corner1, 3);
    EXPECT_EQ(scene.store.sceneVertices[0].z, 500.0f);  // corner 4 of the first cell
    EXPECT_EQ(scene.store.sceneVertices[1].x, 500.0f);
    EXPECT_EQ(cell11.quadId, 12);
    EXPECT_EQ(cell11.faceType, scene::QuadFace);

    // Row 2, column 2: (0.5, 0.5), (1, 0.5), (1, 1), (0.5, 1), stored as corners 1, 4, 2, 3.
    const scene::SceneFace& cell22 = scene.store.sceneFaces[4];
    const float expected[8] = {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(cell22.texCoords[i], expected[i]) << i;
    }
    EXPECT_EQ(cell22.hasTexCoords, 1);
    // The last cell's corner 3 must land on the panel's own third point, (1000, 0, 1000).
    const scene::SceneVertex& far = scene.store.sceneVertices[cell22.corner3];
    EXPECT_EQ(far.x, 1000.0f);
    EXPECT_EQ(far.z, 1000.0f);
}

TEST_F(BuildersTest, PanelWithoutRowsOrColumnsAddsNothing) {
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);
    // No rows: the range still moves to the end of the faces, 1 to 1, so nothing from an earlier
    // build remains in it.
    scene::BuildPanel(scene, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, 1, 0, 3);
    EXPECT_EQ(scene.builtFacesBegin, 1);
    EXPECT_EQ(scene.builtFacesEnd, 1);
    // A negative count behaves like zero.
    scene::BuildPanel(scene, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, 1, 3, -1);
    EXPECT_EQ(scene.builtFacesEnd, 1);
    EXPECT_TRUE(scene.store.sceneVertices.empty());
}

// The faces are 0 for the first panel, 1 to 4 for the second and 5 for the one added by hand. Only
// 1 to 4 lie in the built range, which each BuildPanel call sets anew.
TEST_F(BuildersTest, TransformBuiltTexCoordsChangesOnlyTheLastBuild) {
    scene::BuildPanel(scene, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, 1, 1, 1);
    scene::BuildPanel(scene, {0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}, 1, 2, 2);
    scene::AddFace(scene, 0, 0, 0, 0, 1, scene::QuadFace, 0);  // after the build, outside the range

    // Here u becomes 0.5 + 0.5 * u, so the 0.5 in the middle of the panel moves to 0.75, and v
    // keeps its value.
    scene::TransformBuiltTexCoords(scene, 0.5f, 0.0f, 0.5f, 1.0f);
    // The right half: u = 1 stays 1, u = 0 becomes 0.5, v unchanged. Cell (2, 2) stored order
    // is corners 1, 4, 2, 3.
    const float expected[8] = {0.75f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scene.store.sceneFaces[4].texCoords[i], expected[i]) << i;
    }
    EXPECT_EQ(scene.store.sceneFaces[1].texCoords[0], 0.5f);  // cell (1, 1), u was 0
    EXPECT_EQ(scene.store.sceneFaces[0].texCoords[4], 1.0f);  // earlier panel untouched
    // The transform leaves currentFace on the last face it changed, even though face 5 was added
    // after the range.
    EXPECT_EQ(scene.store.currentFace, 4);                    // last face of the range

    // An empty range changes nothing.
    scene::BuildPanel(scene, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, 1, 0, 0);
    // The panel of no rows and columns emptied the range. Factors this large would show in face 4
    // at once, and currentFace must not move either.
    scene::TransformBuiltTexCoords(scene, 9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(scene.store.sceneFaces[4].texCoords[0], 0.75f);
    EXPECT_EQ(scene.store.currentFace, 4);
}

// The vertex and rest vertex added first lie exactly on the palm's ground centre. The palm must
// still append its own 15 to each list, beginning at index 1, giving 16 in both.
TEST_F(BuildersTest, PalmTreeLayout) {
    scene::AddVertex(scene, 0.0f, 0.0f, 0.0f);  // a palm never shares vertices
    scene::AddRestVertex(scene, 0.0f, 0.0f, 0.0f);
    scene::BuildPalmTree(scene, 0, 0, 0, 101, 301, 4, 1);

    ASSERT_EQ(scene.store.palmObjects.size(), 1u);
    const scene::PalmObject& palm = scene.store.palmObjects[0];
    EXPECT_EQ(palm.firstVertex, 1);
    EXPECT_EQ(palm.firstRestVertex, 1);
    EXPECT_EQ(palm.sways, 1);
    // The sway scale is the height over 4000, here 0.07525, taken from the height passed in and
    // not from the rounded top of 302.
    EXPECT_EQ(palm.swayScale, 301.0f / 4000.0f);
    EXPECT_EQ(scene.store.sceneVertices.size(), 16u);
    EXPECT_EQ(scene.store.restVertices.size(), 16u);
    EXPECT_EQ(scene.store.sceneFaces.size(), 16u);

    // half = 151, middle = 151, top = 302, r = 51.
    struct Expected {
        // Counted within the palm: 0 to 2 go up the middle axis, then come rings of four from 3 on
        // the ground, from 7 at half height and from 11 at the top. The odd sizes are halved
        // upwards: 301 gives 151 and 101 gives 51, and the top is twice 151.
        int k;
        float x, y, z;
    };
    const Expected points[] = {{0, 0, 0, 0},      {1, 0, 151, 0},   {2, 0, 302, 0},
                               {3, -51, 0, 0},    {4, 0, 0, 51},    {5, 51, 0, 0},
                               {6, 0, 0, -51},    {8, 0, 151, 51},  {10, 0, 151, -51},
                               {11, -51, 302, 0}, {13, 51, 302, 0}, {14, 0, 302, -51}};
    for (const Expected& e : points) {
        SCOPED_TRACE(e.k);
        // Right after the build the rest list holds the same positions as the scene's vertices, so
        // both are checked against one table.
        for (const auto* list : {&scene.store.sceneVertices, &scene.store.restVertices}) {
            // The 1 skips the vertex added by hand, which takes index 0 in both lists.
            const scene::SceneVertex& v = (*list)[1 + e.k];
            EXPECT_EQ(v.x, e.x);
            EXPECT_EQ(v.y, e.y);
            EXPECT_EQ(v.z, e.z);
        }
    }

    struct Face {
        int index;
        // Corners are counted within the palm like k above; rx and ry are the first two entries of
        // the texture rectangle.
        int c1, c2, c3, c4, rx, ry;
    };
    const Face faces[] = {{0, 7, 1, 0, 3, 0, 128},    {1, 1, 7, 3, 0, 128, 128},
                          {6, 1, 8, 4, 0, 128, 128},  {8, 11, 2, 1, 7, 0, 0},
                          {13, 2, 14, 10, 1, 128, 0}, {15, 12, 2, 1, 8, 0, 0}};
    for (const Face& e : faces) {
        SCOPED_TRACE(e.index);
        // No face was added before the palm, so the table's index is used as it is, while the
        // corners below are shifted by 1.
        const scene::SceneFace& f = scene.store.sceneFaces[e.index];
        EXPECT_EQ(f.corner1, 1 + e.c1);
        EXPECT_EQ(f.corner2, 1 + e.c2);
        EXPECT_EQ(f.corner3, 1 + e.c3);
        EXPECT_EQ(f.corner4, 1 + e.c4);
        EXPECT_EQ(f.textureRect[0], e.rx);
        EXPECT_EQ(f.textureRect[1], e.ry);
        EXPECT_EQ(f.textureRect[2], 128);
        EXPECT_EQ(f.textureRect[3], 128);
        EXPECT_EQ(f.hasTextureRect, 1);
        EXPECT_EQ(f.quadId, 4);
        EXPECT_EQ(f.faceType, scene::DoubleSidedFace);
    }
}

}  // namespace
