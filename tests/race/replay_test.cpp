// The ghost car and replays over a real lap of the course: the lap driver drives a lap with
// the chase camera on, the record is saved and read back as a fresh game would, and the
// ghost, the replay, seeking and slow motion are checked against what the car really did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "course/course.h"
#include "frame/frame.h"
#include "lap_driver.h"
#include "race_harness.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

namespace rec = platform::recorder;
race::CarState& car = game::Race().car;
using namespace lapdriver;

constexpr int kMaxFrames = 60 * 60 * 6;
constexpr float kReach = 2000.0f;  // the lap timing's reach round a checkpoint

// The car as the lap timing saw it in one frame.
struct Seen {
    double lapMs = 0.0;
    float x = 0.0f, z = 0.0f;
};

// What the chase camera did worst over the lap.
struct ChaseWorst {
    float belowGround = -1.0e9f;   // largest (ground top + clearance) - camera height
    float outsideWalls = -1.0e9f;  // largest distance past the walls' margin
    float intoObstacle = -1.0e9f;  // largest depth inside an obstacle's circle
    int frames = 0;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class ReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!racetest::StartOnRealCourse(
                {"files\\courses\\desert\\trees.bmp", "files\\courses\\desert\\trrndesert.bmp"})) {
            return;
        }
        shell::OpenCourseRecord(game::Session());
        recordPath = save::RecordPath(game::Race().recording.courseKey);
        game::Race().play.cameraView = race::CameraView::Chase;
        Driver driver(PlanLap(racetest::World()), 1);
        for (int frame = 0; frame < kMaxFrames && game::Race().lapTimer.lastLapMs < 0; ++frame) {
            driver.Steer();
            racetest::WindowEvent() = platform::PumpWindowEvents();
            car.workX = view::Round(car.x);
            car.workZ = view::Round(car.z);
            const int32_t now = race::RaceMs(game::Race().lapTimer.ticks + 1);  // this frame's tick
            const int32_t lapStart = game::Race().lapTimer.lapStartTick;
            const bool running = game::Race().lapTimer.raceStarted == 1;
            racetest::UpdateCar();
            if (running && game::Race().lapTimer.lastLapMs < 0 &&
                game::Race().lapTimer.lapStartTick == lapStart) {
                live.push_back(Seen{static_cast<double>(now - lapStart), car.x, car.z});
            }
            WatchChase(shell::PlayerCamera(game::Session()));
            rec::AdvanceTicks(frame % 3 == 0 ? 16 : 17);
            if (!driver.Progressing(frame)) {
                break;
            }
        }
        game::Race().play.cameraView = race::CameraView::Cockpit;
        lapMs = game::Race().lapTimer.lastLapMs;
        save::FinishWrites();
        fileText = ReadFile(recordPath);
        // The same lap as a game before runs wrote it: its path and replay samples.
        save::CourseRecord sampled = game::Race().recording.record;
        sampled.run = save::Run{};
        sampledText = save::FormatRecord(sampled);
    }

    void SetUp() override {
        ASSERT_FALSE(recordPath.empty()) << "the game's files are not there, or no data folder";
        ASSERT_GT(lapMs, 10000) << "the lap driver did not finish a lap";
    }

    // The chase camera of this frame against the ground, the walls and the obstacles.
    static void WatchChase(const view::Camera& camera) {
        const view::ChaseRig rig;
        chase.belowGround =
            std::max(chase.belowGround, view::GroundTopAt(racetest::Terrain(), camera.x, camera.z) +
                                            rig.groundClearance - camera.y);
        const float high = static_cast<float>(course::kWorldSize) - rig.wallMargin;
        for (float v : {camera.x, camera.z}) {
            chase.outsideWalls = std::max({chase.outsideWalls, rig.wallMargin - v, v - high});
        }
        for (const race::Obstacle& o : racetest::Track().obstacles) {
            chase.intoObstacle =
                std::max(chase.intoObstacle, o.radius - std::hypot(camera.x - o.x, camera.z - o.z));
        }
        ++chase.frames;
    }

    // Where the car really was at a lap time: between the two frames around it.
    static bool LiveAt(int32_t t, float* x, float* z) {
        for (size_t k = 1; k < live.size(); ++k) {
            if (live[k].lapMs >= t && live[k - 1].lapMs <= t) {
                const double span = live[k].lapMs - live[k - 1].lapMs;
                const float w =
                    span > 0.0 ? static_cast<float>((t - live[k - 1].lapMs) / span) : 0.0f;
                *x = live[k - 1].x + (live[k].x - live[k - 1].x) * w;
                *z = live[k - 1].z + (live[k].z - live[k - 1].z) * w;
                return true;
            }
        }
        return false;
    }

    // A fresh game's view of the course record: everything reset, the record read from disk.
    static void LoadAsAFreshGame() {
        rec::Reset();
        platform::OpenDisplay(1024, 768, "Sabulor");
        platform::OpenSound();
        platform::OpenKeyboard();
        shell::BuildGame(game::Session());
        racetest::WorldPointer() = &shell::CurrentWorld(game::Session());
        ASSERT_EQ(game::Race().recording.record.lapMs, -1);
        shell::OpenCourseRecord(game::Session());
        game::Race().play.menuOpen = 0;
        shell::RestartRace(game::Session());
    }

    // The largest distance between the ghost and the real car over the lap, every 10 ms.
    static float WorstGhostDistance() {
        float worst = 0.0f;
        for (int32_t t = 0; t <= lapMs; t += 10) {
            float x = 0.0f;
            float z = 0.0f;
            race::PathPose ghost;
            if (!LiveAt(t, &x, &z)) {
                continue;
            }
            EXPECT_TRUE(race::GhostPoseAt(game::Race().recording, t, &ghost)) << t;
            worst = std::max(worst, std::hypot(ghost.x - x, ghost.z - z));
        }
        return worst;
    }

    static inline std::string recordPath;
    static inline std::string fileText;
    static inline std::string sampledText;
    static inline int32_t lapMs = -1;
    static inline std::vector<Seen> live;
    static inline ChaseWorst chase;
};

