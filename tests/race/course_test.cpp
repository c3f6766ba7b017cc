// A lap of the real course: the world built from the game's files, the car put at its start
// place, and the simple driver of lap_driver.h that knows only what the game knows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hud/hud.h"
#include "lap_driver.h"
#include "race_harness.h"
#include "save/save.h"
#include "support/session.h"

namespace {

using racetest::Key;
namespace rec = platform::recorder;

constexpr int kMaxFrames = 60 * 60 * 6;  // six minutes of play
using namespace lapdriver;

class CourseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!racetest::StartOnRealCourse(
                {"files\\courses\\desert\\trees.bmp", "files\\courses\\desert\\trrndesert.bmp"})) {
            FAIL() << "the game's files are not there yet";
        }
    }

    // The car-side steps of one main-loop frame at 60 frames per second, or with the clock
    // moving frameMs a frame when it is given.
    static void Frame(int index, int32_t frameMs = 0) {
        racetest::WindowEvent() = platform::PumpWindowEvents();
        car.workX = view::Round(car.x);
        car.workZ = view::Round(car.z);
        racetest::UpdateCar();
        racetest::UpdateDustTrail();
        rec::AdvanceTicks(frameMs > 0 ? frameMs : (index % 3 == 0 ? 16 : 17));
    }
};

// Drives one lap of the course built and checks every checkpoint was passed.
void DriveLapThroughEveryCheckpoint(void (*frameStep)(int, int32_t)) {
    const size_t count = racetest::Track().checkpoints.size() - 1;
    ASSERT_GT(count, 0u) << "the placement map holds no checkpoint";
    const Plan plan = PlanLap(racetest::World());
    std::printf("course: start line (%.0f, %.0f), %zu checkpoints, %zu obstacles, way %zu cells\n",
                racetest::Track().checkpoints[0].x, racetest::Track().checkpoints[0].z, count,
                racetest::Track().obstacles.size(), plan.way.size());
    std::printf("course: driving order");
    for (int index : plan.order) {
        std::printf(" %d", index);
    }
    std::printf("\n");

    Driver driver(plan, 1);
    const std::vector<Point>& way = driver.way;
    const size_t& nearest = driver.nearest;
    std::vector<bool> visited(racetest::Track().checkpoints.size(), false);
    int frame = 0;
    for (; frame < kMaxFrames && game::Race().lapTimer.lastLapMs < 0; ++frame) {
        driver.Steer();
        frameStep(frame, 0);
        for (size_t i = 1; i < racetest::Track().checkpoints.size(); ++i) {
            visited[i] = visited[i] || racetest::Track().checkpoints[i].passed == 1;
        }
        // Stuck: hardly any progress for five seconds.
        if (!driver.Progressing(frame)) {
            ADD_FAILURE() << "stuck at (" << car.x << ", " << car.z << ") heading " << car.heading
                          << ", way point " << nearest << " of " << way.size();
            break;
        }
    }
    ASSERT_GE(game::Race().lapTimer.lastLapMs, 0)
        << "no lap after " << frame << " frames; car at (" << car.x << ", " << car.z
        << "), way point " << nearest << " of " << way.size();
    EXPECT_EQ(game::Race().lapTimer.bestLapMs, game::Race().lapTimer.lastLapMs);
    EXPECT_GT(game::Race().lapTimer.lastLapMs, 10000);
    for (size_t i = 1; i < visited.size(); ++i) {
        EXPECT_TRUE(visited[i]) << "checkpoint " << i;
    }
    const int crashes =
        racetest::CountSoundCalls(rec::SoundCall::Play, game::Race().sounds.crashSound);
    std::printf("course: lap of %d ms (%.2f s) in %d frames, %d crash sounds\n",
                game::Race().lapTimer.lastLapMs, game::Race().lapTimer.lastLapMs / 1000.0, frame,
                crashes);
    ::testing::Test::RecordProperty("lapMs", game::Race().lapTimer.lastLapMs);
}

TEST_F(CourseTest, DriverCompletesATimedLapThroughEveryCheckpoint) {
    DriveLapThroughEveryCheckpoint(&CourseTest::Frame);
}

// The other built-in courses, built as the course screen loads them.
class BuiltInCourse : public CourseTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(racetest::StartOnCourse(GetParam()));
    }
    static void Step(int index, int32_t frameMs) {
        Frame(index, frameMs);
    }
};

