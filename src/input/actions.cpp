// The action table, its default keys and the questions the game asks of the actions.
#include "input/input.h"

namespace input {
namespace {

using platform::Key;

constexpr int kActionCount = static_cast<int>(Action::Count);

Binding Keys(Key first, Key second = Key::Count) {
    Binding binding;
    binding.keys[0] = first;
    binding.keys[1] = second;
    return binding;
}

// The table in use; written only by SetBindings.
Bindings bindings = DefaultBindings();

const Binding& Of(Action action) {
    return bindings.actions[static_cast<int>(action)];
}

}  // namespace

Bindings DefaultBindings() {
    Bindings table;
    Binding* a = table.actions;
    a[int(Action::Throttle)] = Keys(Key::Up);
    a[int(Action::Brake)] = Keys(Key::Down);
    a[int(Action::SteerLeft)] = Keys(Key::Left);
    a[int(Action::SteerRight)] = Keys(Key::Right);
    a[int(Action::MenuUp)] = Keys(Key::Up);
    a[int(Action::MenuDown)] = Keys(Key::Down);
    a[int(Action::MenuLeft)] = Keys(Key::Left);
    a[int(Action::MenuRight)] = Keys(Key::Right);
    a[int(Action::Confirm)] = Keys(Key::Return);
    a[int(Action::Menu)] = Keys(Key::Escape);
    a[int(Action::Skip)] = Keys(Key::Space);
    a[int(Action::Pause)] = Keys(Key::P);
    a[int(Action::Screenshot)] = Keys(Key::F12);
    a[int(Action::DebugOverlay)] = Keys(Key::F10);
    a[int(Action::CoDriver)] = Keys(Key::C);
    a[int(Action::CourseScreen)] = Keys(Key::F2);
    a[int(Action::CameraCycle)] = Keys(Key::V);
    a[int(Action::WatchReplay)] = Keys(Key::F4);
    return table;
}

void SetBindings(const Bindings& table) {
    bindings = table;
}

const Bindings& CurrentBindings() {
    return bindings;
}

std::string ActionName(Action action) {
    static const char* const kNames[kActionCount] = {
        "throttle", "brake",   "left",  "right",      "menu-up",  "menu-down",
        "menu-left", "menu-right", "confirm", "menu", "skip", "pause",
        "screenshot", "debug",  "co-driver", "course-screen",
        "camera",    "watch-replay",
    };
    const int index = static_cast<int>(action);
    return index >= 0 && index < kActionCount ? kNames[index] : "";
}

void Sample() {
    platform::PollKeyboard();
}

bool ActionDown(Action action) {
    for (Key key : Of(action).keys) {
        if (key != Key::Count && platform::KeyDown(key)) {
            return true;
        }
    }
    return false;
}

bool ActionReleased(Action action) {
    bool released = false;
    for (Key key : Of(action).keys) {
        // Every latch is tested, so each key's hold is tracked whichever key is let go.
        if (key != Key::Count && platform::KeyReleased(key)) {
            released = true;
        }
    }
    return released;
}

void IgnoreUntilReleased(Action action) {
    for (Key key : Of(action).keys) {
        if (key != Key::Count) {
            platform::IgnoreUntilReleased(key);
        }
    }
}

DriveCommand SampleDriveCommand() {
    DriveCommand command;
    command.throttle = ActionDown(Action::Throttle)
                           ? 1.0f
                           : platform::AxisValue(platform::Axis::Throttle);
    command.brake =
        ActionDown(Action::Brake) ? 1.0f : platform::AxisValue(platform::Axis::Brake);
    // A key or the stick fully out steers; right is tested first.
    const float stick = platform::AxisValue(platform::Axis::Steer);
    if (ActionDown(Action::SteerRight) || stick >= 1.0f) {
        command.steer = 1.0f;
    } else if (ActionDown(Action::SteerLeft) || stick <= -1.0f) {
        command.steer = -1.0f;
    } else {
        command.steer = stick;
    }
    return command;
}

}  // namespace input
