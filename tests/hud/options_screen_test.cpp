// The options screen, the controls screen and the help card: F3 and F1 open them from the menu,
// each option changes with Left/Right and is saved, Return on a control waits for the next key
// or pad control and binds it (a control another action had is swapped and said so; Escape
// cancels), and "Reset to defaults" puts every control back.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "frame/frame.h"
#include "hud/hud.h"
#include "hud_test_setup.h"
#include "input/input.h"
#include "race/race.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

using input::Action;
using platform::Key;
using platform::PadButton;
namespace rec = platform::recorder;

class OptionsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudtest::ResetScreen();
        hudtest::MakeQuad(188, 512, 512);
        hudtest::MakeQuad(133, 512, 512);
        hudtest::MakeQuad(hud::kSheetQuad, 512, 512);
        game::Race().play = race::PlayState{};
        game::Race().play.menuOpen = 1;
        game::Session().renderer.fade = frame::ScreenFade{};
        input::SetBindings(input::DefaultBindings());
        game::Session().screens.options = hud::OptionsScreen{};
        game::Session().screens.controls = hud::ControlsScreen{};
        game::Session().settings = save::Settings{};
        shell::ApplySettings(game::Session());
    }
    void TearDown() override {
        input::SetBindings(input::DefaultBindings());
    }

    // The menus stepped and drawn, the requests carried out as the main loop does.
    static void MenuFrame() {
        const hud::FrameRequests requests = hud::StepMenus(
            game::Race().play, game::Session().screens, game::Session().settings.renderer,
            input::SampleFrame(platform::Ticks(), platform::kEventNone),
            frame::FadeState(game::Session().renderer.fade));
        shell::CarryOutAtOnce(game::Session(), requests);
        platform::BeginQuads();
        hud::DrawPauseMenu(game::Frame());
        platform::EndQuads();
        shell::FinishFrame(game::Session(), requests, 1.0f);
    }

    // Down for one frame, up in the next.
    static void Press(Key key) {
        rec::SetKeyDown(key, true);
        MenuFrame();
        rec::SetKeyDown(key, false);
        MenuFrame();
    }
    static void Press(PadButton button) {
        rec::SetPadButton(button, true);
        MenuFrame();
        rec::SetPadButton(button, false);
        MenuFrame();
    }

    static save::Settings Saved() {
        save::FinishWrites();
        return save::LoadSettings();
    }
};

TEST_F(OptionsScreenTest, EachOptionChangesWithLeftAndRightAndIsSaved) {
    const race::PlayState& play = game::Race().play;
    struct Case {
        const char* name;
        int row;
        Key key;
        std::function<bool()> changed;  // in the game
        std::function<bool(const save::Settings&)> saved;
    };
    const Case cases[] = {
        {"window", 0, Key::Right, [] { return platform::Fullscreen(); },
         [](const save::Settings&) { return true; }},  // the shell's own save, see game_test
        {"renderer", 1, Key::Right, [] { return game::Session().settings.renderer == "gl"; },
         [](const save::Settings& s) { return s.renderer == "gl"; }},
        {"renderer back round", 1, Key::Left,
         [] { return game::Session().settings.renderer == "auto"; },
         [](const save::Settings& s) { return s.renderer == "auto"; }},
        {"co-driver: icons only", 2, Key::Right,
         [&] { return play.coDriver == 1 && play.coDriverVoice == 0; },
         [](const save::Settings& s) { return s.coDriver && !s.coDriverVoice; }},
        {"co-driver: off", 2, Key::Right, [&] { return play.coDriver == 0; },
         [](const save::Settings& s) { return !s.coDriver; }},
        {"co-driver: voice and icons", 2, Key::Right,
         [&] { return play.coDriver == 1 && play.coDriverVoice == 1; },
         [](const save::Settings& s) { return s.coDriver && s.coDriverVoice; }},
        {"call timing late", 3, Key::Right, [&] { return play.callTiming == 1; },
         [](const save::Settings& s) { return s.callTiming == "late"; }},
        {"call timing stays late", 3, Key::Right, [&] { return play.callTiming == 1; },
         [](const save::Settings& s) { return s.callTiming == "late"; }},
        {"call timing normal", 3, Key::Left, [&] { return play.callTiming == 0; },
         [](const save::Settings& s) { return s.callTiming == "normal"; }},
        {"call timing early", 3, Key::Left, [&] { return play.callTiming == -1; },
         [](const save::Settings& s) { return s.callTiming == "early"; }},
        {"captions on", 4, Key::Left, [&] { return play.captions == 1; },
         [](const save::Settings& s) { return s.captions; }},
        {"classic HUD", 5, Key::Right, [&] { return play.hudClassic == 1; },
         [](const save::Settings& s) { return s.hud == "classic"; }},
    };
    Press(Key::F3);
    ASSERT_EQ(game::Race().play.menuScreen, race::MenuScreen::Options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Up and Down walk the rows from wherever the last case left the selection.
        while (game::Session().screens.options.selected != c.row) {
            Press(game::Session().screens.options.selected < c.row ? Key::Down : Key::Up);
        }
        Press(c.key);
        EXPECT_TRUE(c.changed());
        EXPECT_TRUE(c.saved(Saved()));
    }
    // Escape goes back to the menu, which Escape would quit.
    Press(Key::Escape);
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Main);
    EXPECT_EQ(frame::FadeState(game::Session().renderer.fade), frame::FadeIdle);
    // The settings saved are those of the next start.
    game::Session().settings = Saved();
    game::Race().play = race::PlayState{};
    shell::ApplySettings(game::Session());
    EXPECT_EQ(game::Race().play.callTiming, -1);
    EXPECT_EQ(game::Race().play.captions, 1);
    EXPECT_EQ(game::Race().play.hudClassic, 1);
}

