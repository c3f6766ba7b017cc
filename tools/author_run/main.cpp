// The author runs: drives a lap of each course named (all built-in ones when none is) and writes
// it as files/courses/<id>/author.run. The driver is the lap tests' way planner (the cheapest
// way between the checkpoints over the ground, the road preferred) followed by a steering loop
// that turns the wheel as a pad's stick does and uses whole pedals as the keys give them. A
// handful of driving styles (how hard into the corners, how far ahead to look) are each driven
// from the same start, and the fastest clean lap is kept: every checkpoint, no hit of an
// obstacle or the world's edge. Everything is deterministic, so the same files come out on
// every machine.
//
// sabulor_author_run --data ROOT [--dry] [course...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "course/course.h"
#include "input/input.h"
#include "lap_driver.h"
#include "race/race.h"
#include "race/world.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

using lapdriver::AngleDiff;
using lapdriver::Bearing;
using lapdriver::Distance;
using lapdriver::Point;

constexpr int32_t kMaxTicks = 60 * 60 * 5;  // five minutes: a style that takes longer fails
constexpr int kStickSteps = 20;             // the stick is read in twentieths of its travel

// How a style drives.
struct Style {
    float cornerScale = 1.0f;   // corner speeds times this
    float lookBase = 900.0f;    // units ahead the wheel aims at, standing
    float lookPerSpeed = 8.0f;  // more per unit of speed
    float brakeReach = 0.6f;    // braking distance per speed squared
};

// The speed the car may carry into a turn of the given size.
float CornerSpeed(float turn, float scale) {
    const float a = std::fabs(turn);
    if (a < 20.0f) {
        return 200.0f;
    }
    if (a < 45.0f) {
        return 70.0f * scale;
    }
    if (a < 90.0f) {
        return 45.0f * scale;
    }
    return 30.0f * scale;
}

// Follows the planned way: the command of one tick from the car as it stands.
struct Follower {
    const std::vector<Point>& way;
    Style style;
    size_t nearest = 0;

    save::RunCommand Command(const race::CarState& car) {
        const Point here{car.x, car.z};
        size_t best = nearest;
        for (size_t k = nearest; k < std::min(way.size(), nearest + 40); ++k) {
            if (Distance(here, way[k]) < Distance(here, way[best])) {
                best = k;
            }
        }
        nearest = best;
        const float lookAhead = style.lookBase + std::fabs(car.speed) * style.lookPerSpeed;
        size_t aim = nearest;
        for (float along = 0.0f; aim + 1 < way.size() && along < lookAhead; ++aim) {
            along += Distance(way[aim], way[aim + 1]);
        }
        const float toAim = Bearing(here, way[aim]);
        const float error = AngleDiff(toAim, car.heading);
        // The sharpest turn of the way within the braking distance.
        const float brakingReach = 1500.0f + car.speed * car.speed * style.brakeReach;
        float sharpest = 0.0f;
        size_t k = aim;
        for (float along = 0.0f; k + 6 < way.size() && along < brakingReach; k += 3) {
            along += Distance(way[k], way[k + 3]);
            sharpest = std::max(sharpest, std::fabs(AngleDiff(Bearing(way[k], way[k + 6]), toAim)));
        }
        const float wanted = std::min(CornerSpeed(sharpest, style.cornerScale),
                                      CornerSpeed(error, style.cornerScale));
        const bool tooFast = car.speed > wanted + 4.0f;
        const float stick = std::clamp(error / 45.0f, -1.0f, 1.0f);
        save::RunCommand command;
        command.throttle = !tooFast && car.speed < wanted ? save::kCommandUnits : 0;
        command.brake = tooFast ? save::kCommandUnits : 0;
        command.steer = static_cast<int16_t>(std::lround(stick * kStickSteps) *
                                             (save::kCommandUnits / kStickSteps));
        return command;
    }
};

