// Input as actions: the table of what the player can do (throttle, brake, steering, the menu's
// keys, pause, screenshot, co-driver, ...) and the controls bound to each (keys, pad buttons,
// pad axes in a direction), and the drive command sampled from them once a frame. The race,
// the menu and the start screen ask for actions, never for keys; the platform's key state (one
// for every backend) is read only here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace input {

enum class Action : int32_t {
    Throttle,       // Up, pad right trigger, d-pad up
    Brake,          // Down, pad left trigger, d-pad down
    SteerLeft,      // Left, left stick left, d-pad left
    SteerRight,     // Right, left stick right, d-pad right
    MenuUp,         // Up, d-pad up
    MenuDown,       // Down, d-pad down
    MenuLeft,       // Left, d-pad left
    MenuRight,      // Right, d-pad right
    Confirm,        // Return, pad A: the menu's entry, leaves the start screen
    Menu,           // Escape, pad Start: opens the menu while driving, quits in it, leaves the
                    // start screen
    Skip,           // Space: leaves the start screen
    Pause,          // P, pad Back
    Screenshot,     // F12, pad Y
    DebugOverlay,   // F10
    CoDriver,       // C, pad X
    CourseScreen,   // F2: the course screen, from the menu
    Help,           // F1: the card of the bindings, from the menu
    OptionsScreen,  // F3: the options, from the menu
    Fullscreen,     // F11, Alt+Return: window or fullscreen, everywhere
    CameraCycle,    // V: cockpit, chase, bumper while driving; trackside, chase, cockpit in a
                    // replay
    WatchReplay,    // F4: the replay screen, from the menu
    Retry,          // Backspace, pad B: the car back on the start line, the clock at zero, at
                    // once; while driving, once a press
    Count,
};
constexpr int kActionCount = static_cast<int>(Action::Count);

// One control: a key, a pad button, or a pad axis pushed one way.
struct Control {
    enum class Kind : int32_t { None, Key, Button, Axis };
    Kind kind = Kind::None;
    int32_t code = 0;  // index into platform::Key, PadButton or Axis
    int32_t sign = 1;  // an axis's direction: 1 (right, down, a trigger pulled) or -1

    bool operator==(const Control&) const = default;
    // Keys are one group, pad buttons and axes the other: the controls screen's two columns.
    bool OnPad() const {
        return kind == Kind::Button || kind == Kind::Axis;
    }
};
Control KeyControl(platform::Key key);
Control ButtonControl(platform::PadButton button);
Control AxisControl(platform::Axis axis, int sign);

constexpr int kMaxControls = 3;  // controls per action

// The controls of one action, used slots first; the rest are Kind::None.
struct Binding {
    Control controls[kMaxControls];

    bool operator==(const Binding&) const = default;
    bool Holds(const Control& control) const;
};

struct Bindings {
    Binding actions[kActionCount];

    bool operator==(const Bindings&) const = default;
    const Binding& Of(Action action) const {
        return actions[static_cast<int>(action)];
    }
};

// Today's keys and pad buttons: the table every game starts with.
Bindings DefaultBindings();
// Replaces the table in use (a player's own controls; tests).
void SetBindings(const Bindings& bindings);
const Bindings& CurrentBindings();

// The action's name, as settings.ini writes it after "bind." ("throttle", "co-driver").
std::string ActionName(Action action);
// The action of a name; false for an unknown one.
bool ActionFromName(std::string_view name, Action* action);
// What the player reads on the controls screen and the help card ("THROTTLE").
std::string ActionLabel(Action action);
// A control's name: "Up", "F3", "Alt+Return", "Pad A", "Pad LT", "Pad LX-"; read back by
// ParseControl without regard to case.
std::string ControlName(const Control& control);
bool ParseControl(std::string_view text, Control* control);
// An action's controls as settings.ini writes them: names joined by ", "; "none" for none.
std::string FormatBinding(const Binding& binding);
bool ParseBinding(std::string_view text, Binding* binding);

// Two actions are asked for in the same place (driving, the menus), so one control cannot
// serve both.
bool ShareContext(Action a, Action b);

