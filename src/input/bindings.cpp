// The names of actions and controls, the settings lines of a binding, and rebinding with its
// swaps: a control taken from another action is never lost, that action gets the old one.
#include <algorithm>
#include <cctype>

#include "input/input.h"

namespace input {
namespace {

using platform::Axis;
using platform::Key;
using platform::PadButton;

// One row of the action table. The name is what settings lines are matched against, so changing
// one makes existing lines unknown; the label is only for display.
struct ActionInfo {
    const char* name;   // settings.ini
    const char* label;  // screen
    int contexts;       // kDriving | kMenus
};
// The contexts are separate bits so that an action can be in both: kDriving | kMenus is 3, and
// ShareContext finds a common one with a bitwise and.
constexpr int kDriving = 1;
constexpr int kMenus = 2;
// Rows are found by the action's number, so they must stand in the order of the Action enum. A row
// out of place would give an action another's name and contexts.
constexpr ActionInfo kActions[kActionCount] = {
    {"throttle", "THROTTLE", kDriving},
    {"brake", "BRAKE", kDriving},
    {"left", "STEER LEFT", kDriving},
    {"right", "STEER RIGHT", kDriving},
    {"menu-up", "MENU UP", kMenus},
    {"menu-down", "MENU DOWN", kMenus},
    {"menu-left", "MENU LEFT", kMenus},
    {"menu-right", "MENU RIGHT", kMenus},
    {"confirm", "CONFIRM", kMenus},
    {"menu", "MENU", kDriving | kMenus},
    {"skip", "SKIP INTRO", kMenus},
    {"pause", "PAUSE", kDriving},
    {"screenshot", "SCREENSHOT", kDriving | kMenus},
    {"debug", "COUNTERS", kDriving | kMenus},
    {"co-driver", "CO-DRIVER", kDriving},
    {"course-screen", "COURSES", kMenus},
    {"help", "HELP", kMenus},
    {"options", "OPTIONS", kMenus},
    {"fullscreen", "FULLSCREEN", kDriving | kMenus},
    {"camera", "CAMERA", kDriving},
    {"watch-replay", "WATCH REPLAY", kMenus},
    {"retry", "RETRY", kDriving},
};

// Indexed by platform::Key and so bound to its order. A key added there needs a name here too: a
// missing entry would be a null pointer, which SameText cannot turn into a string_view.
constexpr const char* kKeyNames[static_cast<int>(Key::Count)] = {
    "Escape", "Return", "Space",     "P",      "F10",    "F12",      "Up",         "Down", "Left",
    "Right",  "C",      "F2",        "F1",     "F3",     "F4",       "F5",         "F6",   "F7",
    "F8",     "F9",     "F11",       "A",      "B",      "D",        "E",          "F",    "G",
    "H",      "I",      "J",         "K",      "L",      "M",        "N",          "O",    "Q",
    "R",      "S",      "T",         "U",      "V",      "W",        "X",          "Y",    "Z",
    "0",      "1",      "2",         "3",      "4",      "5",        "6",          "7",    "8",
    "9",      "Tab",    "Backspace", "LShift", "RShift", "LCtrl",    "RCtrl",      "LAlt", "RAlt",
    "Insert", "Delete", "Home",      "End",    "PageUp", "PageDown", "Alt+Return",
};

constexpr const char* kButtonNames[static_cast<int>(PadButton::Count)] = {
    "Pad A",  "Pad B",  "Pad X",  "Pad Y",  "Pad Back", "Pad Guide", "Pad Start", "Pad LS",
    "Pad RS", "Pad LB", "Pad RB", "Pad Up", "Pad Down", "Pad Left",  "Pad Right",
};

// Sticks are named with their direction; a trigger only pulls one way.
constexpr const char* kAxisNames[static_cast<int>(Axis::Count)][2] = {
    {"Pad LX-", "Pad LX+"}, {"Pad LY-", "Pad LY+"}, {"Pad RX-", "Pad RX+"},
    {"Pad RY-", "Pad RY+"}, {"", "Pad LT"},         {"", "Pad RT"},
};

// The sizes are compared first, since std::equal reads as many characters from b as a has. The
// casts to unsigned char are needed because std::tolower is undefined for negative values other
// than EOF.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a narrower view of the same characters, not a copy, so the caller's text must outlive
// the result.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

// Slots in use first, no control twice.
Binding Packed(const Binding& binding) {
    Binding packed;
    int n = 0;
    for (const Control& control : binding.controls) {
        // Holds looks at what has been moved so far, so a repeat is dropped and gaps close: {None,
        // Up, Up} becomes {Up, None, None}. Bindings with the same controls in the same order then
        // compare equal.
        if (control.kind != Control::Kind::None && !packed.Holds(control)) {
            packed.controls[n++] = control;
        }
    }
    return packed;
}

}  // namespace

// Action::Count, which marks no action, is out of range and gives an empty string.
std::string ActionName(Action action) {
    const int index = static_cast<int>(action);
    return index >= 0 && index < kActionCount ? kActions[index].name : "";
}

// The match is exact, including case, unlike the names of controls. On failure *action is left as
// it was.
bool ActionFromName(std::string_view name, Action* action) {
    for (int i = 0; i < kActionCount; ++i) {
        if (name == kActions[i].name) {
            *action = static_cast<Action>(i);
            return true;
        }
    }
    return false;
}

std::string ActionLabel(Action action) {
    const int index = static_cast<int>(action);
    return index >= 0 && index < kActionCount ? kActions[index].label : "";
}

// A code outside its table gives an empty string. For an axis the sign picks the column: -1 the
// first, 1 the second, so LeftX with -1 reads "Pad LX-".
std::string ControlName(const Control& control) {
    switch (control.kind) {
        case Control::Kind::Key:
            return control.code >= 0 && control.code < static_cast<int>(Key::Count)
                       ? kKeyNames[control.code]
                       : "";
        case Control::Kind::Button:
            return control.code >= 0 && control.code < static_cast<int>(PadButton::Count)
                       ? kButtonNames[control.code]
                       : "";
        case Control::Kind::Axis:
            return control.code >= 0 && control.code < static_cast<int>(Axis::Count)
                       ? kAxisNames[control.code][control.sign > 0 ? 1 : 0]
                       : "";
        case Control::Kind::None:
            break;
    }
    return "";
}

// Keys, buttons and axes are searched in turn, and *control is written only on a match.
bool ParseControl(std::string_view text, Control* control) {
    text = Trim(text);
    if (text.empty()) {
        return false;
    }
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        if (SameText(text, kKeyNames[k])) {
            *control = KeyControl(static_cast<Key>(k));
            return true;
        }
    }
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        if (SameText(text, kButtonNames[b])) {
            *control = ButtonControl(static_cast<PadButton>(b));
            return true;
        }
    }
    for (int a = 0; a < static_cast<int>(Axis::Count); ++a) {
        for (int side = 0; side < 2; ++side) {
            if (kAxisNames[a][side][0] != '\0' && SameText(text, kAxisNames[a][side])) {
                *control = AxisControl(static_cast<Axis>(a), side == 1 ? 1 : -1);
                return true;
            }
        }
    }
    return false;
}

