// Checkpoint guidance on the real course: the counter in the lap-time panel, the dots of the
// unpassed checkpoints on the map and the message when the start line is reached with
// checkpoints left. The car is put at the checkpoints one frame at a time (the order does not
// matter to the game), with a frame away from them all in between.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hud/hud.h"
#include "race_harness.h"
#include "support/session.h"

namespace {

namespace rec = platform::recorder;
race::CarState& car = game::Race().car;

constexpr uint32_t kDotColour = 255 + 40 * 256 + 200 * 65536;
constexpr int kSheetQuad = 189;
constexpr float kMenuFootTop = 680.0f;

class GuidanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!racetest::StartOnRealCourse(
                {"files\\courses\\desert\\trees.bmp", "files\\msgfont.bmp"})) {
            FAIL() << "the game's files are not there yet";
        }
        count_ = racetest::Track().checkpoints.size() - 1;
        ASSERT_GE(count_, 3u);
        away_ = FarFromEveryCheckpoint();
    }

    // A place more than the reach radius from the start line and every checkpoint.
    static race::Checkpoint FarFromEveryCheckpoint() {
        race::Checkpoint best;
        float bestDistance = 0.0f;
        for (float x = 3000.0f; x < 50000.0f; x += 1000.0f) {
            for (float z = 3000.0f; z < 50000.0f; z += 1000.0f) {
                float nearest = 1e9f;
                for (const race::Checkpoint& cp : racetest::Track().checkpoints) {
                    nearest = std::min(nearest, std::hypot(cp.x - x, cp.z - z));
                }
                if (nearest > bestDistance) {
                    bestDistance = nearest;
                    best.x = x;
                    best.z = z;
                }
            }
        }
        return best;
    }

    // One driving frame with the car standing at (x, z).
    static void FrameAt(float x, float z) {
        car.x = x;
        car.z = z;
        car.speed = 0.0f;
        racetest::WindowEvent() = platform::PumpWindowEvents();
        car.workX = view::Round(car.x);
        car.workZ = view::Round(car.z);
        racetest::UpdateCar();
        rec::AdvanceTicks(17);
    }

    void Visit(size_t index) {
        FrameAt(away_.x, away_.z);
        FrameAt(racetest::Track().checkpoints[index].x, racetest::Track().checkpoints[index].z);
    }

    static void DrawHud() {
        rec::ClearLog();
        game::DrawHud(racetest::World(), platform::Ticks());
    }

    static std::vector<rec::Drawn2D> Dots() {
        std::vector<rec::Drawn2D> dots;
        for (const rec::Drawn2D& d : rec::GetLog().drawing) {
            if (d.kind == rec::Drawn2D::Fill && d.colour == kDotColour) {
                dots.push_back(d);
            }
        }
        return dots;
    }

    static std::string Counter(size_t passed, size_t count) {
        return "CP " + std::to_string(passed) + "/" + std::to_string(count);
    }

    size_t count_ = 0;
    race::Checkpoint away_;
};

TEST_F(GuidanceTest, CounterCountsUpFromTheStartLineAndStartsAgainOnANewLap) {
    DrawHud();
    EXPECT_EQ(game::Session().texts.counter, "") << "shown before the clock starts";
    Visit(0);
    DrawHud();
    EXPECT_EQ(game::Session().texts.counter, Counter(0, count_));
    // Backwards through the list: the order does not matter.
    for (size_t i = count_; i >= 1; --i) {
        Visit(i);
        DrawHud();
        EXPECT_EQ(game::Session().texts.counter, Counter(count_ - i + 1, count_));
    }
    Visit(0);
    EXPECT_GE(game::Race().lapTimer.lastLapMs, 0) << "the lap did not end";
    DrawHud();
    EXPECT_EQ(game::Session().texts.counter, Counter(0, count_));

    // Hidden with the menu open, like the rest of the race HUD.
    game::Race().play.menuOpen = 1;
    DrawHud();
    // The menu's foot line at the bottom of the screen is the only sheet text left.
    for (const rec::DrawnQuad& quad : rec::GetLog().quads) {
        if (quad.quadId == kSheetQuad) {
            EXPECT_GE(quad.corners[0].y, kMenuFootTop);
        }
    }
    EXPECT_TRUE(Dots().empty());
}

TEST_F(GuidanceTest, MissedCheckpointsAreCalledOutAtTheStartLineAndTheirDotsBlink) {
    struct Case {
        const char* name;
        std::vector<size_t> skipped;
        const char* message;
    };
    const Case cases[] = {
        {"one", {2}, "1 CHECKPOINT MISSED"},
        {"two", {1, 3}, "2 CHECKPOINTS MISSED"},
        {"all", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::RestartRace(game::Session());
        std::vector<size_t> skipped = c.skipped;
        if (c.message == nullptr) {
            for (size_t i = 1; i <= count_; ++i) {
                skipped.push_back(i);
            }
        }
        const std::string message =
            c.message != nullptr ? c.message : std::to_string(count_) + " CHECKPOINTS MISSED";
        Visit(0);
        const int32_t lapStart = game::Race().lapTimer.lapStartTick;
        for (size_t i = 1; i <= count_; ++i) {
            if (std::find(skipped.begin(), skipped.end(), i) == skipped.end()) {
                Visit(i);
            }
        }
        Visit(0);
        DrawHud();
        EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()), message);
        EXPECT_EQ(game::Race().lapTimer.lastLapMs, -1) << "the lap ended";
        EXPECT_EQ(game::Race().lapTimer.lapStartTick, lapStart);

        // One dot per unpassed checkpoint, where the car's marker would be drawn there.
        std::vector<rec::Drawn2D> dots = Dots();
        ASSERT_EQ(dots.size(), skipped.size());
        for (size_t k = 0; k < skipped.size(); ++k) {
            const race::Checkpoint& cp = racetest::Track().checkpoints[skipped[k]];
            EXPECT_EQ(dots[k].x + 2, view::Round(cp.x / 400.0f + 20.0f)) << "checkpoint " << k;
            EXPECT_EQ(dots[k].y + 2, view::Round(148.0f - cp.z / 400.0f)) << "checkpoint " << k;
        }
        // Staying on the start line says nothing more; the dots blink for about three seconds.
        const int32_t serial = game::Race().recording.message.serial;
        FrameAt(racetest::Track().checkpoints[0].x, racetest::Track().checkpoints[0].z);
        EXPECT_EQ(game::Race().recording.message.serial, serial);
        int shown = 0;
        int hidden = 0;
        for (int t = 0; t < 2900; t += 50) {
            rec::AdvanceTicks(50);
            DrawHud();
            (Dots().empty() ? hidden : shown) += 1;
        }
        EXPECT_GT(shown, 10);
        EXPECT_GT(hidden, 10);
        rec::AdvanceTicks(500);
        DrawHud();
        EXPECT_EQ(hud::MessageText(game::Race().recording, platform::Ticks()), "");
        EXPECT_EQ(Dots().size(), skipped.size());

        // Passing the missed ones and coming back ends the lap, and every dot is back.
        for (size_t i : skipped) {
            Visit(i);
        }
        Visit(0);
        EXPECT_GE(game::Race().lapTimer.lastLapMs, 0);
        DrawHud();
        EXPECT_EQ(Dots().size(), count_);
    }
}

}  // namespace
