// Terrain following, the world bounds and the obstacle collisions: the slopes under the car,
// the rate-limited pitch and the airborne flag, the body attitude, the clamp to the world and
// the push-out from obstacle circles, for any car on the world it is handed. FollowTerrain and
// ClampToWorld run from SettleCar; ResolveObstacleCollisions and UpdateAttitude from StepCar.
// Hits and landings are reported as events; the caller plays them.
#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "race/race.h"
#include "scene/scene.h"
#include "view/view.h"

namespace race {

namespace {

using view::CosDeg;
using view::Round;
using view::Sign;
using view::SinDeg;

constexpr float kSampleDistance = 100.0f;  // the four ground samples around the car
constexpr float kSampleBaseline = 200.0f;  // between two opposite samples
constexpr float kPitchFallRate = 1.2f;     // degrees per frame x f
constexpr float kPitchRiseRate = 0.67f;    // degrees per frame x f
constexpr float kAirborneThreshold = 15.0f;
constexpr float kWorldMargin = 300.0f;
constexpr float kCarRadius = 100.0f;
constexpr float kPushOutDistance = 300.0f;
constexpr float kCrashSpeedLimit = 100.0f;
constexpr float kObstacleRebound = -10.0f;
constexpr float kEdgeRebound = -20.0f;
constexpr float kPitchPerSpeedChange = 15.0f;
constexpr float kAttitudeSmoothing = 10.0f;
constexpr float kBounceSmoothing = 20.0f;
constexpr float kRollPerYawRate = 7.5f;
constexpr float kDegreesPerRadian = 57.29577951308232f;
// A landing after a jump at more than this speed rumbles.
constexpr float kHardLandingSpeed = 20.0f;
constexpr float kLandingRumblePerSpeed = 0.004f;
constexpr float kLandingRumbleMax = 0.5f;
constexpr int kLandingRumbleMs = 120;

// Ground height 100 units from the car in the direction of the angle.
float GroundAround(const CarState& car, const DrivingWorld& world, float angle) {
    return scene::TerrainHeightAt(world.terrain, Round(car.x + SinDeg(angle) * kSampleDistance),
                                  Round(car.z + CosDeg(angle) * kSampleDistance));
}

float SlopeDegrees(float rise) {
    return view::Arctangent(rise / kSampleBaseline) * kDegreesPerRadian;
}

// Caps |speed| at 100 and reports the crash at that speed.
void Crash(CarState& car, CarEvents& events) {
    if (std::fabs(car.speed) > kCrashSpeedLimit) {
        car.speed = Sign(car.speed) * kCrashSpeedLimit;
    }
    if (events.crashes < kMaxCrashesPerStep) {
        events.crashSpeeds[events.crashes] = car.speed;
        events.crashes += 1;
    }
}

// Moves value a tenth (or a twentieth) of the way to target.
void SmoothTowards(float& value, float target, float divisor) {
    if (value < target) {
        value += (target - value) / divisor;
    } else if (value > target) {
        value -= (value - target) / divisor;
    }
}

}  // namespace

void FollowTerrain(CarState& car, const DrivingWorld& world, float f, CarEvents& events) {
    const int wasAirborne = car.airborne;
    car.airborne = 0;
    const float hAhead = GroundAround(car, world, car.heading);
    const float hBehind = GroundAround(car, world, car.heading + 180.0f);
    car.slopeAngle = SlopeDegrees(hBehind - hAhead);
    if (car.terrainPitch > car.slopeAngle) {
        car.terrainPitch -= kPitchFallRate * f;
        if (car.terrainPitch < car.slopeAngle) {
            car.terrainPitch = car.slopeAngle;
        }
    } else if (car.terrainPitch < car.slopeAngle) {
        car.terrainPitch += kPitchRiseRate * f;
        if (car.terrainPitch > car.slopeAngle) {
            car.terrainPitch = car.slopeAngle;
        } else if (car.slopeAngle - car.terrainPitch > kAirborneThreshold) {
            // The ground falls away faster than the car can follow.
            car.airborne = 1;
        }
    }
    const float hLeft = GroundAround(car, world, car.heading - 90.0f);
    const float hRight = GroundAround(car, world, car.heading + 90.0f);
    car.sideSlope = SlopeDegrees(hRight - hLeft);
    if (wasAirborne == 1 && car.airborne == 0) {
        events.landed = 1;
        events.landingSpeed = car.speed;
    }
}

void PlayCarEvents(const Race& race, const CarEvents& events) {
    // A landing after a jump at speed bumps the controllers, lighter than a crash.
    if (events.landed == 1 && std::fabs(events.landingSpeed) > kHardLandingSpeed) {
        platform::Rumble(
            std::min(kLandingRumbleMax, std::fabs(events.landingSpeed) * kLandingRumblePerSpeed),
            kLandingRumbleMs);
    }
    for (int32_t i = 0; i < events.crashes; ++i) {
        PlayCrashSound(race, events.crashSpeeds[i]);
    }
}

void ClampToWorld(CarState& car, const DrivingWorld& world, CarEvents& events) {
    const float high = static_cast<float>(world.worldSize) - kWorldMargin;
    bool hit = false;
    for (float* axis : {&car.x, &car.z}) {
        if (*axis < kWorldMargin) {
            *axis = kWorldMargin;
            hit = true;
        }
        if (*axis > high) {
            *axis = high;
            hit = true;
        }
    }
    if (hit) {
        Crash(car, events);
        car.speed = kEdgeRebound;  // whatever the direction of travel was
    }
}

void ResolveObstacleCollisions(CarState& car, const DrivingWorld& world, CarEvents& events) {
    for (const Obstacle& obstacle : world.obstacles) {
        const float dx = static_cast<float>(car.workX) - obstacle.x;
        const float dz = static_cast<float>(car.workZ) - obstacle.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        if (!(d < obstacle.radius + kCarRadius)) {
            continue;
        }
        // Set the car down 200 units clear, along the line from the centre through the car.
        const float clear = obstacle.radius + kPushOutDistance;
        if (d > 0.0f) {
            car.workX = Round(obstacle.x + dx / d * clear);
            car.workZ = Round(obstacle.z + dz / d * clear);
        } else {
            car.workX = Round(obstacle.x);
            car.workZ = Round(obstacle.z - clear);
        }
        Crash(car, events);
        car.speed = kObstacleRebound * Sign(car.speed);  // a car at rest stays at rest
    }
}

void UpdateAttitude(CarState& car) {
    // Speeding up raises the nose, braking dips it.
    const float target = car.terrainPitch - (car.speed - car.prevSpeed) * kPitchPerSpeedChange;
    float pitchVelocity = 0.0f;
    if (car.pitch < target) {
        car.pitch += (target - car.pitch) / kAttitudeSmoothing;
        pitchVelocity = (target - car.pitch) / kAttitudeSmoothing;
    }
    if (car.pitch > target) {
        car.pitch -= (car.pitch - target) / kAttitudeSmoothing;
        pitchVelocity = -(car.pitch - target) / kAttitudeSmoothing;
    }
    if (std::fabs(car.bounce) > 1.0f) {
        car.bounce = Sign(car.bounce);
    }
    SmoothTowards(car.bounce, pitchVelocity, kBounceSmoothing);

    // The engine's idle flag, with hysteresis.
    if (std::fabs(car.speed) < 5.0f) {
        car.lowSpeed = 1;
    }
    if (std::fabs(car.speed) > 40.0f) {
        car.lowSpeed = 0;
    }

    SmoothTowards(car.roll, car.sideSlope - car.yawRate * kRollPerYawRate, kAttitudeSmoothing);
}

}  // namespace race
