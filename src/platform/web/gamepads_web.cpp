// Game controllers in the browser, over the Gamepad API (through Emscripten's html5 layer):
// pads of the standard mapping are read every snapshot, so a pad plugged in or out is seen at
// the next one. Their buttons and axes reach the shared key state as the desktop's do, with the
// same dead zones and the game's bindings; a pad that goes away is reported as the desktop
// reports an unplugged controller.
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>

#include "platform/key_state.h"
#include "platform/platform.h"
#include "platform/web/web_internal.h"

namespace platform::web {
namespace {

// The standard mapping's buttons by index, as PadButton; 6 and 7 are the triggers (axes here).
constexpr int kNone = -1;
constexpr int kStandardButtons[] = {
    static_cast<int>(PadButton::A),
    static_cast<int>(PadButton::B),
    static_cast<int>(PadButton::X),
    static_cast<int>(PadButton::Y),
    static_cast<int>(PadButton::LeftShoulder),
    static_cast<int>(PadButton::RightShoulder),
    kNone,
    kNone,
    static_cast<int>(PadButton::Back),
    static_cast<int>(PadButton::Start),
    static_cast<int>(PadButton::LeftStick),
    static_cast<int>(PadButton::RightStick),
    static_cast<int>(PadButton::DpadUp),
    static_cast<int>(PadButton::DpadDown),
    static_cast<int>(PadButton::DpadLeft),
    static_cast<int>(PadButton::DpadRight),
    static_cast<int>(PadButton::Guide),
};
constexpr int kStandardButtonCount = static_cast<int>(sizeof(kStandardButtons) / sizeof(int));
constexpr int kLeftTriggerButton = 6;
constexpr int kRightTriggerButton = 7;

void KeepMostDeflected(float* axes, Axis axis, double value) {
    const float v = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, value)));
    float& slot = axes[static_cast<int>(axis)];
    if (std::fabs(v) > std::fabs(slot)) {
        slot = v;
    }
}

}  // namespace

int SampleGamepads(bool buttons[], float axes[]) {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) {
        return 0;
    }
    int pads = 0;
    const int count = emscripten_get_num_gamepads();
    for (int i = 0; i < count; ++i) {
        EmscriptenGamepadEvent pad;
        if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS ||
            pad.connected == 0 || std::strcmp(pad.mapping, "standard") != 0) {
            continue;
        }
        ++pads;
        for (int b = 0; b < kStandardButtonCount && b < pad.numButtons; ++b) {
            if (kStandardButtons[b] != kNone && pad.digitalButton[b] != 0) {
                buttons[kStandardButtons[b]] = true;
            }
        }
        const Axis sticks[] = {Axis::LeftX, Axis::LeftY, Axis::RightX, Axis::RightY};
        for (int a = 0; a < 4 && a < pad.numAxes; ++a) {
            KeepMostDeflected(axes, sticks[a], pad.axis[a]);
        }
        if (pad.numButtons > kRightTriggerButton) {
            KeepMostDeflected(axes, Axis::LeftTrigger, pad.analogButton[kLeftTriggerButton]);
            KeepMostDeflected(axes, Axis::RightTrigger, pad.analogButton[kRightTriggerButton]);
        }
    }
    return pads;
}

}  // namespace platform::web
