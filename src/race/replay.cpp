// Replays: the laps of the session and the record lap played again. The replayed car is
// interpolated from the lap's samples at any lap time, so pause, seeking and slow motion need
// nothing else; trackside cameras beside the lap's path take turns, each the nearest that sees
// the car; the engine note follows the replayed speed and the splits are announced as the
// replay passes them.
#include <algorithm>
#include <cmath>

#include "frame/frame.h"
#include "input/input.h"
#include "platform/platform.h"
#include "race/race.h"
#include "scene/scene.h"
#include "view/view.h"

namespace race {

namespace {

constexpr float kTracksideSpacing = 2500.0f;  // path length between trackside cameras
constexpr float kTracksideAside = 700.0f;     // off the path, to its right or left
constexpr float kTracksideHeight = 260.0f;    // above the ground
constexpr float kSightStep = 100.0f;          // line-of-sight samples along the way
constexpr float kCarMiddleHeight = 90.0f;     // the point of the car cameras look at
constexpr float kKeepCurrentRatio = 0.6f;     // another camera must be this much nearer
constexpr float kRadToDeg = 57.29578f;
// The engine note at standstill; UpdateReplay adds kFrequencyPerSpeed for each unit of speed, so
// speed 50 gives 4000 + 50 * 200 = 14000.
constexpr float kIdleFrequency = 4000.0f;
constexpr float kFrequencyPerSpeed = 200.0f;

float Lerp(float a, float b, float w) {
    return a + (b - a) * w;
}

}  // namespace

// Fills car with the pose and state at lapMs, clamped to the lap. Works from the lap and the time
// alone, so the same time gives the same car whatever was shown before. intervalMs must not be
// zero, as it divides the time below; StartReplay refuses such laps. False means the path gave no
// pose, and car is then not to be used.
bool ReplayCarAt(const save::CourseRecord& lap, double lapMs, ReplayCar* car) {
    const double end = lap.lapMs > 0 ? static_cast<double>(lap.lapMs) : 0.0;
    const double t = std::clamp(lapMs, 0.0, end);
    const int32_t whole = static_cast<int32_t>(std::floor(t));
    if (!PathPoseAt(lap.path, lap.intervalMs, whole, &car->pose)) {
        return false;
    }
    // The fraction of a millisecond matters at slow motion: a second pose a millisecond on.
    PathPose next;
    PathPoseAt(lap.path, lap.intervalMs, whole + 1, &next);
    const float frac = static_cast<float>(t - whole);
    // Only the position is blended; the rest of the pose, heading included, stays that of the
    // whole millisecond.
    car->pose.x = Lerp(car->pose.x, next.x, frac);
    car->pose.z = Lerp(car->pose.z, next.z, frac);
    const size_t last = lap.path.size() - 1;
    // The place among the samples: with 100 ms between them, t = 250 gives at = 2.5, so k = 2, k1
    // = 3 and w = 0.5. From the last sample on, k and k1 are both the last and w is 0, which holds
    // its values to the end of the lap.
    const double at = t / lap.intervalMs;
    const size_t k = std::min(static_cast<size_t>(at), last);
    const size_t k1 = std::min(k + 1, last);
    const float w = k1 > k ? static_cast<float>(at - static_cast<double>(k)) : 0.0f;
    // The same index serves both lists, so the samples are used only when there is one for each
    // path point.
    if (lap.replay.size() == lap.path.size()) {
        const save::ReplaySample& a = lap.replay[k];
        const save::ReplaySample& b = lap.replay[k1];
        car->state = save::ReplaySample{Lerp(a.speed, b.speed, w), Lerp(a.steer, b.steer, w),
                                        Lerp(a.pitch, b.pitch, w), Lerp(a.roll, b.roll, w),
                                        Lerp(a.throttle, b.throttle, w)};
    } else {
        // A path alone: the speed from its samples (units a frame at 60 frames a second).
        const size_t k0 = k1 > 0 ? k1 - 1 : 0;
        const float d =
            std::hypot(lap.path[k1].x - lap.path[k0].x, lap.path[k1].z - lap.path[k0].z);
        // At 50 ms between samples this is 3 frames, so points 60 units apart mean a speed of 20.
        const float frames = static_cast<float>(lap.intervalMs) * 60.0f / 1000.0f;
        car->state = save::ReplaySample{};
        car->state.speed = k1 > k0 ? d / frames : 0.0f;
        // Gives the engine its full share of the master volume in UpdateReplay: 100 * 0.5 + 50 =
        // 100 percent.
        car->state.throttle = 100.0f;
    }
    return true;
}

// Walks the path with a countdown of the distance to the next camera and places one at the sample
// where it runs out. The first comes after half a spacing: a path 10000 long gets cameras at about
// 1250, 3750, 6250 and 8750. A path shorter than 1250 gets none, and UpdateReplay then shows the
// chase view.
std::vector<TracksideCamera> PlaceTracksideCameras(const save::CourseRecord& lap,
                                                   const DrivingWorld& world) {
    std::vector<TracksideCamera> cameras;
    float along = kTracksideSpacing / 2.0f;
    int side = 1;
    // Cameras stay 300 inside the world's edges; worldSize must be at least 600, or the clamp
    // below would get its bounds in the wrong order.
    const float high = static_cast<float>(world.worldSize) - 300.0f;
    for (size_t k = 1; k < lap.path.size(); ++k) {
        const save::PathSample& a = lap.path[k - 1];
        const save::PathSample& b = lap.path[k];
        along -= std::hypot(b.x - a.x, b.z - a.z);
        if (along > 0.0f) {
            continue;
        }
        // Added rather than set, so an overshoot carries on: at -100 the next camera is due after
        // 2400, and the spacing does not drift.
        along += kTracksideSpacing;
        // Off to one side of the way, alternately right and left.
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        // The floor of 1 avoids a division by zero when two samples lie at the same place.
        const float length = std::max(1.0f, std::hypot(dx, dz));
        // The offset is the direction of travel turned by a quarter: for a way along +z, side 1
        // moves x by +700 and leaves z alone.
        float x = b.x + dz / length * kTracksideAside * static_cast<float>(side);
        float z = b.z - dx / length * kTracksideAside * static_cast<float>(side);
        side = -side;
        for (const Obstacle& o : world.obstacles) {
            const float ox = x - o.x;
            const float oz = z - o.z;
            const float d = std::hypot(ox, oz);
            // A camera within 150 of an obstacle's edge is pushed straight out from its centre:
            // with radius 200, one 100 from the centre moves to 350. At the very centre there is
            // no direction to push in, hence the test on d.
            const float reach = o.radius + 150.0f;
            if (d < reach && d > 0.001f) {
                x = o.x + ox / d * reach;
                z = o.z + oz / d * reach;
            }
        }
        // Clamped after the pushes, which may lead over the edge, and before the ground height is
        // read, so that the height belongs to the final place.
        x = std::clamp(x, 300.0f, high);
        z = std::clamp(z, 300.0f, high);
        cameras.push_back(
            TracksideCamera{x, view::GroundTopAt(world.terrain, x, z) + kTracksideHeight, z});
    }
    return cameras;
}

bool ClearLineOfSight(float ax, float ay, float az, float bx, float by, float bz,
                      const DrivingWorld& world) {
    const float length =
        std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay) + (bz - az) * (bz - az));
    // A length of 450 gives 4 steps and ground tests at a quarter, half and three quarters of the
    // way; below 200 there is one step and no ground test.
    const int steps = std::max(1, static_cast<int>(length / kSightStep));
    // The ends stand on or near the ground: only the way between them counts.
    for (int i = 1; i < steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float x = ax + (bx - ax) * t;
        const float y = ay + (by - ay) * t;
        const float z = az + (bz - az) * t;
        if (y < scene::TerrainHeightAt(world.terrain, view::Round(x), view::Round(z))) {
            return false;
        }
    }
    // Houses and palms: the segment on the ground passes through no circle.
    const float dx = bx - ax;
    const float dz = bz - az;
    const float flat = dx * dx + dz * dz;
    for (const Obstacle& o : world.obstacles) {
        // t is the point of the segment nearest the obstacle, clamped to its ends. From (0, 0) to
        // (1000, 0) with an obstacle at (400, 50), t is 0.4 and the distance 50, so a radius of
        // 100 blocks the view. Heights play no part here: a circle blocks however high the line
        // passes. With both ends above each other, t is 0.
        float t = flat > 0.0f ? ((o.x - ax) * dx + (o.z - az) * dz) / flat : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float px = ax + dx * t - o.x;
        const float pz = az + dz * t - o.z;
        if (px * px + pz * pz < o.radius * o.radius) {
            return false;
        }
    }
    return true;
}

