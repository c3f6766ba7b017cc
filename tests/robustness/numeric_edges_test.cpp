// Numeric edges: angles that are not numbers or too large to wrap by subtraction, a frame
// sample of 0 ms, and clocks and lap times across the wrap of the 32-bit millisecond counter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "race/world.h"
#include "shell/shell.h"
#include "support/session.h"
#include "view/view.h"

namespace {

namespace rec = platform::recorder;

// Both are floats; tests that need infinity as a double cast it, and those that need NaN as a
// double call std::nan.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// EXPECT_EQ compares with ==, so a NaN result fails here, while 0 passes with either sign.
TEST(WrapDegreesEdgeTest, NotANumberAndInfinitiesGiveZero) {
    for (float angle : {kNaN, -kNaN, kInf, -kInf}) {
        EXPECT_EQ(view::WrapDegrees(angle), 0.0f) << angle;
    }
}

// A float holds 24 significant bits, so 16777217.0f is stored as 16777216. That is 46603 * 360 +
// 136, so the positive value must give 136 and the negative one 360 - 136 = 224.
TEST(WrapDegreesEdgeTest, HugeValuesEndInsideTheCircle) {
    // Beyond 2^32 subtracting 360 no longer changes a float: a loop would never end.
    const float huge[] = {std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          1.0e30f,
                          -1.0e30f,
                          4294967296.0f,
                          16777217.0f,
                          -16777217.0f,
                          std::numeric_limits<float>::denorm_min()};
    for (float angle : huge) {
        const float r = view::WrapDegrees(angle);
        EXPECT_TRUE(std::isfinite(r)) << angle;
        EXPECT_GE(r, 0.0f) << angle;
        // The bound includes 360 because a tiny negative remainder plus 360 can round up to
        // exactly 360 in a float.
        EXPECT_LE(r, 360.0f) << angle;
        // The same direction: the exact remainder of the division by 360.
        double expected = std::fmod(static_cast<double>(angle), 360.0);
        // fmod keeps the sign of its first argument, so a negative remainder is moved up one turn:
        // -136 becomes 224.
        expected += expected < 0.0 ? 360.0 : 0.0;
        EXPECT_NEAR(r, expected, 1.0e-3) << angle;
    }
    // Exact multiples of 360 land on 0, whatever their size.
    EXPECT_EQ(view::WrapDegrees(360.0f * 1048576.0f), 0.0f);
    // A remainder of -0.0 would pass as well, since it compares equal to 0.0f.
    EXPECT_EQ(view::WrapDegrees(-360.0f * 1048576.0f), 0.0f);
}

// Converting a NaN or an out-of-range double to int32_t is undefined in C++, so the clamp has to
// come before the cast. Both functions are held to the same rule: NaN gives 0, and the rest stops
// at the nearest limit.
TEST(RoundEdgeTest, NotANumberAndOutOfRangeValuesClamp) {
    EXPECT_EQ(view::Round(std::nan("")), 0);
    EXPECT_EQ(view::Round(1.0e300), kMax);
    EXPECT_EQ(view::Round(-1.0e300), kMin);
    EXPECT_EQ(view::Round(static_cast<double>(kInf)), kMax);
    EXPECT_EQ(view::Truncate(-static_cast<double>(kInf)), kMin);
    EXPECT_EQ(view::Truncate(std::nan("")), 0);
}

class FrameClockEdgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec::Reset();
    }
    // The tests write to the clock in the shared session, so a default one is put back; otherwise
    // a sample such as kMax would reach whichever test runs next.
    void TearDown() override {
        game::Session().renderer.clock = frame::FrameClock{};
    }
};