TEST_P(BuiltInCourse, DriverCompletesATimedLapThroughEveryCheckpoint) {
    std::printf("course: %s (%s)\n", shell::CurrentCourse(game::Session()).name.c_str(),
                GetParam());
    DriveLapThroughEveryCheckpoint(&BuiltInCourse::Step);
}

INSTANTIATE_TEST_SUITE_P(Courses, BuiltInCourse, ::testing::Values("canyon", "dusk"));

}  // namespace

// ---------------------------------------------------------------------------------------------
// The course record over real laps: the first from the start, a slower one with the throttle
// eased, and a faster one with a flying start.

struct LapLog {
    int32_t lapMs = -1;
    std::vector<int32_t> splits;        // lap time at each checkpoint index, seen from outside
    std::vector<int32_t> splitDeltas;   // these minus the record's, in passing order
    std::vector<std::string> messages;  // the message shown right after each checkpoint
    std::string endMessage;             // the message right after the lap ended
};

class CourseRecordTest : public CourseTest {
protected:
    // Drives until the running lap ends, off the throttle above speedCap when it is given.
    // record: the record's splits seen by an earlier LapLog (empty when there is no record),
    // for the split deltas.
    static LapLog DriveLap(Driver& driver, float speedCap, const std::vector<int32_t>& record) {
        LapLog log;
        log.splits.assign(racetest::Track().checkpoints.size(), -1);
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            std::vector<uint8_t> passedBefore;
            for (const race::Checkpoint& cp : racetest::Track().checkpoints) {
                passedBefore.push_back(cp.passed);
            }
            // The race time the frame's one tick gives the lap clock.
            const int32_t now = race::RaceMs(game::Race().lapTimer.ticks + 1);
            const bool running = game::Race().lapTimer.raceStarted == 1;
            const int32_t lapStart = game::Race().lapTimer.lapStartTick;
            driver.Steer();
            if (speedCap > 0.0f && car.speed > speedCap) {
                rec::SetKeyDown(Key::Up, false);
            }
            Frame(frame);
            if (running && game::Race().lapTimer.lapStartTick != lapStart) {
                log.lapMs = now - lapStart;
                log.endMessage = hud::MessageText(game::Race().recording, platform::Ticks());
                return log;
            }
            for (size_t i = 1; i < racetest::Track().checkpoints.size(); ++i) {
                if (passedBefore[i] == 0 && racetest::Track().checkpoints[i].passed == 1 &&
                    running) {
                    log.splits[i] = now - lapStart;
                    if (!record.empty()) {
                        log.splitDeltas.push_back(log.splits[i] - record[i]);
                        log.messages.push_back(
                            hud::MessageText(game::Race().recording, platform::Ticks()));
                    }
                }
            }
            if (!driver.Progressing(frame)) {
                ADD_FAILURE() << "stuck at (" << car.x << ", " << car.z << ")";
                return log;
            }
        }
        ADD_FAILURE() << "no lap end";
        return log;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// "-mm:ss.t" ahead (or level), "+mm:ss.t" behind.
std::string DeltaText(int32_t deltaMs) {
    std::string text(1, deltaMs <= 0 ? '-' : '+');
    text += hud::FormatLapTime(deltaMs < 0 ? -deltaMs : deltaMs);
    return text;
}

TEST_F(CourseRecordTest, RecordIsKeptAcrossRunsAndReplacedOnlyByAFasterLap) {
    // This test process has its own scratch XDG folder (tests/scratch_home.cpp): no record yet.
    shell::OpenCourseRecord(game::Session());
    // The record's messages alone: no medal targets, whose messages would take the lap's end.
    race::SetCourseTargets(game::Race().recording, -1, {}, false);
    const std::string path = save::RecordPath(game::Race().recording.courseKey);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(game::Race().recording.record.lapMs, -1);
    const size_t count = racetest::Track().checkpoints.size() - 1;
    Driver driver(PlanLap(racetest::World()), 3);

    // Lap 1, held to a speed of 70, sets the record.
    const LapLog first = DriveLap(driver, 70.0f, {});
    ASSERT_GT(first.lapMs, 10000);
    EXPECT_EQ(first.endMessage, "NEW RECORD");
    EXPECT_EQ(game::Race().recording.record.lapMs, first.lapMs);
    save::FinishWrites();
    const std::string firstFile = ReadFile(path);
    save::CourseRecord saved;
    std::string why;
    ASSERT_TRUE(save::ParseRecord(firstFile, static_cast<int>(count), &saved, &why)) << why;
    EXPECT_EQ(saved.lapMs, first.lapMs);
    for (size_t i = 1; i <= count; ++i) {
        EXPECT_EQ(saved.splitMs[i], first.splits[i]) << "checkpoint " << i;
    }
    // The file keeps the lap as its run, from which the path is driven again.
    EXPECT_TRUE(saved.path.empty());
    EXPECT_EQ(saved.run.lapMs, first.lapMs);
    EXPECT_EQ(saved.run.lapEndTick, static_cast<int32_t>(saved.run.commands.size()));

    // Lap 2 held to a lower speed: each split shows its delta, the later ones and the lap are
    // behind; the record stays.
    const LapLog slower = DriveLap(driver, 30.0f, first.splits);
    ASSERT_GT(slower.lapMs, first.lapMs);
    ASSERT_EQ(slower.splitDeltas.size(), count);
    for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(slower.messages[k], DeltaText(slower.splitDeltas[k])) << "split " << k;
    }
    EXPECT_GT(slower.splitDeltas.back(), 0);
    EXPECT_EQ(slower.endMessage, DeltaText(slower.lapMs - first.lapMs));
    EXPECT_EQ(game::Race().recording.record.lapMs, first.lapMs);
    save::FinishWrites();
    // The file keeps the record lap; of the slower lap only sectors that were faster.
    save::CourseRecord kept;
    ASSERT_TRUE(save::ParseRecord(ReadFile(path), static_cast<int>(count), &kept, &why)) << why;
    EXPECT_EQ(kept.lapMs, first.lapMs);
    EXPECT_EQ(kept.splitMs, saved.splitMs);
    EXPECT_EQ(kept.run.commands, saved.run.commands);
    ASSERT_EQ(kept.bestSectorMs.size(), saved.bestSectorMs.size());
    for (size_t i = 0; i < kept.bestSectorMs.size(); ++i) {
        EXPECT_LE(kept.bestSectorMs[i], saved.bestSectorMs[i]) << "sector " << i;
    }
    EXPECT_LE(save::BestPossibleMs(kept.bestSectorMs), first.lapMs);

