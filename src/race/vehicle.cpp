// The car step (a car advanced by one frame of a drive command: throttle, brake, steering, grip
// and slide, the motion over the ground, obstacles, attitude and heading) and the player's
// per-frame update around it: the pause, debug, co-driver and camera actions, the orbit rig
// while paused or in the menu, otherwise the race ticks due (each one car step of the logged
// command and the cockpit rig). UpdateCar is called once per frame by the main loop, after the
// menus' step and after the working integers have been set from the car's position.
#include <cmath>

#include "course/course.h"
#include "input/input.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/world.h"
#include "scene/scene.h"
#include "view/view.h"

namespace race {

namespace {

using input::Action;
using view::CosDeg;
using view::Round;
using view::Sign;
using view::SinDeg;

constexpr float kPedalRate = 2.0f;      // throttle and brake change per frame
constexpr float kAcceleration = 0.25f;  // per frame at full throttle
constexpr float kSlopeDivisor = 3.0f;   // slope force sin(slopeAngle) / 3
constexpr float kRollingResistance = 0.01f;
constexpr float kAirDragDivisor = 50000.0f;
constexpr float kBrakeDivisor = 400.0f;
constexpr float kSteerSpeedTerm = 10.0f;  // steering-rate factor 10 / (|speed| + 10)
constexpr float kSteerInputRate = 40.0f;
constexpr float kSelfCentringRate = 20.0f;
constexpr float kSteerRateTerm = 10.0f;
constexpr float kSteerLimit = 45.0f;
constexpr float kTurnSteerDivisor = 80.0f;
constexpr float kTurnSpeedDivisor = 10.0f;
constexpr float kGripSpeedDivisor = 100.0f;
constexpr float kSlideDecayFast = 0.3f;
constexpr float kSlideDecaySlow = 0.05f;
constexpr float kSlideDecayThreshold = 2.0f;
constexpr float kSlideLimit = 90.0f;
constexpr float kShakeGain = 10.0f;
constexpr float kSideDriftDivisor = 20.0f;
constexpr float kSideTurnDivisor = 30.0f;
constexpr float kForwardDivisor = 1.5553f;
constexpr float kSlideDriftDivisor = 2.0f;
constexpr float kSlideHeadingDivisor = 80.0f;
constexpr float kOrbitRate = 0.1f;

// Milliseconds from an earlier tick to a later one, across a wrap of the 32-bit counter.
int32_t TicksSince(int32_t earlier, int32_t now) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(earlier));
}

void StopDrivingSounds(const SoundSet& sounds) {
    platform::StopSound(sounds.engineSound);
    platform::StopSound(sounds.crashSound);
    platform::StopSound(sounds.skidSound);
}

// The lap clock counts race time, which stands while paused: the pause adds nothing to it.
void EnterPause(Race& race) {
    race.play.paused = 1;
    race.lapTimer.pauseStartTick = RaceNow(race.lapTimer);
    StopDrivingSounds(race.sounds);
}

void LeavePause(Race& race) {
    race.play.paused = 0;
    race.lapTimer.pausedMs += TicksSince(race.lapTimer.pauseStartTick, RaceNow(race.lapTimer));
    platform::PlaySound(race.sounds.engineSound, true);
    platform::PlaySound(race.sounds.skidSound, true);
}

// The camera circles the world's centre at half the world size, looking at its middle.
void OrbitCamera(view::Camera& camera, PlayState& play, float f) {
    play.orbitAngle = view::WrapDegrees(play.orbitAngle + kOrbitRate * f);
    view::OrbitRig{}.Aim(camera, play.orbitAngle, course::kWorldSize, course::kTerrainHeightScale);
}

// Moves a pedal towards 100 while its key is held and back towards 0 otherwise.
void UpdatePedal(float& pedal, bool held, float f) {
    if (held) {
        pedal += kPedalRate * f;
        if (pedal > 100.0f) {
            pedal = 100.0f;
        }
    } else {
        pedal -= kPedalRate * f;
        if (pedal < 0.0f) {
            pedal = 0.0f;
        }
    }
}

