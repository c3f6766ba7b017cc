// The action table, its default controls and the questions the game asks of the actions.
#include <algorithm>

#include "input/input.h"

namespace input {
namespace {

using platform::Axis;
using platform::Key;
using platform::PadButton;

// Unused slots default to Kind::None, so the used controls come first, as a Binding requires.
Binding Of(Control a, Control b = {}, Control c = {}) {
    Binding binding;
    binding.controls[0] = a;
    binding.controls[1] = b;
    binding.controls[2] = c;
    return binding;
}

// The table in use; written only by SetBindings.
Bindings bindings = DefaultBindings();

// The one place that turns a Control back into a platform query. The code is cast to the enum its
// kind names, so kind and code must belong together. An empty slot is never down.
bool Down(const Control& control) {
    switch (control.kind) {
        case Control::Kind::Key:
            return platform::KeyDown(static_cast<Key>(control.code));
        case Control::Kind::Button:
            return platform::PadButtonDown(static_cast<PadButton>(control.code));
        case Control::Kind::Axis:
            return platform::AxisDown(static_cast<Axis>(control.code), control.sign);
        case Control::Kind::None:
            break;
    }
    return false;
}

// Unlike Down, this spends the control's latch, so a second call in the same frame no longer
// reports the release. Callers that need the answer for several actions must keep it, as
// SampleFrame does.
bool Released(const Control& control) {
    switch (control.kind) {
        case Control::Kind::Key:
            return platform::KeyReleased(static_cast<Key>(control.code));
        case Control::Kind::Button:
            return platform::PadButtonReleased(static_cast<PadButton>(control.code));
        case Control::Kind::Axis:
            return platform::AxisReleased(static_cast<Axis>(control.code), control.sign);
        case Control::Kind::None:
            break;
    }
    return false;
}

}  // namespace

// Keys and buttons have no direction, yet the sign is fixed at 1 because Control equality compares
// it too. With any other value the same key would not match itself in Holds.
Control KeyControl(Key key) {
    return Control{Control::Kind::Key, static_cast<int32_t>(key), 1};
}

Control ButtonControl(PadButton button) {
    return Control{Control::Kind::Button, static_cast<int32_t>(button), 1};
}

// The sign is reduced to 1 or -1, with zero counting as 1, so that equality, the name lookup and
// the multiplication in ActionValue can rely on it.
Control AxisControl(Axis axis, int sign) {
    return Control{Control::Kind::Axis, static_cast<int32_t>(axis), sign < 0 ? -1 : 1};
}

// Kind::None is refused first; otherwise an empty control would match the spare slot of any
// binding that is not full.
bool Binding::Holds(const Control& control) const {
    return control.kind != Control::Kind::None &&
           std::find(std::begin(controls), std::end(controls), control) != std::end(controls);
}

// The same control may stand under two actions only if they never meet: Up is both the throttle,
// asked for while driving, and the menu's up. A new default has to respect the contexts in
// kActions, since nothing here checks for a clash.
Bindings DefaultBindings() {
    Bindings table;
    Binding* a = table.actions;
    a[int(Action::Throttle)] = Of(KeyControl(Key::Up), AxisControl(Axis::RightTrigger, 1),
                                  ButtonControl(PadButton::DpadUp));
    a[int(Action::Brake)] = Of(KeyControl(Key::Down), AxisControl(Axis::LeftTrigger, 1),
                               ButtonControl(PadButton::DpadDown));
    a[int(Action::SteerLeft)] =
        Of(KeyControl(Key::Left), AxisControl(Axis::LeftX, -1), ButtonControl(PadButton::DpadLeft));
    a[int(Action::SteerRight)] = Of(KeyControl(Key::Right), AxisControl(Axis::LeftX, 1),
                                    ButtonControl(PadButton::DpadRight));
    a[int(Action::MenuUp)] = Of(KeyControl(Key::Up), ButtonControl(PadButton::DpadUp));
    a[int(Action::MenuDown)] = Of(KeyControl(Key::Down), ButtonControl(PadButton::DpadDown));
    a[int(Action::MenuLeft)] = Of(KeyControl(Key::Left), ButtonControl(PadButton::DpadLeft));
    a[int(Action::MenuRight)] = Of(KeyControl(Key::Right), ButtonControl(PadButton::DpadRight));
    a[int(Action::Confirm)] = Of(KeyControl(Key::Return), ButtonControl(PadButton::A));
    a[int(Action::Menu)] = Of(KeyControl(Key::Escape), ButtonControl(PadButton::Start));
    a[int(Action::Skip)] = Of(KeyControl(Key::Space));
    a[int(Action::Pause)] = Of(KeyControl(Key::P), ButtonControl(PadButton::Back));
    a[int(Action::Screenshot)] = Of(KeyControl(Key::F12), ButtonControl(PadButton::Y));
    a[int(Action::DebugOverlay)] = Of(KeyControl(Key::F10));
    a[int(Action::CoDriver)] = Of(KeyControl(Key::C), ButtonControl(PadButton::X));
    a[int(Action::CourseScreen)] = Of(KeyControl(Key::F2));
    a[int(Action::Help)] = Of(KeyControl(Key::F1));
    a[int(Action::OptionsScreen)] = Of(KeyControl(Key::F3));
    a[int(Action::Fullscreen)] = Of(KeyControl(Key::F11), KeyControl(Key::AltReturn));
    a[int(Action::CameraCycle)] = Of(KeyControl(Key::V));
    a[int(Action::WatchReplay)] = Of(KeyControl(Key::F4));
    a[int(Action::Retry)] = Of(KeyControl(Key::Backspace), ButtonControl(PadButton::B));
    return table;
}

void SetBindings(const Bindings& table) {
    bindings = table;
}

// The reference is to the live table, so a later SetBindings changes what its holder sees. Copy it
// to edit or compare.
const Bindings& CurrentBindings() {
    return bindings;
}

void Sample() {
    platform::PollKeyboard();
}

// Stopping at the first hit is fine here because no release latch is read; ActionReleased has to
// go through them all.
bool ActionDown(Action action) {
    for (const Control& control : bindings.Of(action).controls) {
        if (Down(control)) {
            return true;
        }
    }
    return false;
}

bool ActionReleased(Action action) {
    bool released = false;
    for (const Control& control : bindings.Of(action).controls) {
        // Every latch is tested, so each control's hold is tracked whichever is let go.
        if (Released(control)) {
            released = true;
        }
    }
    return released;
}

void IgnoreUntilReleased(const Control& control) {
    switch (control.kind) {
        case Control::Kind::Key:
            platform::IgnoreUntilReleased(static_cast<Key>(control.code));
            break;
        case Control::Kind::Button:
            platform::IgnoreUntilReleased(static_cast<PadButton>(control.code));
            break;
        case Control::Kind::Axis:
            platform::IgnoreUntilReleased(static_cast<Axis>(control.code), control.sign);
            break;
        case Control::Kind::None:
            break;
    }
}

// The inner call passes a Control and so picks the overload above, not this one again. Empty slots
// fall through its None case.
void IgnoreUntilReleased(Action action) {
    for (const Control& control : bindings.Of(action).controls) {
        IgnoreUntilReleased(control);
    }
}

float ActionValue(Action action) {
    float value = 0.0f;
    for (const Control& control : bindings.Of(action).controls) {
        if (control.kind == Control::Kind::Axis) {
            // The sign turns the bound direction positive: a stick at -0.6 bound with sign -1
            // gives 0.6. Pushed the other way it gives a negative number, which the max with the
            // starting 0 drops.
            const float out = platform::AxisValue(static_cast<Axis>(control.code)) *
                              static_cast<float>(control.sign);
            value = std::max(value, out);
        } else if (Down(control)) {
            value = 1.0f;
        }
    }
    return value;
}

// The scan order decides which control wins when several are held: a key beats a button, a button
// beats an axis, and lower enum values come first within each.
Control FirstControlDown() {
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        if (platform::KeyDown(static_cast<Key>(k))) {
            return KeyControl(static_cast<Key>(k));
        }
    }
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        if (platform::PadButtonDown(static_cast<PadButton>(b))) {
            return ButtonControl(static_cast<PadButton>(b));
        }
    }
    for (int a = 0; a < static_cast<int>(Axis::Count); ++a) {
        for (int sign : {1, -1}) {
            if (platform::AxisDown(static_cast<Axis>(a), sign)) {
                return AxisControl(static_cast<Axis>(a), sign);
            }
        }
    }
    return Control{};
}

