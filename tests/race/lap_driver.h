// A driver for the real course, shared by the lap tests and the play-through recording. It
// knows only what the game knows: the checkpoints, the obstacles and the ground. It plans a way
// between the checkpoints over a grid that prefers level, clear ground (the road), orders the
// checkpoints by nearest neighbour from the start line on those travel costs (tidied by 2-opt),
// then follows the way: it steers at a point ahead, brakes before sharp turns and throttles up
// on the straights. Steer() sets the recording backend's keys for the next frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "race/world.h"
#include "scene/scene.h"
#include "support/session.h"
#include "view/view.h"

namespace lapdriver {

using platform::Key;
namespace rec = platform::recorder;
inline race::CarState& car = game::Race().car;
constexpr int kCells = 256;  // planning grid over the world
constexpr float kCellSize = 200.0f;

struct Point {
    float x = 0.0f, z = 0.0f;
};

inline float Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Bearing from one point to another: 0 along +z, 90 along +x.
inline float Bearing(Point from, Point to) {
    return std::atan2(to.x - from.x, to.z - from.z) * 57.29578f;
}

// Signed difference a - b in (-180, 180].
inline float AngleDiff(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    }
    if (d <= -180.0f) {
        d += 360.0f;
    }
    return d;
}

inline int CellOf(Point p) {
    const int i = std::clamp(static_cast<int>(p.x / kCellSize), 0, kCells - 1);
    const int j = std::clamp(static_cast<int>(p.z / kCellSize), 0, kCells - 1);
    return j * kCells + i;
}

inline Point CentreOf(int cell) {
    return Point{(static_cast<float>(cell % kCells) + 0.5f) * kCellSize,
                 (static_cast<float>(cell / kCells) + 0.5f) * kCellSize};
}

// Cost of driving through each cell per unit of way: steep or uneven ground, obstacles and
// the edge of the world cost more.
inline std::vector<float> CellCosts(const race::World& world) {
    std::vector<float> cost(kCells * kCells, 1.0f);
    for (int cell = 0; cell < kCells * kCells; ++cell) {
        const Point c = CentreOf(cell);
        const auto h = [&](float dx, float dz) {
            return scene::TerrainHeightAt(world.scene.terrain, view::Round(c.x + dx),
                                          view::Round(c.z + dz));
        };
        const float gx = (h(150.0f, 0.0f) - h(-150.0f, 0.0f)) / 300.0f;
        const float gz = (h(0.0f, 150.0f) - h(0.0f, -150.0f)) / 300.0f;
        cost[static_cast<size_t>(cell)] = 1.0f + 60.0f * (gx * gx + gz * gz);
        if (c.x < 600.0f || c.z < 600.0f || c.x > 50600.0f || c.z > 50600.0f) {
            cost[static_cast<size_t>(cell)] += 100.0f;
        }
    }
    for (const race::Obstacle& o : world.track.obstacles) {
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

inline Ways WaysFrom(int source, const std::vector<float>& cellCost) {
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

inline float TourCost(const std::vector<int>& tour, const std::vector<std::vector<float>>& legs) {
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
inline Plan PlanLap(const race::World& world) {
    const std::vector<race::Checkpoint>& checkpoints = world.track.checkpoints;
    const size_t n = checkpoints.size();
    const std::vector<float> cellCost = CellCosts(world);
    std::vector<Ways> ways;
    for (const race::Checkpoint& cp : checkpoints) {
        ways.push_back(WaysFrom(CellOf(Point{cp.x, cp.z}), cellCost));
    }
    std::vector<std::vector<float>> legs(n, std::vector<float>(n, 0.0f));
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            const race::Checkpoint& cp = checkpoints[b];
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
        const race::Checkpoint& end = checkpoints[static_cast<size_t>(to)];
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
inline float CornerSpeed(float turn) {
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
    // The keys Steer() set last: Up, Down, Left, Right.
    static constexpr Key kKeys[4] = {Key::Up, Key::Down, Key::Left, Key::Right};
    bool keys[4] = {false, false, false, false};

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
        const float steerWanted = std::clamp(error * 1.0f, -45.0f, 45.0f);
        keys[0] = !tooFast && car.speed < wanted;
        keys[1] = tooFast;
        keys[2] = car.steer > steerWanted + 0.5f;
        keys[3] = car.steer < steerWanted - 0.5f;
        for (int i = 0; i < 4; ++i) {
            rec::SetKeyDown(kKeys[i], keys[i]);
        }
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

}  // namespace lapdriver
