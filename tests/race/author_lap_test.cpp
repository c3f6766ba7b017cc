// A player's course without an author run: the course loads and plays without targets, its
// first full lap is written as its author.run (and sets the targets), and the course then
// checks as validated with that lap's time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lap_driver.h"
#include "race_harness.h"
#include "save/save.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;

class AuthorLapTest : public racetest::RaceTest {};

TEST_F(AuthorLapTest, TheFirstFullLapOfAPlayersCourseBecomesItsAuthorRun) {
    const fs::path folder = fs::path(save::DataFolder()) / "courses" / "mine";
    fs::create_directories(folder.parent_path());
    fs::copy(fs::path(SABULOR_SOURCE_DIR) / "files/courses/canyon", folder,
             fs::copy_options::recursive);
    fs::remove(folder / "author.run");

    ASSERT_TRUE(racetest::StartOnCourse("mine"));
    shell::OpenCourseRecord(game::Session());
    EXPECT_EQ(game::Race().recording.validating, 1);
    EXPECT_EQ(game::Race().recording.targets.goldMs, -1);
    lapdriver::Driver driver(lapdriver::PlanLap(shell::CurrentWorld(game::Session())), 2);
    for (int frame = 0; frame < 60 * 60 * 4 && game::Race().recording.sessionLaps.empty();
         ++frame) {
        driver.Steer();
        RunFrame();
    }
    ASSERT_EQ(game::Race().recording.sessionLaps.size(), 1u);
    const int32_t lapMs = game::Race().recording.sessionLaps.back().lapMs;
    EXPECT_EQ(game::Race().recording.message.kind, race::MessageKind::Validated);
    EXPECT_EQ(game::Race().recording.targets.authorMs, lapMs);
    EXPECT_EQ(game::Race().recording.validating, 0);
    EXPECT_TRUE(game::Race().recording.authorLap.commands.empty());  // handed to the writer
    save::FinishWrites();
    ASSERT_TRUE(fs::exists(folder / "author.run"));

    // The course now checks as validated by that lap; a built-in course is never rewritten.
    const race::World& world = shell::CurrentWorld(game::Session());
    const shell::AuthorRun author =
        shell::CheckAuthorRun(world.course, world, shell::CourseKey(world.course));
    EXPECT_EQ(author.state, shell::AuthorRunState::Verified) << author.line;
    EXPECT_EQ(author.lapMs, lapMs);
    course::CourseInfo canyon;
    std::vector<std::string> problems;
    ASSERT_TRUE(shell::ReadCheckedCourse(game::Session(), "canyon", &canyon, &problems));
    shell::AuthorRun missing;
    EXPECT_FALSE(shell::ValidatedByDriving(canyon, missing));
    EXPECT_TRUE(shell::ValidatedByDriving(world.course, missing));
}

}  // namespace