// The default throttle reads "Up, Pad RT, Pad Up". With no control the word "none" is written,
// because ParseBinding refuses an empty value.
std::string FormatBinding(const Binding& binding) {
    std::string text;
    for (const Control& control : binding.controls) {
        if (control.kind == Control::Kind::None) {
            continue;
        }
        text += (text.empty() ? "" : ", ") + ControlName(control);
    }
    return text.empty() ? "none" : text;
}

bool ParseBinding(std::string_view text, Binding* binding) {
    text = Trim(text);
    // Checked before the list is split, since "none" is not the name of a control. It is the one
    // way to give an action no controls.
    if (SameText(text, "none")) {
        *binding = Binding{};
        return true;
    }
    Binding read;
    int n = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        Control control;
        // The count is tested first, so a fourth name fails before it could be stored past the
        // last slot. Repeats count too, because they are dropped only at the end.
        if (n == kMaxControls || !ParseControl(text.substr(0, comma), &control)) {
            return false;
        }
        read.controls[n++] = control;
        // With no comma left the rest becomes empty and the loop ends. One trailing comma is
        // accepted the same way, while "Up,,F3" fails on its empty middle piece.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    if (n == 0) {
        return false;
    }
    *binding = Packed(read);
    return true;
}

// Both actions index the table without a range check, so Action::Count must not be passed.
// Throttle and menu up give 1 & 2 = 0, free to share a key; menu and throttle give 3 & 1 = 1, not
// free.
bool ShareContext(Action a, Action b) {
    return (kActions[static_cast<int>(a)].contexts & kActions[static_cast<int>(b)].contexts) != 0;
}

