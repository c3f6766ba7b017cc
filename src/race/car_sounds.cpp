// The car sounds: the engine's rate follows the speed (or the throttle after a near stop) and
// the slide, its volume the throttle; the skid sound grows with the slide or the brake; the
// crash plays once per hit, with a rumble pulse on the controllers. All volumes are scaled by
// the master volume. UpdateCarSounds is the last step of UpdateCar in every frame; the
// collision code calls PlayCrashSound.
#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "race/race.h"
#include "view/view.h"

namespace race {

namespace {

using view::Round;

constexpr float kIdleFrequency = 4000.0f;  // Hz at rest
constexpr float kFrequencyPerSpeed = 200.0f;
constexpr float kFrequencyPerThrottle = 80.0f;  // while lowSpeed is set
constexpr float kFrequencyPerSlide = 200.0f;    // at full throttle
constexpr float kLowSpeedLimit = 40.0f;
constexpr float kMaxSkidLevel = 50.0f;
// Crash rumble: a light knock at a standstill, full at the crash speed cap of 100.
constexpr float kCrashRumbleBase = 0.3f;
constexpr float kCrashRumblePerSpeed = 0.007f;
constexpr int kCrashRumbleMs = 250;

// A volume level 0..100 scaled by the master volume.
int Scaled(const PlayState& play, float level) {
    return Round(level * static_cast<float>(play.masterVolume) / 100.0f);
}

}  // namespace

void UpdateCarSounds(Race& race) {
    CarState& car = race.car;
    const SoundSet& sounds = race.sounds;
    const float absSpeed = std::fabs(car.speed);
    car.engineFrequency = Round(absSpeed * kFrequencyPerSpeed + kIdleFrequency);
    if (absSpeed < kLowSpeedLimit && car.lowSpeed == 1) {
        // After a near stop the note follows the throttle until the car passes speed 40.
        car.engineFrequency = Round(car.throttle * kFrequencyPerThrottle + kIdleFrequency);
    }
    car.engineFrequency =
        Round(static_cast<float>(car.engineFrequency) +
              std::fabs(car.slideAngle) * kFrequencyPerSlide * car.throttle / 100.0f);
    platform::SetSoundFrequency(sounds.engineSound, car.engineFrequency);
    platform::SetSoundVolume(sounds.engineSound, Scaled(race.play, car.throttle * 0.5f + 50.0f));

    const float skidLevel = std::min(std::fabs(car.slideAngle) * 2.0f, kMaxSkidLevel);
    const float brakeLevel = view::Truncate(absSpeed) != 0 ? car.brake / 2.0f : 0.0f;
    platform::SetSoundVolume(sounds.skidSound, Scaled(race.play, std::max(skidLevel, brakeLevel)));
}

void PlayCrashSound(const Race& race, float speed) {
    const SoundSet& sounds = race.sounds;
    platform::SetSoundVolume(sounds.crashSound, Scaled(race.play, std::fabs(speed) / 2.0f + 5.0f));
    platform::PlaySound(sounds.crashSound, false);
    platform::Rumble(std::min(1.0f, kCrashRumbleBase + std::fabs(speed) * kCrashRumblePerSpeed),
                     kCrashRumbleMs);
}

}  // namespace race