// Returns an index into cameras, or -1 when none sees the car. current may be -1 or out of range,
// which means no camera is in use yet.
int ChooseTracksideCamera(const std::vector<TracksideCamera>& cameras, int current, float x,
                          float y, float z, const DrivingWorld& world) {
    auto distance = [&](const TracksideCamera& c) { return std::hypot(c.x - x, c.z - z); };
    int best = -1;
    float bestDistance = 0.0f;
    // Nearest first: only as many sight tests as it takes.
    std::vector<std::pair<float, int>> order;
    order.reserve(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) {
        order.emplace_back(distance(cameras[i]), static_cast<int>(i));
    }
    // Pairs sort by distance first and index second, so equal distances give the same order each
    // frame.
    std::sort(order.begin(), order.end());
    for (const auto& [d, i] : order) {
        const TracksideCamera& c = cameras[static_cast<size_t>(i)];
        if (ClearLineOfSight(c.x, c.y, c.z, x, y, z, world)) {
            best = i;
            bestDistance = d;
            break;
        }
    }
    if (best < 0 || current < 0 || current >= static_cast<int>(cameras.size()) || current == best) {
        return best;
    }
    // Keep the camera in use while it sees the car and the new one is not much nearer: no
    // flicker between two cameras at the same distance.
    const TracksideCamera& c = cameras[static_cast<size_t>(current)];
    // With the camera in use 1000 away, another takes over only at 600 or nearer, or when the
    // current one loses sight of the car. The distance is compared first to save the sight test.
    if (bestDistance > distance(c) * kKeepCurrentRatio &&
        ClearLineOfSight(c.x, c.y, c.z, x, y, z, world)) {
        return current;
    }
    return best;
}