TEST_F(FrameClockEdgeTest, ZeroOrNegativeSampleGivesAFiniteFactor) {
    for (int32_t ms : {0, -1, -340, kMin}) {
        game::Session().renderer.clock.sampleMs = ms;
        const float factor = frame::FrameTimeFactor(game::Session().renderer.clock, 60);
        EXPECT_TRUE(std::isfinite(factor)) << ms;
        EXPECT_GT(factor, 0.0f) << ms;
        EXPECT_LE(factor, 2.0f) << ms;
        EXPECT_GT(frame::CurrentFps(game::Session().renderer.clock), 0) << ms;
    }
    game::Session().renderer.clock.sampleMs = kMax;  // a stall of weeks: the factor is capped
    EXPECT_EQ(frame::FrameTimeFactor(game::Session().renderer.clock, 60), 2.0f);
}

TEST_F(FrameClockEdgeTest, SampleAcrossTheTickWrapIsMeasuredRight) {
    // From either start the sixth step of 17 ms (102 ms in total) crosses a boundary: kMax to kMin
    // for the first, -1 to 0 for the second.
    for (int32_t start : {kMax - 100, -100}) {
        rec::SetTicks(start);
        frame::ResetFrameClock(game::Session().renderer.clock, platform::Ticks());
        for (int frame = 0; frame < 20; ++frame) {
            rec::AdvanceTicks(17);
            frame::CountFrame(game::Session().renderer.clock, platform::Ticks());
        }
        // 20 frames of 17 ms make 340 ms. That is 58.8 frames per second, taken as 59 in the
        // factor expected below.
        EXPECT_EQ(game::Session().renderer.clock.sampleMs, 340) << start;
        EXPECT_EQ(frame::FrameTimeFactor(game::Session().renderer.clock, 60), 60.0f / 59.0f)
            << start;
    }
}

// The counter passes kMax about 5 seconds into a wait of 15, so a deadline compared as a signed
// number would be missed or met at once. Nothing here advances the clock; it has to move during
// the call itself.
TEST_F(FrameClockEdgeTest, StartScreenTimeoutAcrossTheTickWrap) {
    rec::SetTicks(kMax - 5000);
    EXPECT_FALSE(shell::StartScreen(game::Session()));
    // Unsigned subtraction works modulo 2^32 and gives the true wait across the wrap, where the
    // signed one would overflow.
    const uint32_t waited = uint32_t(platform::Ticks()) - uint32_t(kMax - 5000);
    EXPECT_GT(waited, 15000u);
    EXPECT_LE(waited, 15100u);
}

// A text of the form "mm:ss.t".
void ExpectLapText(const std::string& text) {
    // ASSERT leaves this helper on a wrong length, before text[6] is indexed. It does not end the
    // calling test.
    ASSERT_EQ(text.size(), 7u) << text;
    for (size_t i : {0u, 1u, 3u, 4u, 6u}) {
        EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    }
    EXPECT_EQ(text[2], ':') << text;
    EXPECT_EQ(text[5], '.') << text;
    EXPECT_LE(text[3], '5') << "seconds over 59: " << text;
}

TEST(LapTimeTextTest, ExtremeTimesStayWellFormed) {
    // 59999 would show 60 seconds if the tenths were rounded up without a carry, and 6000000 is
    // 100 minutes, the first time too long for two minute digits.
    for (int32_t ms : {0, 1, 59999, 3599999, 6000000, kMax, -1, -999, kMin}) {
        ExpectLapText(hud::FormatLapTime(ms));
    }
    EXPECT_EQ(hud::FormatLapTime(-1), "00:00.0");
    EXPECT_EQ(hud::FormatLapTime(kMin), "00:00.0");
}

// The race state is global and is reset before and after each test, while the world is a member
// and so is new for each one.
class LapWrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec::Reset();
        platform::OpenDisplay(1024, 768, "laps");
        view::SetDisplay(1024, 768, 32);
        race::ResetRaceState(game::Race());
        world.track.checkpoints = {race::Checkpoint{}};  // only the start line, at (0, 0)
        game::Race().car.x = 30000.0f;                   // far from it
        game::Race().car.z = 30000.0f;
    }
    void TearDown() override {
        race::ResetRaceState(game::Race());
    }

    race::World world;
};

