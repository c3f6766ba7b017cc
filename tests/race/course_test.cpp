// A lap of the real course: the world built from the game's files, the car put at its start
// place, and a simple driver. The driver knows only what the game knows: the checkpoints, the
// obstacles and the ground. It plans a way between the checkpoints over a grid that prefers
// level, clear ground (the road), orders the checkpoints by nearest neighbour from the start
// line on those travel costs (tidied by 2-opt), then follows the way: it steers at a point
// ahead, brakes before sharp turns and throttles up on the straights.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hud/hud.h"
#include "race_harness.h"
#include "save/save.h"

namespace {

using racetest::Key;
namespace rec = platform::recorder;
using race::car;

constexpr int kMaxFrames = 60 * 60 * 6;  // six minutes of play
constexpr int kCells = 256;              // planning grid over the world
constexpr float kCellSize = 200.0f;

struct Point {
    float x = 0.0f, z = 0.0f;
};

float Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Bearing from one point to another: 0 along +z, 90 along +x.
float Bearing(Point from, Point to) {
    return std::atan2(to.x - from.x, to.z - from.z) * 57.29578f;
}

// Signed difference a - b in (-180, 180].
float AngleDiff(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    }
    if (d <= -180.0f) {
        d += 360.0f;
    }
    return d;
}

int CellOf(Point p) {
    const int i = std::clamp(static_cast<int>(p.x / kCellSize), 0, kCells - 1);
    const int j = std::clamp(static_cast<int>(p.z / kCellSize), 0, kCells - 1);
    return j * kCells + i;
}

Point CentreOf(int cell) {
    return Point{(static_cast<float>(cell % kCells) + 0.5f) * kCellSize,
                 (static_cast<float>(cell / kCells) + 0.5f) * kCellSize};
}

// Cost of driving through each cell per unit of way: steep or uneven ground, obstacles and
// the edge of the world cost more.
std::vector<float> CellCosts() {
    std::vector<float> cost(kCells * kCells, 1.0f);
    for (int cell = 0; cell < kCells * kCells; ++cell) {
        const Point c = CentreOf(cell);
        const auto h = [&](float dx, float dz) {
            return scene::TerrainHeightAt(view::Round(c.x + dx), view::Round(c.z + dz));
        };
        const float gx = (h(150.0f, 0.0f) - h(-150.0f, 0.0f)) / 300.0f;
        const float gz = (h(0.0f, 150.0f) - h(0.0f, -150.0f)) / 300.0f;
        cost[static_cast<size_t>(cell)] = 1.0f + 60.0f * (gx * gx + gz * gz);
        if (c.x < 600.0f || c.z < 600.0f || c.x > 50600.0f || c.z > 50600.0f) {
            cost[static_cast<size_t>(cell)] += 100.0f;
        }
    }
    for (const race::Obstacle& o : race::obstacles) {
        const float reach = o.radius + 350.0f;
        for (int cell = 0; cell < kCells * kCells; ++cell) {
            if (Distance(CentreOf(cell), Point{o.x, o.z}) < reach) {
                cost[static_cast<size_t>(cell)] += 100.0f;
            }
        }
    }
    return cost;
}

// Cheapest ways from one cell to every cell (Dijkstra over 8 neighbours).
struct Ways {
    std::vector<float> cost;
    std::vector<int> previous;
};

Ways WaysFrom(int source, const std::vector<float>& cellCost) {
    Ways ways{std::vector<float>(kCells * kCells, 1e30f), std::vector<int>(kCells * kCells, -1)};
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    ways.cost[static_cast<size_t>(source)] = 0.0f;
    open.push({0.0f, source});
    while (!open.empty()) {
        const auto [cost, cell] = open.top();
        open.pop();
        if (cost > ways.cost[static_cast<size_t>(cell)]) {
            continue;
        }
        const int i = cell % kCells, j = cell / kCells;
        for (int dj = -1; dj <= 1; ++dj) {
            for (int di = -1; di <= 1; ++di) {
                const int ni = i + di, nj = j + dj;
                if ((di == 0 && dj == 0) || ni < 0 || nj < 0 || ni >= kCells || nj >= kCells) {
                    continue;
                }
                const int next = nj * kCells + ni;
                const float step = (di != 0 && dj != 0) ? 1.4142f : 1.0f;
                const float through = cost + step * 0.5f *
                                                 (cellCost[static_cast<size_t>(cell)] +
                                                  cellCost[static_cast<size_t>(next)]);
                if (through < ways.cost[static_cast<size_t>(next)]) {
                    ways.cost[static_cast<size_t>(next)] = through;
                    ways.previous[static_cast<size_t>(next)] = cell;
                    open.push({through, next});
                }
            }
        }
    }
    return ways;
}

