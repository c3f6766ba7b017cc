// A course: the folder its files are in (files/courses/<id>/), what its course.ini says, and the
// constants every course shares (the world's size, the heightmap's scale, the placement map's
// size). The shell reads a course when it loads one; the scene, the race, the HUD and the asset
// generator use the constants. Includes only the platform; keeps no state.
//
// course.ini, "key = value" lines, '#' starts a comment line:
//     name = Desert Loop          required: shown on the course screen
//     author = ...                required
//     description = ...           required: one sentence
//     placement = trees.bmp       required: the placement map in the folder
//     heightmap = trrndesert.bmp  required: the heightmap in the folder
//     terrain = trrndesert.jpg    the ground texture in the folder; default: the desert's
//     map = map.jpg               the course map picture in the folder; default: none drawn
//     notes = notes.txt           pace notes in the folder; absent: no co-driver
//     sky = dunes                 a sky box folder in the folder; default: files/dunes
//     gold = 1:40.0               the medal targets instead of those the author time gives
//     silver = 1:55.0             (m:ss.t, or seconds; each optional)
//     bronze = 2:20.0
// Unknown keys are ignored. File names are plain names inside the folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace course {

constexpr int32_t kWorldSize = 51200;          // side of the square world, 0..kWorldSize on x, z
constexpr int32_t kTerrainHeightScale = 6250;  // height of a full-red heightmap pixel
constexpr int32_t kPlacementSize = 256;        // pixels per side of the placement map read
constexpr int32_t kCourseMapPixels = 128;      // pixels per side of the course map picture

// Limits of what a course may hold, the same for the checker and the game's loaders, so that no
// course the checker passes can freeze or flood the game.
// Objects of the placement map (palms, gate posts, houses, banners): a house is 57 faces, a
// banner 28; 1000 objects is five times the busiest built-in course (194) and keeps the world
// within a few times the terrain's 16384 faces, which the drawer sorts and draws each frame.
constexpr int32_t kMaxTrackObjects = 1000;
// Checkpoints: every one is tested in every frame and the checker's lap bound pairs them up;
// the built-in courses have at most 32.
constexpr int32_t kMaxCheckpoints = 200;
// A lap at the car's top speed may not be shorter than this: a start line and checkpoints
// within reach of one another would end a lap every frame.
constexpr float kMinLapSeconds = 5.0f;
constexpr float kReachRadius = 2000.0f;             // of the start line and every checkpoint
constexpr float kTopSpeedUnitsPerSecond = 4224.0f;  // 109.5 speed, speed / 1.5553 a frame
// Pace notes: word clips (the built-in courses use 22), notes (at most 33) and route points
// (at most 1332). The co-driver loads one clip per word and looks words up per note.
constexpr int32_t kMaxNoteWordNames = 64;
constexpr int32_t kMaxPaceNotes = 1000;
constexpr int32_t kMaxRoutePoints = 20000;

// The course the game starts on.
inline constexpr const char* kDefaultCourse = "desert";
// Where the shared pieces a course may leave out are.
inline constexpr const char* kDefaultTerrain = "files\\courses\\desert\\trrndesert.jpg";
inline constexpr const char* kDefaultSky = "files\\dunes";

struct CourseInfo {
    std::string id;      // the folder's name
    std::string folder;  // game path of the folder, "files\\courses\\<id>"
    std::string name;    // from course.ini
    std::string author;
    std::string description;
    std::string placement;  // game paths of the course's files
    std::string heightmap;
    std::string terrain;  // kDefaultTerrain when not given
    std::string map;      // empty: no course map
    std::string notes;    // empty: no pace notes
    std::string sky;      // sky box folder; kDefaultSky when not given
    int32_t goldMs = -1;  // medal targets set in course.ini, ms; -1: from the author time
    int32_t silverMs = -1;
    int32_t bronzeMs = -1;
};

// A lap time as a course.ini writes it: "m:ss", "m:ss.t" (up to three decimals) or seconds
// ("95.5"); false for anything else, for 0 and for a day or more.
bool ParseLapTime(const std::string& text, int32_t* ms);

