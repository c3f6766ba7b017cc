// The key state shared by the backends (key_state.h) and the keyboard and controller
// operations of platform.h that read it.
#include "platform/key_state.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Dead zones as a fraction of the full range: a resting stick wanders by a few percent, a
// released trigger by less. Beyond kFullDeflection counts as full, since worn sticks and
// triggers seldom reach their end exactly.
constexpr float kStickDeadZone = 0.15f;
constexpr float kTriggerDeadZone = 0.06f;
constexpr float kFullDeflection = 0.95f;
// How far out an axis counts as a held button.
constexpr float kAxisDownAt = 0.5f;

// The released-latch of one key: a test while the key is down arms it and is false; the first
// test while the key is up and armed is true and disarms it.
struct KeyLatch {
    bool armed = false;
    bool ignoring = false;  // the current hold does not count (see Ignore)

    // A key down now does not count when it is released: the latch stays quiet until the key
    // has been tested up once.
    void Ignore(bool down) {
        if (down) {
            armed = false;
            ignoring = true;
        }
    }

    bool Test(bool down) {
        if (ignoring) {
            ignoring = down;
            return false;
        }
        if (down) {
            armed = true;
            return false;
        }
        if (armed) {
            armed = false;
            return true;
        }
        return false;
    }
};

// Written by TakeSnapshot (the backends' PollKeyboard) and the latch tests; read by the game
// through platform.h.
struct KeyState {
    bool snapshot[keys::kKeyCount] = {};
    bool buttons[keys::kButtonCount] = {};
    float raw[keys::kAxisCount] = {};
    float axes[keys::kAxisCount] = {};
    KeyLatch latches[keys::kKeyCount];
    KeyLatch buttonLatches[keys::kButtonCount];
    KeyLatch axisLatches[keys::kAxisCount][2];  // [axis][0: negative, 1: positive]
    bool readable = true;
    bool tapped = false;  // a tap on the screen since the previous snapshot, at (tapX, tapY)
    int tapX = 0;
    int tapY = 0;
};
KeyState state;

bool Valid(Key key) {
    const int index = static_cast<int>(key);
    return index >= 0 && index < keys::kKeyCount;
}

bool Valid(PadButton button) {
    const int index = static_cast<int>(button);
    return index >= 0 && index < keys::kButtonCount;
}

bool Valid(Axis axis, int sign) {
    const int index = static_cast<int>(axis);
    return index >= 0 && index < keys::kAxisCount && (sign == 1 || sign == -1);
}

bool IsTrigger(Axis axis) {
    return axis == Axis::LeftTrigger || axis == Axis::RightTrigger;
}

}  // namespace

namespace keys {

float Shape(Axis axis, float raw) {
    const float deadZone = AxisDeadZone(axis);
    const float magnitude = std::min(std::fabs(raw), 1.0f);
    if (magnitude <= deadZone) {
        return 0.0f;
    }
    const float shaped =
        magnitude >= kFullDeflection ? 1.0f : (magnitude - deadZone) / (kFullDeflection - deadZone);
    return std::copysign(shaped, raw);
}

void TakeSnapshot(const bool down[kKeyCount], const bool buttons[kButtonCount],
                  const float raw[kAxisCount], const float shaped[kAxisCount]) {
    for (int i = 0; i < kKeyCount; ++i) {
        state.snapshot[i] = down[i];
    }
    for (int i = 0; i < kButtonCount; ++i) {
        state.buttons[i] = buttons != nullptr && buttons[i];
    }
    for (int i = 0; i < kAxisCount; ++i) {
        state.raw[i] = raw != nullptr ? raw[i] : 0.0f;
        state.axes[i] = shaped != nullptr ? shaped[i] : Shape(static_cast<Axis>(i), state.raw[i]);
    }
    state.tapped = false;
}

void SetTap(int x, int y) {
    state.tapped = true;
    state.tapX = x;
    state.tapY = y;
}

void SetReadable(bool on) {
    state.readable = on;
}

void Reset() {
    state = KeyState{};
}

}  // namespace keys

bool ScreenTap(int* x, int* y) {
    if (!state.tapped || !state.readable) {
        return false;
    }
    *x = state.tapX;
    *y = state.tapY;
    return true;
}

bool KeyDown(Key key) {
    return Valid(key) && state.snapshot[static_cast<int>(key)];
}

bool KeyReleased(Key key) {
    if (!Valid(key) || !state.readable) {
        return false;
    }
    const int index = static_cast<int>(key);
    return state.latches[index].Test(state.snapshot[index]);
}

void IgnoreUntilReleased(Key key) {
    if (Valid(key)) {
        const int index = static_cast<int>(key);
        state.latches[index].Ignore(state.snapshot[index]);
    }
}

bool PadButtonDown(PadButton button) {
    return Valid(button) && state.buttons[static_cast<int>(button)];
}

bool PadButtonReleased(PadButton button) {
    if (!Valid(button) || !state.readable) {
        return false;
    }
    const int index = static_cast<int>(button);
    return state.buttonLatches[index].Test(state.buttons[index]);
}

void IgnoreUntilReleased(PadButton button) {
    if (Valid(button)) {
        const int index = static_cast<int>(button);
        state.buttonLatches[index].Ignore(state.buttons[index]);
    }
}

float AxisValue(Axis axis) {
    const int index = static_cast<int>(axis);
    return index >= 0 && index < keys::kAxisCount ? state.axes[index] : 0.0f;
}

float AxisRaw(Axis axis) {
    const int index = static_cast<int>(axis);
    return index >= 0 && index < keys::kAxisCount ? state.raw[index] : 0.0f;
}

float AxisDeadZone(Axis axis) {
    return IsTrigger(axis) ? kTriggerDeadZone : kStickDeadZone;
}

bool AxisDown(Axis axis, int sign) {
    return Valid(axis, sign) && AxisValue(axis) * static_cast<float>(sign) >= kAxisDownAt;
}

bool AxisReleased(Axis axis, int sign) {
    if (!Valid(axis, sign) || !state.readable) {
        return false;
    }
    return state.axisLatches[static_cast<int>(axis)][sign > 0 ? 1 : 0].Test(AxisDown(axis, sign));
}

void IgnoreUntilReleased(Axis axis, int sign) {
    if (Valid(axis, sign)) {
        state.axisLatches[static_cast<int>(axis)][sign > 0 ? 1 : 0].Ignore(AxisDown(axis, sign));
    }
}

}  // namespace platform
