// Runs: a lap kept as the drive command of every tick and driven again to the same bits. The
// committed runs in runs/ (a lap of each course, one with a crash on the way, one that misses
// checkpoints on a first pass) are driven again and must end in the state their table gives;
// every build that runs this test (Release, the sanitizers, clang, the browser) must agree. The
// frame rate decides only how many ticks a frame runs, never where the car goes.
//
// SABULOR_WRITE_RUNS=1 drives the runs anew with the lap driver and writes them and the
// table: only when the simulation is meant to change (and its version goes up with it).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lap_driver.h"
#include "race_harness.h"
#include "runs_table.h"
#include "save/save.h"
#include "support/session.h"

namespace {

namespace rec = platform::recorder;
using racetest::Key;

const std::string kRunsDir = std::string(SABULOR_SOURCE_DIR) + "/tests/race/runs/";

using racetest::kRuns;
using racetest::RunCase;

std::string Hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunsTest : public racetest::RaceTest {
protected:
    // Drives a run on the course with the lap driver, one tick a frame as at 60 frames a second.
    save::Run Drive(const RunCase& c) {
        EXPECT_TRUE(racetest::StartOnCourse(c.course));
        shell::OpenCourseRecord(game::Session());
        race::World& world = shell::CurrentWorld(game::Session());
        for (int frame = 0; frame < c.crashFrames; ++frame) {
            Hold(Key::Up);
            Hold(Key::Left, frame % 40 < 25);
            RunFrame();
        }
        Hold(Key::Left, false);
        lapdriver::Driver driver(lapdriver::PlanLap(world), c.laps + 1);
        const size_t lapsBefore = game::Race().recording.sessionLaps.size();
        for (int frame = 0;
             frame < 60 * 60 * 8 && game::Race().recording.sessionLaps.size() < lapsBefore + c.laps;
             ++frame) {
            driver.Steer();
            RunFrame();
        }
        EXPECT_EQ(game::Race().recording.sessionLaps.size(), lapsBefore + c.laps) << c.name;
        return game::Race().recording.sessionLaps.empty()
                   ? save::Run{}
                   : game::Race().recording.sessionLaps.back().run;
    }

    // Drives a run again on its course's world.
    race::RunResult DriveAgain(const save::Run& run, const char* course) {
        course::CourseInfo info;
        std::vector<std::string> problems;
        EXPECT_TRUE(shell::ReadCheckedCourse(game::Session(), course, &info, &problems));
        const std::unique_ptr<race::World> world = shell::LoadDrivingWorld(info);
        race::RunResult result;
        EXPECT_TRUE(
            race::DriveRun(run, world->scene.terrain, world->track, course::kWorldSize, &result))
            << result.why;
        return result;
    }
};

TEST_F(RunsTest, CommittedRunsDriveToTheirTable) {
    const std::string tablePath = kRunsDir + "states.txt";
    if (std::getenv("SABULOR_WRITE_RUNS") != nullptr) {
        std::ofstream table(tablePath);
        table << "# run, lap ms, hash of the car as the lap ended (simulation version "
              << save::kSimulationVersion << ")\n";
        for (const RunCase& c : kRuns) {
            const save::Run run = Drive(c);
            std::ofstream(kRunsDir + c.name + ".run") << save::FormatRun(run);
            if (&c == &kRuns[0]) {
                // The same lap as the game keeps it in a record file, for --verify.
                std::ofstream(kRunsDir + c.name + ".record")
                    << save::FormatRecord(game::Race().recording.sessionLaps.back());
            }
            table << c.name << " " << run.lapMs << " " << Hex(run.stateHash) << "\n";
            std::printf("%s: %d ms, %zu ticks, %zu bytes\n", c.name, run.lapMs, run.commands.size(),
                        save::FormatRun(run).size());
        }
        return;
    }
    std::ifstream table(tablePath);
    ASSERT_TRUE(table) << tablePath;
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, hash;
        int32_t lapMs = 0;
        fields >> name >> lapMs >> hash;
        const RunCase* c = nullptr;
        for (const RunCase& candidate : kRuns) {
            c = name == candidate.name ? &candidate : c;
        }
        ASSERT_NE(c, nullptr) << name;
        save::Run run;
        std::string why;
        ASSERT_TRUE(save::ParseRun(ReadText(kRunsDir + name + ".run"), &run, &why)) << why;
        const race::RunResult result = DriveAgain(run, c->course);
        // Printed, to compare the builds side by side.
        std::printf("%s %d %s\n", name.c_str(), result.lapMs, Hex(result.stateHash).c_str());
        EXPECT_EQ(result.lapMs, lapMs) << name;
        EXPECT_EQ(Hex(result.stateHash), hash) << name;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kRuns)));
}

