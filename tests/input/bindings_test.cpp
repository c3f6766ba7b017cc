// The bindings table: the settings' bind.<action> lines read over the defaults (unknown
// actions and unreadable values keep the default with a warning, a control taken from
// another action is swapped), written back only where they differ, and rebinding on the
// controls screen swapping within the place an action is used.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/input.h"
#include "save/save.h"

namespace {

using input::Action;
using input::AxisControl;
using input::ButtonControl;
using input::Control;
using input::KeyControl;
using platform::Axis;
using platform::Key;
using platform::PadButton;

using Lines = std::vector<std::pair<std::string, std::string>>;

// Gives the action's controls as the settings text spells them, so an expectation checks their
// order as well as which ones they are.
std::string Text(const input::Bindings& table, Action action) {
    return input::FormatBinding(table.Of(action));
}

// Names each key, pad button and axis direction and reads the name back. It also compares each
// name with the ones before it, because two controls sharing a name could not both survive a trip
// through the settings file.
TEST(Bindings, EveryControlNameReadsBackAndStrangersAreRefused) {
    std::vector<Control> all;
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        all.push_back(KeyControl(static_cast<Key>(k)));
    }
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        all.push_back(ButtonControl(static_cast<PadButton>(b)));
    }
    for (Axis a : {Axis::LeftX, Axis::LeftY, Axis::RightX, Axis::RightY}) {
        all.push_back(AxisControl(a, 1));
        all.push_back(AxisControl(a, -1));
    }
    // The sticks go in with both directions, the triggers with the positive one alone: a trigger
    // has no negative side, and "Pad LT-" is among the refused names below.
    all.push_back(AxisControl(Axis::LeftTrigger, 1));
    all.push_back(AxisControl(Axis::RightTrigger, 1));
    std::vector<std::string> names;
    for (const Control& control : all) {
        const std::string name = input::ControlName(control);
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        Control read;
        ASSERT_TRUE(input::ParseControl(name, &read));
        EXPECT_EQ(read, control);
        for (const std::string& other : names) {
            EXPECT_NE(other, name);  // one name, one control
        }
        names.push_back(name);
    }
    Control read;
    // Blanks around the name and the case of its letters do not count: "  pad rt " reads as the
    // right trigger.
    EXPECT_TRUE(input::ParseControl("  pad rt ", &read));
    EXPECT_EQ(read, AxisControl(Axis::RightTrigger, 1));
    // The refused names include nothing at all, the pad prefix alone, a trigger with a direction,
    // a name given twice, and "Enter" for the key that is spelled Return here.
    for (const char* stranger : {"", "Pad", "Pad LT-", "F13", "Up Up", "Enter", "pad q"}) {
        EXPECT_FALSE(input::ParseControl(stranger, &read)) << stranger;
    }
}

