// Start-up: opening the screen and the services, and the start screen's keys and timeout.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/recorder.h"
#include "save/save.h"
#include "shell/shell.h"
#include "view/view.h"

namespace {

namespace rec = platform::recorder;
using platform::Key;

TEST(OpenGameScreenTest, ScreenOrKeyboardFailureFailsAndNoSoundOnlyWarns) {
    struct Case {
        bool failDisplay, failSound, failKeyboard;
        int result;
    };
    const Case cases[] = {
        {false, false, false, 0},
        {false, true, false, 0},  // no sound device: the game runs silent
        {false, false, true, 1},
        {true, false, false, 1},
    };
    for (const Case& c : cases) {
        rec::Reset();
        rec::FailOpen(c.failDisplay, c.failSound, c.failKeyboard);
        EXPECT_EQ(shell::OpenGameScreen(1024, 768, 32, "Sabulor"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(view::display.centerX, 512);
            EXPECT_EQ(view::display.centerY, 384);
            EXPECT_FLOAT_EQ(view::display.viewScale, 0.78125f);
        }
        if (c.failSound) {
            EXPECT_EQ(platform::LoadSound("files\\eng.wav"), platform::kNoSound);
        }
    }
}

TEST(RunGameTest, ScreenFailureEndsWithNonZeroStatus) {
    rec::Reset();
    rec::FailOpen(true, false, false);
    EXPECT_NE(shell::RunGame(), 0);
}

class StartScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec::Reset();
        rec::SetTicks(5000);
    }
};

TEST_F(StartScreenTest, EndsOnTheReleaseOfSpaceReturnOrEscape) {
    for (Key key : {Key::Space, Key::Return, Key::Escape}) {
        rec::Reset();
        // Held since loading: the first polls see it down, then it is released.
        rec::SetKeyDown(key, true);
        platform::PollKeyboard();
        EXPECT_FALSE(platform::KeyReleased(key));
        rec::SetKeyDown(key, false);
        EXPECT_TRUE(shell::StartScreen());
        EXPECT_LT(platform::Ticks(), 100);
    }
}

TEST_F(StartScreenTest, EndsByItselfOnlyAfterMoreThanFifteenSeconds) {
    EXPECT_FALSE(shell::StartScreen());
    const int32_t waited = platform::Ticks() - 5000;
    EXPECT_GT(waited, 15000);
    EXPECT_LE(waited, 15000 + 10);
}

}  // namespace

namespace {

// The window mode: the command line wins for the run, else the saved choice; only a toggle by
// the player (F11, Alt+Return) changes the saved choice.
TEST(WindowModeTest, CommandLineWinsAndOnlyTheTogglesAreSaved) {
    struct Case {
        int windowMode;  // -1 none, 0 --window, 1 --fullscreen
        bool saved;
        bool fullscreen;
    };
    for (Case c : {Case{-1, false, false}, Case{-1, true, true}, Case{0, true, false},
                   Case{1, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.windowMode << " " << c.saved);
        rec::Reset();
        shell::options = shell::Options{};
        shell::options.windowMode = c.windowMode;
        save::settings = save::Settings{};
        save::settings.fullscreen = c.saved;
        shell::ApplyWindowMode();
        EXPECT_EQ(platform::Fullscreen(), c.fullscreen);
        shell::RememberWindowMode();
        EXPECT_EQ(save::settings.fullscreen, c.saved);  // the command line is not saved
        platform::SetFullscreen(!c.fullscreen);         // the player toggles
        shell::RememberWindowMode();
        EXPECT_EQ(save::settings.fullscreen, !c.fullscreen);
    }
    save::FinishWrites();
    EXPECT_TRUE(save::LoadSettings().fullscreen == save::settings.fullscreen);
    shell::options = shell::Options{};
}

}  // namespace