// The lap the game drives live, its run driven again off-line, and the same run at other
// frame rates: 30, 60, 75 and 144 frames a second feed the same ticks, and the lap ends the same.
TEST_F(RunsTest, TheSameRunGivesTheSameLapAtEveryFrameRate) {
    const save::Run live = Drive(kRuns[0]);
    ASSERT_FALSE(live.commands.empty());
    const race::RunResult again = DriveAgain(live, "desert");
    EXPECT_EQ(again.lapMs, live.lapMs);
    EXPECT_EQ(again.stateHash, live.stateHash);

    for (const int fps : {30, 60, 75, 144}) {
        ASSERT_TRUE(racetest::StartOnCourse("desert"));
        race::World& world = shell::CurrentWorld(game::Session());
        race::TickClock clock;
        size_t next = 0;
        int32_t now = 100000;
        int frames = 0;
        race::TicksDue(clock, now);
        while (next < live.commands.size() && frames < 100000) {
            // The platform counts whole milliseconds: frames come at the nearest of them.
            ++frames;
            now = 100000 + static_cast<int32_t>(static_cast<int64_t>(frames) * 1000 / fps);
            const int32_t ticks = race::TicksDue(clock, now);
            for (int32_t i = 0; i < ticks && next < live.commands.size(); ++i) {
                race::DriveTick(world, game::Race(), race::CommandOf(live.commands[next++]), now);
            }
        }
        ASSERT_FALSE(game::Race().recording.sessionLaps.empty()) << fps;
        const save::Run& run = game::Race().recording.sessionLaps.back().run;
        EXPECT_EQ(run.lapMs, live.lapMs) << fps << " frames a second";
        EXPECT_EQ(run.stateHash, live.stateHash) << fps << " frames a second";
        EXPECT_EQ(race::CarStateHash(game::Race().car), race::CarStateHash(game::Race().car));
        EXPECT_NEAR(frames, static_cast<double>(live.commands.size()) * fps / 60.0, 2.0) << fps;
    }
}

TEST(TickClockTest, FramesAtEachRateRunTheTicksOfTheirTime) {
    struct Case {
        const char* name;
        std::vector<int32_t> frameMs;  // repeated
        int32_t maxTicks;              // most ticks in one frame
        bool onTicks;                  // every frame shows a tick exactly
    };
    const Case cases[] = {
        {"60 fps, 16 first", {16, 17, 17}, 1, true}, {"60 fps, 17 first", {17, 17, 16}, 1, true},
        {"30 fps", {33, 34, 33}, 2, true},           {"75 fps", {13, 14, 13}, 1, false},
        {"144 fps", {7, 7, 7, 6, 7}, 1, false},
    };
    for (const Case& c : cases) {
        race::TickClock clock;
        int32_t now = 5000;
        race::TicksDue(clock, now);
        int32_t ticks = 0;
        int32_t most = 0;
        bool onTicks = true;
        int32_t elapsed = 0;
        for (int i = 0; elapsed < 60000; ++i) {
            const int32_t ms = c.frameMs[static_cast<size_t>(i) % c.frameMs.size()];
            now += ms;
            elapsed += ms;
            const int32_t due = race::TicksDue(clock, now);
            ticks += due;
            most = std::max(most, due);
            onTicks = onTicks && race::TickBlend(clock) == 1.0f;
        }
        EXPECT_NEAR(ticks, elapsed * 60 / 1000, 1) << c.name;
        EXPECT_EQ(most, c.maxTicks) << c.name;
        EXPECT_EQ(onTicks, c.onTicks) << c.name;
    }
    // A stall runs a bounded number of ticks; a clock set back runs none.
    race::TickClock clock;
    race::TicksDue(clock, 1000);
    EXPECT_EQ(race::TicksDue(clock, 6000), race::kMaxTicksPerFrame);
    EXPECT_EQ(race::TicksDue(clock, 3000), 0);
    EXPECT_EQ(race::TicksDue(clock, 3017), 1);
}

// A run file read back is the same run; a changed byte or a foreign file is refused with why.
TEST(RunFileTest, FormatsAndRefusals) {
    save::Run run;
    run.courseKey = "0123456789abcdef";
    run.lapStartTick = 3;
    run.lapEndTick = 10;
    run.lapMs = 116;
    run.stateHash = 0xfedcba9876543210ull;
    for (int i = 0; i < 10; ++i) {
        run.commands.push_back(save::RunCommand{static_cast<uint16_t>(i < 5 ? 10000 : 0), 0,
                                                static_cast<int16_t>(i < 7 ? -10000 : 40)});
    }
    const std::string text = save::FormatRun(run);
    save::Run back;
    std::string why;
    ASSERT_TRUE(save::ParseRun(text, &back, &why)) << why;
    EXPECT_EQ(back.commands, run.commands);
    EXPECT_EQ(back.stateHash, run.stateHash);
    EXPECT_EQ(back.lapMs, run.lapMs);

    struct Bad {
        std::string text;
        const char* why;
    };
    const Bad bad[] = {
        {"", "not a run"},
        {"sabulor-record 3\n", "not a run"},
        {"sabulor-run 9\n", "newer game"},
        {std::string(text).replace(text.find("ticks 10"), 8, "ticks 11"), "lap does not end"},
        {text.substr(0, text.size() - 4), "end line"},
        {std::string(text).replace(text.find("3(0,0,40)"), 9, "3(0,0,10001)"), "bad command"},
        {std::string(text).replace(text.find("\n5g"), 3, "\n9g"), "bad command"},
        {std::string(text).replace(text.find("\n5g"), 3, "\n5z"), "bad command"},
        {std::string(save::kMaxRunBytes + 1, 'x'), "too large"},
    };
    for (const Bad& b : bad) {
        save::Run out;
        EXPECT_FALSE(save::ParseRun(b.text, &out, &why)) << b.why;
        EXPECT_NE(why.find(b.why), std::string::npos) << why;
    }
}

}  // namespace
