// The committed runs in tests/race/runs/: which course each is driven on and how it was made.
// Shared by the runs test and the browser build's check of the same table.
#pragma once

namespace racetest {

struct RunCase {
    const char* name;    // the file runs/<name>.run
    const char* course;  // the course it is driven on
    int crashFrames;     // frames driven straight at the nearest obstacle before the lap
    int laps;            // the lap that ends the run: 1 the first
};

inline constexpr RunCase kRuns[] = {
    {"desert", "desert", 0, 1},
    {"canyon", "canyon", 0, 1},
    {"dusk", "dusk", 0, 1},
    {"desert_crash", "desert", 240, 1},
    {"desert_second_lap", "desert", 0, 2},
};

}  // namespace racetest