TEST_F(ReplayTest, ChaseCameraStaysAboveTheGroundInsideTheWallsAndOutOfObstacles) {
    std::printf(
        "chase camera over %d frames: %.1f below the clearance, %.1f past the walls, "
        "%.1f into an obstacle (at most)\n",
        chase.frames, chase.belowGround, chase.outsideWalls, chase.intoObstacle);
    EXPECT_GT(chase.frames, lapMs / 20);
    EXPECT_LE(chase.belowGround, 0.01f);
    EXPECT_LE(chase.outsideWalls, 0.0f);
    EXPECT_LE(chase.intoObstacle, 0.0f);
}

TEST_F(ReplayTest, SavedRecordGivesAGhostThatDrivesWhereTheCarDrove) {
    // The record keeps the lap as its run; the ghost is that run driven again.
    ASSERT_EQ(fileText.rfind("sabulor-record 4\n", 0), 0u);  // with its sectors
    std::printf("record file: %zu bytes for a lap of %.1f s\n", fileText.size(), lapMs / 1000.0);
    LoadAsAFreshGame();
    const save::CourseRecord& record = game::Race().recording.record;
    ASSERT_EQ(record.lapMs, lapMs);
    ASSERT_EQ(record.replay.size(), record.path.size());
    const float worst = WorstGhostDistance();
    std::printf("ghost against the car: at most %.2f units apart\n", worst);
    // The samples are read back within 0.05; between them the curve stays on the car's way.
    EXPECT_LT(worst, 8.0f);
}

