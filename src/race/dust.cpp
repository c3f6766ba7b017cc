// The dust trail: a ring of 51 billboards; a fast or hard-driven car leaves a puff behind it
// that drifts with the wind, rises, grows and fades, and is parked until its slot is reused.
// The owner of a trail updates it after the frame is drawn and hands its mover to the next.
#include <cmath>

#include "course/quads.h"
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
using course::kDustQuad;
// Where a billboard starts, before its particle is first born.
constexpr float kStartHeight = 3500.0f;
constexpr int kStartSize = 12000;

void Emit(DustTrail& trail, const CarState& car, const scene::TerrainGrid& terrain) {
    trail.ringIndex += 1;
    if (trail.ringIndex > kDustCount - 1) {
        trail.ringIndex = 0;
    }
    DustParticle& puff = trail.particles[trail.ringIndex];
    puff.x = car.x;
    puff.y = scene::TerrainHeightAt(terrain, Round(car.x), Round(car.z)) + kBirthHeight;
    puff.z = car.z;
    puff.size = car.speed * kBirthSizePerSpeed;
    puff.transparency = kBirthTransparency;
}

}  // namespace

DustTrail::DustTrail() {
    mover.vertices.assign(kDustCount, scene::SceneVertex{0.0f, kStartHeight, 0.0f});
    mover.faces.resize(kDustCount);
    for (int i = 0; i < kDustCount; ++i) {
        scene::SceneFace& face = mover.faces[static_cast<size_t>(i)];
        face.corner1 = i;  // its centre
        face.corner2 = kStartSize;
        face.corner3 = kStartSize;
        face.quadId = kDustQuad;
        face.faceType = scene::BillboardFace;
        face.transparency = kInvisible;
    }
}

void RestartDustTrail(DustTrail& trail) {
    for (DustParticle& particle : trail.particles) {
        particle.y = kParkedHeight;
        particle.transparency = 0.0f;
    }
    trail.ringIndex = 0;
}

void UpdateDustTrail(DustTrail& trail, const CarState& car, const scene::TerrainGrid& terrain,
                     bool frozen, int32_t now) {
    if (frozen) {
        return;
    }
    const uint32_t sinceLast = static_cast<uint32_t>(now) - static_cast<uint32_t>(trail.lastTick);
    const int32_t interval = Round(kEmissionScale / (std::fabs(car.speed) + 1.0f));
    if (sinceLast >= static_cast<uint32_t>(interval)) {
        trail.lastTick = now;  // also when no puff is born
        if (std::fabs(car.speed) > kMinimumSpeed || car.throttle > kMinimumThrottle) {
            Emit(trail, car, terrain);
        }
    }
    for (int i = 0; i < kDustCount; ++i) {
        DustParticle& particle = trail.particles[i];
        if (particle.transparency < kInvisible) {
            particle.x += kWindDrift;
            particle.z += kWindDrift;
            particle.size += kGrowth;
            particle.transparency += kFade;
            particle.y += kRise;
            const size_t slot = static_cast<size_t>(i);
            trail.mover.vertices[slot] = scene::SceneVertex{particle.x, particle.y, particle.z};
            scene::SceneFace& face = trail.mover.faces[slot];
            face.corner2 = Round(particle.size);
            face.corner3 = Round(particle.size);
            face.transparency = static_cast<float>(Round(particle.transparency));
        } else {
            // Already invisible: park it; its billboard keeps what it showed last.
            particle.transparency = kInvisible;
            particle.y = kParkedHeight;
        }
    }
}

}  // namespace race
