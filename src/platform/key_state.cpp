// The key state shared by the backends (key_state.h) and the keyboard operations of platform.h
// that read it.
#include "platform/key_state.h"

namespace platform {
namespace {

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
    float axes[keys::kAxisCount] = {};
    KeyLatch latches[keys::kKeyCount];
    bool readable = true;
};
KeyState state;

bool Valid(Key key) {
    const int index = static_cast<int>(key);
    return index >= 0 && index < keys::kKeyCount;
}

}  // namespace

namespace keys {

void TakeSnapshot(const bool down[kKeyCount], const float axes[kAxisCount]) {
    for (int i = 0; i < kKeyCount; ++i) {
        state.snapshot[i] = down[i];
    }
    for (int i = 0; i < kAxisCount; ++i) {
        state.axes[i] = axes != nullptr ? axes[i] : 0.0f;
    }
}

void SetReadable(bool on) {
    state.readable = on;
}

void Reset() {
    state = KeyState{};
}

}  // namespace keys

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

float AxisValue(Axis axis) {
    const int index = static_cast<int>(axis);
    return index >= 0 && index < keys::kAxisCount ? state.axes[index] : 0.0f;
}

}  // namespace platform