TEST_F(ReplayTest, RecordOfTheFirstFormatStillGivesAGhost) {
    // The same lap as an older game wrote it: version 1, three numbers a sample.
    std::istringstream in(sampledText);
    std::string line;
    std::string old;
    bool samples = false;
    while (std::getline(in, line)) {
        if (line == "sabulor-record 2") {
            line = "sabulor-record 1";
        } else if (samples && line != "end") {
            std::istringstream words(line);
            std::string x, z, heading;
            words >> x >> z >> heading;
            line = x + " " + z + " " + heading;
        }
        samples = samples || line.rfind("samples ", 0) == 0;
        old += line + "\n";
    }
    WriteFile(recordPath, old);
    LoadAsAFreshGame();
    WriteFile(recordPath, fileText);
    const save::CourseRecord& record = game::Race().recording.record;
    ASSERT_EQ(record.lapMs, lapMs);
    EXPECT_TRUE(record.replay.empty());
    EXPECT_LT(WorstGhostDistance(), 8.0f);
    // Its replay runs from the path alone.
    race::ReplayCar shown;
    ASSERT_TRUE(race::ReplayCarAt(record, lapMs / 2.0, &shown));
    EXPECT_GT(shown.state.speed, 5.0f);
}

TEST_F(ReplayTest, ReplayPassesEachCheckpointAtItsSplitWithinOneSample) {
    LoadAsAFreshGame();
    const save::CourseRecord& lap = game::Race().recording.record;
    ASSERT_EQ(lap.lapMs, lapMs);
    int checked = 0;
    for (size_t i = 1; i < racetest::Track().checkpoints.size(); ++i) {
        const int32_t split = lap.splitMs[i];
        if (split <= 0) {
            continue;  // passed before the clock started
        }
        // The first lap time at which the replayed car is within reach of the checkpoint.
        int32_t entered = -1;
        for (int32_t t = std::max(0, split - 3000); t <= std::min(lapMs, split + 3000); t += 2) {
            race::ReplayCar shown;
            ASSERT_TRUE(race::ReplayCarAt(lap, t, &shown));
            if (std::hypot(shown.pose.x - racetest::Track().checkpoints[i].x,
                           shown.pose.z - racetest::Track().checkpoints[i].z) < kReach) {
                entered = t;
                break;
            }
        }
        EXPECT_NEAR(entered, split, lap.intervalMs) << "checkpoint " << i;
        ++checked;
    }
    EXPECT_GE(checked, static_cast<int>(racetest::Track().checkpoints.size()) - 2);
}

TEST_F(ReplayTest, SeekingAndSpeedChangesLandWhereTheyShould) {
    LoadAsAFreshGame();
    race::ReplayState state;
    ASSERT_TRUE(race::StartReplay(state, game::Race().recording.record,
                                  race::ReplaySource::RecordLap,
                                  race::DrivingWorldOf(racetest::World()), 1000));
    EXPECT_FALSE(state.trackside.empty());
    struct Step {
        const char* what;
        double seekMs;  // applied first
        int speedStep;  // then
        int pause;      // 1 toggles the pause
        int32_t ticks;  // then this much time passes
        double expectMs;
    };
    const double end = lapMs;
    const Step steps[] = {
        {"plays at x1", 0, 0, 0, 1000, 1000},
        {"x2", 0, 1, 0, 1000, 3000},
        {"x4", 0, 1, 0, 500, 5000},
        {"x4 is the fastest", 0, 1, 0, 250, 6000},
        {"back to x2, then x1, x0.5", 0, -3, 0, 1000, 6500},
        {"x0.25", 0, -1, 0, 1000, 6750},
        {"x0.25 is the slowest", 0, -1, 0, 400, 6850},
        {"seek back 10 s stops at the start", -10000, 0, 0, 0, 0},
        {"seek on 10 s", 10000, 2, 0, 100, 10100},
        {"paused: the time stands", 0, 0, 1, 5000, 10100},
        {"paused seek", 10000, 0, 0, 5000, 20100},
        {"resumed", 0, 0, 1, 100, 20200},
        {"seek past the end stops at it", end, 0, 0, 0, end},
        {"playing at the end stays there", 0, 0, 0, 1000, end},
    };
    int32_t now = 1000;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.seekMs != 0.0) {
            race::SeekReplay(state, step.seekMs);
        }
        if (step.speedStep != 0) {
            race::ChangeReplaySpeed(state, step.speedStep);
        }
        if (step.pause != 0) {
            state.paused = 1 - state.paused;
        }
        now += step.ticks;
        race::StepReplay(state, now);
        EXPECT_NEAR(state.timeMs, step.expectMs, 1e-6);
    }
}

