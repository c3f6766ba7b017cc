// The player's race put back to its start-up values: start-up, the race start and the tests.
#include "race/race.h"

namespace race {

void ResetRaceState(Race& race) {
    race.car = CarState{};
    race.play = PlayState{};
    race.lapTimer = LapTimer{};
    race.recording = LapRecording{};  // no course record until the shell opens one
}

}  // namespace race