namespace {

// Whether other may take control in place of one it gives up: it has it not, and no action it
// shares a context with has it.
bool FreeFor(const Bindings& table, Action other, const Control& control) {
    for (int a = 0; a < kActionCount; ++a) {
        const Action each = static_cast<Action>(a);
        // Testing other itself as well keeps it from being handed a control it already has in
        // another slot.
        if ((each == other || ShareContext(each, other)) && table.Of(each).Holds(control)) {
            return false;
        }
    }
    return true;
}

bool HasGroup(const Binding& binding, bool pad) {
    return std::any_of(binding.controls, binding.controls + kMaxControls, [pad](const Control& c) {
        return c.kind != Control::Kind::None && c.OnPad() == pad;
    });
}

}  // namespace

// Works in three steps: collect what the action gives up, put its new binding in a copy of the
// table, then settle each action that held one of the new controls. The caller's table changes
// only if every clash can be settled.
std::vector<Swap> SetControls(Bindings& table, Action action, const Binding& wanted) {
    const Binding binding = Packed(wanted);
    // The old controls this action gives up, for the actions it takes from, with how many
    // have taken each.
    std::vector<std::pair<Control, int>> freed;
    for (const Control& control : table.Of(action).controls) {
        if (control.kind != Control::Kind::None && !binding.Holds(control)) {
            freed.emplace_back(control, 0);
        }
    }
    // All changes go to this copy, so a refusal halfway through leaves the caller's table
    // untouched.
    Bindings after = table;
    // The new binding goes in before the search, so FreeFor no longer finds the given-up controls
    // with this action and can pass them on.
    after.actions[static_cast<int>(action)] = binding;
    std::vector<Swap> swaps;
    for (const Control& control : binding.controls) {
        if (control.kind == Control::Kind::None) {
            continue;
        }
        // The search does not stop at the first holder: binding the menu action to Up takes it
        // from both the throttle and the menu's up.
        for (int o = 0; o < kActionCount; ++o) {
            const Action other = static_cast<Action>(o);
            Binding& theirs = after.actions[o];
            if (other == action || !ShareContext(action, other) || !theirs.Holds(control)) {
                continue;
            }
            Swap swap{other, control, Control{}};
            // A given-up control of the same group not yet taken; else one already taken by an
            // action that never meets this one (binding the menu action to Up frees one key
            // for both the throttle and the menu's up).
            for (int round = 0; round < 2 && swap.given.kind == Control::Kind::None; ++round) {
                // In that case only Escape is freed among the keys. The throttle takes it in round
                // 0 and takers becomes 1; the menu's up finds nothing untaken, but in round 1 gets
                // Escape too, as it shares no context with the throttle.
                for (auto& [given, takers] : freed) {
                    if ((round == 0) == (takers == 0) && given.OnPad() == control.OnPad() &&
                        FreeFor(after, other, given)) {
                        swap.given = given;
                        ++takers;
                        break;
                    }
                }
            }
            // The replacement goes into the same slot, which keeps the other controls in order. If
            // nothing is given the slot becomes empty, and packing closes the gap.
            for (Control& slot : theirs.controls) {
                if (slot == control) {
                    slot = swap.given;
                }
            }
            theirs = Packed(theirs);
            // Nothing in return only when this action gave up nothing of the group; and never
            // an action left with no control at all. Otherwise refused.
            const bool gaveUp = std::any_of(freed.begin(), freed.end(), [&](const auto& f) {
                return f.first.OnPad() == control.OnPad();
            });
            // Setting co-driver to "C, P, Pad X" frees nothing; pause loses P but keeps Pad Back,
            // so it passes. Setting debug to "F10, Space" also frees nothing, but skip has only
            // Space, so it is refused.
            if ((gaveUp && swap.given.kind == Control::Kind::None) ||
                (!HasGroup(theirs, false) && !HasGroup(theirs, true))) {
                // An empty list is also what a change without clashes returns. To tell them apart,
                // a caller has to compare the table with what it asked for, as
                // BindingsFromSettings does.
                return {};
            }
            swaps.push_back(swap);
        }
    }
    table = after;
    return swaps;
}

