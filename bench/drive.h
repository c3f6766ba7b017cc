// Scripted driving for the benchmarks that run the real game: the course's checkpoints in
// driving order and a simple steering controller that sets the scripted keys each frame.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "race/race.h"

namespace bench {

// Checkpoints in driving order: nearest neighbour from the start line, then back to it.
std::vector<race::Checkpoint> DrivingOrder();

// Sets the scripted keys for one frame of driving towards the target.
void Steer(const race::Checkpoint& target);

// Steers towards the next checkpoint of order (from next), moving on within reach of it.
void SteerAlong(const std::vector<race::Checkpoint>& order, size_t& next);

// Presses and releases a key over two frames.
void Tap(platform::Key key);

}  // namespace bench
