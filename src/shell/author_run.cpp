// A course's author run (author.run in its folder): checked by driving it on the course, its
// time the course's author time and the ground of its medal targets; `sabulor --check-course`
// reports it.
#include <cstdio>
#include <memory>
#include <string>

#include "course/course.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/world.h"
#include "save/save.h"
#include "shell/shell.h"

namespace shell {

std::string AuthorRunPath(const course::CourseInfo& info) {
    return info.folder + "\\author.run";
}

// Needs a world whose terrain and track are already built, since the run is driven on them;
// LoadDrivingWorld's is enough. lapMs is set only for a verified run, and every other outcome
// leaves it at its default.
AuthorRun CheckAuthorRun(const course::CourseInfo& info, const race::World& world,
                         const std::string& courseKey) {
    AuthorRun author;
    const std::string path = AuthorRunPath(info);
    // Asked before reading, so that an absent file counts as Missing, a mere warning in
    // CheckCourseCommand, and not as Tampered, which fails the course.
    if (platform::FileSize(path) < 0) {
        author.state = AuthorRunState::Missing;
        author.line = "missing: the course has no author time and no medals";
        return author;
    }
    std::string text;
    if (!platform::ReadDataFile(path, save::kMaxRunBytes, text)) {
        author.state = AuthorRunState::Tampered;
        author.line = "cannot be read";
        return author;
    }
    const race::CheckedRun checked =
        race::CheckRunText(text, courseKey, world.scene.terrain, world.track, course::kWorldSize);
    switch (checked.refusal) {
        case race::RunRefusal::None:
            author.state = AuthorRunState::Verified;
            author.lapMs = checked.ghost.run.lapMs;
            author.line = checked.line;
            return author;
        case race::RunRefusal::OtherCourse:
            // The course's files changed since it was driven: drive it again.
            author.state = AuthorRunState::NotMatching;
            author.line = "driven before the course's placement map or heightmap changed";
            return author;
        case race::RunRefusal::OlderSimulation:
        case race::RunRefusal::Newer:
            author.state = AuthorRunState::NotMatching;
            author.line = checked.line;
            return author;
        // These leave the switch for the shared Tampered result below, with the checker's own line
        // as the reason.
        case race::RunRefusal::NotARun:
        case race::RunRefusal::Tampered:
        case race::RunRefusal::TimeNotReproduced:
            break;
    }
    author.state = AuthorRunState::Tampered;
    author.line = checked.line;
    return author;
}

save::MedalOverrides CourseOverrides(const course::CourseInfo& info) {
    return save::MedalOverrides{info.goldMs, info.silverMs, info.bronzeMs};
}

// Takes author.lapMs whatever the state, so an unverified run passes on the default time.
save::MedalTargets CourseTargets(const course::CourseInfo& info, const AuthorRun& author) {
    return save::TargetsFor(author.lapMs, CourseOverrides(info));
}

// Tells whether a lap may become the course's author run. A Tampered run does not qualify, so
// driving never replaces it.
bool ValidatedByDriving(const course::CourseInfo& info, const AuthorRun& author) {
    // Compares folders, not ids: a player's course that shares a built-in id but lies elsewhere
    // still counts as the player's.
    const bool builtIn = info.folder == course::CourseFolder(info.id);
    return !builtIn &&
           (author.state == AuthorRunState::Missing || author.state == AuthorRunState::NotMatching);
}

// StepFrame calls this every frame. Clearing the lap at the end empties its commands, so each lap
// is written once and later calls return at once.
void WriteAuthorLap(const course::CourseInfo& info, save::Run* lap) {
    if (lap->commands.empty()) {
        return;
    }
    std::string path = AuthorRunPath(info);
    // AuthorRunPath joins with a backslash: "courses/dune\author.run" becomes
    // "courses/dune/author.run" for the writer.
    for (char& c : path) {
        c = c == '\\' ? '/' : c;
    }
    save::WriteInBackground(path, save::FormatRun(*lap));
    std::fprintf(stderr, "sabulor: course %s validated: author.run written (%d ms)\n",
                 info.id.c_str(), lap->lapMs);
    *lap = save::Run{};
}

}  // namespace shell
