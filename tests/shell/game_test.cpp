// Start-up: opening the screen and the services, the start screen's keys and timeout, the
// close box, and course files that are not files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"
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
    EXPECT_NE(shell::RunGame(game::Session()), 0);
}

// The close box ends the game as Quit does: at the start screen (at once, the race never
// starts) and during the race (at once, no fade). The exit status is e2e_quit_and_files's.
TEST(RunGameTest, CloseBoxEndsTheGameAtOnce) {
    rec::Reset();
    rec::SetTicks(5000);
    shell::BuildGame(game::Session());
    rec::QueueWindowEvent(platform::kEventClose);
    EXPECT_FALSE(shell::StartScreen(game::Session()));
    EXPECT_LT(platform::Ticks() - 5000, 100);
    EXPECT_NE(frame::FadeState(game::Session().renderer.fade), frame::FadingOut);  // no fade

    rec::Reset();
    shell::BuildGame(game::Session());
    shell::RestartRace(game::Session());
    game::Race().play.menuOpen = 0;
    ASSERT_TRUE(shell::RunFrame(game::Session()));
    rec::QueueWindowEvent(platform::kEventClose);
    EXPECT_FALSE(shell::RunFrame(game::Session()));
    rec::Reset();
}

// A placement map that is a FIFO and a heightmap that is a link to /dev/zero: start-up neither
// blocks nor eats memory; one warning each, and the run keeps no record.
TEST(RunGameTest, CourseFilesThatAreNotFilesGiveNoRecordAndNoHang) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("sabulor_course_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path files = fs::path(SABULOR_SOURCE_DIR) / "files";
    const fs::path course = root / "files/courses/desert";
    fs::create_directories(course);
    for (const auto& entry : fs::directory_iterator(files)) {
        if (entry.path().filename() != "courses") {
            fs::create_symlink(entry.path(), root / "files" / entry.path().filename());
        }
    }
    for (const auto& entry : fs::directory_iterator(files / "courses/desert")) {
        fs::create_symlink(entry.path(), course / entry.path().filename());
    }
    fs::remove(course / "trees.bmp");
    ASSERT_EQ(mkfifo((course / "trees.bmp").c_str(), 0600), 0);
    fs::remove(course / "trrndesert.bmp");
    fs::create_symlink("/dev/zero", course / "trrndesert.bmp");
    rec::Reset();
    shell::DataPlaces places;
    places.commandLine = root.string();  // as --data
    shell::UseDataRoot(places);
    testing::internal::CaptureStderr();
    shell::BuildGame(game::Session());
    shell::OpenCourseRecord(game::Session());
    const std::string err = testing::internal::GetCapturedStderr();
    places.commandLine = SABULOR_SOURCE_DIR;
    shell::UseDataRoot(places);
    fs::remove_all(root);
    EXPECT_EQ(game::Race().recording.courseKey, "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("files/courses/desert/trees.bmp: not a"), std::string::npos) << err;
    EXPECT_NE(err.find("files/courses/desert/trrndesert.bmp: not a"), std::string::npos) << err;
}

// The menu's changes (volume, view range) and the co-driver switch are saved in the frame they
// are made; a frame without a change writes nothing.
TEST(SettingsSaveTest, ChangesOfTheFrameAreSavedAndNothingElse) {
    rec::Reset();
    game::Session().settings = save::Settings{};
    const std::string path = save::SettingsPath();
    std::filesystem::remove(path);
    shell::ApplySettings(game::Session());
    shell::SaveChangedSettings(game::Session());
    save::FinishWrites();
    EXPECT_FALSE(std::filesystem::exists(path));
    game::Race().play.masterVolume = 40;
    game::Race().play.coDriver = 0;
    shell::SaveChangedSettings(game::Session());
    save::FinishWrites();
    save::Settings saved = save::LoadSettings();
    EXPECT_EQ(saved.masterVolume, 40);
    EXPECT_FALSE(saved.coDriver);
    EXPECT_EQ(saved.viewRange, 50);
    game::Race().play.viewRange = 70;
    shell::SaveChangedSettings(game::Session());
    save::FinishWrites();
    saved = save::LoadSettings();
    EXPECT_EQ(saved.viewRange, 70);
    EXPECT_EQ(saved.masterVolume, 40);
    EXPECT_EQ(game::Session().settings.viewRange, 70);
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
        EXPECT_TRUE(shell::StartScreen(game::Session()));
        EXPECT_LT(platform::Ticks(), 100);
    }
}

TEST_F(StartScreenTest, EndsByItselfOnlyAfterMoreThanFifteenSeconds) {
    EXPECT_FALSE(shell::StartScreen(game::Session()));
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
        game::Session().options = shell::Options{};
        game::Session().options.windowMode = c.windowMode;
        game::Session().settings = save::Settings{};
        game::Session().settings.fullscreen = c.saved;
        shell::ApplyWindowMode(game::Session());
        EXPECT_EQ(platform::Fullscreen(), c.fullscreen);
        shell::RememberWindowMode(game::Session());
        EXPECT_EQ(game::Session().settings.fullscreen, c.saved);  // the command line is not saved
        platform::SetFullscreen(!c.fullscreen);                   // the player toggles
        shell::RememberWindowMode(game::Session());
        EXPECT_EQ(game::Session().settings.fullscreen, !c.fullscreen);
    }
    save::FinishWrites();
    EXPECT_TRUE(save::LoadSettings().fullscreen == game::Session().settings.fullscreen);
    game::Session().options = shell::Options{};
}

}  // namespace