// By touch alone: a tap on a row chooses it, a second tap right of its value's middle steps it
// up, left of it down (kept as a key's change is), and on the controls row opens that screen.
TEST_F(OptionsScreenTest, TapsChooseARowThenStepItsValueOrOpenTheControls) {
    const auto tap = [](int x, int y) {
        rec::Tap(x, y);
        MenuFrame();
    };
    game::Race().play.menuScreen = race::MenuScreen::Options;
    const int cameraRow = 200 + 6 * 52 - 13;  // the middle of the camera row's text
    tap(300, cameraRow);
    EXPECT_EQ(game::Session().screens.options.selected, 6);
    EXPECT_EQ(game::Race().play.cameraView, race::CameraView::Cockpit);  // chosen, not changed
    tap(820, cameraRow);
    EXPECT_EQ(game::Race().play.cameraView, race::CameraView::Chase);
    EXPECT_EQ(Saved().camera, "chase");
    tap(560, cameraRow);
    EXPECT_EQ(game::Race().play.cameraView, race::CameraView::Cockpit);
    EXPECT_EQ(Saved().camera, "cockpit");
    // Outside the panel nothing is chosen.
    tap(40, 200 + 2 * 52 - 13);
    EXPECT_EQ(game::Session().screens.options.selected, 6);
    const int controlsRow = 200 + 8 * 52 - 13;
    tap(300, controlsRow);
    EXPECT_EQ(game::Session().screens.options.selected, 8);
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Options);
    tap(300, controlsRow);
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Controls);
}

TEST_F(OptionsScreenTest, ControlsScreenBindsTheNextControlSwapsAndResets) {
    Press(Key::F3);
    Press(Key::Up);  // wraps round to the last row, Controls
    Press(Key::Return);
    ASSERT_EQ(game::Race().play.menuScreen, race::MenuScreen::Controls);
    hud::ControlsScreen& screen = game::Session().screens.controls;
    const auto throttle = [] {
        return input::FormatBinding(input::CurrentBindings().Of(Action::Throttle));
    };

    // Return on the throttle's key waits; W binds it, and is saved.
    ASSERT_EQ(screen.row, 0);
    Press(Key::Return);
    EXPECT_TRUE(screen.waiting);
    Press(Key::W);
    EXPECT_FALSE(screen.waiting);
    EXPECT_EQ(throttle(), "W, Pad RT, Pad Up");
    save::Settings saved = Saved();
    ASSERT_EQ(saved.bindings.size(), 1u);
    EXPECT_EQ(saved.bindings[0].first, "throttle");
    EXPECT_EQ(saved.bindings[0].second, "W, Pad RT, Pad Up");

    // Escape while waiting cancels and stays on the screen.
    Press(Key::Return);
    Press(Key::Escape);
    EXPECT_FALSE(screen.waiting);
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Controls);
    EXPECT_EQ(throttle(), "W, Pad RT, Pad Up");

    // The brake's key taken: the brake gets W, and the screen says so.
    Press(Key::Return);
    Press(Key::Down);
    EXPECT_EQ(throttle(), "Down, Pad RT, Pad Up");
    EXPECT_EQ(input::FormatBinding(input::CurrentBindings().Of(Action::Brake)),
              "W, Pad LT, Pad Down");
    EXPECT_NE(screen.message.find("DOWN WAS BRAKE"), std::string::npos) << screen.message;

    // The pad column takes a pad button, and refuses a key.
    Press(Key::Right);
    EXPECT_EQ(screen.column, 1);
    Press(Key::Return);
    Press(PadButton::B);
    EXPECT_EQ(throttle(), "Pad B, Down");
    Press(Key::Return);
    Press(Key::Q);
    EXPECT_EQ(throttle(), "Pad B, Down");
    EXPECT_FALSE(screen.message.empty());

    // The last row puts every default back (Up from the first row wraps to it).
    Press(Key::Up);
    EXPECT_EQ(screen.row, input::kActionCount);
    Press(Key::Return);
    EXPECT_TRUE(input::CurrentBindings() == input::DefaultBindings());
    EXPECT_TRUE(Saved().bindings.empty());

    // Escape goes back to the options.
    Press(Key::Escape);
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Options);
}

TEST_F(OptionsScreenTest, HelpCardOpensWithF1AndClosesWithEscapeOrF1) {
    for (Key close : {Key::Escape, Key::F1}) {
        Press(Key::F1);
        EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Help);
        // Drawn from the sheet, one glyph a character: far more than the menu's foot line.
        rec::ClearLog();
        MenuFrame();
        EXPECT_GT(hudtest::DrawsOf(hud::kSheetQuad).size(), 200u);
        // One line an action (the newest too), under the title and above the foot line.
        std::set<float> lines;
        for (const rec::DrawnQuad& q : hudtest::DrawsOf(hud::kSheetQuad)) {
            lines.insert(q.corners[0].y);
        }
        EXPECT_EQ(lines.size(), static_cast<size_t>(input::kActionCount) + 2);
        Press(close);
        EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Main);
        EXPECT_EQ(frame::FadeState(game::Session().renderer.fade), frame::FadeIdle);
    }
}

}  // namespace
