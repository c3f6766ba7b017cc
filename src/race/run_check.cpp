// Runs from outside the game's own records (a ghost a player brings in, a course's author run):
// read, matched to the course and driven again before they count, each refusal one line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "race/race.h"

namespace race {
namespace {

// Minutes are neither padded nor carried into hours: 83456 gives "1:23.456", 3600000 gives
// "60:00.000", and a negative time reads "0:00.000".
std::string LapText(int32_t ms) {
    ms = std::max(ms, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

// Parses the text first and refuses what cannot be read as an intact run of this version; whatever
// parses goes on to CheckRun, which decides whether it counts.
CheckedRun CheckRunText(const std::string& text, const std::string& courseKey,
                        const scene::TerrainGrid& terrain, const Track& track, int32_t worldSize) {
    CheckedRun checked;
    std::string why;
    // Returns a copy of checked, so a refusal still carries whatever the ghost holds by then.
    const auto refuse = [&](RunRefusal refusal, const std::string& line) {
        checked.refusal = refusal;
        checked.line = line;
        return checked;
    };
    switch (save::ParseGhost(text, &checked.ghost, &why)) {
        case save::GhostRead::NotARun:
            return refuse(RunRefusal::NotARun, "not a Sabulor run");
        case save::GhostRead::Newer:
            return refuse(RunRefusal::Newer, "made by a newer version of the game");
        case save::GhostRead::Damaged:
            return refuse(RunRefusal::Tampered, "changed after it was written (" + why + ")");
        // Sealed and plain runs take the same path from here: a missing seal is no refusal, since
        // the drive has to confirm the lap either way.
        case save::GhostRead::Sealed:
        case save::GhostRead::Plain:
            break;
    }
    return CheckRun(std::move(checked.ghost), courseKey, terrain, track, worldSize);
}

// The course and the simulation version are compared before the drive, so DriveRun is reached only
// when both match exactly.
CheckedRun CheckRun(save::Ghost ghost, const std::string& courseKey,
                    const scene::TerrainGrid& terrain, const Track& track, int32_t worldSize) {
    CheckedRun checked;
    checked.ghost = std::move(ghost);
    const auto refuse = [&](RunRefusal refusal, const std::string& line) {
        checked.refusal = refusal;
        checked.line = line;
        return checked;
    };
    // Refers into checked.ghost, so it has to be bound after the move above, which leaves the
    // parameter emptied.
    const save::Run& run = checked.ghost.run;
    if (run.courseKey != courseKey) {
        return refuse(RunRefusal::OtherCourse, "a lap of another course");
    }
    if (run.simulationVersion < save::kSimulationVersion) {
        return refuse(RunRefusal::OlderSimulation,
                      "driven on an older version of the game (simulation " +
                          std::to_string(run.simulationVersion) + ", this game has " +
                          std::to_string(save::kSimulationVersion) + ")");
    }
    if (run.simulationVersion > save::kSimulationVersion) {
        return refuse(RunRefusal::Newer, "made by a newer version of the game");
    }
    if (!DriveRun(run, terrain, track, worldSize, &checked.result)) {
        // A failed drive whose lap time differs from the claim is reported as a time not
        // reproduced. If the times agree, something else did not match, and the drive's own reason
        // is given.
        if (checked.result.lapMs != run.lapMs) {
            return refuse(RunRefusal::TimeNotReproduced,
                          "its commands do not drive the " + LapText(run.lapMs) + " it claims");
        }
        return refuse(RunRefusal::Tampered,
                      "changed after it was written (" + checked.result.why + ")");
    }
    checked.refusal = RunRefusal::None;
    checked.line = "a lap of " + LapText(run.lapMs) +
                   (checked.ghost.player.empty() ? "" : " by " + checked.ghost.player);
    return checked;
}

}  // namespace race