TEST_F(ReplayTest, ReplayedCarMovesAsSmoothlyAsTheLiveOne) {
    // The largest change of velocity (units a sixtieth of a second) from one frame to the next,
    // of the replayed car at 60 frames a second and of the car as it was driven, frame by frame.
    LoadAsAFreshGame();
    const save::CourseRecord& lap = game::Race().recording.record;
    auto worstChange = [](const std::vector<Seen>& seen) {
        float worst = 0.0f;
        float vx0 = 0.0f;
        float vz0 = 0.0f;
        for (size_t k = 1; k < seen.size(); ++k) {
            const float dt = static_cast<float>((seen[k].lapMs - seen[k - 1].lapMs) * 0.06);
            if (dt <= 0.0f) {
                continue;
            }
            const float vx = (seen[k].x - seen[k - 1].x) / dt;
            const float vz = (seen[k].z - seen[k - 1].z) / dt;
            if (k >= 2) {
                worst = std::max(worst, std::hypot(vx - vx0, vz - vz0));
            }
            vx0 = vx;
            vz0 = vz;
        }
        return worst;
    };
    std::vector<Seen> replayed;
    for (int frame = 0; frame * 50 <= lapMs * 3; ++frame) {
        const double t = frame * 50.0 / 3.0;
        race::ReplayCar shown;
        ASSERT_TRUE(race::ReplayCarAt(lap, t, &shown));
        replayed.push_back(Seen{t, shown.pose.x, shown.pose.z});
    }
    std::vector<Seen> driven(live.begin(), live.end());
    const float replayWorst = worstChange(replayed);
    const float liveWorst = worstChange(driven);
    std::printf(
        "largest frame-to-frame change of velocity: replayed %.2f, live %.2f units a "
        "frame\n",
        replayWorst, liveWorst);
    EXPECT_LE(replayWorst, liveWorst * 1.25f + 0.5f);
}

TEST_F(ReplayTest, SessionKeepsEveryLapAndTheRecordLapForReplays) {
    LoadAsAFreshGame();
    EXPECT_TRUE(game::Race().recording.sessionLaps.empty());  // laps are kept in memory only
    // Only the record: both choices show it.
    EXPECT_EQ(race::ReplayLap(game::Race().recording, race::ReplaySource::LastLap),
              &game::Race().recording.record);
    EXPECT_EQ(race::ReplayLap(game::Race().recording, race::ReplaySource::RecordLap),
              &game::Race().recording.record);
    game::Race().recording.sessionLaps.push_back(game::Race().recording.record);
    game::Race().recording.sessionLaps.back().lapMs += 5000;
    EXPECT_EQ(race::ReplayLap(game::Race().recording, race::ReplaySource::LastLap),
              &game::Race().recording.sessionLaps.back());
    EXPECT_EQ(race::ReplayLap(game::Race().recording, race::ReplaySource::RecordLap),
              &game::Race().recording.record);
    const size_t bytes = game::Race().recording.record.path.size() *
                         (sizeof(save::PathSample) + sizeof(save::ReplaySample));
    std::printf("replay in memory: %zu bytes for %.1f s (%.0f bytes for two minutes)\n", bytes,
                lapMs / 1000.0, bytes * 120000.0 / lapMs);
}

}  // namespace
