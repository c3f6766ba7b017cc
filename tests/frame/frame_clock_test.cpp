// Frame clock samples, the frame-time factor and the screen fade overlay.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "support/session.h"

namespace {

namespace rec = platform::recorder;

struct ClockCase {
    int32_t sampleMs;
    int fps;
    float factor;
};

TEST(FrameClockTest, RateAndFactorFollowTheSample) {
    const ClockCase
        cases[] =
            {
                {340, 59, 60.0f / 59.0f}, {333, 61, 60.0f / 61.0f}, {334, 60, 1.0f},
                {400, 50, 1.2f},          {1000, 20, 2.0f},         {667, 30, 2.0f},
                {0, 20000, 0.003f},  // a 0 ms sample is counted as 1 ms: no division by zero
            };
    for (const ClockCase& c : cases) {
        game::Session().renderer.clock = frame::FrameClock{};
        game::Session().renderer.clock.sampleMs = c.sampleMs;
        EXPECT_EQ(frame::CurrentFps(game::Session().renderer.clock), c.fps) << c.sampleMs;
        EXPECT_NEAR(frame::FrameTimeFactor(game::Session().renderer.clock, 60), c.factor, 1e-3f)
            << c.sampleMs;
    }
}

TEST(FrameClockTest, SampleSpansTwentyFramesAndTheTickWrap) {
    rec::Reset();
    rec::SetTicks(INT32_MAX - 100);  // the 20 frames straddle the 32-bit wrap
    frame::ResetFrameClock(game::Session().renderer.clock, platform::Ticks());
    // 25 ms frames: the measured sample (500 ms) differs from the start value (340 ms), so a
    // clock that never measured would show.
    for (int frame = 0; frame < 19; ++frame) {
        rec::AdvanceTicks(25);
        frame::CountFrame(game::Session().renderer.clock, platform::Ticks());
        EXPECT_EQ(game::Session().renderer.clock.sampleMs, 340);
    }
    rec::AdvanceTicks(25);
    frame::CountFrame(game::Session().renderer.clock, platform::Ticks());
    EXPECT_EQ(game::Session().renderer.clock.sampleMs, 500);
    EXPECT_FLOAT_EQ(frame::FrameTimeFactor(game::Session().renderer.clock, 60), 1.5f);
    EXPECT_EQ(game::Session().renderer.clock.frameCount, 1);
    EXPECT_EQ(game::Session().renderer.clock.sampleStartTick, platform::Ticks());
}

class FadeTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    void SetUp() override {
        rec::Reset();
        game::Session().renderer.fade = frame::ScreenFade{};
        ASSERT_TRUE(frame::CreateFadeOverlay(game::Session().renderer.fade, 999, 1280, 1024,
                                             1 + 256 + 65536));
    }
    // Runs one frame of the fade and returns the alpha drawn, or -1 when nothing was drawn.
    int Frame() {
        rec::ClearLog();
        platform::BeginQuads();
        frame::UpdateFade(game::Session().renderer.fade, kWidth, kHeight);
        platform::EndQuads();
        const auto& quads = rec::GetLog().quads;
        return quads.empty() ? -1 : quads.back().alpha;
    }
};

TEST_F(FadeTest, FadeInComesOutOfNearBlackInOneHundredFrames) {
    frame::StartFadeIn(game::Session().renderer.fade);
    int drawnFrames = 0;
    int lastAlpha = 256;
    for (int frame = 0; frame < 120; ++frame) {
        const int alpha = Frame();
        if (alpha >= 0) {
            ++drawnFrames;
            EXPECT_LT(alpha, lastAlpha);
            lastAlpha = alpha;
        }
    }
    EXPECT_EQ(drawnFrames, 99);  // the 100th step leaves alpha below 1: nothing drawn
    EXPECT_EQ(frame::FadeState(game::Session().renderer.fade), frame::FadedIn);
}

TEST_F(FadeTest, QuitFadeReachesFullCoverAndStaysOpaque) {
    frame::SetFadeSpeed(game::Session().renderer.fade, 1.5f);
    frame::StartFadeOut(game::Session().renderer.fade);
    int frames = 0;
    while (frame::FadeState(game::Session().renderer.fade) != frame::FadedOut && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 67);
    EXPECT_EQ(Frame(), 255);
    EXPECT_EQ(Frame(), 255);
    // Over the whole screen, its last column and row too.
    const auto& quad = rec::GetLog().quads.back();
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const auto& corner : quad.corners) {
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    }
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(top, 0.0f);
    EXPECT_EQ(right, static_cast<float>(kWidth));
    EXPECT_EQ(bottom, static_cast<float>(kHeight));
}

TEST_F(FadeTest, BlackOverlayIsKeyedMagentaAndMissingOverlayStillFades) {
    EXPECT_EQ(rec::ColorKey(999), 0);  // near-black RGB(1, 1, 1) keeps the black key
    ASSERT_TRUE(frame::CreateFadeOverlay(game::Session().renderer.fade, 998, 16, 16, 0));
    EXPECT_EQ(rec::ColorKey(998), 255 + 255 * 65536);

    // An overlay whose texture is gone: the fade still runs its course, invisibly.
    platform::FreeSprite(game::Session().renderer.fade.quadId);
    frame::StartFadeOut(game::Session().renderer.fade);
    for (int frame = 0; frame < 120; ++frame) {
        EXPECT_EQ(Frame(), -1);
    }
    EXPECT_EQ(frame::FadeState(game::Session().renderer.fade), frame::FadedOut);
}

}  // namespace
