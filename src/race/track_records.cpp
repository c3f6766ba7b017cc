// The race records: the car, the play state, the lap timer, the sound handles and the dust
// pool, and their start-up values. Start-up, the race start and the tests reset them here; the
// race modules and the HUD read and write them.
#include "race/race.h"

namespace race {

CarState car;
PlayState play;
LapTimer lapTimer;
SoundSet sounds;

DustParticle dust[kDustCount];
int32_t dustRingIndex = 0;
int32_t lastDustTick = 0;

void ResetRaceState() {
    car = CarState{};
    play = PlayState{};
    lapTimer = LapTimer{};
    for (DustParticle& particle : dust) {
        particle = DustParticle{};  // parked: y -10000, size 1, transparency 256
    }
    dustRingIndex = 0;
    lastDustTick = 0;
    recording = LapRecording{};  // no course record until the shell opens one
}

}  // namespace race