float TourCost(const std::vector<int>& tour, const std::vector<std::vector<float>>& legs) {
    float total = 0.0f;
    for (size_t i = 0; i < tour.size(); ++i) {
        total +=
            legs[static_cast<size_t>(tour[i])][static_cast<size_t>(tour[(i + 1) % tour.size()])];
    }
    return total;
}

struct Plan {
    std::vector<int> order;  // checkpoint indexes in driving order, start line (0) first
    std::vector<Point> way;  // the way from the start line round to it again
};

// The lap's checkpoint order and the way through them.
Plan PlanLap() {
    const size_t n = race::checkpoints.size();
    const std::vector<float> cellCost = CellCosts();
    std::vector<Ways> ways;
    for (const race::Checkpoint& cp : race::checkpoints) {
        ways.push_back(WaysFrom(CellOf(Point{cp.x, cp.z}), cellCost));
    }
    std::vector<std::vector<float>> legs(n, std::vector<float>(n, 0.0f));
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            const race::Checkpoint& cp = race::checkpoints[b];
            legs[a][b] = ways[a].cost[static_cast<size_t>(CellOf(Point{cp.x, cp.z}))];
        }
    }
    // Nearest neighbour from the start line, then 2-opt.
    Plan plan;
    plan.order = {0};
    std::vector<bool> used(n, false);
    used[0] = true;
    for (size_t step = 1; step < n; ++step) {
        size_t best = 0;
        for (size_t i = 1; i < n; ++i) {
            if (!used[i] && (best == 0 || legs[static_cast<size_t>(plan.order.back())][i] <
                                              legs[static_cast<size_t>(plan.order.back())][best])) {
                best = i;
            }
        }
        used[best] = true;
        plan.order.push_back(static_cast<int>(best));
    }
    for (bool improved = true; improved;) {
        improved = false;
        for (size_t i = 1; i + 1 < plan.order.size(); ++i) {
            for (size_t j = i + 1; j < plan.order.size(); ++j) {
                std::vector<int> candidate = plan.order;
                std::reverse(candidate.begin() + static_cast<long>(i),
                             candidate.begin() + static_cast<long>(j) + 1);
                if (TourCost(candidate, legs) < TourCost(plan.order, legs) - 1.0f) {
                    plan.order = candidate;
                    improved = true;
                }
            }
        }
    }
    // Cells of each leg, walked back from its end.
    auto leg = [&](int from, int to) {
        std::vector<Point> points;
        const race::Checkpoint& end = race::checkpoints[static_cast<size_t>(to)];
        for (int cell = CellOf(Point{end.x, end.z}); cell >= 0;
             cell = ways[static_cast<size_t>(from)].previous[static_cast<size_t>(cell)]) {
            points.push_back(CentreOf(cell));
        }
        std::reverse(points.begin(), points.end());
        return points;
    };
    // The car faces +x at the start: drive the round that leaves the start line that way.
    const std::vector<Point> first = leg(0, plan.order[1]);
    const std::vector<Point> last = leg(0, plan.order.back());
    const size_t probe = 10;
    if (last.size() > probe && first.size() > probe &&
        last[probe].x - last[0].x > first[probe].x - first[0].x) {
        std::reverse(plan.order.begin() + 1, plan.order.end());
    }
    for (size_t k = 0; k < plan.order.size(); ++k) {
        const std::vector<Point> points =
            leg(plan.order[k], plan.order[(k + 1) % plan.order.size()]);
        plan.way.insert(plan.way.end(), points.begin(), points.end());
    }
    // Smooth the grid's 45-degree steps into a line a car can follow.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<Point> smooth = plan.way;
        const size_t m = plan.way.size();
        for (size_t i = 0; i < m; ++i) {
            Point sum;
            for (int d = -3; d <= 3; ++d) {
                const long index = static_cast<long>(i + m) + d;
                const Point& p = plan.way[static_cast<size_t>(index) % m];
                sum.x += p.x;
                sum.z += p.z;
            }
            smooth[i] = Point{sum.x / 7.0f, sum.z / 7.0f};
        }
        plan.way = smooth;
    }
    return plan;
}

