// sabulor_assetgen <output-folder>: writes every image and sound the game reads from its
// "files" folder. Deterministic: fixed seeds, own random generator, no clock.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "art.h"
#include "assetgen.h"
#include "course.h"
#include "course_design.h"
#include "course_folder.h"
#include "pace_notes.h"

namespace {

// The course's manifest (see src/course/course.h for its keys).
bool WriteCourseIni(const std::string& courseFolder) {
    // Binary mode keeps the line ends as plain newlines on every platform, so the file has the
    // same bytes wherever the tool runs.
    std::ofstream out(courseFolder + "/course.ini", std::ios::binary | std::ios::trunc);
    out << "# The course the game starts on: a loop through the dunes.\n"
           "name = Desert Loop\n"
           "author = Sabulor\n"
           "description = A loop through the dunes, past an oasis, houses and palms.\n"
           "placement = trees.bmp\n"
           "heightmap = trrndesert.bmp\n"
           "terrain = trrndesert.jpg\n"
           "map = map.jpg\n"
           "notes = notes.txt\n";
    // A stream that could not be opened ignores the writes above and converts to false here.
    return static_cast<bool>(out);
}

// A short summary of the course for whoever wires the race to it: counts, the checkpoints in
// driving order and the centre line.
void PrintCourse() {
    const assetgen::Course& course = assetgen::TheCourse();
    // Indexed by the numeric value of Marker, so those values have to stay within 0 to 7.
    int counts[8] = {};
    std::vector<std::pair<float, assetgen::Vec2>> checkpoints;
    for (const assetgen::PlacementPixel& p : assetgen::PlacementPixels()) {
        ++counts[static_cast<int>(p.marker)];
        if (p.marker == assetgen::Marker::Checkpoint) {
            assetgen::Vec2 w = assetgen::PixelWorld(p.c, p.r);
            // The distance along the road at the nearest point of the centre line goes first in
            // the pair, as the sort key below.
            checkpoints.push_back({assetgen::NearestOnRoad(w.x, w.z).s, w});
        }
    }
    std::printf(
        "lap length %.0f units; checkpoints %d, palms %d, banners %d, houses %d, posts %d\n",
        course.length, counts[static_cast<int>(assetgen::Marker::Checkpoint)],
        counts[static_cast<int>(assetgen::Marker::Palm)],
        counts[static_cast<int>(assetgen::Marker::Banner)],
        counts[static_cast<int>(assetgen::Marker::House)],
        counts[static_cast<int>(assetgen::Marker::Post)]);
    std::printf("start line (%.1f, %.1f)\ncheckpoints in driving order:\n", course.startLine.x,
                course.startLine.z);
    // Placement pixels need not come in driving order, so the checkpoints are sorted by distance
    // along the lap alone.
    std::sort(checkpoints.begin(), checkpoints.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [s, w] : checkpoints) {
        std::printf("  s %6.0f  (%7.1f, %7.1f)\n", s, w.x, w.z);
    }
    std::printf("centre line:\n");
    size_t n = course.line.size();
    constexpr size_t kPoints = 24;
    for (size_t k = 0; k < kPoints; ++k) {
        // Multiplying before dividing spreads the 24 samples over the whole line. With 1000
        // points, k = 1 takes point 41 and k = 23 takes point 958, so the index stays below n. The
        // line must not be empty.
        const assetgen::RoadPoint& p = course.line[n * k / kPoints];
        std::printf("  s %6.0f  (%7.1f, %7.1f)  height %4.0f\n", p.s, p.x, p.z, p.height);
    }
    std::printf("pace notes:\n");
    for (const assetgen::PaceNote& note : assetgen::ThePaceNotes()) {
        // Turns the distance of the note into an index, taking the points as evenly spaced: start
        // 500 on a lap of 2000 with 400 points gives point 100. The remainder wraps a start at the
        // full lap length back to point 0.
        const assetgen::RoadPoint& p =
            course
                .line[static_cast<size_t>(note.start / course.length * static_cast<float>(n)) % n];
        std::printf("  s %6.0f..%6.0f (%7.1f, %7.1f) radius %5.0f turn %3.0f:", note.start,
                    note.end, p.x, p.z, note.radius, note.turnDegrees);
        for (const std::string& word : note.words) {
            std::printf(" %s", word.c_str());
        }
        std::printf("\n");
    }
}

// One line for each built-in course beside the desert: its route as read back from its
// folder, and the lap it implies.
void PrintCourses(const std::string& folder) {
    for (const assetgen::CourseDesign& design : assetgen::CourseDesigns()) {
        assetgen::CourseFolder read;
        std::string error;
        // Reads the files on disk rather than the design in memory, so WriteCourses must have run
        // before. A course that cannot be read is reported and passed over; it does not change the
        // exit code of the tool.
        if (!assetgen::ReadCourseFolder(folder + "/courses/" + design.id, read, error)) {
            std::printf("course %s: %s\n", design.id, error.c_str());
            continue;
        }
        const assetgen::Course route = assetgen::DeriveRoute(read);
        const float ideal = assetgen::IdealLapSeconds(route.line, route.length);
        std::printf(
            "course %s \"%s\": lap length %.0f units, %zu checkpoints, lap %.0f s at "
            "the grip limit\n",
            design.id, design.name, route.length, read.checkpoints.size(), ideal);
    }
}

}  // namespace

