// The course record beside the lap timing: the current lap's checkpoint splits and path, the
// comparison with the record at each checkpoint and at the lap's end, the replacement (and
// background save) of a beaten record, and the one message at the top of the view. The lap
// timing calls in here; the HUD reads what it keeps. Nothing here allocates per frame: the path
// buffers are reserved when the course record is opened or the race starts.
#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "race/race.h"

namespace race {

namespace {

bool HasRecord(const LapRecording& rec) {
    return rec.record.lapMs > 0;
}

void Post(LapRecording& rec, MessageKind kind, int32_t deltaMs, int32_t hasDelta, int32_t count,
          int32_t now) {
    RaceMessage& message = rec.message;
    message.kind = kind;
    message.deltaMs = deltaMs;
    message.hasDelta = hasDelta;
    message.count = count;
    message.lapMs = 0;
    message.startTick = now;
    // Never repeats, not even across race restarts, so the HUD never shows a stale text.
    static int32_t lastSerial = 0;
    message.serial = ++lastSerial;
}

// The buffers every lap fills, sized once so that the frames never grow them.
void ReserveBuffers(LapRecording& recording) {
    if (recording.run.commands.capacity() < static_cast<size_t>(save::kMaxPathSamples) * 3) {
        recording.run.commands.reserve(static_cast<size_t>(save::kMaxPathSamples) * 3);
    }
    if (recording.path.capacity() < static_cast<size_t>(save::kMaxPathSamples)) {
        recording.path.reserve(static_cast<size_t>(save::kMaxPathSamples));
    }
    if (recording.record.path.capacity() < static_cast<size_t>(save::kMaxPathSamples)) {
        recording.record.path.reserve(static_cast<size_t>(save::kMaxPathSamples));
    }
    if (recording.replay.capacity() < static_cast<size_t>(save::kMaxPathSamples)) {
        recording.replay.reserve(static_cast<size_t>(save::kMaxPathSamples));
    }
    if (recording.record.replay.capacity() < static_cast<size_t>(save::kMaxPathSamples)) {
        recording.record.replay.reserve(static_cast<size_t>(save::kMaxPathSamples));
    }
}

}  // namespace

void OpenCourseRecord(LapRecording& recording, const std::string& courseKey, const Track& track) {
    const int32_t checkpointCount = track.checkpointCount;
    recording.courseKey = courseKey;
    recording.failedSavesBefore = -1;
    recording.saveFailureTold = 0;
    recording.record = save::CourseRecord{};
    recording.sessionLaps.clear();  // laps of another course
    if (!courseKey.empty() && checkpointCount > 0) {
        recording.record = save::LoadRecord(courseKey, checkpointCount);
    }
    ReserveBuffers(recording);
    ResetLapRecording(recording, track);
}

void SetCourseTargets(LapRecording& rec, int32_t authorMs, const save::MedalOverrides& overrides,
                      bool validating) {
    rec.targets = save::TargetsFor(authorMs, overrides);
    rec.overrides = overrides;
    rec.validating = validating ? 1 : 0;
    rec.authorLap = save::Run{};
    if (HasRecord(rec)) {
        rec.record.medal =
            std::max(rec.record.medal, save::MedalFor(rec.record.lapMs, rec.targets));
    }
}

void ResetLapRecording(LapRecording& recording, const Track& track) {
    ReserveBuffers(recording);
    recording.run.courseKey = recording.courseKey;
    recording.run.commands.clear();
    recording.run.lapStartTick = 0;
    recording.run.lapEndTick = 0;
    recording.run.lapMs = -1;
    recording.run.stateHash = 0;
    recording.splitMs.assign(track.checkpoints.size(), -1);
    recording.path.clear();
    recording.replay.clear();
    recording.lastSampleLapMs = -1;
    recording.insideStartLine = 0;
    recording.missedTick = 0;
    recording.missedShown = 0;
    recording.message = RaceMessage{};
}

void RecordLapStart(LapRecording& rec, const Track& track) {
    const std::vector<Checkpoint>& checkpoints = track.checkpoints;
    // Checkpoints passed on the way to the start line before the clock started count for the
    // first lap, reached at lap time 0; on every later lap none is passed yet.
    rec.splitMs.resize(checkpoints.size(), -1);
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        rec.splitMs[i] = (i > 0 && checkpoints[i].passed != 0) ? 0 : -1;
    }
    rec.path.clear();
    rec.replay.clear();
    rec.lastSampleLapMs = -1;
}

void RecordCheckpoint(LapRecording& rec, const LapTimer& lap, size_t index, int32_t lapMs,
                      int32_t now) {
    if (index >= rec.splitMs.size()) {
        return;
    }
    rec.splitMs[index] = lapMs;
    if (lap.raceStarted == 1 && HasRecord(rec) && index < rec.record.splitMs.size() &&
        rec.record.splitMs[index] >= 0) {
        Post(rec, MessageKind::Split, lapMs - rec.record.splitMs[index], 1, 0, now);
    }
}