// Speed the car may carry into a turn of the given size.
float CornerSpeed(float turn) {
    const float a = std::fabs(turn);
    if (a < 20.0f) {
        return 200.0f;
    }
    if (a < 45.0f) {
        return 70.0f;
    }
    if (a < 90.0f) {
        return 45.0f;
    }
    return 30.0f;
}

// Follows the planned way round the course, lap after lap: steers at a point ahead along the
// way, brakes before sharp turns and throttles up on the straights.
struct Driver {
    std::vector<Point> way;
    size_t nearest = 0;
    Point last;

    Driver(const Plan& plan, int laps) : last{car.x, car.z} {
        // Before the start line the way is the straight line to it.
        way = {Point{car.x, car.z}};
        for (int lap = 0; lap < laps; ++lap) {
            way.insert(way.end(), plan.way.begin(), plan.way.end());
        }
        way.push_back(way[1]);
    }

    // Sets the keys for the next frame.
    void Steer() {
        const Point here{car.x, car.z};
        // The nearest point of the way a little ahead of the last one.
        size_t best = nearest;
        for (size_t k = nearest; k < std::min(way.size(), nearest + 40); ++k) {
            if (Distance(here, way[k]) < Distance(here, way[best])) {
                best = k;
            }
        }
        nearest = best;
        // Steer at a point ahead along the way.
        const float lookAhead = 900.0f + std::fabs(car.speed) * 8.0f;
        size_t aim = nearest;
        for (float along = 0.0f; aim + 1 < way.size() && along < lookAhead; ++aim) {
            along += Distance(way[aim], way[aim + 1]);
        }
        const float toAim = Bearing(here, way[aim]);
        const float error = AngleDiff(toAim, car.heading);
        // The sharpest turn of the way within the braking distance.
        const float brakingReach = 1500.0f + car.speed * car.speed * 0.6f;
        float sharpest = 0.0f;
        size_t k = aim;
        for (float along = 0.0f; k + 6 < way.size() && along < brakingReach; k += 3) {
            along += Distance(way[k], way[k + 3]);
            sharpest = std::max(sharpest, std::fabs(AngleDiff(Bearing(way[k], way[k + 6]), toAim)));
        }
        const float wanted = std::min(CornerSpeed(sharpest), CornerSpeed(error));
        const bool tooFast = car.speed > wanted + 4.0f;
        rec::SetKeyDown(Key::Up, !tooFast && car.speed < wanted);
        rec::SetKeyDown(Key::Down, tooFast);
        const float steerWanted = std::clamp(error * 1.0f, -45.0f, 45.0f);
        rec::SetKeyDown(Key::Right, car.steer < steerWanted - 0.5f);
        rec::SetKeyDown(Key::Left, car.steer > steerWanted + 0.5f);
    }

    // False when the car made hardly any progress in the last five seconds (checked every 300
    // frames).
    bool Progressing(int frame) {
        if (frame % 300 != 299) {
            return true;
        }
        if (Distance(Point{car.x, car.z}, last) < 500.0f) {
            return false;
        }
        last = Point{car.x, car.z};
        return true;
    }
};

class CourseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!racetest::StartOnRealCourse({"files\\trees.bmp", "files\\trrndesert.bmp"})) {
            FAIL() << "the game's files are not there yet";
        }
    }

    // The car-side steps of one main-loop frame at 60 frames per second, or with the clock
    // moving frameMs a frame when it is given.
    static void Frame(int index, int32_t frameMs = 0) {
        frame::lastWindowEvent = platform::PumpWindowEvents();
        car.workX = view::Round(car.x);
        car.workZ = view::Round(car.z);
        race::UpdateCar();
        race::FollowTerrain();
        race::ClampToWorld();
        race::UpdateDustTrail();
        rec::AdvanceTicks(frameMs > 0 ? frameMs : (index % 3 == 0 ? 16 : 17));
    }
};

