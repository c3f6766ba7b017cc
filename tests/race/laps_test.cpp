// Checkpoints and lap timing over whole frames: the clock start, laps, pauses that stop the
// race's clock, missing checkpoints, best and last laps.
#include <algorithm>
#include <climits>

#include "hud/hud.h"
#include "race_harness.h"
#include "save/save.h"
#include "support/session.h"

namespace {

using racetest::Key;
using racetest::RaceTest;
namespace rec = platform::recorder;
race::LapTimer& lapTimer = game::Race().lapTimer;

constexpr float kStartX = 10000.0f, kStartZ = 10000.0f;
constexpr float kCp1X = 20000.0f, kCp1Z = 10000.0f;
constexpr float kCp2X = 20000.0f, kCp2Z = 20000.0f;
constexpr float kAwayX = 15000.0f, kAwayZ = 15000.0f;  // near nothing

class LapsTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        racetest::Track().startPosition = race::StartPosition{kStartX, kStartZ};
        racetest::Track().checkpointList = {race::Checkpoint{kCp1X, kCp1Z, 0},
                                            race::Checkpoint{kCp2X, kCp2Z, 0}};
        racetest::Track().checkpointCount = 2;
        shell::BuildCheckpointArray(racetest::Track());
    }

    // The car stands at (x, z) in a frame whose tick brings the race's clock to ms (a multiple
    // of 50: a whole number of ticks).
    static void VisitAt(int32_t ms, float x, float z) {
        lapTimer.ticks = ms * race::kTicksPerSecond / 1000 - 1;
        PlaceCar(x, z, 90.0f);
        game::Race().car.speed = 0.0f;
        RunFrame();
    }
};

TEST_F(LapsTest, APauseStopsTheRaceClockAndTheLap) {
    VisitAt(1000, kStartX, kStartZ);
    ASSERT_EQ(lapTimer.raceStarted, 1);
    EXPECT_EQ(lapTimer.lapStartTick, 1000);
    RunFrames(9);
    EXPECT_EQ(race::CurrentLapMs(game::Race(), race::RaceNow(game::Race().lapTimer)), 150);
    Tap(Key::P);
    ASSERT_EQ(game::Race().play.paused, 1);
    const int32_t ticks = lapTimer.ticks;
    RunFrames(600);  // ten seconds paused
    EXPECT_EQ(lapTimer.ticks, ticks);
    EXPECT_EQ(race::CurrentLapMs(game::Race(), race::RaceNow(game::Race().lapTimer)), 166);
    Tap(Key::P);
    ASSERT_EQ(game::Race().play.paused, 0);
    RunFrames(2);
    EXPECT_EQ(lapTimer.ticks, ticks + 3);  // the frame that let go of P drove too
    VisitAt(40000, kCp1X, kCp1Z);
    VisitAt(50000, kCp2X, kCp2Z);
    VisitAt(66000, kStartX, kStartZ);
    EXPECT_EQ(lapTimer.lastLapMs, 65000);
    EXPECT_EQ(lapTimer.lapStartTick, 66000);
    EXPECT_EQ(racetest::Track().checkpoints[1].passed, 0);
}

TEST_F(LapsTest, NoLapWhileACheckpointIsMissingAndAnyOrderCounts) {
    VisitAt(1000, kStartX, kStartZ);
    VisitAt(3000, kCp2X, kCp2Z);
    VisitAt(9000, kStartX, kStartZ);
    EXPECT_EQ(lapTimer.lastLapMs, -1);
    EXPECT_EQ(lapTimer.lapStartTick, 1000);
    EXPECT_EQ(racetest::Track().checkpoints[2].passed, 1);
    // Exactly 2000 away does not reach it.
    VisitAt(11000, kCp1X, kCp1Z + 2000.0f);
    EXPECT_EQ(racetest::Track().checkpoints[1].passed, 0);
    VisitAt(12000, kCp1X, kCp1Z + 1999.0f);
    EXPECT_EQ(racetest::Track().checkpoints[1].passed, 1);
    VisitAt(15000, kStartX, kStartZ);
    EXPECT_EQ(lapTimer.lastLapMs, 14000);
}

