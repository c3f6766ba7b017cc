// The key state, kept once for every backend: the snapshot of keys, controller buttons and
// controller axes that platform.h's keyboard questions read, the released-latch of each key,
// button and axis direction, and the dead zones. A backend's PollKeyboard only fills it with
// what is down now (TakeSnapshot). Used by the backends only, never by the game.
#pragma once

#include "platform/platform.h"

namespace platform::keys {

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kButtonCount = static_cast<int>(PadButton::Count);
constexpr int kAxisCount = static_cast<int>(Axis::Count);

// The new snapshot: down[k] for every key, buttons[b] for every pad button (nullptr: none),
// raw[a] for every axis as the controller reports it (nullptr: all at rest). The dead zones
// are applied here, unless shaped is given: then it is what AxisValue reports (a scripted pad).
void TakeSnapshot(const bool down[kKeyCount], const bool buttons[kButtonCount],
                  const float raw[kAxisCount], const float shaped[kAxisCount] = nullptr);
// A tap on the screen at (x, y), game pixels, for the snapshot just taken (after TakeSnapshot,
// which forgets the previous one).
void SetTap(int x, int y);
// 0 inside the axis's dead zone, +-1 beyond full deflection, proportional between.
float Shape(Axis axis, float raw);
// While off, the release tests are false without testing their latches (a keyboard that
// could not be opened). On at start.
void SetReadable(bool on);
// Every key and button up, every latch disarmed, every axis at rest, readable: a fresh start.
void Reset();

}  // namespace platform::keys
