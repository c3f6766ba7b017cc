// Driving a run again: the committed run of a lap of the desert (from the race start), driven
// on the course's world as --verify and the record's ghost do. The world is loaded once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "course/course.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "race/world.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

// Times a replay of a stored run and a round trip of that run through its text form. Both
// benchmarks take their data from DesertRun, which loads it on the first call and returns the same
// const object afterwards, so loading stays outside the timed loops. A refused course leaves the
// world null, which the replay checks before it starts.
struct Loaded {
    std::unique_ptr<race::World> world;
    save::Run run;
};

const Loaded& DesertRun() {
    static Loaded loaded = [] {
        Loaded l;
        // The run file below is opened by a relative path, so the working directory must be set
        // first.
        if (chdir(SABULOR_SOURCE_DIR) != 0) {
            std::fprintf(stderr, "bench: cannot enter %s\n", SABULOR_SOURCE_DIR);
        }
        platform::recorder::Reset();
        course::CourseInfo info;
        std::vector<std::string> problems;
        if (shell::ReadCheckedCourse(game::Session(), "desert", &info, &problems)) {
            l.world = shell::LoadDrivingWorld(info);
        }
        std::ifstream in("tests/race/runs/desert.run");
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        // A file that cannot be opened is not tested for separately: it gives empty text, which
        // goes to the parser like any other.
        if (!save::ParseRun(text.str(), &l.run, &why)) {
            std::fprintf(stderr, "bench: tests/race/runs/desert.run: %s\n", why.c_str());
        }
        return l;
    }();
    return loaded;
}

void BM_DriveRunAgain(benchmark::State& state) {
    const Loaded& l = DesertRun();
    if (!l.world || l.run.commands.empty()) {
        state.SkipWithError("no desert world or run");
        return;
    }
    for (auto _ : state) {
        race::RunResult result;
        const bool proven = race::DriveRun(l.run, l.world->scene.terrain, l.world->track,
                                           course::kWorldSize, &result);
        // Using both results keeps the compiler from dropping the replay as dead code.
        benchmark::DoNotOptimize(proven);
        benchmark::DoNotOptimize(result.stateHash);
    }
    // A plain count, not a rate: 500 us per iteration with 1000 commands means 0.5 us per command.
    state.counters["ticks"] = static_cast<double>(l.run.commands.size());
}
BENCHMARK(BM_DriveRunAgain)->Unit(benchmark::kMicrosecond);

void BM_FormatAndParseRun(benchmark::State& state) {
    const Loaded& l = DesertRun();
    for (auto _ : state) {
        save::Run back;
        std::string why;
        benchmark::DoNotOptimize(save::ParseRun(save::FormatRun(l.run), &back, &why));
    }
}
BENCHMARK(BM_FormatAndParseRun)->Unit(benchmark::kMicrosecond);

}  // namespace
