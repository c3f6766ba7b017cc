// Input as actions: the table of what the player can do (throttle, brake, steering, the menu's
// keys, pause, screenshot, co-driver, ...) and the keys bound to each, and the drive command
// sampled from them once a frame. The race, the menu and the start screen ask for actions,
// never for keys; the platform's key state (one for every backend) is read only here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace input {

enum class Action : int32_t {
    Throttle,      // Up
    Brake,         // Down
    SteerLeft,     // Left
    SteerRight,    // Right
    MenuUp,        // Up
    MenuDown,      // Down
    MenuLeft,      // Left
    MenuRight,     // Right
    Confirm,       // Return: the menu's entry, leaves the start screen
    Menu,          // Escape: opens the menu while driving, quits in it, leaves the start screen
    Skip,          // Space: leaves the start screen
    Pause,         // P
    Screenshot,    // F12
    DebugOverlay,  // F10
    CoDriver,      // C
    CourseScreen,  // F2: the course screen, from the menu
    CameraCycle,   // V: cockpit, chase, bumper while driving; trackside, chase, cockpit in a replay
    WatchReplay,   // F4: the replay screen, from the menu
    Count,
};

constexpr int kMaxBindings = 2;  // keys per action

// The keys of one action; unused slots hold Key::Count.
struct Binding {
    platform::Key keys[kMaxBindings] = {platform::Key::Count, platform::Key::Count};
};

// The table in use. Controller buttons act as keys at the platform (A = Return, Start = Escape,
// Back = P, Y = F12, X = C, the d-pad = the arrows), so binding a key binds its button too.
struct Bindings {
    Binding actions[static_cast<int>(Action::Count)];
};

// Today's keys: the table every game starts with.
Bindings DefaultBindings();
// Replaces the table in use (a player's own keys; tests).
void SetBindings(const Bindings& bindings);
const Bindings& CurrentBindings();
// The action's name, as a settings file would write it ("throttle", "co-driver").
std::string ActionName(Action action);

// Takes the snapshot the questions below answer from (platform::PollKeyboard). Once a frame,
// by the one who asks first.
void Sample();
// A key of the action is down in the snapshot.
bool ActionDown(Action action);
// A key of the action was let go (the platform's released-latch of each bound key; every
// bound key's latch is tested).
bool ActionReleased(Action action);
// The action's keys held now do not count when they are let go (a key held into a new screen
// does not act in it).
void IgnoreUntilReleased(Action action);

// What the driver asks of the car this frame, whoever the driver is (the player's keys and
// controller, a replay, a test). Fractions: 1 is a key held or a trigger or stick fully out.
struct DriveCommand {
    float throttle = 0.0f;  // 0..1
    float brake = 0.0f;     // 0..1
    float steer = 0.0f;     // -1 full left .. 1 full right
};

// The player's drive command from the snapshot: a held key counts as fully out; otherwise the
// controller's trigger or stick gives the fraction. Right wins when right and left are both
// fully out (a key or the stick).
DriveCommand SampleDriveCommand();

}  // namespace input
