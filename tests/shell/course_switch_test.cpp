// Choosing a course: the list (built-in, then the player's own), switching in one process (the
// world rebuilt, memory flat), a refused course leaving the one being played, the records of
// two courses kept apart, the choice remembered, and the course screen's keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"
#include "view/view.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB, which would show every
// dropped world as resident memory: the switches' memory test wants freed memory given back.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}
#endif

namespace {

namespace fs = std::filesystem;
namespace rec = platform::recorder;
using platform::Key;

// Resident memory of this process in bytes.
long long ResidentBytes() {
    long long pages = 0;
    long long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A player's course: a copy of a built-in one in $XDG_DATA_HOME/sabulor/courses/<id>.
fs::path CopyToPlayerFolder(const std::string& builtIn, const std::string& id) {
    const fs::path folder = fs::path(save::DataFolder()) / "courses" / id;
    fs::create_directories(folder);
    fs::copy(fs::path(SABULOR_SOURCE_DIR) / "files/courses" / builtIn, folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return folder;
}

class CourseSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        rec::Reset();
        platform::OpenDisplay(1024, 768, "Sabulor");
        platform::OpenSound();
        platform::OpenKeyboard();
        view::SetDisplay(1024, 768, 32);
        game::Session().settings = save::Settings{};
        shell::BuildGame(game::Session());
    }
    void TearDown() override {
        shell::DropCourse(game::Session());
        std::error_code ignored;
        fs::remove_all(fs::path(save::DataFolder()) / "courses", ignored);
        save::FinishWrites();
    }

    static std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (const course::CourseEntry& entry : shell::AllCourses(game::Session())) {
            ids.push_back(entry.id + (entry.builtIn ? "" : "*"));
        }
        return ids;
    }
};

TEST_F(CourseSwitch, PlayerCoursesAreListedAfterTheBuiltInOnes) {
    EXPECT_EQ(Ids(), (std::vector<std::string>{"canyon", "desert", "dusk"}));
    CopyToPlayerFolder("canyon", "aa_mine");
    CopyToPlayerFolder("dusk", "desert");  // a built-in id stays the built-in course
    EXPECT_EQ(Ids(), (std::vector<std::string>{"canyon", "desert", "dusk", "aa_mine*"}));

    std::vector<std::string> problems;
    ASSERT_TRUE(shell::SwitchCourse(game::Session(), "aa_mine", &problems));
    EXPECT_EQ(shell::CurrentCourse(game::Session()).name, "Red Canyon");
    EXPECT_EQ(shell::CurrentCourse(game::Session()).placement.rfind(save::DataFolder(), 0), 0u);
}

TEST_F(CourseSwitch, RefusedCourseKeepsTheOneBeingPlayedAndSaysWhy) {
    const fs::path mine = CopyToPlayerFolder("desert", "broken");
    std::ofstream(mine / "course.ini", std::ios::app) << "colour = red\n";
    const race::StartPosition start = shell::CurrentWorld(game::Session()).track.startPosition;
    const size_t checkpoints = shell::CurrentWorld(game::Session()).track.checkpoints.size();

    std::vector<std::string> problems;
    EXPECT_FALSE(shell::SwitchCourse(game::Session(), "broken", &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("course.ini: line 10: unknown key \"colour\""), std::string::npos);
    EXPECT_FALSE(shell::SwitchCourse(game::Session(), "nowhere", &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no course \"nowhere\""), std::string::npos);

    EXPECT_EQ(shell::CurrentCourse(game::Session()).id, "desert");
    EXPECT_EQ(shell::CurrentWorld(game::Session()).track.startPosition.x, start.x);
    EXPECT_EQ(shell::CurrentWorld(game::Session()).track.checkpoints.size(), checkpoints);
}

TEST_F(CourseSwitch, FiftySwitchesKeepMemoryFlat) {
    const char* const ids[] = {"canyon", "dusk", "desert"};
    std::vector<std::string> problems;
    // A first round loads every course once (caches, pools, the allocator's arenas).
    for (const char* id : ids) {
        ASSERT_TRUE(shell::SwitchCourse(game::Session(), id, &problems)) << id;
    }
    const long long before = ResidentBytes();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(shell::SwitchCourse(game::Session(), ids[i % 3], &problems));
        ASSERT_EQ(shell::CurrentCourse(game::Session()).id, ids[i % 3]);
    }
    const long long after = ResidentBytes();
    std::printf("resident memory: %lld KB before, %lld KB after 50 switches\n", before / 1024,
                after / 1024);
    EXPECT_LT(after - before, 5ll * 1024 * 1024);
}

TEST_F(CourseSwitch, EachCourseHasItsOwnRecordAndTheChoiceIsRemembered) {
    shell::ApplySettings(game::Session());  // the game proper: records and the choice are saved
    shell::OpenCourseRecord(game::Session());
    const std::string desertKey = game::Race().recording.courseKey;
    std::vector<std::string> problems;
    ASSERT_TRUE(shell::SwitchCourse(game::Session(), "canyon", &problems));
    const std::string canyonKey = game::Race().recording.courseKey;
    EXPECT_FALSE(desertKey.empty());
    EXPECT_FALSE(canyonKey.empty());
    EXPECT_NE(desertKey, canyonKey);
    EXPECT_NE(save::RecordPath(desertKey), save::RecordPath(canyonKey));
    save::FinishWrites();
    EXPECT_EQ(save::LoadSettings().course, "canyon");
    EXPECT_EQ(shell::StartingCourse(game::Session()).id, "canyon");
}

TEST_F(CourseSwitch, CourseScreenChoosesWithTheArrowsAndLoadsWithReturn) {
    game::Race().play.menuOpen = 1;
    // Down, up (the release acts), and one more frame for what the shell does after it.
    auto frameWith = [](Key key) {
        rec::SetKeyDown(key, true);
        shell::RunFrame(game::Session());
        rec::SetKeyDown(key, false);
        shell::RunFrame(game::Session());
        shell::RunFrame(game::Session());
    };
    frameWith(Key::F2);
    ASSERT_EQ(game::Race().play.menuScreen, race::MenuScreen::Course);
    ASSERT_EQ(game::Session().screens.course.cards.size(), 3u);
    EXPECT_EQ(
        game::Session().screens.course.cards[size_t(game::Session().screens.course.selected)].id,
        "desert");
    EXPECT_TRUE(game::Session().screens.course.mapShown);
    frameWith(Key::Down);   // desert -> dusk
    frameWith(Key::Right);  // dusk -> canyon (wraps)
    EXPECT_EQ(
        game::Session().screens.course.cards[size_t(game::Session().screens.course.selected)].id,
        "canyon");
    frameWith(Key::Return);
    EXPECT_EQ(shell::CurrentCourse(game::Session()).id, "canyon");
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Main);
    EXPECT_EQ(game::Race().play.menuOpen, 1);

    frameWith(Key::F2);
    frameWith(Key::Escape);  // back to the menu, the course kept
    EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Main);
    EXPECT_TRUE(game::Session().screens.course.cards.empty());
    EXPECT_EQ(shell::CurrentCourse(game::Session()).id, "canyon");
    EXPECT_NE(frame::FadeState(game::Session().renderer.fade),
              frame::FadingOut);  // Escape left the screen, it did not quit
}

}  // namespace