// The lap asked for, or the other one when it does not exist, or null when there is neither. The
// pointer leads into recording, so callers compare it with &recording.record to learn which lap
// they got.
const save::CourseRecord* ReplayLap(const LapRecording& recording, ReplaySource source) {
    const save::CourseRecord* last =
        recording.sessionLaps.empty() ? nullptr : &recording.sessionLaps.back();
    const save::CourseRecord* record =
        recording.record.lapMs > 0 && !recording.record.path.empty() ? &recording.record : nullptr;
    if (source == ReplaySource::RecordLap) {
        return record != nullptr ? record : last;
    }
    return last != nullptr ? last : record;
}

bool StartReplay(ReplayState& state, const save::CourseRecord& lap, ReplaySource source,
                 const DrivingWorld& world, int32_t now) {
    // Checked before state is touched: a refused lap leaves a running replay as it was.
    if (lap.path.empty() || lap.lapMs <= 0 || lap.intervalMs <= 0) {
        return false;
    }
    const ReplayCamera camera = state.camera;
    const int32_t speed = state.speedIndex;
    // Everything but the camera mode and the speed starts afresh. lap must not be state.lap
    // itself, which is cleared here before the copy below.
    state = ReplayState{};
    state.active = 1;
    state.source = source;
    state.lap = lap;
    state.camera = camera;
    state.speedIndex = speed;
    state.lastTick = now;
    state.trackside = PlaceTracksideCameras(lap, world);
    return true;
}

// Moves the time directly, so it works while paused too.
void SeekReplay(ReplayState& state, double deltaMs) {
    state.timeMs = std::clamp(state.timeMs + deltaMs, 0.0, static_cast<double>(state.lap.lapMs));
    state.announcedMs = state.timeMs;  // the splits jumped over are not announced
    state.chase.placed = 0;
}

