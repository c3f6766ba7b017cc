// The race's fixed step: ticks of exactly 1/60 s taken from the platform clock, the car drawn
// between the last two, the command a run logs for each tick, the car's start and the hash of
// its state, and a run driven again on a course to prove its lap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/race.h"
#include "race/world.h"
#include "view/view.h"

namespace race {

namespace {

constexpr int32_t kUnitsPerTick = 1000;          // TickClock units: 1/60000 s
constexpr int32_t kUnitsPerMs = 60;              // kUnitsPerTick * kTicksPerSecond / 1000
constexpr int32_t kSnapUnits = 2 * kUnitsPerMs;  // a frame this near a tick shows the tick
constexpr int kMaxSettleSteps = 1000;            // the start's settling ends long before

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Blends two angles in degrees the short way round, into [0, 360).
float LerpDegrees(float a, float b, float t) {
    return view::WrapDegrees(a + HeadingStep(a, b) * t);
}

}  // namespace

int32_t RaceMs(int32_t ticks) {
    return static_cast<int32_t>(static_cast<int64_t>(ticks) * 1000 / kTicksPerSecond);
}

int32_t RaceNow(const LapTimer& lap) {
    return RaceMs(lap.ticks);
}

int32_t TicksDue(TickClock& clock, int32_t now) {
    if (clock.started == 0) {
        clock.started = 1;
        clock.lastMs = now;
        // Half the snap window: the 16, 17, 17 of a steady 60 frames a second stay inside it
        // whichever of them comes first.
        clock.pending = -kSnapUnits / 2;
        return 0;
    }
    const int64_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(clock.lastMs));
    clock.lastMs = now;
    // A clock set back gives no ticks; a stall gives at most kMaxTicksPerFrame.
    int64_t pending = clock.pending + std::max<int64_t>(0, elapsed) * kUnitsPerMs;
    pending =
        std::min<int64_t>(pending, int64_t{kMaxTicksPerFrame} * kUnitsPerTick - kSnapUnits / 2);
    int32_t ticks = 0;
    while (pending > 0) {
        pending -= kUnitsPerTick;
        ++ticks;
    }
    clock.pending = static_cast<int32_t>(pending);
    return ticks;
}

float TickBlend(const TickClock& clock) {
    const float blend =
        1.0f + static_cast<float>(clock.pending + kSnapUnits) / static_cast<float>(kUnitsPerTick);
    return std::clamp(blend, 0.0f, 1.0f);
}

CarState BlendCars(const CarState& before, const CarState& after, float blend) {
    if (blend >= 1.0f) {
        return after;
    }
    CarState car = after;
    car.x = Lerp(before.x, after.x, blend);
    car.z = Lerp(before.z, after.z, blend);
    car.heading = LerpDegrees(before.heading, after.heading, blend);
    car.pitch = Lerp(before.pitch, after.pitch, blend);
    car.roll = Lerp(before.roll, after.roll, blend);
    car.steer = Lerp(before.steer, after.steer, blend);
    car.speed = Lerp(before.speed, after.speed, blend);
    return car;
}

view::Camera BlendCameras(const view::Camera& before, const view::Camera& after, float blend) {
    if (blend >= 1.0f) {
        return after;
    }
    view::Camera camera = after;
    camera.x = Lerp(before.x, after.x, blend);
    camera.y = Lerp(before.y, after.y, blend);
    camera.z = Lerp(before.z, after.z, blend);
    camera.yaw = LerpDegrees(before.yaw, after.yaw, blend);
    camera.pitch = before.pitch + HeadingStep(before.pitch, after.pitch) * blend;
    camera.roll = before.roll + HeadingStep(before.roll, after.roll) * blend;
    return camera;
}

uint64_t CarStateHash(const CarState& car) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    for (const float v :
         {car.x, car.z, car.speed, car.throttle, car.brake, car.steer, car.heading, car.slideAngle,
          car.yawRate, car.prevSpeed, car.shakePhase, car.grip, car.slopeAngle, car.sideSlope,
          car.terrainPitch, car.pitch, car.roll, car.bounce}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        mix(&bits, sizeof bits);
    }
    for (const int32_t v : {car.workX, car.workZ, car.airborne}) {
        mix(&v, sizeof v);
    }
    return hash;
}

save::RunCommand QuantizeCommand(const input::DriveCommand& command) {
    const auto units = [](float v, float low) {
        return std::lround(std::clamp(v, low, 1.0f) * static_cast<float>(save::kCommandUnits));
    };
    save::RunCommand logged;
    logged.throttle = static_cast<uint16_t>(units(command.throttle, 0.0f));
    logged.brake = static_cast<uint16_t>(units(command.brake, 0.0f));
    logged.steer = static_cast<int16_t>(units(command.steer, -1.0f));
    return logged;
}