void RecordLapEnd(LapRecording& rec, const Track& track, int32_t lapMs, int32_t now) {
    if (track.checkpointCount <= 0 || lapMs <= 0) {
        return;  // a course without checkpoints has no laps worth keeping
    }
    // The session keeps every lap for its replay (a copy once a lap).
    save::CourseRecord lap;
    lap.lapMs = lapMs;
    lap.splitMs = rec.splitMs;
    lap.splitMs.resize(track.checkpoints.size(), 0);
    for (int32_t& split : lap.splitMs) {
        split = std::clamp(split, 0, lapMs);
    }
    lap.splitMs[0] = -1;
    lap.intervalMs = kPathIntervalMs;
    lap.path = rec.path;
    lap.replay = rec.replay;
    lap.run = rec.run;
    lap.run.courseKey = rec.courseKey;
    if (lap.run.lapEndTick != static_cast<int32_t>(lap.run.commands.size())) {
        lap.run.commands.clear();  // a run longer than a run may be: the lap is kept as its path
    }
    rec.sessionLaps.push_back(std::move(lap));
    // The first full lap of a course without an author run becomes it, and sets the targets.
    const bool validated = rec.validating != 0 && !rec.sessionLaps.back().run.commands.empty();
    if (validated) {
        rec.validating = 0;
        rec.authorLap = rec.sessionLaps.back().run;
        rec.targets = save::TargetsFor(lapMs, rec.overrides);
    }
    // Every lap counts for the best sectors and the medal, kept with the record.
    const bool fasterSector = save::KeepBestSectors(
        &rec.record.bestSectorMs, save::SectorTimes(rec.sessionLaps.back().splitMs, lapMs));
    const save::Medal earned = save::MedalFor(lapMs, rec.targets);
    const bool newMedal = earned > rec.record.medal && !validated;
    rec.record.medal = std::max(rec.record.medal, earned);
    // The one message: the validation, else a new medal, else the record's.
    const auto postMedal = [&]() {
        if (validated) {
            Post(rec, MessageKind::Validated, 0, 0, 0, now);
            rec.message.lapMs = lapMs;
        } else if (newMedal) {
            Post(rec, MessageKind::Medal, lapMs - save::TargetOf(earned, rec.targets), 1,
                 static_cast<int32_t>(earned), now);
            rec.message.lapMs = save::TargetOf(earned, rec.targets);
        }
    };
    if (HasRecord(rec) && lapMs >= rec.record.lapMs) {
        Post(rec, MessageKind::Lap, lapMs - rec.record.lapMs, 1, 0, now);
        postMedal();
        if ((fasterSector || newMedal) && !rec.courseKey.empty()) {
            rec.failedSavesBefore = save::FailedWrites();
            save::SaveRecord(rec.courseKey, rec.record);
        }
        return;
    }

    if (HasRecord(rec)) {
        Post(rec, MessageKind::NewRecord, lapMs - rec.record.lapMs, 1, 0, now);
    } else {
        Post(rec, MessageKind::NewRecord, 0, 0, 0, now);
    }
    // The buffers were reserved at the race start: these copies do not allocate.
    save::CourseRecord& record = rec.record;
    record.lapMs = lapMs;
    record.splitMs = rec.splitMs;
    record.splitMs.resize(track.checkpoints.size(), 0);
    for (int32_t& split : record.splitMs) {
        split = std::clamp(split, 0, lapMs);
    }
    record.splitMs[0] = -1;
    record.intervalMs = kPathIntervalMs;
    record.path = rec.path;
    record.replay = rec.replay;
    record.run = rec.sessionLaps.back().run;
    if (!rec.courseKey.empty()) {
        rec.failedSavesBefore = save::FailedWrites();
        save::SaveRecord(rec.courseKey, record);
    }
    postMedal();
}

void WatchRecordSave(LapRecording& rec, int32_t now) {
    // The writer thread saves a moment after the lap; a failure is told once a run, in place
    // of the "NEW RECORD" that would otherwise promise a record that is not kept.
    if (rec.saveFailureTold != 0 || rec.failedSavesBefore < 0 ||
        save::FailedWrites() == rec.failedSavesBefore) {
        return;
    }
    rec.failedSavesBefore = -1;
    if (save::RecordSaveFailed(rec.courseKey)) {
        rec.saveFailureTold = 1;
        Post(rec, MessageKind::RecordNotSaved, 0, 0, 0, now);
    }
}

void RecordMissedCheckpoints(LapRecording& rec, int32_t missing, int32_t now) {
    rec.missedTick = now;
    rec.missedShown = 1;
    Post(rec, MessageKind::Missed, 0, 0, missing, now);
}

