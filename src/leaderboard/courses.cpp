// The courses the leaderboard ranks, loaded once at start-up: each checked like the game checks
// it and kept as its terrain and track, what a run is driven again on.
#include <cstdio>

#include "course/course.h"
#include "leaderboard/leaderboard.h"
#include "shell/shell.h"

namespace leaderboard {

std::vector<RankedCourse> LoadRankedCourses(const std::vector<std::string>& extraFolders) {
    std::vector<RankedCourse> courses;
    for (const course::CourseEntry& entry : course::FindCourses(extraFolders)) {
        const course::CourseCheck check = course::CheckCourse(entry.id, entry.folder);
        if (!check.problems.empty()) {
            std::fprintf(stderr, "sabulor-leaderboard: course %s left out: %s\n", entry.id.c_str(),
                         check.problems.front().c_str());
            continue;
        }
        RankedCourse ranked;
        ranked.id = entry.id;
        ranked.name = check.info.name;
        ranked.digest = shell::CourseKey(check.info);
        if (ranked.digest.empty()) {
            continue;
        }
        bool seen = false;
        for (const RankedCourse& other : courses) {
            seen = seen || other.digest == ranked.digest;
        }
        if (seen) {
            continue;  // the same ground under another folder name ranks as one course
        }
        ranked.world = shell::LoadDrivingWorld(check.info);
        courses.push_back(std::move(ranked));
    }
    return courses;
}

}  // namespace leaderboard
