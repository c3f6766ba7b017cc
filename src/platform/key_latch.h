// The released-latch of one key, shared by both backends: a test while the key is down arms
// it and is false; the first test while the key is up and armed is true and disarms it.
#pragma once

namespace platform {

struct KeyLatch {
    bool armed = false;

    bool Test(bool down) {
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