void RecordPathSample(LapRecording& rec, const save::PathSample& place,
                      const save::ReplaySample& state, int32_t lapMs, int32_t now) {
    WatchRecordSave(rec, now);
    std::vector<save::PathSample>& path = rec.path;
    // One sample per interval of lap time, at that very lap time: between the last frame and
    // this one, the car is taken to move evenly.
    const int32_t last = rec.lastSampleLapMs;
    while (path.size() < static_cast<size_t>(save::kMaxPathSamples) &&
           static_cast<int64_t>(path.size()) * kPathIntervalMs <= lapMs) {
        const int32_t at = static_cast<int32_t>(path.size()) * kPathIntervalMs;
        if (last < 0 || last >= lapMs || at <= last) {
            path.push_back(place);
            rec.replay.push_back(state);
            continue;
        }
        const float w = static_cast<float>(at - last) / static_cast<float>(lapMs - last);
        const save::PathSample& a = rec.lastPlace;
        const save::ReplaySample& s = rec.lastState;
        float heading = a.heading + HeadingStep(a.heading, place.heading) * w;
        heading =
            heading < 0.0f ? heading + 360.0f : (heading >= 360.0f ? heading - 360.0f : heading);
        path.push_back(
            save::PathSample{a.x + (place.x - a.x) * w, a.z + (place.z - a.z) * w, heading});
        rec.replay.push_back(save::ReplaySample{
            s.speed + (state.speed - s.speed) * w, s.steer + (state.steer - s.steer) * w,
            s.pitch + (state.pitch - s.pitch) * w, s.roll + (state.roll - s.roll) * w,
            s.throttle + (state.throttle - s.throttle) * w});
    }
    rec.lastSampleLapMs = lapMs;
    rec.lastPlace = place;
    rec.lastState = state;
}

void RecordLap(LapRecording& rec, const Track& track, const LapTimer& lap, const CarEvents& events,
               int32_t now) {
    if (events.lapClock == 0) {
        return;
    }
    // Driving onto the start line with checkpoints left is worth a word to the player; staying
    // on it is not.
    if (events.missedCheckpoints > 0 && rec.insideStartLine == 0) {
        RecordMissedCheckpoints(rec, events.missedCheckpoints, now);
    }
    if (!track.checkpoints.empty()) {
        rec.insideStartLine = events.atStartLine;
    }
    if (events.lapEnded != 0) {
        // The run proves this lap: every command up to this tick, and the car it left.
        rec.run.lapEndTick = static_cast<int32_t>(rec.run.commands.size());
        rec.run.lapMs = events.lapMs;
        rec.run.stateHash = events.stateHash;
        RecordLapEnd(rec, track, events.lapMs, now);
    }
    if (events.lapStarted != 0) {
        rec.run.lapStartTick = static_cast<int32_t>(rec.run.commands.size());
        RecordLapStart(rec, track);
    }
    for (const int32_t index : events.checkpointIndexes) {
        RecordCheckpoint(rec, lap, static_cast<size_t>(index), events.checkpointLapMs, now);
    }
    if (events.lapTimeMs >= 0) {
        RecordPathSample(rec, events.lapPlace, events.lapState, events.lapTimeMs, now);
    }
}

bool GhostAt(const LapRecording& recording, int32_t lapMs, float* x, float* z) {
    const save::CourseRecord& record = recording.record;
    if (!HasRecord(recording) || record.path.empty() || record.intervalMs <= 0) {
        return false;
    }
    const int32_t t = std::clamp(lapMs, 0, record.lapMs);
    const size_t k = static_cast<size_t>(t / record.intervalMs);
    if (k + 1 >= record.path.size()) {
        *x = record.path.back().x;  // the record lap is over (or its path was cut short)
        *z = record.path.back().z;
        return true;
    }
    const float f = static_cast<float>(t - static_cast<int32_t>(k) * record.intervalMs) /
                    static_cast<float>(record.intervalMs);
    *x = record.path[k].x + (record.path[k + 1].x - record.path[k].x) * f;
    *z = record.path[k].z + (record.path[k + 1].z - record.path[k].z) * f;
    return true;
}

void PostRaceMessage(LapRecording& recording, MessageKind kind, int32_t deltaMs, int32_t hasDelta,
                     int32_t now) {
    Post(recording, kind, deltaMs, hasDelta, 0, now);
}

int32_t PassedCheckpoints(const Track& track) {
    const std::vector<Checkpoint>& checkpoints = track.checkpoints;
    int32_t passed = 0;
    for (size_t i = 1; i < checkpoints.size(); ++i) {
        passed += checkpoints[i].passed != 0 ? 1 : 0;
    }
    return passed;
}

}  // namespace race