bool Tapped() {
    int x = 0;
    int y = 0;
    return platform::ScreenTap(&x, &y);
}

// Sample has to run before any other read, so that all the fields come from one snapshot. This
// call spends the latches of every bound control, so ActionReleased asked later in the same frame
// would miss those releases.
FrameInput SampleFrame(int32_t tick, int32_t windowEvent) {
    Sample();
    FrameInput in;
    in.tick = tick;
    in.windowEvent = windowEvent;
    // Each latch is tested once: a second test in the same frame would find it spent.
    struct Tested {
        Control control;
        bool released;
    };
    // One entry for each slot of the table is the most that can be added, so testedCount cannot
    // run past the end.
    Tested tested[kActionCount * kMaxControls];
    int testedCount = 0;
    for (int a = 0; a < kActionCount; ++a) {
        const uint32_t bit = 1u << a;
        for (const Control& control : bindings.actions[a].controls) {
            if (control.kind == Control::Kind::None) {
                continue;
            }
            bool released = false;
            bool found = false;
            // Up is bound to the throttle (bit 0) and the menu's up (bit 4). The first finds no
            // entry and reads the latch; the second reuses the stored answer, so one release sets
            // both bits, 0x11.
            for (int i = 0; i < testedCount && !found; ++i) {
                if (tested[i].control == control) {
                    released = tested[i].released;
                    found = true;
                }
            }
            if (!found) {
                released = Released(control);
                tested[testedCount++] = Tested{control, released};
            }
            in.released |= released ? bit : 0u;
            in.down |= Down(control) ? bit : 0u;
        }
    }
    // Drive, first control and tap do not read the release latches, so they may follow the loop.
    in.drive = SampleDriveCommand();
    in.firstDown = FirstControlDown();
    in.tapped = platform::ScreenTap(&in.tapX, &in.tapY);
    return in;
}

DriveCommand SampleDriveCommand() {
    DriveCommand command;
    command.throttle = ActionValue(Action::Throttle);
    command.brake = ActionValue(Action::Brake);
    // Fully out to one side steers fully; right is tested first.
    const float right = ActionValue(Action::SteerRight);
    const float left = ActionValue(Action::SteerLeft);
    // Without the two full cases, a key held right against a stick half left would steer 1 - 0.5 =
    // 0.5 instead of 1.
    if (right >= 1.0f) {
        command.steer = 1.0f;
    } else if (left >= 1.0f) {
        command.steer = -1.0f;
    } else {
        // Both sides are below 1 here, so the difference stays within -1..1: 0.7 right and 0.2
        // left steer 0.5.
        command.steer = right - left;
    }
    return command;
}

}  // namespace input