void ChangeReplaySpeed(ReplayState& state, int step) {
    state.speedIndex = std::clamp(state.speedIndex + step, 0, kReplaySpeedCount - 1);
}

void StepReplay(ReplayState& state, int32_t now) {
    // Subtracted as unsigned so that the tick counter may wrap: from 2147483646 to -2147483646 is
    // 4 ms.
    const int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(state.lastTick));
    // Kept up to date during a pause as well, or the whole pause would be added to the replay on
    // resuming.
    state.lastTick = now;
    if (state.paused != 0 || elapsed <= 0) {
        return;
    }
    // The replay stops at the end of the lap and stays there until a seek or a new start.
    state.timeMs =
        std::min(state.timeMs + elapsed * static_cast<double>(kReplaySpeeds[state.speedIndex]),
                 static_cast<double>(state.lap.lapMs));
}

namespace {

// The splits the replay passed since the last frame, against the record's (none for a record
// without splits). Seeking passes splits silently.
void AnnounceSplits(ReplayState& state, LapRecording& recording, int32_t now) {
    const std::vector<int32_t>& splits = state.lap.splitMs;
    const save::CourseRecord& record = recording.record;
    int32_t newest = -1;
    size_t newestIndex = 0;
    for (size_t i = 1; i < splits.size(); ++i) {
        const double at = static_cast<double>(splits[i]);
        // The range excludes announcedMs and includes timeMs, so no split is announced twice as
        // the replay runs on. If one frame passes several, only the latest is posted; negative
        // entries are skipped.
        if (splits[i] >= 0 && at > state.announcedMs && at <= state.timeMs && splits[i] > newest) {
            newest = splits[i];
            newestIndex = i;
        }
    }
    state.announcedMs = state.timeMs;
    if (newest < 0) {
        return;
    }
    const bool hasRecordSplit =
        record.lapMs > 0 && newestIndex < record.splitMs.size() && record.splitMs[newestIndex] >= 0;
    // Positive when the replayed lap was slower: 30500 against 30000 posts 500. The flag after it
    // tells a difference of 0 from having no record split to compare with.
    PostRaceMessage(recording, MessageKind::Split,
                    hasRecordSplit ? newest - record.splitMs[newestIndex] : 0,
                    hasRecordSplit ? 1 : 0, now);
}

}  // namespace

