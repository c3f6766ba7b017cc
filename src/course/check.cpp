// The course checker: reads every file of a course folder and lists every problem at once, each
// with its file and, for pictures, the pixel and its colour. The game runs it before it loads a
// course and refuses one with problems; `sabulor --check-course DIR` prints it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "course/course.h"
#include "platform/platform.h"

namespace course {
namespace {

constexpr int kMaxPixelProblems = 12;   // unknown colours listed one by one; then a count
constexpr int kMaxFileProblems = 20;    // any file's problems listed one by one; then a count
constexpr float kEdgeMargin = 1000.0f;  // drivable: this far inside the boundary walls
constexpr float kHouseRadius = 800.0f;  // a house's obstacle, as the track builds it

// A path as the player writes it.
std::string Shown(const std::string& path) {
    std::string shown = path;
    for (char& c : shown) {
        if (c == '\\') {
            c = '/';
        }
    }
    return shown;
}

std::string Colour(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xffu, (rgb >> 8) & 0xffu,
                  (rgb >> 16) & 0xffu);
    return text;
}

std::string At(int x, int y) {
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// A channel is clearly off (0..15) or on (241..255); anything between is no known colour.
bool ClearChannel(uint32_t value) {
    return value <= 15u || value > 240u;
}

// The code the track reads: "R", "G", "B" for each channel on, "_" off.
std::string Code(uint32_t rgb) {
    std::string code = "___";
    code[0] = (rgb & 0xffu) > 240u ? 'R' : '_';
    code[1] = ((rgb >> 8) & 0xffu) > 240u ? 'G' : '_';
    code[2] = ((rgb >> 16) & 0xffu) > 240u ? 'B' : '_';
    return code;
}

struct WorldPoint {
    float x = 0.0f;
    float z = 0.0f;
    int column = 0;
    int row = 0;
    uint32_t rgb = 0;
};

// The world place of a placement pixel, as the track lays it out.
WorldPoint Place(int c, int r, uint32_t rgb) {
    const float s = static_cast<float>(kWorldSize) / 255.0f;
    return WorldPoint{(static_cast<float>(c) - 0.5f) * s, (254.5f - static_cast<float>(r)) * s, c,
                      r, rgb};
}

bool InsideWorld(float x, float z) {
    const float far = static_cast<float>(kWorldSize) - kEdgeMargin;
    return x >= kEdgeMargin && x <= far && z >= kEdgeMargin && z <= far;
}

// Greedy round from the start through the nearest checkpoint not yet taken, back to the start.
int RoundLength(const WorldPoint& start, const std::vector<WorldPoint>& checkpoints) {
    std::vector<bool> taken(checkpoints.size(), false);
    double length = 0.0;
    WorldPoint at = start;
    for (size_t n = 0; n < checkpoints.size(); ++n) {
        size_t best = 0;
        double bestDistance = -1.0;
        for (size_t i = 0; i < checkpoints.size(); ++i) {
            const double d = std::hypot(checkpoints[i].x - at.x, checkpoints[i].z - at.z);
            if (!taken[i] && (bestDistance < 0.0 || d < bestDistance)) {
                best = i;
                bestDistance = d;
            }
        }
        taken[best] = true;
        length += bestDistance;
        at = checkpoints[best];
    }
    length += std::hypot(start.x - at.x, start.z - at.z);
    return static_cast<int>(std::lround(length));
}

// The shortest lap the car could possibly drive, in world units: it must come within reach of
// the start line and of every checkpoint. Touching a reach circle instead of its centre saves
// at most one radius on each of the two legs meeting there, so the round through the start
// line and any two checkpoints, less six radii, is never longer than any real lap.
double ShortestLapBound(const WorldPoint& start, const std::vector<WorldPoint>& checkpoints) {
    double bound = 0.0;
    const auto d = [](const WorldPoint& a, const WorldPoint& b) {
        return std::hypot(double(a.x) - b.x, double(a.z) - b.z);
    };
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        const double toI = d(start, checkpoints[i]);
        bound = std::max(bound, 2.0 * toI - 4.0 * kReachRadius);
        for (size_t j = i + 1; j < checkpoints.size(); ++j) {
            const double round = toI + d(checkpoints[i], checkpoints[j]) + d(checkpoints[j], start);
            bound = std::max(bound, round - 6.0 * kReachRadius);
        }
    }
    return bound;
}

bool IsObjectCode(const std::string& code) {
    return code == "R__" || code == "__B" || code == "_G_" || code == "R_B";
}

}  // namespace