    // Lap 3 at full speed: ahead at every split, in green, and a new record.
    const LapLog faster = DriveLap(driver, 0.0f, first.splits);
    ASSERT_LT(faster.lapMs, first.lapMs);
    ASSERT_EQ(faster.splitDeltas.size(), count);
    for (size_t k = 0; k < count; ++k) {
        EXPECT_LT(faster.splitDeltas[k], 0);
        EXPECT_EQ(faster.messages[k], DeltaText(faster.splitDeltas[k])) << "split " << k;
    }
    EXPECT_EQ(faster.messages[0][0], '-');
    EXPECT_EQ(faster.endMessage, "NEW RECORD " + DeltaText(faster.lapMs - first.lapMs));
    EXPECT_EQ(game::Race().lapTimer.bestLapMs, faster.lapMs);  // B is still this race's best
    save::FinishWrites();

    // A second run of the game (fresh state, the same data folder) starts with it as R.
    rec::Reset();
    platform::OpenDisplay(1024, 768, "Sabulor");
    platform::OpenSound();
    platform::OpenKeyboard();
    shell::BuildGame(game::Session());
    racetest::WorldPointer() = &shell::CurrentWorld(game::Session());  // the new game's world
    EXPECT_EQ(game::Race().recording.record.lapMs, -1);
    shell::OpenCourseRecord(game::Session());
    game::Race().play.menuOpen = 0;
    shell::RestartRace(game::Session());
    EXPECT_EQ(game::Race().recording.record.lapMs, faster.lapMs);
    EXPECT_EQ(game::Race().lapTimer.bestLapMs, -1);
    game::DrawHud(racetest::World(), platform::Ticks());
    EXPECT_EQ(game::Session().texts.record, "R " + hud::FormatLapTime(faster.lapMs));
    for (size_t i = 1; i <= count; ++i) {
        EXPECT_EQ(game::Race().recording.record.splitMs[i], faster.splits[i]) << "checkpoint " << i;
    }
    // Its ghost starts the lap on the start line.
    float gx = 0.0f;
    float gz = 0.0f;
    ASSERT_TRUE(race::GhostAt(game::Race().recording, 0, &gx, &gz));
    EXPECT_LT(std::hypot(gx - racetest::Track().checkpoints[0].x,
                         gz - racetest::Track().checkpoints[0].z),
              2000.0f);
}