// Whether id can name a course folder: 1..64 of [a-z0-9_-].
bool ValidCourseId(const std::string& id);
// Game path of the folder of a built-in course.
std::string CourseFolder(const std::string& id);
// A course.ini read line by line: what it says (file names made game paths in the folder, the
// defaults where a key is left out or empty) and every problem found, each once, in line order
// and then the required keys missing. The game and the course checker read it alike.
struct CourseIni {
    struct Problem {
        std::string what;         // "line 3 is not key = value", "key \"name\" missing", ...
        bool unknownKey = false;  // "line 9: unknown key \"colour\"": the game passes over it
    };
    CourseInfo info;                // as far as it could be read
    std::vector<Problem> problems;  // in line order, then the required keys missing
};
CourseIni ReadCourseIni(const std::string& id, const std::string& folder, const std::string& text);
// Reads the text of a course.ini for the course in folder (a game path). False, with the first
// of its problems in why, when a required key is missing, a line is not key = value or a file
// name is not a plain name in the folder; unknown keys are passed over.
bool ParseCourseInfo(const std::string& id, const std::string& folder, const std::string& text,
                     CourseInfo* info, std::string* why);
// Reads files\courses\<id>\course.ini. False, with the reason in why, for a bad id or what
// ParseCourseInfo refuses; false with why empty for a missing or unreadable file (the platform
// has given its one warning line).
bool ReadCourseInfo(const std::string& id, CourseInfo* info, std::string* why);

// Reads <folder>\course.ini of the course id: the same as ReadCourseInfo for any folder (a game
// path for a built-in course, a native path for the player's own).
bool ReadCourseFolder(const std::string& id, const std::string& folder, CourseInfo* info,
                      std::string* why);

// A course found on disk: its id and folder; the built-in ones come first.
struct CourseEntry {
    std::string id;
    std::string folder;
    bool builtIn = false;
};
// The built-in courses (files\courses\*) and then those in each of playerFolders (native
// paths of folders holding course folders), each sorted by id; a later folder holding an id
// already found is passed over.
std::vector<CourseEntry> FindCourses(const std::vector<std::string>& playerFolders);

// What the course checker found in a course folder.
struct CourseCheck {
    std::vector<std::string> problems;  // each "<file>: <what>", in file order; empty: good
    CourseInfo info;                    // as far as course.ini could be read
    int checkpoints = 0;
    int lapLength = 0;  // world units once round (pace notes' length if any)
};
// Reads every file of the course folder and lists every problem at once.
CourseCheck CheckCourse(const std::string& id, const std::string& folder);
// The one line of a good course: name, checkpoints and lap length.
std::string CheckSummary(const CourseCheck& check);

// Checks of course folders kept from one look to the next: a folder's check is reused while
// the sizes and times of its files stay the same; new or changed folders are checked on one
// worker thread, so a list of hundreds of courses never holds up a frame. One owner calls it,
// from one thread; Stop before the platform shuts down.
class CheckCache {
public:
    // A check as kept: the check and what keyOf made of it on the worker (the record's key).
    struct Done {
        CourseCheck check;
        std::string key;
    };
    // keyOf runs on the worker after a good check (empty for a refused one).
    explicit CheckCache(std::function<std::string(const CourseInfo&)> keyOf = {});
    ~CheckCache();
    CheckCache(const CheckCache&) = delete;
    CheckCache& operator=(const CheckCache&) = delete;

    // The current check of the entry's folder; null while it is being checked (it is queued
    // when it is new or its files changed since).
    const Done* Find(const CourseEntry& entry);
    // Takes the checks the worker has finished; true when any arrived since the last call.
    bool Collect();
    // Ends the worker after the check in hand; what was queued is checked again when asked.
    void Stop();

    struct Shared;  // the queue and the finished checks, shared with the worker

private:
    struct Kept {
        std::string stamp;  // platform::FolderStamp when it was checked
        Done done;
    };
    std::function<std::string(const CourseInfo&)> keyOf_;
    std::map<std::string, Kept> kept_;            // by folder
    std::map<std::string, std::string> pending_;  // folder -> stamp, queued or in hand
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace course
