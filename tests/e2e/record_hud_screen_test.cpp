// The record HUD on the real renderer (SDL2 offscreen window, OpenGL): the real world and HUD
// art, a course record with its ghost path, a lap in progress with some checkpoints passed, and
// each kind of message in the band at the top of the view. The frame is read back and checked
// for the colours the player is meant to see: green ahead, red behind, gold news, the cyan
// record line and ghost, the pink checkpoint dots. With SABULOR_SHOTS set to a folder, each
// frame is also written there as a JPEG to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

constexpr int kGrab = 950;
constexpr int32_t kRecordLapMs = 95000;
constexpr int32_t kLapSoFarMs = 20000;

struct Box {
    int x, y, w, h;
};
constexpr Box kBand{312, 84, 400, 40};
constexpr Box kMap{18, 18, 134, 134};
constexpr Box kRecordLine{704, 170, 320, 45};
constexpr Box kCounterLine{704, 215, 320, 45};

int R(int c) {
    return c & 255;
}
int G(int c) {
    return (c >> 8) & 255;
}
int B(int c) {
    return (c >> 16) & 255;
}
bool Green(int c) {
    return G(c) > 150 && R(c) < 140 && B(c) < 140;
}
bool Red(int c) {
    return R(c) > 180 && G(c) < 120 && B(c) < 120;
}
bool Gold(int c) {
    return R(c) > 200 && G(c) > 140 && B(c) < 110;
}
bool Cyan(int c) {
    return R(c) < 140 && G(c) > 170 && B(c) > 200;
}
bool Pink(int c) {
    return R(c) > 200 && G(c) < 110 && B(c) > 150;
}
bool White(int c) {
    return R(c) > 220 && G(c) > 210 && B(c) > 180;
}

class RecordHudScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        opened = shell::OpenGameScreen(1024, 768, 32, "Sabulor") == 0 &&
                 platform::FileSize("files\\msgfont.bmp") > 0;
        if (!opened) {
            return;
        }
        shell::BuildGame(game::Session());
        shell::RestartRace(game::Session());
        game::Race().play.menuOpen = 0;
        MakeRecord();
        for (int i = 0; i < 90; ++i) {
            shell::RunFrame(game::Session());  // the fade-in from black ends
        }
    }
    static void TearDownTestSuite() {
        shell::Shutdown(game::Session());
    }

    void SetUp() override {
        if (!opened) {
            FAIL() << "no display or no game files: " << platform::LastError();
        }
    }

    // A record whose path runs through the checkpoints in list order and back to the start
    // line at an even pace over the lap.
    static void MakeRecord() {
        std::vector<race::Checkpoint> points(
            shell::CurrentWorld(game::Session()).track.checkpoints.begin(),
            shell::CurrentWorld(game::Session()).track.checkpoints.end());
        points.push_back(shell::CurrentWorld(game::Session()).track.checkpoints[0]);
        std::vector<float> along(1, 0.0f);
        for (size_t i = 1; i < points.size(); ++i) {
            along.push_back(along.back() + std::hypot(points[i].x - points[i - 1].x,
                                                      points[i].z - points[i - 1].z));
        }
        save::CourseRecord& record = game::Race().recording.record;
        record.lapMs = kRecordLapMs;
        record.intervalMs = race::kPathIntervalMs;
        record.splitMs.assign(shell::CurrentWorld(game::Session()).track.checkpoints.size(), -1);
        for (size_t i = 1; i < shell::CurrentWorld(game::Session()).track.checkpoints.size(); ++i) {
            record.splitMs[i] = static_cast<int32_t>(along[i] / along.back() * kRecordLapMs);
        }
        record.path.clear();
        for (int32_t t = 0; t <= kRecordLapMs; t += record.intervalMs) {
            const float s = static_cast<float>(t) / kRecordLapMs * along.back();
            size_t k = 1;
            while (k + 1 < along.size() && along[k] < s) {
                ++k;
            }
            const float f = (s - along[k - 1]) / std::max(1.0f, along[k] - along[k - 1]);
            record.path.push_back(
                save::PathSample{points[k - 1].x + (points[k].x - points[k - 1].x) * f,
                                 points[k - 1].z + (points[k].z - points[k - 1].z) * f, 0.0f});
        }
    }

    // The lap so far: kLapSoFarMs in, the first three checkpoints passed.
    static void LapInProgress() {
        game::Race().lapTimer.raceStarted = 1;
        game::Race().lapTimer.lapStartTick =
            race::RaceNow(game::Race().lapTimer) - kLapSoFarMs;  // race time
        game::Race().lapTimer.pausedMs = 0;
        for (size_t i = 1; i < shell::CurrentWorld(game::Session()).track.checkpoints.size(); ++i) {
            shell::CurrentWorld(game::Session()).track.checkpoints[i].passed = i <= 3 ? 1 : 0;
        }
    }

    static void Show(race::MessageKind kind, int32_t deltaMs, int32_t hasDelta, int32_t count) {
        static int32_t serial = 1000000;  // far from the game's own
        race::RaceMessage& message = game::Race().recording.message;
        message.kind = kind;
        message.deltaMs = deltaMs;
        message.hasDelta = hasDelta;
        message.count = count;
        message.startTick = platform::Ticks();
        message.serial = ++serial;
        if (kind == race::MessageKind::Missed) {
            game::Race().recording.missedShown = 1;
            game::Race().recording.missedTick = platform::Ticks();
        }
        shell::RunFrame(game::Session());
        shell::RunFrame(game::Session());
        ASSERT_TRUE(platform::GrabScreen(kGrab, 0, 0, 1024, 768));
    }

    static int Count(const Box& box, bool (*test)(int)) {
        int n = 0;
        platform::BeginDrawing(kGrab);
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) {
                n += test(platform::ReadPixel(x, y)) ? 1 : 0;
            }
        }
        platform::EndDrawing();
        return n;
    }

    static void Keep(const char* name) {
        const char* folder = std::getenv("SABULOR_SHOTS");
        if (folder != nullptr && folder[0] != '\0') {
            platform::SaveSpriteJpeg(kGrab, std::string(folder) + "/" + name + ".jpg", 10);
        }
    }

    static bool opened;
};