// What a rebinding did to another action: it held one of the new controls, which it gave up
// for the action's old control of the same group (none when the action had none).
struct Swap {
    Action other = Action::Count;
    Control taken;  // the control the other action gave up
    Control given;  // what it holds now in its place; Kind::None when nothing
};

// Gives action the controls of binding. Any of them held by an action sharing its context
// moves over; that action takes one this action gave up of the same group (one given-up
// control may go to several actions that never share a context). An action that held a key
// (or a pad control) is never left without one: a binding that would do so is refused, the
// table left as it was and no swaps returned. Returns the swaps, so the caller can show or
// report them.
std::vector<Swap> SetControls(Bindings& table, Action action, const Binding& binding);
// Binds control to action in place of the action's controls of the same group (key, or pad);
// the action's other group stays. Swaps as SetControls.
std::vector<Swap> Rebind(Bindings& table, Action action, const Control& control);

// The table from the "bind.<action> = <controls>" lines of the settings (names without
// "bind."), applied in order over the defaults. An unknown action or an unreadable value keeps
// the default and adds one line to warnings; a control taken from another action is swapped.
Bindings BindingsFromSettings(const std::vector<std::pair<std::string, std::string>>& lines,
                              std::vector<std::string>* warnings);
// The lines for the actions whose controls differ from the defaults, in action order.
std::vector<std::pair<std::string, std::string>> BindingsToSettings(const Bindings& table);

// Takes the snapshot the questions below answer from (platform::PollKeyboard). Once a frame,
// by the one who asks first.
void Sample();
// A control of the action is down in the snapshot (an axis at least half out its way).
bool ActionDown(Action action);
// A control of the action was let go (every bound control's latch is tested).
bool ActionReleased(Action action);
// The action's controls held now do not count when they are let go (a key held into a new
// screen does not act in it).
void IgnoreUntilReleased(Action action);
void IgnoreUntilReleased(const Control& control);
// How far the action is asked for, 0..1: 1 for a key or button down, an axis's share of its
// way out (dead zone applied); the most of its controls.
float ActionValue(Action action);
// The first control down in the snapshot (keys, then pad buttons, then axes at least half out),
// or Kind::None: what the controls screen binds.
Control FirstControlDown();

// A tap on the screen in the snapshot (a touch screen's; see platform::ScreenTap), anywhere.
bool Tapped();

// What the driver asks of the car this frame, whoever the driver is (the player's keys and
// controller, a replay, a test). Fractions: 1 is a key held or a trigger or stick fully out.
struct DriveCommand {
    float throttle = 0.0f;  // 0..1
    float brake = 0.0f;     // 0..1
    float steer = 0.0f;     // -1 full left .. 1 full right
};

// The player's drive command from the snapshot: each pedal is its action's value; right wins
// when right and left are both fully out, otherwise the steer is right less left.
DriveCommand SampleDriveCommand();

// The player's input of one frame, sampled once at its start and handed to what steps the
// game: the frame's tick and window event, which actions are held and which were let go, the
// drive command, the first control held (what the controls screen binds) and the tap. A value:
// asking it twice gives the same answer, whoever asks.
struct FrameInput {
    int32_t tick = 0;         // the frame's time (platform::Ticks)
    int32_t windowEvent = 0;  // what the window reported this frame (platform::kEvent...)
    uint32_t down = 0;        // one bit an action (1 << Action): held
    uint32_t released = 0;    // one bit an action: let go this frame
    DriveCommand drive;
    Control firstDown;
    bool tapped = false;  // a tap on the screen (a touch screen's) at (tapX, tapY)
    int tapX = 0;
    int tapY = 0;

    bool Down(Action action) const {
        return ((down >> static_cast<int>(action)) & 1u) != 0;
    }
    bool Released(Action action) const {
        return ((released >> static_cast<int>(action)) & 1u) != 0;
    }
};
static_assert(kActionCount <= 32, "FrameInput keeps an action a bit");

// Takes the snapshot (Sample) and reads every control's release latch once, so that an action
// sharing a control with another (Up: the throttle and the menu's up) sees its release too.
FrameInput SampleFrame(int32_t tick, int32_t windowEvent);

}  // namespace input