std::string LapText(int32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

// A lap driven in one style: the run, or lapMs -1 when it failed or was not clean.
struct Attempt {
    save::Run run;
    int32_t crashes = 0;
};

Attempt DriveStyle(const race::World& world, const std::vector<Point>& way, const Style& style,
                   const std::string& courseKey) {
    // As a run is driven again: the race start, a tick at a time, the lap recorded.
    race::Track course = world.track;
    for (race::Checkpoint& checkpoint : course.checkpoints) {
        checkpoint.passed = 0;
    }
    const race::DrivingWorld driving{world.scene.terrain, course.obstacles, course::kWorldSize,
                                     &course};
    race::CarState car;
    race::StartCar(car, driving, course.startPosition);
    race::LapTimer lap;
    race::LapRecording rec;
    rec.splitMs.assign(course.checkpoints.size(), -1);
    rec.run.courseKey = courseKey;
    Follower follower{way, style};
    Attempt attempt;
    attempt.run.lapMs = -1;
    while (rec.sessionLaps.empty() && lap.ticks < kMaxTicks) {
        const save::RunCommand command = follower.Command(car);
        rec.run.commands.push_back(command);
        lap.ticks += 1;
        const race::CarEvents events = race::StepCar(car, race::CommandOf(command), driving, 1.0f,
                                                     race::RaceMs(lap.ticks), &lap);
        race::RecordLap(rec, course, lap, events, 0);
        const race::CarEvents settled = race::SettleCar(car, driving, 1.0f);
        attempt.crashes += events.crashes + settled.crashes;
    }
    if (std::getenv("SABULOR_AUTHOR_DEBUG") != nullptr) {
        std::printf(
            "  style %.2f %.0f %.0f %.1f: %s, %d crashes, %d ticks\n",
            static_cast<double>(style.cornerScale), static_cast<double>(style.lookBase),
            static_cast<double>(style.lookPerSpeed), static_cast<double>(style.brakeReach),
            rec.sessionLaps.empty() ? "no lap" : LapText(rec.sessionLaps.back().lapMs).c_str(),
            attempt.crashes, lap.ticks);
    }
    if (!rec.sessionLaps.empty() && attempt.crashes == 0) {
        attempt.run = rec.sessionLaps.back().run;
        attempt.run.courseKey = courseKey;
    }
    return attempt;
}

// The styles tried: every mix of a few corner speeds, look-aheads and braking distances.
std::vector<Style> Styles() {
    std::vector<Style> styles;
    for (const float corner : {1.0f, 1.1f, 1.2f, 1.3f, 1.45f, 1.6f, 1.8f, 2.0f}) {
        for (const float lookBase : {900.0f, 1300.0f, 1800.0f, 2400.0f, 3000.0f, 3600.0f}) {
            for (const float lookPerSpeed : {8.0f, 12.0f, 16.0f, 20.0f, 25.0f, 30.0f}) {
                for (const float brake : {0.2f, 0.3f, 0.45f, 0.6f, 0.9f}) {
                    styles.push_back(Style{corner, lookBase, lookPerSpeed, brake});
                }
            }
        }
    }
    return styles;
}

// Drives the course's author run and writes it; false when no style gives a clean lap.
bool AuthorCourse(const std::string& id, const std::string& root, bool dry) {
    course::CourseInfo info;
    std::vector<std::string> problems;
    if (!shell::ReadCheckedCourse(game::Session(), id, &info, &problems)) {
        std::fprintf(stderr, "%s: course refused (%s)\n", id.c_str(),
                     problems.empty() ? "?" : problems[0].c_str());
        return false;
    }
    const std::unique_ptr<race::World> world = shell::LoadDrivingWorld(info);
    const std::string key = shell::CourseKey(info);
    // The planner's way, with the run-up from the car's start to the line before it.
    race::CarState start;
    const race::DrivingWorld driving{world->scene.terrain, world->track.obstacles,
                                     course::kWorldSize, nullptr};
    race::StartCar(start, driving, world->track.startPosition);
    const lapdriver::Plan plan = lapdriver::PlanLap(*world);
    std::vector<Point> way = {Point{start.x, start.z}};
    way.insert(way.end(), plan.way.begin(), plan.way.end());
    // Past the line again, so that the lap's end is driven through.
    way.insert(way.end(), plan.way.begin(), plan.way.begin() + std::min<long>(40, plan.way.size()));

    Attempt best;
    best.run.lapMs = -1;
    Style bestStyle;
    int clean = 0;
    const std::vector<Style> styles = Styles();
    for (const Style& style : styles) {
        const Attempt attempt = DriveStyle(*world, way, style, key);
        if (attempt.run.lapMs < 0) {
            continue;
        }
        ++clean;
        if (best.run.lapMs < 0 || attempt.run.lapMs < best.run.lapMs) {
            best = attempt;
            bestStyle = style;
        }
    }
    if (best.run.lapMs < 0) {
        std::fprintf(stderr, "%s: no clean lap in %zu styles\n", id.c_str(), styles.size());
        return false;
    }
    // The lap as the game proves it.
    race::RunResult result;
    if (!race::DriveRun(best.run, world->scene.terrain, world->track, course::kWorldSize,
                        &result)) {
        std::fprintf(stderr, "%s: the lap does not drive again: %s\n", id.c_str(),
                     result.why.c_str());
        return false;
    }
    if (const char* dump = std::getenv("SABULOR_AUTHOR_PATH")) {
        // The lap's path, for looking at where it goes.
        std::ofstream out(std::string(dump) + "/" + id + ".path");
        for (const save::PathSample& sample : result.lap.path) {
            out << sample.x << " " << sample.z << "\n";
        }
    }
    const std::string text = save::FormatRun(best.run);
    std::printf(
        "%s: author %s (%d ms), %d of %zu styles clean; corners x%.2f, look %.0f + %.0f "
        "per speed, braking %.1f; %zu ticks, %zu bytes\n",
        id.c_str(), LapText(best.run.lapMs).c_str(), best.run.lapMs, clean, styles.size(),
        static_cast<double>(bestStyle.cornerScale), static_cast<double>(bestStyle.lookBase),
        static_cast<double>(bestStyle.lookPerSpeed), static_cast<double>(bestStyle.brakeReach),
        best.run.commands.size(), text.size());
    if (!dry) {
        const std::string path = root + "/files/courses/" + id + "/author.run";
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", id.c_str(), path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = ".";
    bool dry = false;
    std::vector<std::string> ids;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            root = argv[++i];
        } else if (std::strcmp(argv[i], "--dry") == 0) {
            dry = true;
        } else {
            ids.push_back(argv[i]);
        }
    }
    shell::DataPlaces places;
    places.commandLine = root;
    shell::UseDataRoot(places);
    if (ids.empty()) {
        for (const course::CourseEntry& entry : course::FindCourses({})) {
            ids.push_back(entry.id);
        }
    }
    bool good = true;
    for (const std::string& id : ids) {
        good = AuthorCourse(id, root, dry) && good;
    }
    return good ? 0 : 1;
}