input::DriveCommand CommandOf(const save::RunCommand& command) {
    const float full = static_cast<float>(save::kCommandUnits);
    input::DriveCommand drive;
    drive.throttle = static_cast<float>(command.throttle) / full;
    drive.brake = static_cast<float>(command.brake) / full;
    drive.steer = static_cast<float>(command.steer) / full;
    return drive;
}

void StartCar(CarState& car, const DrivingWorld& world, const StartPosition& start) {
    car = CarState{};
    car.x = start.x - 2500.0f;
    car.z = start.z;
    car.workX = view::Round(car.x);
    car.workZ = view::Round(car.z);
    car.heading = 90.0f;
    // Settled on the ground before the first tick, however long the menu stays open.
    for (int i = 0; i < kMaxSettleSteps; ++i) {
        const float before = car.terrainPitch;
        SettleCar(car, world, 1.0f);
        if (car.terrainPitch == before && car.terrainPitch == car.slopeAngle) {
            break;
        }
    }
    // A start outside the world was put back inside it: that is no crash to rebound from.
    car.speed = 0.0f;
    car.airborne = 0;
}

bool DriveRun(const save::Run& run, const scene::TerrainGrid& terrain, const Track& track,
              int32_t worldSize, RunResult* result) {
    *result = RunResult{};
    const auto fail = [&](const std::string& why) {
        result->why = why;
        return false;
    };
    if (run.simulationVersion != save::kSimulationVersion) {
        return fail("driven with simulation version " + std::to_string(run.simulationVersion) +
                    ", this game has " + std::to_string(save::kSimulationVersion));
    }
    if (run.commands.empty() || run.commands.size() > static_cast<size_t>(save::kMaxRunTicks) ||
        run.lapEndTick != static_cast<int32_t>(run.commands.size())) {
        return fail("the run's ticks do not end with its lap");
    }
    Track course = track;
    for (Checkpoint& checkpoint : course.checkpoints) {
        checkpoint.passed = 0;
    }
    const DrivingWorld world{terrain, course.obstacles, worldSize, &course};
    CarState car;
    StartCar(car, world, course.startPosition);
    LapTimer lap;
    LapRecording rec;
    rec.splitMs.assign(course.checkpoints.size(), -1);
    rec.run.courseKey = run.courseKey;
    rec.run.commands.reserve(run.commands.size());
    for (const save::RunCommand& command : run.commands) {
        rec.run.commands.push_back(command);
        lap.ticks += 1;
        const CarEvents events =
            StepCar(car, CommandOf(command), world, 1.0f, RaceMs(lap.ticks), &lap);
        RecordLap(rec, course, lap, events, 0);
        SettleCar(car, world, 1.0f);
    }
    result->ticks = lap.ticks;
    if (rec.sessionLaps.empty() || rec.sessionLaps.back().run.lapEndTick != lap.ticks) {
        return fail("no lap ends on the run's last tick");
    }
    result->lap = std::move(rec.sessionLaps.back());
    result->lapMs = result->lap.lapMs;
    result->stateHash = result->lap.run.stateHash;
    result->lapStartTick = result->lap.run.lapStartTick;
    if (result->lapMs != run.lapMs || result->lapStartTick != run.lapStartTick) {
        return fail("the run drives a lap of " + std::to_string(result->lapMs) + " ms, not the " +
                    std::to_string(run.lapMs) + " ms it claims");
    }
    if (result->stateHash != run.stateHash) {
        return fail("the run does not end in the state it claims");
    }
    result->lap.run.courseKey = run.courseKey;
    return true;
}

void DriveRecordRun(LapRecording& rec, const scene::TerrainGrid& terrain, const Track& track,
                    int32_t worldSize) {
    save::CourseRecord& record = rec.record;
    if (record.lapMs < 0 || record.run.commands.empty()) {
        return;  // no record, or one of an older format with its path
    }
    RunResult result;
    if (!DriveRun(record.run, terrain, track, worldSize, &result) || result.lap.path.empty()) {
        // The time stays the player's record; only its ghost and replay are missing.
        std::fprintf(stderr,
                     "sabulor: warning: the record lap's run does not drive it again (%s); "
                     "no ghost\n",
                     result.why.c_str());
        record.path.clear();
        record.replay.clear();
        return;
    }
    record.intervalMs = result.lap.intervalMs;
    record.path = std::move(result.lap.path);
    record.replay = std::move(result.lap.replay);
}

}  // namespace race
