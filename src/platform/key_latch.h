// The released-latch of one key, shared by both backends: a test while the key is down arms
// it and is false; the first test while the key is up and armed is true and disarms it.
// Ignore drops the press in progress.
#pragma once

namespace platform {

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

}  // namespace platform
