// The committed runs driven again in the browser build (compiled by Emscripten, run by node):
// each must end in the lap time and state its table in tests/race/runs/states.txt gives, as it
// does in the desktop builds. The game's files come from the same data package as the page's,
// the runs and their table beside them. Prints one line a run; exit status 1 when any differs.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "race/race.h"
#include "race/world.h"
#include "runs_table.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const racetest::RunCase* RunNamed(const std::string& name) {
    for (const racetest::RunCase& c : racetest::kRuns) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

int main() {
    // The package puts files/ and runs/ at the root of the module's file system.
    shell::DataPlaces places;
    places.workingDir = "/";
    shell::UseDataRoot(places);
    // A driving world loads no pictures: no warnings about the ones it leaves out.
    platform::SetAssetWarnings(false);
    std::ifstream table("/runs/states.txt");
    if (!table) {
        std::printf("runs: no table at /runs/states.txt\n");
        return 1;
    }
    int checked = 0;
    int failures = 0;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, hash;
        int32_t lapMs = 0;
        fields >> name >> lapMs >> hash;
        const racetest::RunCase* c = RunNamed(name);
        save::Run run;
        std::string why;
        course::CourseInfo info;
        std::vector<std::string> problems;
        if (c == nullptr) {
            why = "not a run of the runs test";
        } else if (!save::ParseRun(ReadText("/runs/" + name + ".run"), &run, &why)) {
        } else if (!shell::ReadCheckedCourse(game::Session(), c->course, &info, &problems)) {
            why = "course " + std::string(c->course) + " not loaded";
        }
        if (!why.empty()) {
            std::printf("%s: FAIL: %s\n", name.c_str(), why.c_str());
            ++failures;
            continue;
        }
        const std::unique_ptr<race::World> world = shell::LoadDrivingWorld(info);
        race::RunResult result;
        const bool proven =
            race::DriveRun(run, world->scene.terrain, world->track, course::kWorldSize, &result);
        char state[17];
        std::snprintf(state, sizeof state, "%016" PRIx64, result.stateHash);
        const bool same = proven && result.lapMs == lapMs && hash == state;
        std::string differs;
        if (!same) {
            differs = " FAIL: the table has " + std::to_string(lapMs) + " " + hash;
            differs += proven ? "" : " (" + result.why + ")";
        }
        std::printf("%s %d %s%s\n", name.c_str(), result.lapMs, state, differs.c_str());
        failures += same ? 0 : 1;
        ++checked;
    }
    const int expected = static_cast<int>(std::size(racetest::kRuns));
    if (checked != expected) {
        std::printf("runs: %d of the %d runs checked\n", checked, expected);
        return 1;
    }
    std::printf("runs: %s\n", failures == 0 ? "every run ends as its table says" : "DIFFERENT");
    return failures == 0 ? 0 : 1;
}