// One frame of the replay: starts it if needed, applies the commands, moves the time, then sets
// camera and sound from the car at that time. The commands come before StepReplay so that a seek
// or a new speed shows in this same frame.
void UpdateReplay(World& course, Race& race, const ReplayCommand& command, float f, int32_t now) {
    ReplayState& state = race.replay;
    LapRecording& recording = race.recording;
    const SoundSet& sounds = race.sounds;
    view::Camera& camera = race.camera;
    DrivingWorld world = DrivingWorldOf(course);
    world.track = nullptr;  // the replayed car passes no checkpoints
    if (state.active == 0) {
        const save::CourseRecord* lap = ReplayLap(recording, ReplaySource::LastLap);
        if (lap == nullptr ||
            !StartReplay(state, *lap,
                         lap == &recording.record ? ReplaySource::RecordLap : ReplaySource::LastLap,
                         world, now)) {
            return;  // nothing to show: the screen says so
        }
        platform::PlaySound(sounds.engineSound, true);
        platform::SetSoundVolume(sounds.skidSound, 0);
    }
    if (command.otherLap) {
        const ReplaySource other =
            state.source == ReplaySource::LastLap ? ReplaySource::RecordLap : ReplaySource::LastLap;
        const save::CourseRecord* lap = ReplayLap(recording, other);
        // With only one lap to show, ReplayLap falls back to it and the same lap starts again.
        if (lap != nullptr) {
            StartReplay(state, *lap,
                        lap == &recording.record ? ReplaySource::RecordLap : ReplaySource::LastLap,
                        world, now);
        }
    }
    if (command.pause) {
        state.paused = 1 - state.paused;
    }
    if (command.seekBack) {
        SeekReplay(state, -kReplaySeekMs);
    }
    if (command.seekForward) {
        SeekReplay(state, kReplaySeekMs);
    }
    if (command.faster) {
        ChangeReplaySpeed(state, 1);
    }
    if (command.slower) {
        ChangeReplaySpeed(state, -1);
    }
    if (command.cycleCamera) {
        state.camera = state.camera == ReplayCamera::Trackside ? ReplayCamera::Chase
                       : state.camera == ReplayCamera::Chase   ? ReplayCamera::Cockpit
                                                               : ReplayCamera::Trackside;
        state.chase.placed = 0;
    }
    StepReplay(state, now);
    // Must follow StepReplay: it compares the new time with the time of the last call.
    AnnounceSplits(state, recording, now);

    ReplayCar shown;
    if (!ReplayCarAt(state.lap, state.timeMs, &shown)) {
        return;
    }
    const scene::CarModelPose grounded = GroundedPose(shown.pose, world.terrain);
    view::CarPose pose;
    pose.x = shown.pose.x;
    pose.z = shown.pose.z;
    pose.heading = shown.pose.heading;
    // A lap without samples has no recorded tilt, so the car leans with the ground under it.
    pose.pitch = state.lap.replay.empty() ? grounded.pitch : shown.state.pitch;
    pose.roll = state.lap.replay.empty() ? grounded.roll : shown.state.roll;
    switch (state.camera) {
        case ReplayCamera::Chase:
            view::ChaseRig{}.Aim(camera, state.chase, pose, grounded.y, world.terrain,
                                 world.worldSize, world.obstacles, state.paused != 0 ? 0.0f : f);
            break;
        case ReplayCamera::Cockpit:
            camera.x = pose.x;
            camera.z = pose.z;
            camera.y = grounded.y + 150.0f;
            camera.twist = 0.0f;
            view::SetCameraYaw(camera, pose.heading, 1);
            view::SetCameraPitch(camera, pose.pitch, 1);
            view::SetCameraRoll(camera, -pose.roll);
            camera.aims += 1;
            break;
        default: {
            const float carY = grounded.y + kCarMiddleHeight;
            state.tracksideInUse = ChooseTracksideCamera(state.trackside, state.tracksideInUse,
                                                         pose.x, carY, pose.z, world);
            if (state.tracksideInUse < 0) {
                // No trackside camera sees the car: from behind it until one does.
                view::ChaseRig{}.Aim(camera, state.chase, pose, grounded.y, world.terrain,
                                     world.worldSize, world.obstacles, f);
                break;
            }
            const TracksideCamera& c = state.trackside[static_cast<size_t>(state.tracksideInUse)];
            camera.x = c.x;
            camera.y = c.y;
            camera.z = c.z;
            const float dx = pose.x - c.x;
            const float dy = carY - c.y;
            const float dz = pose.z - c.z;
            // Yaw 0 looks along +z, and a car equally far along +x and +z gives 45.
            camera.yaw = view::WrapDegrees(std::atan2(dx, dz) * kRadToDeg);
            // Positive pitch looks down: a car middle 170 below the camera and 170 away on the
            // ground gives 45.
            camera.pitch = -std::atan2(dy, std::hypot(dx, dz)) * kRadToDeg;
            camera.twist = 0.0f;
            camera.roll = 0.0f;
            camera.aims += 1;
            break;
        }
    }
    // The engine note from the replayed speed; silent while paused.
    const float speed = std::fabs(shown.state.speed);
    platform::SetSoundFrequency(sounds.engineSound,
                                view::Round(speed * kFrequencyPerSpeed + kIdleFrequency));
    // Without throttle the engine keeps half its volume: at a master volume of 80 it plays at 40,
    // and at throttle 100 at 80.
    platform::SetSoundVolume(
        sounds.engineSound, state.paused != 0
                                ? 0
                                : view::Round((shown.state.throttle * 0.5f + 50.0f) *
                                              static_cast<float>(race.play.masterVolume) / 100.0f));
}

}  // namespace race
