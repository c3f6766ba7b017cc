// The race records: the car, the play state, the lap timer and the sound handles, and their
// start-up values. Start-up, the race start and the tests reset them here; the
// race modules and the HUD read and write them.
#include "race/race.h"

namespace race {

CarState car;
PlayState play;
LapTimer lapTimer;
SoundSet sounds;

void ResetRaceState() {
    car = CarState{};
    play = PlayState{};
    lapTimer = LapTimer{};
    recording = LapRecording{};  // no course record until the shell opens one
}

}  // namespace race