// A partly pressed trigger (0 < amount < 1) moves the pedal at the key's rate towards
// amount x 100, from below or above, and holds it there.
void UpdatePedalTowards(float& pedal, float amount, float f) {
    const float target = amount * 100.0f;
    if (pedal < target) {
        pedal += kPedalRate * f;
        if (pedal > target) {
            pedal = target;
        }
    } else {
        pedal -= kPedalRate * f;
        if (pedal < target) {
            pedal = target;
        }
    }
}

// A full command (the key, or a fully pressed trigger) drives the pedal exactly as designed; a
// partial one (a partly pressed trigger) scales where it settles.
void PressPedal(float& pedal, float amount, float f) {
    const bool full = amount >= 1.0f;
    if (!full && amount > 0.0f) {
        UpdatePedalTowards(pedal, amount, f);
    } else {
        UpdatePedal(pedal, full, f);
    }
}

void UpdateSpeed(CarState& car, float f) {
    car.speed += kAcceleration * f * car.throttle / 100.0f;
    // Not scaled by f: positive where the ground falls away ahead.
    car.speed += SinDeg(car.slopeAngle) / kSlopeDivisor;
    if (std::fabs(car.speed) > 0.0f) {
        const float s = Sign(car.speed);
        car.speed -= s * kRollingResistance * f;
        car.speed -= s * car.speed * car.speed / kAirDragDivisor * f;
        car.speed -= Sign(car.speed) * car.brake / kBrakeDivisor;
        // Resistances stop the car but never reverse it.
        if (Sign(car.speed) != s) {
            car.speed = 0.0f;
        }
    }
}

// The keys, or a stick at full deflection, steer exactly as designed. A stick deflected part
// of the way turns the wheel at the key's rate towards the stick's share of the steering
// limit, and the wheel stops there, whether it comes from the centre or from further out.
void UpdateSteering(CarState& car, float stick, float f, float k) {
    const bool right = stick >= 1.0f;
    const bool left = stick <= -1.0f;
    const bool partial = !right && !left && stick != 0.0f;
    const float target = stick * kSteerLimit;
    const float before = car.steer;
    if (right) {
        car.steer += kSteerInputRate / (std::fabs(car.steer) + kSteerRateTerm) * f * k;
    } else if (left) {
        car.steer -= kSteerInputRate / (std::fabs(car.steer) + kSteerRateTerm) * f * k;
    } else if (partial && before * Sign(target) < std::fabs(target)) {
        car.steer +=
            Sign(target) * kSteerInputRate / (std::fabs(car.steer) + kSteerRateTerm) * f * k;
    }
    // Self-centring acts also while a key is held.
    if (std::fabs(car.steer) > 0.0f) {
        const float s = Sign(car.steer);
        car.steer -= kSelfCentringRate / (std::fabs(car.steer) + kSteerRateTerm) * s * f * k;
        if (Sign(car.steer) != s) {
            car.steer = 0.0f;
        }
    }
    if (std::fabs(car.steer) > kSteerLimit) {
        car.steer = Sign(car.steer) * kSteerLimit;
    }
    if (partial) {
        // Distances out towards the stick's side; crossing the target this frame stops on it.
        const float reach = std::fabs(target);
        const float was = before * Sign(target);
        const float now = car.steer * Sign(target);
        if ((was < reach && now > reach) || (was >= reach && now < reach)) {
            car.steer = target;
        }
    }
}

// The grip-limited turn of this frame and the slide angle it leaves.
void UpdateGripAndSlide(CarState& car, float f) {
    const float demand = car.steer / kTurnSteerDivisor * car.speed / kTurnSpeedDivisor;
    car.yawRate = demand;
    const float gripLimit = car.grip / (std::fabs(car.speed) / kGripSpeedDivisor + 1.0f);
    if (std::fabs(demand) > gripLimit) {
        car.yawRate = gripLimit * Sign(demand);
        car.slideAngle += (demand - car.yawRate) * (car.throttle / 200.0f + 0.5f) *
                          (std::fabs(car.speed) / 40.0f + 1.0f);
    } else {
        const float s = Sign(car.slideAngle);
        const float rate =
            std::fabs(car.slideAngle) < kSlideDecayThreshold ? kSlideDecaySlow : kSlideDecayFast;
        car.slideAngle -= rate * s * f;
        if (Sign(car.slideAngle) == -s) {
            car.slideAngle = 0.0f;
        }
    }
    if (std::fabs(car.slideAngle) > 0.0f && std::fabs(car.speed) > 1.0f) {
        car.speed -= Sign(car.speed) * (std::fabs(car.slideAngle) / 100.0f * f + 0.02f);
    }
    const float slideCap = std::fabs(2.0f * car.speed);
    if (slideCap < std::fabs(car.slideAngle)) {
        car.slideAngle = slideCap * Sign(car.slideAngle);
    }
    if (std::fabs(car.slideAngle) > kSlideLimit) {
        car.slideAngle = Sign(car.slideAngle) * kSlideLimit;
    }
}