// Chooses between three modes by argument count and first word: notes for one course, icons, or
// the full set of assets. Returns 0 on success, 1 when the work fails and 2 for a wrong call.
int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 4 && std::string(argv[1]) == "notes") {
        // sabulor_assetgen notes <course-folder> [<word-clip-folder>]: the clips default to
        // files/notes beside the built-in courses (<course-folder>/../../notes).
        const std::string dir = argv[2];
        const std::string clips = argc == 4 ? argv[3] : dir + "/../../notes";
        std::string error;
        // The && keeps WriteFolderNotes from running when SDL did not start. In that case error
        // stays empty, which is how the message below tells the two failures apart.
        const bool ok = SDL_Init(0) == 0 && assetgen::WriteFolderNotes(dir, clips, error);
        SDL_Quit();
        if (!ok) {
            std::fprintf(stderr, "%s\n", error.empty() ? "SDL failed to start" : error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--icons") {
        // sabulor_assetgen --icons <files-folder> <icon-folder>
        std::error_code ec;
        // The error code is not looked at here: if the folder cannot be made, saving the PNG files
        // into it fails and the result is 1 all the same.
        std::filesystem::create_directories(argv[3], ec);
        // InitText is not called in this mode, since the icons contain no text. The two bitmaps
        // they are built from have to be in the files folder beforehand.
        const bool ok = SDL_Init(0) == 0 && assetgen::WriteIcons(argv[2], argv[3]);
        SDL_Quit();
        return ok ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: sabulor_assetgen <output-folder>\n"
                     "       sabulor_assetgen --icons <files-folder> <icon-folder>\n"
                     "       sabulor_assetgen notes <course-folder> [<word-clip-folder>]\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code ec;
    // Today's course has a folder of its own; the shared pieces stay in files/.
    const std::string courseFolder = folder + "/courses/desert";
    // Folders that already exist are no error, so the tool can run again over its earlier output.
    // Missing parents, the output folder included, are created too.
    std::filesystem::create_directories(folder + "/dunes", ec);
    // The second call would reset ec and hide a failure of the first, so it runs only when the
    // first went well.
    if (!ec) {
        std::filesystem::create_directories(courseFolder, ec);
    }
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    // Text has to be ready before the writers below, as the HUD sheets are drawn with DrawText.
    // The || leaves InitText out when SDL itself did not start.
    if (SDL_Init(0) != 0 || !assetgen::InitText()) {
        std::fprintf(stderr, "SDL or SDL_ttf failed to start\n");
        return 1;
    }
    // In this chain each writer stands to the left of && ok, so it runs even after an earlier one
    // failed. With ok first, one failure would skip all the files that follow.
    bool ok = assetgen::WriteTerrainAssets(courseFolder);
    ok = WriteCourseIni(courseFolder) && ok;
    ok = assetgen::WriteSkyBox(folder) && ok;
    ok = assetgen::WriteHudArt(folder) && ok;
    ok = assetgen::WriteMessageFont(folder) && ok;
    ok = assetgen::WriteScenery(folder) && ok;
    ok = assetgen::WriteSounds(folder) && ok;
    ok = assetgen::WritePaceNotes(folder) && ok;
    ok = assetgen::WriteNoteIcons(folder) && ok;
    ok = assetgen::WriteCar(folder) && ok;
    ok = assetgen::WriteCourses(folder) && ok;
    // Shut down in the reverse order of the start, and only after the last writer that may draw
    // text.
    assetgen::ShutdownText();
    SDL_Quit();
    // Both reports come before ok is checked, so they are printed even when some file could not be
    // written.
    PrintCourse();
    PrintCourses(folder);
    if (!ok) {
        std::fprintf(stderr, "some files could not be written\n");
        return 1;
    }
    return 0;
}
