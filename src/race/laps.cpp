// Checkpoints and lap timing: the race clock starts at the first arrival at the start line;
// a return to it with every checkpoint passed ends a lap. Time spent paused is left out.
// UpdateCheckpoints runs from the timed car's step; the HUD reads CurrentLapMs and the times.
#include <cmath>

#include "course/course.h"
#include "platform/platform.h"
#include "race/race.h"

namespace race {

namespace {

using course::kReachRadius;  // start line and checkpoints, compared strictly

// Milliseconds from an earlier tick to a later one, across a wrap of the 32-bit counter.
uint32_t TicksSince(int32_t earlier, int32_t now) {
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(earlier);
}

// Lap time at now with the given paused time left out; never negative.
int32_t LapTimeAt(const LapTimer& lap, int32_t now, uint32_t pausedMs) {
    const uint32_t elapsed = TicksSince(lap.lapStartTick, now);
    if (pausedMs >= elapsed || elapsed - pausedMs > 0x7fffffffu) {
        return 0;
    }
    return static_cast<int32_t>(elapsed - pausedMs);
}

bool AllCheckpointsPassed(const std::vector<Checkpoint>& checkpoints) {
    for (size_t i = 1; i < checkpoints.size(); ++i) {
        if (checkpoints[i].passed == 0) {
            return false;
        }
    }
    return true;
}

void ArriveAtStartLine(Track& track, LapTimer& lap, int32_t now, CarEvents& events) {
    std::vector<Checkpoint>& checkpoints = track.checkpoints;
    if (lap.raceStarted != 1) {
        // The clock starts; time paused before it started does not count.
        lap.raceStarted = 1;
        lap.lapStartTick = now;
        lap.pausedMs = 0;
        events.lapStarted = 1;
        return;
    }
    if (!AllCheckpointsPassed(checkpoints)) {
        return;
    }
    lap.lastLapMs = LapTimeAt(lap, now, static_cast<uint32_t>(lap.pausedMs));
    events.lapEnded = 1;
    events.lapMs = lap.lastLapMs;
    lap.lapStartTick = now;
    lap.pausedMs = 0;
    if (lap.bestLapMs == -1 || lap.lastLapMs < lap.bestLapMs) {
        lap.bestLapMs = lap.lastLapMs;
    }
    for (size_t i = 1; i < checkpoints.size(); ++i) {
        checkpoints[i].passed = 0;
    }
    events.lapStarted = 1;
}

}  // namespace

void UpdateCheckpoints(const CarState& car, Track& track, LapTimer& lap, int32_t now,
                       CarEvents& events) {
    std::vector<Checkpoint>& checkpoints = track.checkpoints;
    events.lapClock = 1;
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        Checkpoint& entry = checkpoints[i];
        const float dx = car.x - entry.x;
        const float dz = car.z - entry.z;
        const bool within = std::sqrt(dx * dx + dz * dz) < kReachRadius;
        if (i == 0) {
            // On the start line with checkpoints left (the recorder tells the player when the
            // car drives onto it, not while it stays there).
            if (within && lap.raceStarted == 1 && !AllCheckpointsPassed(checkpoints)) {
                events.missedCheckpoints =
                    static_cast<int32_t>(checkpoints.size() - 1) - PassedCheckpoints(track);
            }
            events.atStartLine = within ? 1 : 0;
        }
        if (!within || entry.passed != 0) {
            continue;
        }
        if (i == 0) {
            ArriveAtStartLine(track, lap, now, events);  // the start line's own flag is never set
        } else {
            entry.passed = 1;
            events.checkpointsPassed += 1;
            events.checkpointIndexes.push_back(static_cast<int32_t>(i));
            // Passed on the way to the start line before the clock started: at lap time 0.
            events.checkpointLapMs =
                lap.raceStarted == 1 ? LapTimeAt(lap, now, static_cast<uint32_t>(lap.pausedMs)) : 0;
        }
    }
    if (lap.raceStarted == 1) {
        events.lapTimeMs = LapTimeAt(lap, now, static_cast<uint32_t>(lap.pausedMs));
        events.lapPlace = save::PathSample{car.x, car.z, car.heading};
        events.lapState =
            save::ReplaySample{car.speed, car.steer, car.pitch, car.roll, car.throttle};
    }
}

int32_t CurrentLapMs(const Race& race, int32_t now) {
    const LapTimer& lapTimer = race.lapTimer;
    if (lapTimer.raceStarted != 1) {
        return 0;
    }
    uint32_t paused = static_cast<uint32_t>(lapTimer.pausedMs);
    if (race.play.paused == 1) {
        // The clock stands still during a pause instead of running on and jumping back.
        paused += TicksSince(lapTimer.pauseStartTick, now);
    }
    return LapTimeAt(lapTimer, now, paused);
}

}  // namespace race