CourseCheck CheckCourse(const std::string& id, const std::string& folder) {
    CourseCheck check;
    // Each file's first problems one by one, then how many more (see the end).
    std::vector<std::pair<std::string, int>> counted;
    auto problem = [&check, &counted](const std::string& file, const std::string& what) {
        const std::string shown = Shown(file);
        auto it = std::find_if(counted.begin(), counted.end(),
                               [&shown](const auto& each) { return each.first == shown; });
        if (it == counted.end()) {
            counted.emplace_back(shown, 0);
            it = counted.end() - 1;
        }
        if (++it->second <= kMaxFileProblems) {
            check.problems.push_back(shown + ": " + what);
        }
    };
    auto moreProblems = [&check, &counted] {
        for (const auto& [shown, count] : counted) {
            if (count > kMaxFileProblems) {
                check.problems.push_back(
                    shown + ": and " + std::to_string(count - kMaxFileProblems) + " more problems");
            }
        }
    };
    const std::string ini = folder + "\\course.ini";
    if (!ValidCourseId(id)) {
        problem(folder, "the folder's name is not a course id (a-z, 0-9, _ and -)");
    }
    std::string text;
    if (platform::FileSize(ini) < 0 || !platform::ReadTextFile(ini, text)) {
        problem(ini, "missing or unreadable");
        return check;
    }

    // course.ini: every line, every key.
    const CourseIni read = ReadCourseIni(id, folder, text);
    for (const CourseIni::Problem& each : read.problems) {
        problem(ini, each.what);
    }
    check.info = read.info;

    // The placement map: its size, its colours, one start line, checkpoints on the ground.
    platform::Picture placement;
    std::vector<WorldPoint> starts;
    std::vector<WorldPoint> checkpoints;
    if (!check.info.placement.empty()) {
        std::string why;
        const std::string& path = check.info.placement;
        if (!platform::ReadPicture(path, &placement, &why)) {
            problem(path, "cannot be read as a picture (" + why + ")");
        } else {
            if (placement.format != "bmp" && placement.format != "png") {
                problem(path, "is a " + placement.format +
                                  " picture; the placement map must be BMP or PNG (exact colours)");
            }
            if (placement.width != kPlacementSize || placement.height != kPlacementSize) {
                problem(path, std::to_string(placement.width) + " x " +
                                  std::to_string(placement.height) + " pixels; must be " +
                                  std::to_string(kPlacementSize) + " x " +
                                  std::to_string(kPlacementSize));
            }
            std::vector<WorldPoint> houses;
            int unknown = 0;
            int objects = 0;
            for (int r = 0; r < placement.height; ++r) {
                for (int c = 0; c < placement.width; ++c) {
                    const uint32_t rgb =
                        placement.pixels[static_cast<size_t>(r) * placement.width + c];
                    if (!ClearChannel(rgb & 0xffu) || !ClearChannel((rgb >> 8) & 0xffu) ||
                        !ClearChannel((rgb >> 16) & 0xffu)) {
                        if (++unknown <= kMaxPixelProblems) {
                            problem(path,
                                    At(c, r) + " colour " + Colour(rgb) + " is no known colour");
                        }
                        continue;
                    }
                    if (c >= kPlacementSize || r >= kPlacementSize) {
                        continue;  // the game reads no further
                    }
                    const std::string code = Code(rgb);
                    if (code == "RGB") {
                        starts.push_back(Place(c, r, rgb));
                    } else if (code == "_GB") {
                        checkpoints.push_back(Place(c, r, rgb));
                    } else if (code == "_G_") {
                        houses.push_back(Place(c, r, rgb));
                    }
                    objects += IsObjectCode(code) ? 1 : 0;
                }
            }
            if (unknown > kMaxPixelProblems) {
                problem(path, "and " + std::to_string(unknown - kMaxPixelProblems) +
                                  " more pixels of no known colour");
            }
            if (starts.empty()) {
                problem(path, "no start line (a white pixel #FFFFFF)");
            } else if (starts.size() > 1) {
                std::string where;
                for (const WorldPoint& s : starts) {
                    where += (where.empty() ? "" : ", ") + At(s.column, s.row);
                }
                problem(path,
                        std::to_string(starts.size()) + " start lines, one allowed: " + where);
            }
            if (checkpoints.empty()) {
                problem(path, "no checkpoint (a cyan pixel #00FFFF)");
            } else if (checkpoints.size() > static_cast<size_t>(kMaxCheckpoints)) {
                problem(path, std::to_string(checkpoints.size()) + " checkpoints; at most " +
                                  std::to_string(kMaxCheckpoints));
            } else if (!starts.empty()) {
                WorldPoint line = starts[0];
                line.x += 1000.0f;  // the start line lies east of its pixel
                const double bound = ShortestLapBound(line, checkpoints);
                const double seconds = bound / kTopSpeedUnitsPerSecond;
                if (seconds < kMinLapSeconds) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "the checkpoints allow a lap of %.0f units, %.1f s at top "
                                  "speed; a lap must take at least %.0f s (the start line and "
                                  "every checkpoint are reached from %.0f units)",
                                  bound, seconds, kMinLapSeconds, kReachRadius);
                    problem(path, text);
                }
            }
            if (objects > kMaxTrackObjects) {
                problem(path, std::to_string(objects) +
                                  " objects (palms, gate posts, houses, banners); at most " +
                                  std::to_string(kMaxTrackObjects) +
                                  " can be drawn at a playable rate");
            }
            // The car starts 2500 units behind the start line's point, which lies 1000 east
            // of its pixel.
            auto offGround = [&](const WorldPoint& p, float x, float z, const char* what) {
                bool bad = !InsideWorld(x, z);
                for (const WorldPoint& h : houses) {
                    bad = bad || std::hypot(x - (h.x - 600.0f), z - (h.z + 600.0f)) < kHouseRadius;
                }
                if (bad) {
                    problem(path, std::string(what) + " at " + At(p.column, p.row) + " colour " +
                                      Colour(p.rgb) + " is outside the drivable area");
                }
            };
            for (const WorldPoint& s : starts) {
                offGround(s, s.x + 1000.0f, s.z, "start line");
                offGround(s, s.x - 1500.0f, s.z, "start place");
            }
            for (const WorldPoint& p : checkpoints) {
                offGround(p, p.x, p.z, "checkpoint");
            }
        }
    }
    check.checkpoints = static_cast<int>(checkpoints.size());

    // The heightmap: a picture covering the same world, one grid point per two placement pixels.
    if (!check.info.heightmap.empty()) {
        platform::Picture heightmap;
        std::string why;
        const std::string& path = check.info.heightmap;
        if (!platform::ReadPicture(path, &heightmap, &why)) {
            problem(path, "cannot be read as a picture (" + why + ")");
        } else {
            if (heightmap.format != "bmp" && heightmap.format != "png") {
                problem(path,
                        "is a " + heightmap.format + " picture; the heightmap must be BMP or PNG");
            }
            // The placement map is always read as 256 x 256 (a wrong size is its own problem).
            const int wantW = kPlacementSize / 2 + 1;
            const int wantH = kPlacementSize / 2 + 1;
            if (heightmap.width != wantW || heightmap.height != wantH) {
                problem(path, std::to_string(heightmap.width) + " x " +
                                  std::to_string(heightmap.height) +
                                  " pixels does not fit the placement map (" +
                                  std::to_string(wantW * 2 - 2) + " x " +
                                  std::to_string(wantH * 2 - 2) + " needs " +
                                  std::to_string(wantW) + " x " + std::to_string(wantH) + ")");
            }
        }
    }

    // The other pictures are read as the game reads them.
    if (check.info.terrain != kDefaultTerrain) {  // the course's own ground
        platform::Picture picture;
        std::string why;
        if (!platform::ReadPicture(check.info.terrain, &picture, &why)) {
            problem(check.info.terrain, "cannot be read as a picture (" + why + ")");
        }
    }
    if (!check.info.map.empty()) {
        platform::Picture picture;
        std::string why;
        if (!platform::ReadPicture(check.info.map, &picture, &why)) {
            problem(check.info.map, "cannot be read as a picture (" + why + ")");
        } else if (picture.width != kCourseMapPixels || picture.height != kCourseMapPixels) {
            problem(check.info.map, std::to_string(picture.width) + " x " +
                                        std::to_string(picture.height) + " pixels; must be " +
                                        std::to_string(kCourseMapPixels) + " x " +
                                        std::to_string(kCourseMapPixels));
        }
    }
    const std::vector<std::string> folders = platform::ListFolders(folder);
    const std::string skyName = check.info.sky != kDefaultSky
                                    ? check.info.sky.substr(folder.size() + 1)
                                    : std::string();  // the course's own sky box folder
    if (!skyName.empty() && std::find(folders.begin(), folders.end(), skyName) == folders.end()) {
        problem(check.info.sky, "no sky box folder");
    }

    // Pace notes: every call within the lap.
    const bool roundable = !starts.empty() && !checkpoints.empty() &&
                           checkpoints.size() <= static_cast<size_t>(kMaxCheckpoints);
    check.lapLength = roundable ? RoundLength(starts[0], checkpoints) : 0;
    if (!check.info.notes.empty()) {
        std::string notes;
        if (platform::FileSize(check.info.notes) < 0 ||
            !platform::ReadTextFile(check.info.notes, notes)) {
            problem(check.info.notes, "missing or unreadable");
        } else {
            std::istringstream in(notes);
            long long length = -1;
            int number = 0;
            int wordLines = 0;
            int routePoints = 0;
            std::vector<std::pair<int, long long>> ends;
            std::string line;
            while (std::getline(in, line)) {
                ++number;
                std::istringstream words(line);
                std::string word;
                words >> word;
                long long a = 0;
                long long b = 0;
                if (word == "length" && (words >> a)) {
                    length = a;
                } else if (word == "note" && (words >> a >> b)) {
                    ends.emplace_back(number, std::max(a, b));
                }
                wordLines += word == "word" ? 1 : 0;
                routePoints += word == "route" ? 1 : 0;
            }
            const auto over = [&](int count, int limit, const char* what) {
                if (count > limit) {
                    problem(check.info.notes, std::to_string(count) + " " + what + "; at most " +
                                                  std::to_string(limit));
                }
            };
            over(wordLines, kMaxNoteWordNames, "words");
            over(static_cast<int>(ends.size()), kMaxPaceNotes, "notes");
            over(routePoints, kMaxRoutePoints, "route points");
            if (length <= 0) {
                problem(check.info.notes, "no length line");
            } else {
                check.lapLength = static_cast<int>(length);
                for (const auto& [n, end] : ends) {
                    if (end > length) {
                        problem(check.info.notes, "line " + std::to_string(n) + ": note ends at " +
                                                      std::to_string(end) + ", beyond the lap of " +
                                                      std::to_string(length));
                    }
                }
            }
        }
    }
    moreProblems();
    return check;
}

std::string CheckSummary(const CourseCheck& check) {
    return check.info.name + ": " + std::to_string(check.checkpoints) + " checkpoints, lap of " +
           std::to_string(check.lapLength) + " units";
}

}  // namespace course