// Seven steps, each rounded into the working integers.
void MoveCar(CarState& car, float f) {
    const float sideDrift = std::fabs(SinDeg(car.sideSlope));
    const float sideDirection = car.heading - Sign(car.sideSlope) * 90.0f;
    car.workX =
        Round(car.workX + SinDeg(sideDirection) * sideDrift * car.speed / kSideDriftDivisor * f);
    car.workZ =
        Round(car.workZ + CosDeg(sideDirection) * sideDrift * car.speed / kSideDriftDivisor * f);
    // A side slope turns the car downhill; the heading step wraps it later.
    car.heading -= car.sideSlope / 100.0f * car.speed / kSideTurnDivisor * f;
    car.workX = Round(car.workX + SinDeg(car.heading) * car.speed / kForwardDivisor * f);
    car.workZ = Round(car.workZ + CosDeg(car.heading) * car.speed / kForwardDivisor * f);
    // The slide carries the car outwards of the turn.
    const float slideDrift = std::fabs(SinDeg(car.slideAngle));
    const float slideDirection = car.heading - Sign(car.slideAngle) * 90.0f;
    car.workX =
        Round(car.workX + SinDeg(slideDirection) * slideDrift * car.speed / kSlideDriftDivisor * f);
    car.workZ =
        Round(car.workZ + CosDeg(slideDirection) * slideDrift * car.speed / kSlideDriftDivisor * f);
}

}  // namespace

CarEvents StepCar(CarState& car, const input::DriveCommand& command, const DrivingWorld& world,
                  float f, int32_t now, LapTimer* lap) {
    CarEvents events;
    car.workX = Round(car.x);
    car.workZ = Round(car.z);
    const float k = kSteerSpeedTerm / (std::fabs(car.speed) + kSteerSpeedTerm);
    car.prevSpeed = car.speed;
    PressPedal(car.throttle, command.throttle, f);
    PressPedal(car.brake, command.brake, f);
    UpdateSpeed(car, f);
    UpdateSteering(car, command.steer, f, k);
    UpdateGripAndSlide(car, f);
    car.shakePhase =
        view::WrapDegrees(car.shakePhase + std::fabs(car.speed - car.prevSpeed) * kShakeGain);
    MoveCar(car, f);
    ResolveObstacleCollisions(car, world, events);
    UpdateAttitude(car);
    car.x = static_cast<float>(car.workX);
    car.z = static_cast<float>(car.workZ);
    if (lap != nullptr && world.track != nullptr) {
        UpdateCheckpoints(car, *world.track, *lap, now, events);
    }
    // In the air the car keeps its heading; on the ground the slide adds to the turn.
    if (car.airborne == 0) {
        car.heading = view::WrapDegrees(car.heading +
                                        (car.yawRate + car.slideAngle / kSlideHeadingDivisor) * f);
    }
    if (events.lapEnded == 1) {
        events.stateHash = CarStateHash(car);
    }
    return events;
}

CarEvents SettleCar(CarState& car, const DrivingWorld& world, float f) {
    CarEvents events;
    FollowTerrain(car, world, f, events);
    ClampToWorld(car, world, events);
    return events;
}

view::CarPose PoseOf(const CarState& car) {
    view::CarPose pose;
    pose.x = car.x;
    pose.z = car.z;
    pose.heading = car.heading;
    pose.pitch = car.pitch;
    pose.roll = car.roll;
    pose.slideAngle = car.slideAngle;
    pose.shake = SinDeg(car.shakePhase) * std::fabs(car.speed - car.prevSpeed) * kShakeGain;
    pose.airborne = car.airborne;
    return pose;
}

DrivingWorld DrivingWorldOf(World& world) {
    return DrivingWorld{world.scene.terrain, world.track.obstacles, course::kWorldSize,
                        &world.track};
}