TEST_F(LapsTest, BestLapKeepsTheShortestAndTheFirstAlwaysCounts) {
    struct Lap {
        int32_t ms;
        int32_t best;
    };
    int32_t tick = 1000;
    VisitAt(tick, kStartX, kStartZ);
    for (Lap lap : {Lap{20000, 20000}, Lap{25000, 20000}, Lap{15000, 15000}}) {
        VisitAt(tick + 1000, kCp1X, kCp1Z);
        VisitAt(tick + 2000, kCp2X, kCp2Z);
        tick += lap.ms;
        VisitAt(tick, kStartX, kStartZ);
        EXPECT_EQ(lapTimer.lastLapMs, lap.ms);
        EXPECT_EQ(lapTimer.bestLapMs, lap.best);
    }
}

TEST_F(LapsTest, WithoutCheckpointsEveryFrameAtTheStartLineIsALap) {
    racetest::Track().checkpointList.clear();
    racetest::Track().checkpointCount = 0;
    shell::BuildCheckpointArray(racetest::Track());
    PlaceCar(kStartX, kStartZ, 90.0f);
    RunFrame();
    EXPECT_EQ(lapTimer.lastLapMs, -1);
    RunFrame();
    EXPECT_EQ(lapTimer.lastLapMs, racetest::kFrameMs);
}

// The ghost between two path samples lies on the line between them, in proportion; before the
// lap it stands at the first sample, after the record's lap time at the last one.
TEST_F(LapsTest, GhostInterpolatesBetweenSamplesAndStopsAtTheEnds) {
    save::CourseRecord& record = game::Race().recording.record;
    record.lapMs = 130;
    record.intervalMs = 50;
    record.path = {{0.0f, 1000.0f, 0.0f}, {500.0f, 1000.0f, 0.0f}, {500.0f, 3000.0f, 0.0f}};
    struct Case {
        int32_t lapMs;
        float x, z;
    };
    for (const Case c :
         {Case{0, 0.0f, 1000.0f}, Case{10, 100.0f, 1000.0f}, Case{75, 500.0f, 2000.0f},
          Case{99, 500.0f, 2960.0f}, Case{-500, 0.0f, 1000.0f}, Case{100, 500.0f, 3000.0f},
          Case{INT32_MAX, 500.0f, 3000.0f}}) {
        float x = -1.0f;
        float z = -1.0f;
        ASSERT_TRUE(race::GhostAt(game::Race().recording, c.lapMs, &x, &z)) << c.lapMs;
        EXPECT_FLOAT_EQ(x, c.x) << c.lapMs;
        EXPECT_FLOAT_EQ(z, c.z) << c.lapMs;
    }
    record.lapMs = -1;
    float x = 0.0f;
    float z = 0.0f;
    EXPECT_FALSE(race::GhostAt(game::Race().recording, 50, &x, &z));
}

// A new record that cannot be saved says so on screen, once a run, instead of "NEW RECORD".
TEST_F(LapsTest, ARecordThatCannotBeSavedIsToldOnce) {
    race::OpenCourseRecord(game::Race().recording, "00000000000000aa", racetest::Track());
    save::SetWriteFault(save::WriteFault::DuringWrite);
    testing::internal::CaptureStderr();
    for (const int32_t lapMs : {60000, 50000}) {
        race::RecordLapStart(game::Race().recording, racetest::Track());
        race::RecordLapEnd(game::Race().recording, racetest::Track(), lapMs, platform::Ticks());
        EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()),
                  lapMs == 60000 ? "NEW RECORD" : "NEW RECORD -00:10.0");
        save::FinishWrites();
        race::RecordPathSample(game::Race().recording, save::PathSample{}, save::ReplaySample{}, 0,
                               platform::Ticks());
        EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()),
                  lapMs == 60000 ? "RECORD NOT SAVED" : "NEW RECORD -00:10.0");
    }
    save::SetWriteFault(save::WriteFault::None);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

}  // namespace
