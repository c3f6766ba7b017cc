// Palm sway: the phase and its wrap, the displacement of the middle and top storeys, palms that
// do not sway.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "platform/recorder.h"
#include "scene/scene.h"
#include "support/session.h"

namespace {

// Frame clock samples that make FrameTimeFactor(60) exactly 1 (60 fps) and 2 (capped).
constexpr int kSampleMsFactor1 = 334;
constexpr int kSampleMsFactor2 = 1000;

class PalmSwayTest : public ::testing::Test {
protected:
    scene::Scene scene;  // the scene under test, fresh for each

    void SetUp() override {
        platform::recorder::Reset();
        game::Session().renderer.clock = frame::FrameClock{};
        game::Session().renderer.clock.sampleMs = kSampleMsFactor1;
        ASSERT_EQ(frame::FrameTimeFactor(game::Session().renderer.clock, 60), 1.0f);
    }
};

TEST_F(PalmSwayTest, PhaseAdvancesAndWrapsAbove359) {
    struct Case {
        float start;
        int sampleMs;
        float expected;
    };
    const Case cases[] = {
        {358.0f, kSampleMsFactor1, 0.0f},    // 360 > 359 wraps
        {357.0f, kSampleMsFactor1, 359.0f},  // exactly 359 stays
        {10.0f, kSampleMsFactor2, 14.0f},    // slow frames: twice the step
        {357.0f, kSampleMsFactor2, 1.0f},
    };
    for (const Case& c : cases) {
        game::Session().renderer.clock.sampleMs = c.sampleMs;
        scene.swayPhase = c.start;
        scene::SwayPalms(scene, frame::FrameTimeFactor(game::Session().renderer.clock,
                                                       60));  // no palms: only the phase moves
        EXPECT_EQ(scene.swayPhase, c.expected) << c.start;
    }
}

TEST_F(PalmSwayTest, MiddleMovesByDTopByTwoD) {
    scene::BuildPalmTree(scene, 0, 0, 0, 100, 1000, 4, 1);        // swayScale 0.25, phase offset 0
    scene::BuildPalmTree(scene, 600, 10, 1200, 100, 1000, 4, 1);  // offset (600 + 1200) / 20 = 90
    scene::BuildPalmTree(scene, 0, 0, 0, 100, 1000, 4, 0);        // does not sway
    scene::CompileScene(scene);
    scene::SetSwayStrength(scene, 40);
    EXPECT_EQ(scene.swayStrength, 40);

    scene.swayPhase = 88.0f;
    scene::SwayPalms(scene, frame::FrameTimeFactor(game::Session().renderer.clock, 60));
    ASSERT_EQ(scene.swayPhase, 90.0f);

    // sin(90) * 0.25 * 40 = 10. Palm 2: sin(180) is ~0, it barely moves.
    const auto& world = scene.arrays.worldVertices;
    const auto& rest = scene.arrays.restPositions;
    for (int k = 0; k < 15; ++k) {
        SCOPED_TRACE(k);
        const bool middle = k == 1 || (k >= 7 && k <= 10);
        const bool top = k == 2 || k >= 11;
        const float d = middle ? 10.0f : (top ? 20.0f : 0.0f);
        EXPECT_EQ(world[k].x, rest[k].x - d);
        EXPECT_EQ(world[k].z, rest[k].z - d);
        EXPECT_EQ(world[k].y, rest[k].y);
        EXPECT_NEAR(world[15 + k].x, rest[15 + k].x, 1e-3f);
        EXPECT_EQ(world[30 + k].x, rest[30 + k].x);  // the still palm keeps its shape
        EXPECT_EQ(world[30 + k].z, rest[30 + k].z);
    }
    EXPECT_EQ(world[2].x, -20.0f);  // the top centre

    // Half a cycle later the lean is reversed.
    scene.swayPhase = 268.0f;
    scene::SwayPalms(scene, frame::FrameTimeFactor(game::Session().renderer.clock, 60));
    EXPECT_EQ(world[2].x, 20.0f);
    EXPECT_EQ(world[2].z, 20.0f);

    // At phase 0 the first palm stands upright and the second, a quarter cycle ahead, leans
    // fully.
    scene.swayPhase = 358.0f;
    scene::SwayPalms(scene, frame::FrameTimeFactor(game::Session().renderer.clock, 60));
    EXPECT_EQ(world[2].x, 0.0f);
    EXPECT_EQ(world[15 + 2].x, 600.0f - 20.0f);
    EXPECT_EQ(world[15 + 1].z, 1200.0f - 10.0f);
    EXPECT_EQ(world[15 + 11].z, 1200.0f - 20.0f);
}

TEST_F(PalmSwayTest, PalmsBuiltAfterCompilingAreLeftAlone) {
    scene::CompileScene(scene);
    scene::BuildPalmTree(scene, 0, 0, 0, 100, 1000, 4, 1);  // not in the compiled arrays
    scene.swayPhase = 88.0f;
    scene::SwayPalms(scene, frame::FrameTimeFactor(game::Session().renderer.clock, 60));
    EXPECT_EQ(scene.swayPhase, 90.0f);
    EXPECT_TRUE(scene.arrays.worldVertices.empty());
}

}  // namespace