TEST_F(CourseTest, DriverCompletesATimedLapThroughEveryCheckpoint) {
    const size_t count = race::checkpoints.size() - 1;
    ASSERT_GT(count, 0u) << "the placement map holds no checkpoint";
    const Plan plan = PlanLap();
    std::printf("course: start line (%.0f, %.0f), %zu checkpoints, %zu obstacles, way %zu cells\n",
                race::checkpoints[0].x, race::checkpoints[0].z, count, race::obstacles.size(),
                plan.way.size());
    std::printf("course: driving order");
    for (int index : plan.order) {
        std::printf(" %d", index);
    }
    std::printf("\n");

    Driver driver(plan, 1);
    const std::vector<Point>& way = driver.way;
    const size_t& nearest = driver.nearest;
    std::vector<bool> visited(race::checkpoints.size(), false);
    int frame = 0;
    for (; frame < kMaxFrames && race::lapTimer.lastLapMs < 0; ++frame) {
        driver.Steer();
        Frame(frame);
        for (size_t i = 1; i < race::checkpoints.size(); ++i) {
            visited[i] = visited[i] || race::checkpoints[i].passed == 1;
        }
        // Stuck: hardly any progress for five seconds.
        if (!driver.Progressing(frame)) {
            ADD_FAILURE() << "stuck at (" << car.x << ", " << car.z << ") heading " << car.heading
                          << ", way point " << nearest << " of " << way.size();
            break;
        }
    }
    ASSERT_GE(race::lapTimer.lastLapMs, 0)
        << "no lap after " << frame << " frames; car at (" << car.x << ", " << car.z
        << "), way point " << nearest << " of " << way.size();
    EXPECT_EQ(race::lapTimer.bestLapMs, race::lapTimer.lastLapMs);
    EXPECT_GT(race::lapTimer.lastLapMs, 10000);
    for (size_t i = 1; i < visited.size(); ++i) {
        EXPECT_TRUE(visited[i]) << "checkpoint " << i;
    }
    const int crashes = racetest::CountSoundCalls(rec::SoundCall::Play, race::sounds.crashSound);
    std::printf("course: lap of %d ms (%.2f s) in %d frames, %d crash sounds\n",
                race::lapTimer.lastLapMs, race::lapTimer.lastLapMs / 1000.0, frame, crashes);
    RecordProperty("lapMs", race::lapTimer.lastLapMs);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The course record over real laps: each lap is driven the same way, and the clock is made to
// run slower or faster per frame to give a slower or a faster lap.

struct LapLog {
    int32_t lapMs = -1;
    std::vector<int32_t> splits;        // lap time at each checkpoint index, seen from outside
    std::vector<int32_t> splitDeltas;   // these minus the record's, in passing order
    std::vector<std::string> messages;  // the message shown right after each checkpoint
    std::string endMessage;             // the message right after the lap ended
};

class CourseRecordTest : public CourseTest {
protected:
    // Drives until the running lap ends. record: the record's splits seen by an earlier
    // LapLog (empty when there is no record), for the split deltas.
    static LapLog DriveLap(Driver& driver, int32_t frameMs, const std::vector<int32_t>& record) {
        LapLog log;
        log.splits.assign(race::checkpoints.size(), -1);
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            std::vector<uint8_t> passedBefore;
            for (const race::Checkpoint& cp : race::checkpoints) {
                passedBefore.push_back(cp.passed);
            }
            const int32_t now = platform::Ticks();  // the tick the frame's lap timing sees
            const bool running = race::lapTimer.raceStarted == 1;
            const int32_t lapStart = race::lapTimer.lapStartTick;
            driver.Steer();
            Frame(frame, frameMs);
            if (running && race::lapTimer.lapStartTick != lapStart) {
                log.lapMs = now - lapStart;
                log.endMessage = hud::MessageText();
                return log;
            }
            for (size_t i = 1; i < race::checkpoints.size(); ++i) {
                if (passedBefore[i] == 0 && race::checkpoints[i].passed == 1 && running) {
                    log.splits[i] = now - lapStart;
                    if (!record.empty()) {
                        log.splitDeltas.push_back(log.splits[i] - record[i]);
                        log.messages.push_back(hud::MessageText());
                    }
                }
            }
            if (!driver.Progressing(frame)) {
                ADD_FAILURE() << "stuck at (" << car.x << ", " << car.z << ")";
                return log;
            }
        }
        ADD_FAILURE() << "no lap end";
        return log;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// "-mm:ss.t" ahead (or level), "+mm:ss.t" behind.
std::string DeltaText(int32_t deltaMs) {
    std::string text(1, deltaMs <= 0 ? '-' : '+');
    text += hud::FormatLapTime(deltaMs < 0 ? -deltaMs : deltaMs);
    return text;
}

TEST_F(CourseRecordTest, RecordIsKeptAcrossRunsAndReplacedOnlyByAFasterLap) {
    // This test process has its own scratch XDG folder (tests/scratch_home.cpp): no record yet.
    shell::OpenCourseRecord();
    const std::string path = save::RecordPath(race::recording.courseKey);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(race::recording.record.lapMs, -1);
    const size_t count = race::checkpoints.size() - 1;
    Driver driver(PlanLap(), 3);

    // Lap 1 at 60 frames per second sets the record.
    const LapLog first = DriveLap(driver, 0, {});
    ASSERT_GT(first.lapMs, 10000);
    EXPECT_EQ(first.endMessage, "NEW RECORD");
    EXPECT_EQ(race::recording.record.lapMs, first.lapMs);
    save::FinishWrites();
    const std::string firstFile = ReadFile(path);
    save::CourseRecord saved;
    std::string why;
    ASSERT_TRUE(save::ParseRecord(firstFile, static_cast<int>(count), &saved, &why)) << why;
    EXPECT_EQ(saved.lapMs, first.lapMs);
    for (size_t i = 1; i <= count; ++i) {
        EXPECT_EQ(saved.splitMs[i], first.splits[i]) << "checkpoint " << i;
    }
    EXPECT_EQ(saved.path.size(), static_cast<size_t>(first.lapMs / 50 + 1));

    // Lap 2 on a slower clock: each split shows its delta (the flying start puts the first
    // ones ahead), the later ones and the lap are behind; the record stays.
    const LapLog slower = DriveLap(driver, 18, first.splits);
    ASSERT_GT(slower.lapMs, first.lapMs);
    ASSERT_EQ(slower.splitDeltas.size(), count);
    for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(slower.messages[k], DeltaText(slower.splitDeltas[k])) << "split " << k;
    }
    EXPECT_GT(slower.splitDeltas.back(), 0);
    EXPECT_EQ(slower.endMessage, DeltaText(slower.lapMs - first.lapMs));
    EXPECT_EQ(race::recording.record.lapMs, first.lapMs);
    save::FinishWrites();
    EXPECT_EQ(ReadFile(path), firstFile);

    // Lap 3 on a faster clock: ahead at every split, in green, and a new record.
    const LapLog faster = DriveLap(driver, 15, first.splits);
    ASSERT_LT(faster.lapMs, first.lapMs);
    ASSERT_EQ(faster.splitDeltas.size(), count);
    for (size_t k = 0; k < count; ++k) {
        EXPECT_LT(faster.splitDeltas[k], 0);
        EXPECT_EQ(faster.messages[k], DeltaText(faster.splitDeltas[k])) << "split " << k;
    }
    EXPECT_EQ(faster.messages[0][0], '-');
    EXPECT_EQ(faster.endMessage, "NEW RECORD " + DeltaText(faster.lapMs - first.lapMs));
    EXPECT_EQ(race::lapTimer.bestLapMs, faster.lapMs);  // B is still this race's best
    save::FinishWrites();

    // A second run of the game (fresh state, the same data folder) starts with it as R.
    rec::Reset();
    platform::OpenDisplay(1024, 768, "Sabulor");
    platform::OpenSound();
    platform::OpenKeyboard();
    shell::BuildGame();
    EXPECT_EQ(race::recording.record.lapMs, -1);
    shell::OpenCourseRecord();
    race::play.menuOpen = 0;
    shell::RestartRace();
    EXPECT_EQ(race::recording.record.lapMs, faster.lapMs);
    EXPECT_EQ(race::lapTimer.bestLapMs, -1);
    hud::DrawHud();
    EXPECT_EQ(hud::recordText, "R " + hud::FormatLapTime(faster.lapMs));
    for (size_t i = 1; i <= count; ++i) {
        EXPECT_EQ(race::recording.record.splitMs[i], faster.splits[i]) << "checkpoint " << i;
    }
    // Its ghost starts the lap on the start line.
    float gx = 0.0f;
    float gz = 0.0f;
    ASSERT_TRUE(race::GhostAt(0, &gx, &gz));
    EXPECT_LT(std::hypot(gx - race::checkpoints[0].x, gz - race::checkpoints[0].z), 2000.0f);
}
