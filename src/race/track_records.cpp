// The race records: the track lists the placement-map scan fills, the car, the play state, the
// lap timer, the sound handles and the dust pool, and their start-up values. Start-up, the
// race start and the tests reset them here; the race modules and the HUD read and write them.
#include "race/race.h"

namespace race {

std::vector<Checkpoint> checkpointList;
std::vector<Checkpoint> checkpoints;
int32_t checkpointCount = 0;
std::vector<Obstacle> obstacles;
StartPosition startPosition;

CarState car;
PlayState play;
LapTimer lapTimer;
SoundSet sounds;

DustParticle dust[kDustCount];
int32_t dustRingIndex = 0;
int32_t lastDustTick = 0;

void ResetTrack() {
    checkpointList.clear();
    checkpoints.clear();
    checkpointCount = 0;
    obstacles.clear();
    startPosition = StartPosition{};
}

void ResetRaceState() {
    car = CarState{};
    play = PlayState{};
    lapTimer = LapTimer{};
    for (DustParticle& particle : dust) {
        particle = DustParticle{};  // parked: y -10000, size 1, transparency 256
    }
    dustRingIndex = 0;
    lastDustTick = 0;
    // The co-driver is loaded again with the world (LoadPaceNotes); until then it is silent.
    coDriver = CoDriver{};
    paceNotes.clear();
}

}  // namespace race