// Each case reads its lines over a new copy of the defaults, then compares just the actions it
// lists and the exact number of warnings. A new case should therefore list the action that lost a
// control as well as the one that took it.
TEST(Bindings, SettingsLinesReadOverTheDefaults) {
    struct Expect {
        Action action;
        const char* controls;
    };
    struct Case {
        const char* name;
        Lines lines;
        std::vector<Expect> expect;
        size_t warnings;
    };
    // A line replaces the action's whole binding, and lines apply in order. With brake = Up, the
    // brake ends with Up alone, and the throttle gets the brake's old key, Down, where Up stood.
    // In the last case the throttle first becomes W; then the brake takes W and hands over Down,
    // which leaves the throttle "Down" and gives one warning. Confirm taking both Escape and Pad
    // Start makes two swaps, so two warnings.
    const Case cases[] = {
        {"none",
         {},
         {{Action::Throttle, "Up, Pad RT, Pad Up"}, {Action::Fullscreen, "F11, Alt+Return"}},
         0},
        {"a key and pad controls in any case",
         {{"throttle", "w, PAD RB"}, {"left", "a, pad lx-"}},
         {{Action::Throttle, "W, Pad RB"},
          {Action::SteerLeft, "A, Pad LX-"},
          {Action::Brake, "Down, Pad LT, Pad Down"}},
         0},
        {"unknown action", {{"jump", "J"}}, {{Action::Throttle, "Up, Pad RT, Pad Up"}}, 1},
        {"unreadable value keeps the default",
         {{"throttle", "Hyperspace"}, {"brake", ""}, {"pause", "P, Q, R, S"}},
         {{Action::Throttle, "Up, Pad RT, Pad Up"},
          {Action::Brake, "Down, Pad LT, Pad Down"},
          {Action::Pause, "P, Pad Back"}},
         3},
        {"a driving key taken from another is swapped",
         {{"brake", "Up"}},
         {{Action::Brake, "Up"},
          {Action::Throttle, "Down, Pad RT, Pad Up"},
          {Action::MenuUp, "Up, Pad Up"}},  // the menu is another place: no swap
         1},
        {"a menu key taken from another is swapped",
         {{"confirm", "Escape, Pad Start"}},
         {{Action::Confirm, "Escape, Pad Start"}, {Action::Menu, "Return, Pad A"}},
         2},
        {"none is a binding of its own", {{"pause", "none"}}, {{Action::Pause, "none"}}, 0},
        {"the later line wins, the earlier is swapped back",
         {{"throttle", "W"}, {"brake", "W"}},
         {{Action::Brake, "W"}, {Action::Throttle, "Down"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const input::Bindings table = input::BindingsFromSettings(c.lines, &warnings);
        for (const Expect& e : c.expect) {
            EXPECT_EQ(Text(table, e.action), e.controls) << input::ActionName(e.action);
        }
        EXPECT_EQ(warnings.size(), c.warnings);
        // Each warning has to contain "bind.", the prefix of the settings keys, so that a player
        // can tell which sort of line it is about.
        for (const std::string& warning : warnings) {
            EXPECT_NE(warning.find("bind."), std::string::npos) << warning;
        }
    }
}

// Follows a changed table all the way round: to lines, through the settings text, back to lines
// and to a table equal to the first, with no warning on the way.
TEST(Bindings, OnlyTheChangedActionsAreWrittenAndReadBackThroughTheSettingsFile) {
    EXPECT_TRUE(input::BindingsToSettings(input::DefaultBindings()).empty());
    input::Bindings table = input::DefaultBindings();
    input::Rebind(table, Action::Throttle, KeyControl(Key::W));
    // The new pad control replaces both of the brake's pad controls, LT and Pad Down, while the
    // key Down stays and moves behind it. None of the three rebindings takes a control from
    // another action, so exactly three lines are expected.
    input::Rebind(table, Action::Brake, AxisControl(Axis::RightY, 1));
    input::Rebind(table, Action::OptionsScreen, ButtonControl(PadButton::RightShoulder));
    const Lines lines = input::BindingsToSettings(table);
    // Rebind puts the new control first and keeps the other group.
    EXPECT_EQ(lines, (Lines{{"throttle", "W, Pad RT, Pad Up"},
                            {"brake", "Pad RY+, Down"},
                            {"options", "Pad RB, F3"}}));

    save::Settings settings;
    settings.bindings = lines;
    settings.unknown = {{"bind.", "x"}};  // not a binding: a key of its own
    save::Settings read;
    std::string why;
    ASSERT_TRUE(save::ParseSettings(save::FormatSettings(settings), &read, &why)) << why;
    // The key "bind." with nothing after the dot must not turn up here as a binding with an empty
    // name.
    EXPECT_EQ(read.bindings, lines);
    std::vector<std::string> warnings;
    EXPECT_TRUE(input::BindingsFromSettings(read.bindings, &warnings) == table);
    EXPECT_TRUE(warnings.empty());
    // An unreadable binding costs that binding, never the file.
    ASSERT_TRUE(
        save::ParseSettings("version = 1\nbind.throttle = ???\nmasterVolume = 20\n", &read, &why))
        << why;
    // The volume stands on the line after the unreadable binding, so its value shows that reading
    // went on past it.
    EXPECT_EQ(read.masterVolume, 20);
}

// Makes one rebinding on a new default table per case and checks both sides of the swap: what the
// action holds afterwards, and what the action that lost the control was given.
TEST(Bindings, RebindingSwapsWithinThePlaceTheActionIsUsed) {
    struct Case {
        const char* name;
        Action action;
        Control control;
        const char* actionAfter;
        Action other;  // Count: no swap
        const char* otherAfter;
    };
    // The control given back takes the place of the one lost. SteerRight takes Pad LT and gives
    // Pad LX+, so the brake reads "Down, Pad LX+, Pad Down". Help has no pad control to give, so
    // confirm is left with Return. Fullscreen takes Up from two actions and hands its first key,
    // F11, to the throttle and its second, Alt+Return, to the menu's up. Menu has one key, yet
    // Escape can go to both, as the throttle and the menu's up are never in use together.
    const Case cases[] = {
        {"throttle takes the brake's key", Action::Throttle, KeyControl(Key::Down),
         "Down, Pad RT, Pad Up", Action::Brake, "Up, Pad LT, Pad Down"},
        {"confirm takes the menu's button", Action::Confirm, ButtonControl(PadButton::Start),
         "Pad Start, Return", Action::Menu, "Escape, Pad A"},
        {"steering takes the brake's trigger", Action::SteerRight,
         AxisControl(Axis::LeftTrigger, 1), "Pad LT, Right", Action::Brake,
         "Down, Pad LX+, Pad Down"},
        {"help takes confirm's button: confirm keeps its key", Action::Help,
         ButtonControl(PadButton::A), "Pad A, F1", Action::Confirm, "Return"},
        {"pause takes a menu key: no clash while driving", Action::Pause, KeyControl(Key::F2),
         "F2, Pad Back", Action::Count, ""},
        {"fullscreen, used everywhere, takes the throttle's key", Action::Fullscreen,
         KeyControl(Key::Up), "Up", Action::Throttle, "F11, Pad RT, Pad Up"},
        {"... and the menu's up its second key", Action::Fullscreen, KeyControl(Key::Up), "Up",
         Action::MenuUp, "Alt+Return, Pad Up"},
        {"a control an action has already", Action::Throttle, KeyControl(Key::Up),
         "Up, Pad RT, Pad Up", Action::Count, ""},
        {"the menu takes Up: the throttle gets its key", Action::Menu, KeyControl(Key::Up),
         "Up, Pad Start", Action::Throttle, "Escape, Pad RT, Pad Up"},
        {"... and so does the menu's up, which never meets the throttle", Action::Menu,
         KeyControl(Key::Up), "Up, Pad Start", Action::MenuUp, "Escape, Pad Up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input::Bindings table = input::DefaultBindings();
        const std::vector<input::Swap> swaps = input::Rebind(table, c.action, c.control);
        EXPECT_EQ(Text(table, c.action), c.actionAfter);
        // Without a swap the list must be empty, which also covers asking for a control the action
        // already holds.
        if (c.other == Action::Count) {
            EXPECT_TRUE(swaps.empty());
            continue;
        }
        ASSERT_FALSE(swaps.empty());
        bool found = false;
        // One rebinding can make several swaps. Each must name the control that was taken, and one
        // of them must be with the action this case is about.
        for (const input::Swap& swap : swaps) {
            found = found || swap.other == c.other;
            EXPECT_EQ(swap.taken, c.control);
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(Text(table, c.other), c.otherAfter);
    }
}

// Whatever is bound to whatever, in any order, the swap rules hold: an action that gives up a
// control for one of the same group (key, or pad) another action held gives that action one of
// its old ones, and no action that had a control is left with none. Otherwise the rebinding is
// refused whole.
TEST(Bindings, SwapsHoldForEveryRebinding) {
    // Keys and pad buttons are drawn here, but no axes. Axis controls still take part through the
    // default bindings, where they can be given away in a swap.
    std::vector<Control> controls;
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        controls.push_back(KeyControl(static_cast<Key>(k)));
    }
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        controls.push_back(ButtonControl(static_cast<PadButton>(b)));
    }
    // Tells whether a binding holds anything in one group, pad or keyboard. Slots of kind None are
    // passed over, so an empty slot does not count as a key.
    const auto has = [](const input::Binding& binding, bool pad) {
        for (const Control& c : binding.controls) {
            if (c.kind != Control::Kind::None && c.OnPad() == pad) {
                return true;
            }
        }
        return false;
    };
    // The table is carried from step to step, so later steps start from bindings already well
    // mixed.
    input::Bindings table = input::DefaultBindings();
    // The fixed seed makes each run take the same steps, so a failing step number can be found
    // again.
    uint32_t seed = 12345;
    int refused = 0;
    for (int step = 0; step < 20000; ++step) {
        // The unsigned product wraps at 32 bits, as intended. The draws below shift the low bits
        // away, because in a generator of this kind they repeat after a short period.
        seed = seed * 1664525u + 1013904223u;
        const auto action = static_cast<Action>((seed >> 8) % input::kActionCount);
        const Control control = controls[(seed >> 16) % controls.size()];
        const input::Bindings before = table;
        const std::vector<input::Swap> swaps = input::Rebind(table, action, control);
        SCOPED_TRACE("step " + std::to_string(step) + ": " + input::ControlName(control) + " to " +
                     input::ActionName(action));
        // A refusal shows in the action not holding the control afterwards. The table must then
        // equal the copy taken before the step, with no half of a swap left in it.
        if (!table.Of(action).Holds(control)) {
            EXPECT_TRUE(table == before);
            ++refused;
            continue;
        }
        // A swap may give nothing back only when the action had no control of that group before,
        // as when help, with just F1, takes a pad button.
        for (const input::Swap& swap : swaps) {
            if (swap.given.kind == Control::Kind::None) {
                EXPECT_FALSE(has(before.Of(action), control.OnPad()))
                    << input::ActionName(swap.other) << " took nothing";
            }
        }
        // Looks at all actions, not just those named in the swaps, so an action emptied without
        // being reported is caught too. One that was empty before may stay so.
        for (int a = 0; a < input::kActionCount; ++a) {
            const input::Binding& was = before.actions[a];
            const input::Binding& now = table.actions[a];
            EXPECT_TRUE(has(now, false) || has(now, true) || !(has(was, false) || has(was, true)))
                << input::ActionName(Action(a)) << " left with none";
        }
    }
    // If Rebind refused everything, the checks above would all pass without having tested a swap;
    // this bound rules that out.
    EXPECT_LT(refused, 20000 / 2);  // most rebindings go through
}

}  // namespace
