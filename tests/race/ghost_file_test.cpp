// Ghost files: a run with the player's name and the date, sealed; brought in, each one is
// driven again on the course before it counts, and each refusal is one line. The cases are
// made from the desert's committed author run.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "race/race.h"
#include "race/world.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

// Binary mode keeps the bytes and line ends as they are on disk. A file that cannot be opened
// yields an empty string, so it is the caller's parse or check that notices.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Works on its own copy and changes only the first match. If the wanted text is absent, the test
// is marked failed but goes on with the text unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class GhostFileTest : public ::testing::Test {
protected:
    // The data root must be set before the course is read, and the world and key both come from
    // the info_ that read fills. A failed ASSERT here makes GoogleTest skip the test body, so no
    // test runs on a half-built fixture.
    void SetUp() override {
        shell::DataPlaces places;
        places.commandLine = SABULOR_SOURCE_DIR;
        shell::UseDataRoot(places);
        std::vector<std::string> problems;
        ASSERT_TRUE(shell::ReadCheckedCourse(game::Session(), "desert", &info_, &problems));
        world_ = shell::LoadDrivingWorld(info_);
        key_ = shell::CourseKey(info_);
        const std::string text =
            ReadText(std::string(SABULOR_SOURCE_DIR) + "/files/courses/desert/author.run");
        std::string why;
        ASSERT_TRUE(save::ParseRun(text, &author_.run, &why)) << why;
        // Only the run was parsed, so the name and date are supplied here. The cases below search
        // for this exact name.
        author_.player = "Ana";
        author_.date = "2026-12-18";
    }
    race::CheckedRun Check(const std::string& text) {
        return race::CheckRunText(text, key_, world_->scene.terrain, world_->track,
                                  course::kWorldSize);
    }
    course::CourseInfo info_;
    std::unique_ptr<race::World> world_;
    std::string key_;
    save::Ghost author_;
};

TEST_F(GhostFileTest, EachFileCountsOrIsRefusedWithItsLine) {
    const std::string ghost = save::FormatGhost(author_);
    save::Ghost slower = author_;
    // Changed before formatting, so the seal matches the false time and only driving the commands
    // again can expose it.
    slower.run.lapMs += 1000;
    save::Ghost otherState = author_;
    // Flipping one bit always gives a different hash, while the lap time stays true, so the end
    // state is the only false claim.
    otherState.run.stateHash ^= 1;
    save::Ghost newer = author_;
    newer.run.simulationVersion = save::kSimulationVersion + 1;
    const std::string canyon =
        ReadText(std::string(SABULOR_SOURCE_DIR) + "/files/courses/canyon/author.run");
    // Searching with the leading newline finds the line that starts with the word. With that
    // newline at 40 and the next at 52, this takes 52 - 40 - 1 = 11 characters from 41, without
    // either newline.
    const std::string lap =
        ghost.substr(ghost.find("\nlap ") + 1,
                     ghost.find('\n', ghost.find("\nlap ") + 1) - ghost.find("\nlap ") - 1);

    struct Case {
        const char* name;
        std::string text;
        race::RunRefusal refusal;
        const char* line;  // part of the line
    };
    // Edits made with Replace come after sealing and break the seal, while changed ghosts passed
    // to FormatGhost are sealed with their false claims. The edited format number still expects
    // Newer rather than Tampered, so the format has to be judged ahead of the seal.
    const Case cases[] = {
        {"a sealed ghost", ghost, race::RunRefusal::None, " by Ana"},
        {"a plain run", save::FormatRun(author_.run), race::RunRefusal::None, "a lap of "},
        {"another course's", canyon, race::RunRefusal::OtherCourse, "a lap of another course"},
        {"the name changed", Replace(ghost, "player Ana", "player Bob"), race::RunRefusal::Tampered,
         "changed after it was written"},
        {"the time changed", Replace(ghost, lap, lap + "1"), race::RunRefusal::Tampered,
         "changed after it was written"},
        {"a slower time claimed, sealed again", save::FormatGhost(slower),
         race::RunRefusal::TimeNotReproduced, "its commands do not drive the "},
        {"another end claimed, sealed again", save::FormatGhost(otherState),
         race::RunRefusal::Tampered, "does not end in the state it claims"},
        {"a newer simulation", save::FormatGhost(newer), race::RunRefusal::Newer,
         "made by a newer version of the game"},
        {"a newer run format", Replace(ghost, "sabulor-run 1", "sabulor-run 7"),
         race::RunRefusal::Newer, "made by a newer version of the game"},
        {"a commands line cut", Replace(ghost, "\nend\n", "\n"), race::RunRefusal::Tampered,
         "changed after it was written"},
        {"a picture", "\x89PNG\r\n\x1a\n", race::RunRefusal::NotARun, "not a Sabulor run"},
        {"empty", "", race::RunRefusal::NotARun, "not a Sabulor run"},
    };
    for (const Case& c : cases) {
        const race::CheckedRun checked = Check(c.text);
        EXPECT_EQ(checked.refusal, c.refusal) << c.name << ": " << checked.line;
        EXPECT_NE(checked.line.find(c.line), std::string::npos) << c.name << ": " << checked.line;
        // Holds for accepted runs as well as refused ones.
        EXPECT_EQ(checked.line.find('\n'), std::string::npos) << c.name;
    }
    // A run of an older simulation cannot be written by this game's files: checked as read.
    save::Ghost older = author_;
    older.run.simulationVersion = save::kSimulationVersion - 1;
    const race::CheckedRun checked =
        race::CheckRun(older, key_, world_->scene.terrain, world_->track, course::kWorldSize);
    EXPECT_EQ(checked.refusal, race::RunRefusal::OlderSimulation);
    EXPECT_NE(checked.line.find("driven on an older version of the game"), std::string::npos);
}

TEST_F(GhostFileTest, GhostsReadBackWithTheirNameAndDate) {
    save::Ghost ghost = author_;
    ghost.player = std::string("  Zo\x01\xc3\xab ") + std::string(40, 'x');
    save::Ghost back;
    std::string why;
    ASSERT_EQ(save::ParseGhost(save::FormatGhost(ghost), &back, &why), save::GhostRead::Sealed)
        << why;
    // Leading spaces go and each of the three odd bytes becomes its own question mark, even the
    // two that form one UTF-8 letter. The name is then cut to 32 bytes: 2 + 3 + 1 + 26.
    EXPECT_EQ(back.player, "Zo??? " + std::string(26, 'x'));
    EXPECT_EQ(back.date, "2026-12-18");
    EXPECT_EQ(back.run.commands, ghost.run.commands);
    // A game that reads only runs reads the ghost as its run.
    save::Run run;
    EXPECT_TRUE(save::ParseRun(save::FormatGhost(ghost), &run, &why)) << why;
    EXPECT_EQ(save::GhostFileName("desert", 118683), "desert-01m58s683.sabulor-run");
    // Minutes do not roll over into hours: 3723004 ms is 62 minutes, 3 seconds and 4 ms, with the
    // last padded to three digits.
    EXPECT_EQ(save::GhostFileName("canyon", 3723004), "canyon-62m03s004.sabulor-run");
}

}  // namespace
