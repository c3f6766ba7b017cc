// The key state, kept once for every backend: the snapshot of keys and controller axes that
// KeyDown, KeyReleased and AxisValue read, and the released-latch of each key. A backend's
// PollKeyboard only fills it with what is down now (TakeSnapshot); the rest of platform.h's
// keyboard operations are answered here. Used by the backends only, never by the game.
#pragma once

#include "platform/platform.h"

namespace platform::keys {

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kAxisCount = static_cast<int>(Axis::Count);

// The new snapshot: down[k] for every key, axes[a] for every axis (nullptr: all at rest).
void TakeSnapshot(const bool down[kKeyCount], const float axes[kAxisCount]);
// While off, KeyReleased is false for every key without testing its latch (a keyboard that
// could not be opened). On at start.
void SetReadable(bool on);
// Every key up, every latch disarmed, every axis at rest, readable: a fresh start.
void Reset();

}  // namespace platform::keys