void IgnoreHeldMenuKeys() {
    for (Action action : {Action::Menu, Action::Confirm, Action::MenuUp, Action::MenuDown,
                          Action::MenuLeft, Action::MenuRight}) {
        input::IgnoreUntilReleased(action);
    }
}

CameraView NextCameraView(CameraView view) {
    switch (view) {
        case CameraView::Cockpit:
            return CameraView::Chase;
        case CameraView::Chase:
            return CameraView::Bumper;
        default:
            return CameraView::Cockpit;
    }
}

void AimPlayerCamera(view::Camera& camera, CameraView view, view::ChaseState& chase,
                     const view::CarPose& pose, const DrivingWorld& world, float f) {
    const float ground =
        scene::TerrainHeightAt(world.terrain, view::Round(pose.x), view::Round(pose.z));
    switch (view) {
        case CameraView::Chase:
            view::ChaseRig{}.Aim(camera, chase, pose, ground, world.terrain, world.worldSize,
                                 world.obstacles, f);
            break;
        case CameraView::Bumper:
            view::BumperRig{}.Aim(camera, pose, ground);
            break;
        default:
            view::CockpitRig{}.Aim(camera, pose, world.terrain);
            break;
    }
}

void DriveTick(World& world, Race& race, const input::DriveCommand& command, int32_t now) {
    CarState& car = race.car;
    LapTimer& lapTimer = race.lapTimer;
    LapRecording& recording = race.recording;
    // The command as the run logs it: what is driven live is what a replay drives.
    const save::RunCommand logged = QuantizeCommand(command);
    if (recording.run.commands.size() < static_cast<size_t>(save::kMaxRunTicks)) {
        recording.run.commands.push_back(logged);
    }
    lapTimer.ticks += 1;
    const DrivingWorld driving = DrivingWorldOf(world);
    const CarEvents events =
        StepCar(car, CommandOf(logged), driving, 1.0f, RaceNow(lapTimer), &lapTimer);
    RecordLap(recording, world.track, lapTimer, events, now);
    PlayCarEvents(race, events);
    AimPlayerCamera(race.camera, race.play.cameraView, race.play.chase, PoseOf(car), driving, 1.0f);
    PlayCarEvents(race, SettleCar(car, driving, 1.0f));
}

void UpdateCar(World& world, Race& race, const input::FrameInput& in, float f, int32_t ticks) {
    PlayState& play = race.play;
    const CarState& car = race.car;
    view::Camera& camera = race.camera;
    TickHistory& history = race.history;
    const int32_t now = in.tick;
    const int32_t windowEvent = in.windowEvent;
    if (in.Released(Action::DebugOverlay)) {
        play.debugOverlay = 1 - play.debugOverlay;
    }
    if (in.Released(Action::CoDriver)) {
        ToggleCoDriver(world.notes, play, now);
    }
    // A controller unplugged while driving pauses, as the focus loss does; plugging one in
    // again leaves the pause to the player.
    const bool lostInput =
        windowEvent == platform::kEventDeactivated || windowEvent == platform::kEventControllerLost;
    if (lostInput && play.paused != 1 && play.menuOpen != 1) {
        EnterPause(race);
    }
    if (in.Released(Action::Pause) && play.menuOpen == 0) {
        if (play.paused == 1) {
            LeavePause(race);
        } else {
            EnterPause(race);
        }
    }

    const bool driving = play.paused != 1 && play.menuOpen != 1;
    if (driving && in.Released(Action::CameraCycle)) {
        play.cameraView = NextCameraView(play.cameraView);
        play.chase.placed = 0;  // the chase camera starts behind the car, not where it was
    }
    if (driving) {
        for (int32_t i = 0; i < ticks; ++i) {
            history.car = car;
            history.camera = camera;
            DriveTick(world, race, in.drive, now);
            if (history.fresh == 1) {
                // The first tick after the menu or a pause is not blended with the orbit.
                history.car = car;
                history.camera = camera;
                history.fresh = 0;
            }
        }
    } else {
        OrbitCamera(camera, play, f);
        history.car = car;
        history.camera = camera;
        history.fresh = 1;
    }
    UpdateCarSounds(race);
    UpdatePaceNotes(world.notes, play, car, now);
}

}  // namespace race