TEST_F(LapWrapTest, RunningLapAcrossTheWrap) {
    struct Case {
        int32_t lapStart, now;
        int32_t paused;  // pausedMs already counted
        bool pausedNow;
        int32_t pauseStart;
        int32_t expected;
    };
    // First case: 999 ms up to kMax, 1 more to kMin and 1000 after it make 2000. Third case: 1500
    // ms have passed since the start, but the pause still running covers the last 1000, which
    // leaves 500.
    const Case cases[] = {
        {kMax - 999, kMin + 1000, 0, false, 0, 2000},        // signed overflow of the counter
        {-1000, 1000, 0, false, 0, 2000},                    // unsigned wrap of the counter
        {kMax - 999, kMin + 500, 0, true, kMax - 499, 500},  // a pause that spans the wrap
        {kMax - 999, kMin + 1000, 1500, false, 0, 500},      // paused time from before it
        {kMax - 999, kMax - 1999, 0, false, 0, 0},           // counter set back: not negative
    };
    for (const Case& c : cases) {
        // Every timer field a case depends on is written again, so no case inherits a pause from
        // the one before.
        game::Race().lapTimer.raceStarted = 1;
        game::Race().lapTimer.lapStartTick = c.lapStart;
        game::Race().lapTimer.pausedMs = c.paused;
        game::Race().play.paused = c.pausedNow ? 1 : 0;
        game::Race().lapTimer.pauseStartTick = c.pauseStart;
        rec::SetTicks(c.now);
        EXPECT_EQ(race::CurrentLapMs(game::Race(), platform::Ticks()), c.expected)
            << c.lapStart << " " << c.now;
    }
}

TEST_F(LapWrapTest, LapFinishedAcrossTheWrapShowsItsTime) {
    game::Race().lapTimer.raceStarted = 1;
    // 59999 ms up to kMax, 1 to kMin and 2000 beyond add up to 62000.
    game::Race().lapTimer.lapStartTick = kMax - 59999;
    rec::SetTicks(kMin + 2000);  // 62000 ms later
    // The start line is the only checkpoint, so moving the car onto it completes the lap.
    game::Race().car.x = 0.0f;
    game::Race().car.z = 0.0f;
    race::CarEvents events;
    // The update has to run before the recording, because events carries the finished lap from one
    // to the other.
    race::UpdateCheckpoints(game::Race().car, world.track, game::Race().lapTimer, platform::Ticks(),
                            events);
    race::RecordLap(game::Race().recording, world.track, game::Race().lapTimer, events,
                    platform::Ticks());
    EXPECT_EQ(events.lapEnded, 1);
    EXPECT_EQ(events.lapMs, 62000);
    EXPECT_EQ(game::Race().lapTimer.lastLapMs, 62000);
    // After the reset there is no earlier lap to beat, so the first one is also the best.
    EXPECT_EQ(game::Race().lapTimer.bestLapMs, 62000);

    // The cockpit's texts a second into the next lap, drawn while driving.
    game::Race().car.x = 30000.0f;
    game::Race().car.z = 30000.0f;
    // The race's own clock runs from its start: a second into the next lap.
    game::Race().lapTimer.lapStartTick = 0;
    // With the lap starting at 0, one second's worth of ticks must read as 00:01.0. The platform
    // counter is near kMin at this point and could not give that time.
    game::Race().lapTimer.ticks = race::kTicksPerSecond;
    rec::AdvanceTicks(1000);
    game::Race().play.menuOpen = 0;
    game::Race().play.paused = 0;
    game::DrawHud(world, platform::Ticks());
    EXPECT_EQ(game::Session().texts.currentLap, "A 00:01.0");
    EXPECT_EQ(game::Session().texts.lastLap, "L 01:02.0");
    EXPECT_EQ(game::Session().texts.bestLap, "B 01:02.0");
}

}  // namespace