bool RecordHudScreen::opened = false;

TEST_F(RecordHudScreen, SplitAheadIsGreenAndBehindIsRed) {
    LapInProgress();
    Show(race::MessageKind::Split, -1300, 1, 0);
    Keep("split_ahead");
    EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()), "-00:01.3");
    EXPECT_GT(Count(kBand, Green), 300);
    EXPECT_LT(Count(kBand, Red), 30);

    Show(race::MessageKind::Split, 800, 1, 0);
    Keep("split_behind");
    EXPECT_GT(Count(kBand, Red), 300);
    EXPECT_LT(Count(kBand, Green), 30);
}

TEST_F(RecordHudScreen, NewRecordIsGoldWithTheGainInGreen) {
    LapInProgress();
    Show(race::MessageKind::NewRecord, -1300, 1, 0);
    Keep("new_record");
    EXPECT_GT(Count(kBand, Gold), 300);
    EXPECT_GT(Count(kBand, Green), 200);
}

// A lap that earns a better medal names it in gold and the target it beat in green; the lap
// that validates a player's course gives the author time the same way.
TEST_F(RecordHudScreen, MedalAndValidationAreGoldWithTheTimeInGreen) {
    LapInProgress();
    game::Race().recording.message.lapMs = 97200;
    Show(race::MessageKind::Medal, -1200, 1, static_cast<int32_t>(save::Medal::Gold));
    Keep("gold_medal");
    EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()), "GOLD MEDAL 01:37.2");
    EXPECT_GT(Count(kBand, Gold), 300);
    EXPECT_GT(Count(kBand, Green), 200);

    game::Race().recording.message.lapMs = 118683;
    Show(race::MessageKind::Validated, 0, 0, 0);
    Keep("course_validated");
    EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()),
              "COURSE VALIDATED, AUTHOR 01:58.6");
    EXPECT_GT(Count(kBand, Gold), 300);
    EXPECT_GT(Count(kBand, Green), 100);
}

TEST_F(RecordHudScreen, RecordLineCounterDotsAndGhostAreDrawn) {
    LapInProgress();
    Show(race::MessageKind::Missed, 0, 0, 9);
    Keep("missed_dots_ghost_counter");
    EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()), "9 CHECKPOINTS MISSED");
    EXPECT_GT(Count(kBand, Red), 300);
    EXPECT_EQ(game::Session().texts.record, "R 01:35.0");
    EXPECT_GT(Count(kRecordLine, Cyan), 300);
    EXPECT_EQ(game::Session().texts.counter, "CP 3/12");
    EXPECT_GT(Count(kCounterLine, White), 200);
    // Nine dots of 4 x 4 and the ghost's plus sign, 9 across with arms 3 wide (less what the
    // car's marker covers).
    EXPECT_GE(Count(kMap, Pink), 9 * 16 - 16);
    EXPECT_GE(Count(kMap, Cyan), 20);
}

}  // namespace
