// The dust trail: a ring of 51 billboards; a fast or hard-driven car leaves a puff behind it
// that drifts with the wind, rises, grows and fades, and is parked until its slot is reused.
// Start-up calls CreateDustTrail; the main loop calls UpdateDustTrail after the render pass.
#include <cmath>

#include "platform/platform.h"
#include "race/race.h"
#include "scene/scene.h"
#include "view/view.h"

namespace race {

namespace {

using view::Round;

constexpr float kEmissionScale = 30000.0f;  // interval in ms = Round(30000 / (|speed| + 1))
constexpr float kMinimumSpeed = 25.0f;      // a puff needs |speed| > 25 ...
constexpr float kMinimumThrottle = 70.0f;   // ... or throttle > 70
constexpr float kBirthHeight = 100.0f;      // above the terrain
constexpr float kBirthSizePerSpeed = 10.0f;
constexpr float kBirthTransparency = 64.0f;
constexpr float kWindDrift = 10.0f;  // along +x and +z per frame
constexpr float kRise = 6.25f;
constexpr float kGrowth = 33.0f;
constexpr float kFade = 0.4f;
constexpr float kInvisible = 255.0f;
constexpr float kParkedHeight = -10000.0f;
constexpr int kDustQuad = 17;

void Emit(const scene::Scene& scene) {
    dustRingIndex += 1;
    if (dustRingIndex > kDustCount - 1) {
        dustRingIndex = 0;
    }
    DustParticle& puff = dust[dustRingIndex];
    puff.x = car.x;
    puff.y = scene::TerrainHeightAt(scene.terrain, Round(car.x), Round(car.z)) + kBirthHeight;
    puff.z = car.z;
    puff.size = car.speed * kBirthSizePerSpeed;
    puff.transparency = kBirthTransparency;
}

}  // namespace

void CreateDustTrail(scene::Scene& scene) {
    for (int i = 0; i < kDustCount; ++i) {
        scene::AddBillboard(scene, kDustFirstBillboard + i, 0.0f, 3500.0f, 0.0f, 12000, 12000,
                            kDustQuad, 255);
        dust[i] = DustParticle{};  // parked
    }
    dustRingIndex = 0;
}

void UpdateDustTrail(scene::Scene& scene) {
    if (play.paused == 1 || play.menuOpen == 1) {
        return;
    }
    const int32_t now = platform::Ticks();
    const uint32_t sinceLast = static_cast<uint32_t>(now) - static_cast<uint32_t>(lastDustTick);
    const int32_t interval = Round(kEmissionScale / (std::fabs(car.speed) + 1.0f));
    if (sinceLast >= static_cast<uint32_t>(interval)) {
        lastDustTick = now;  // also when no puff is born
        if (std::fabs(car.speed) > kMinimumSpeed || car.throttle > kMinimumThrottle) {
            Emit(scene);
        }
    }
    for (int i = 0; i < kDustCount; ++i) {
        DustParticle& particle = dust[i];
        if (particle.transparency < kInvisible) {
            particle.x += kWindDrift;
            particle.z += kWindDrift;
            particle.size += kGrowth;
            particle.transparency += kFade;
            particle.y += kRise;
            const int id = kDustFirstBillboard + i;
            scene::SetBillboardPosition(scene, id, particle.x, particle.y, particle.z);
            scene::SetBillboardSize(scene, id, Round(particle.size), Round(particle.size));
            scene::SetBillboardTransparency(scene, id, Round(particle.transparency));
        } else {
            // Already invisible: park it without touching the billboard.
            particle.transparency = kInvisible;
            particle.y = kParkedHeight;
        }
    }
}

}  // namespace race
