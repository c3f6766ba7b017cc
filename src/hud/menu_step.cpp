// The menus' step: the frame's keys and taps, read from its input, move the pause menu and its
// screens (course, help, options, controls, replay) and come back as the frame's requests. Draws
// nothing: the screens are drawn afterwards from the state this leaves.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hud/hud.h"
#include "input/input.h"
#include "platform/platform.h"
#include "race/race.h"

namespace hud {
namespace {

using input::Action;
using race::MenuScreen;

constexpr int kEntryCount = 4;
constexpr int kVolumeStep = 10;
constexpr int kVolumeMax = 100;
constexpr int kRangeStep = 5;
constexpr int kRangeMin = 30;
constexpr int kRangeMax = 100;
constexpr int kControlsRows = input::kActionCount + 1;  // the actions and "Reset to defaults"

std::string Upper(const std::string& text) {
    std::string upper;
    for (char c : text) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return upper;
}

// The four entries and the foot line's keys.
void StepMainMenu(race::PlayState& play, const input::FrameInput& in, FrameRequests& out) {
    // A tap on a name of the foot line opens its screen.
    const int footName = in.tapped ? PauseMenuFootNameAt(in.tapX, in.tapY) : 0;
    if (in.Released(Action::CourseScreen) || footName == 2) {
        play.menuScreen = MenuScreen::Course;
        return;
    }
    if (in.Released(Action::Help) || footName == 1) {
        play.menuScreen = MenuScreen::Help;
        return;
    }
    if (in.Released(Action::OptionsScreen) || footName == 3) {
        play.menuScreen = MenuScreen::Options;
        return;
    }
    if (in.Released(Action::WatchReplay) || footName == 4) {
        // The race code starts the replay on the screen's first frame.
        play.menuScreen = MenuScreen::Replay;
        out.replay = true;
        return;
    }
    // A tap on an entry chooses it; a tap on the chosen entry acts as Confirm.
    bool tappedChosen = false;
    if (in.tapped) {
        const int entry = PauseMenuEntryAt(in.tapX, in.tapY);
        if (entry != 0) {
            tappedChosen = entry == play.menuSelection;
            play.menuSelection = entry;
        }
    }
    if (in.Released(Action::Confirm) || tappedChosen) {
        switch (play.menuSelection) {
            case 1:
                // Start or restart: the shell closes the menu and restarts after this frame.
                out.restart = true;
                return;
            case 2:
                play.masterVolume += kVolumeStep;
                if (play.masterVolume > kVolumeMax) {
                    play.masterVolume = 0;
                }
                break;
            case 3:
                play.viewRange += kRangeStep;
                if (play.viewRange > kRangeMax) {
                    play.viewRange = kRangeMin;
                }
                break;
            case 4:
                out.fadeOut = true;
                break;
            default:
                break;
        }
    }
    if (in.Released(Action::Menu)) {
        out.fadeOut = true;
    }
    if (in.Released(Action::MenuLeft)) {
        if (play.menuSelection == 2) {
            play.masterVolume = std::max(play.masterVolume - kVolumeStep, 0);
        } else if (play.menuSelection == 3) {
            play.viewRange = std::max(play.viewRange - kRangeStep, kRangeMin);
        }
    }
    if (in.Released(Action::MenuRight)) {
        if (play.menuSelection == 2) {
            play.masterVolume = std::min(play.masterVolume + kVolumeStep, kVolumeMax);
        } else if (play.menuSelection == 3) {
            play.viewRange = std::min(play.viewRange + kRangeStep, kRangeMax);
        }
    }
    if (in.Released(Action::MenuUp)) {
        play.menuSelection = play.menuSelection <= 1 ? kEntryCount : play.menuSelection - 1;
    }
    if (in.Released(Action::MenuDown)) {
        play.menuSelection = play.menuSelection >= kEntryCount ? 1 : play.menuSelection + 1;
    }
}

void StepCourseScreen(race::PlayState& play, CourseScreen& screen, const input::FrameInput& in,
                      FrameRequests& out) {
    // The list as it was drawn (the shell may have filled it after the last step), then moved.
    ScrollCourseList(screen);
    const int count = static_cast<int>(screen.cards.size());
    if (count > 0) {
        screen.selected = std::clamp(screen.selected, 0, count - 1);
        if (in.Released(Action::MenuUp) || in.Released(Action::MenuLeft)) {
            screen.selected = (screen.selected + count - 1) % count;
        }
        if (in.Released(Action::MenuDown) || in.Released(Action::MenuRight)) {
            screen.selected = (screen.selected + 1) % count;
        }
        if (in.Released(Action::Confirm)) {
            out.courseChosen = screen.selected;
        }
    }
    ScrollCourseList(screen);
    if (in.Released(Action::Menu)) {
        play.menuScreen = MenuScreen::Main;
    }
}

int Cycle(int value, int step, int count) {
    return ((value + step) % count + count) % count;
}

void StepOptionsScreen(race::PlayState& play, Screens& screens, const std::string& renderer,
                       const input::FrameInput& in, FrameRequests& out) {
    OptionsScreen& screen = screens.options;
    const int rows = OptionsRowCount();
    screen.selected = std::clamp(screen.selected, 0, rows - 1);
    if (in.Released(Action::MenuUp)) {
        screen.selected = Cycle(screen.selected, -1, rows);
    }
    if (in.Released(Action::MenuDown)) {
        screen.selected = Cycle(screen.selected, 1, rows);
    }
    // A tap on a row chooses it; on the chosen row it steps the value (down left of the value's
    // middle, else up) or opens the controls.
    int tapStep = 0;
    if (in.tapped) {
        const int row = OptionsRowAt(in.tapX, in.tapY);
        if (row >= 0 && row != screen.selected) {
            screen.selected = row;
        } else if (row >= 0) {
            tapStep = OptionsStepAt(play, renderer, row, in.tapX);
        }
    }
    if (!OptionsRowOpensControls(screen.selected)) {
        if (in.Released(Action::MenuLeft) || tapStep < 0) {
            ChangeOptionsRow(play, renderer, screen.selected, -1, out);
        }
        if (in.Released(Action::MenuRight) || tapStep > 0) {
            ChangeOptionsRow(play, renderer, screen.selected, 1, out);
        }
    } else if (in.Released(Action::Confirm) || tapStep != 0) {
        screens.controls = ControlsScreen{};
        play.menuScreen = MenuScreen::Controls;
        input::IgnoreUntilReleased(Action::Confirm);
        return;
    }
    if (in.Released(Action::Menu)) {
        play.menuScreen = MenuScreen::Main;
    }
}

void StepReplayScreen(race::PlayState& play, const input::FrameInput& in, FrameRequests& out) {
    if (in.Released(Action::Menu)) {
        // Back to the menu's main screen.
        play.menuScreen = MenuScreen::Main;
        out.replay = true;
        platform::StopAllSounds();
        race::IgnoreHeldMenuKeys();
        return;
    }
    race::ReplayCommand& command = out.replayCommand;
    command.otherLap = in.Released(Action::Confirm);
    command.pause = in.Released(Action::Pause);
    command.seekBack = in.Released(Action::MenuLeft);
    command.seekForward = in.Released(Action::MenuRight);
    command.faster = in.Released(Action::MenuUp);
    command.slower = in.Released(Action::MenuDown);
    command.cycleCamera = in.Released(Action::CameraCycle);
}

// Binds the control to the selected cell's action; the swaps it caused become the message.
void Binds(ControlsScreen& screen, const input::Control& control) {
    const auto action = static_cast<input::Action>(screen.row);
    if (control.OnPad() != (screen.column == 1)) {
        screen.message = screen.column == 1 ? "A PAD BUTTON OR AXIS HERE" : "A KEY HERE";
        return;
    }
    input::Bindings table = input::CurrentBindings();
    const std::vector<input::Swap> swaps = input::Rebind(table, action, control);
    input::SetBindings(table);
    // Its release must not act as whatever it is bound to now.
    input::IgnoreUntilReleased(control);
    screen.message.clear();
    if (!table.Of(action).Holds(control)) {
        screen.message = control.OnPad() ? "NOT BOUND: ANOTHER ACTION WOULD HAVE NO PAD CONTROL"
                                         : "NOT BOUND: ANOTHER ACTION WOULD HAVE NO KEY";
        return;
    }
    for (const input::Swap& swap : swaps) {
        screen.message +=
            (screen.message.empty() ? "" : "  ") + Upper(input::ControlName(swap.taken)) + " WAS " +
            input::ActionLabel(swap.other) + ": IT TAKES " +
            (swap.given.kind == input::Control::Kind::None ? std::string("NOTHING")
                                                           : Upper(input::ControlName(swap.given)));
    }
}

// Waiting: the first control pressed once everything held when the wait began is let go.
void Wait(ControlsScreen& screen, const input::Control& control) {
    if (!screen.armed) {
        screen.armed = control.kind == input::Control::Kind::None;
        return;
    }
    if (control.kind == input::Control::Kind::None) {
        return;
    }
    screen.waiting = false;
    if (control == input::KeyControl(platform::Key::Escape)) {
        input::IgnoreUntilReleased(control);
        screen.message.clear();
        return;
    }
    Binds(screen, control);
}

}  // namespace

bool StepControlsScreen(ControlsScreen& screen, const input::FrameInput& in) {
    if (screen.waiting) {
        Wait(screen, in.firstDown);
        return true;
    }
    if (in.Released(Action::MenuUp)) {
        screen.row = (screen.row + kControlsRows - 1) % kControlsRows;
    }
    if (in.Released(Action::MenuDown)) {
        screen.row = (screen.row + 1) % kControlsRows;
    }
    if (in.Released(Action::MenuLeft) || in.Released(Action::MenuRight)) {
        screen.column = 1 - screen.column;
    }
    if (in.Released(Action::Confirm)) {
        if (screen.row == input::kActionCount) {
            input::SetBindings(input::DefaultBindings());
            screen.message = "EVERY CONTROL IS BACK TO ITS DEFAULT";
        } else {
            screen.waiting = true;
            // Armed at once unless something is still held.
            screen.armed = in.firstDown.kind == input::Control::Kind::None;
            screen.message.clear();
        }
    } else if (in.Released(Action::Menu)) {
        screen = ControlsScreen{};
        return false;
    }
    return true;
}

FrameRequests StepMenus(race::PlayState& play, Screens& screens, const std::string& rendererSetting,
                        const input::FrameInput& in, int32_t fadeState) {
    FrameRequests out;
    out.quit = fadeState == frame::FadedOut;
    out.screenshot = in.Released(Action::Screenshot);
    out.fullscreen = in.Released(Action::Fullscreen);
    // The retry acts as its control goes down, once: held, it does not retry again, and a
    // control held since the menu or the pause does not retry when they end.
    const bool retryDown = in.Down(Action::Retry);
    const bool retryPressed = retryDown && play.retryHeld == 0;
    play.retryHeld = retryDown ? 1 : 0;
    if (play.menuOpen == 0) {
        // Escape opens the menu while driving; released while paused it is used up. The menu
        // takes keys from the next frame on.
        if (in.Released(Action::Menu) && play.paused != 1) {
            play.menuOpen = 1;
            play.menuSelection = 1;
            platform::StopAllSounds();
            // Up held for the throttle must not move the selection when it is let go.
            race::IgnoreHeldMenuKeys();
        } else if (retryPressed && play.paused != 1) {
            // Instant retry: the menu's own restart, carried out after this frame; what the
            // lap was saying (a call, a crash) ends with it.
            platform::StopAllSounds();
            out.restart = true;
        }
        return out;
    }
    if (fadeState == frame::FadingOut || fadeState == frame::FadedOut) {
        return out;  // quitting: the menu's keys do nothing any more
    }
    switch (play.menuScreen) {
        case MenuScreen::Main:
            StepMainMenu(play, in, out);
            break;
        case MenuScreen::Course:
            StepCourseScreen(play, screens.course, in, out);
            break;
        case MenuScreen::Help:
            if (in.Released(Action::Menu) || in.Released(Action::Help)) {
                play.menuScreen = MenuScreen::Main;
            }
            break;
        case MenuScreen::Options:
            StepOptionsScreen(play, screens, rendererSetting, in, out);
            break;
        case MenuScreen::Controls:
            if (!StepControlsScreen(screens.controls, in)) {
                play.menuScreen = MenuScreen::Options;
            }
            break;
        case MenuScreen::Replay:
            StepReplayScreen(play, in, out);
            break;
    }
    return out;
}

}  // namespace hud