// The new control takes the first slot and the other group follows. Rebinding the default throttle
// to W gives W, Pad RT, Pad Up; rebinding it to Pad A gives Pad A, Up, and both old pad controls
// are given up.
std::vector<Swap> Rebind(Bindings& table, Action action, const Control& control) {
    Binding binding;
    int n = 0;
    binding.controls[n++] = control;
    for (const Control& kept : table.Of(action).controls) {
        // The slot limit matters for an action with three controls of the other group: only the
        // first two still fit behind the new one.
        if (kept.kind != Control::Kind::None && kept.OnPad() != control.OnPad() &&
            n < kMaxControls) {
            binding.controls[n++] = kept;
        }
    }
    return SetControls(table, action, binding);
}

// Each line works on the table the earlier lines left, swaps included, so their order can change
// the result. A bad line is skipped and the rest still apply. The warnings pointer must not be
// null.
Bindings BindingsFromSettings(const std::vector<std::pair<std::string, std::string>>& lines,
                              std::vector<std::string>* warnings) {
    Bindings table = DefaultBindings();
    for (const auto& [name, value] : lines) {
        Action action = Action::Count;
        Binding binding;
        if (!ActionFromName(name, &action)) {
            warnings->push_back("settings: bind." + name + " is no action of this game; ignored");
            continue;
        }
        if (!ParseBinding(value, &binding)) {
            warnings->push_back("settings: bind." + name + " = " + value +
                                " cannot be read; its default is kept (" +
                                FormatBinding(table.Of(action)) + ")");
            continue;
        }
        const std::vector<Swap> swaps = SetControls(table, action, binding);
        // A refused change leaves the old binding in place, which is how it is told from one
        // without swaps. Packed puts the request in the form SetControls stores.
        if (!(table.Of(action) == Packed(binding))) {
            warnings->push_back("settings: bind." + name + " = " + value +
                                " would leave another action without a control; its binding is "
                                "kept (" +
                                FormatBinding(table.Of(action)) + ")");
            continue;
        }
        // A swap is reported though the line was accepted, since it changes an action the line
        // does not name. Over the defaults, "brake = Up" takes Up from throttle, which gets Down.
        for (const Swap& swap : swaps) {
            warnings->push_back("settings: bind." + name + " takes " + ControlName(swap.taken) +
                                " from " + ActionName(swap.other) + ", which takes " +
                                (swap.given.kind == Control::Kind::None ? std::string("nothing")
                                                                        : ControlName(swap.given)));
        }
    }
    return table;
}

// An action changed only by a swap differs from its default too, so it gets a line of its own.
std::vector<std::pair<std::string, std::string>> BindingsToSettings(const Bindings& table) {
    const Bindings defaults = DefaultBindings();
    std::vector<std::pair<std::string, std::string>> lines;
    for (int i = 0; i < kActionCount; ++i) {
        // Slots are compared in order, so the same controls in another order count as a difference
        // and are written.
        if (!(table.actions[i] == defaults.actions[i])) {
            lines.emplace_back(kActions[i].name, FormatBinding(table.actions[i]));
        }
    }
    return lines;
}

}  // namespace input
