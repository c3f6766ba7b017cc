// The game shell: program start-up, asset loading, the start screen, the main loop, the race
// start and shutdown; the track read from the placement map. main() calls RunGame; tests drive
// BuildGame and RunFrame on the recording backend. Nothing below the shell includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "course/course.h"
#include "hud/hud.h"
#include "race/race.h"
#include "race/world.h"
#include "render/render.h"
#include "save/save.h"
#include "scene/scene.h"
#include "view/view.h"

namespace shell {

// ---------------------------------------------------------------------------------------------
// Track layout from the placement map

struct PlacementCode {
    char text[4] = {'_', '_', '_', '\0'};
};

// Reads a course's placement map (a game path) and builds the track's objects into the world's
// scene and its obstacles, checkpoints and start into the world's track.
void ScanPlacementMap(race::World& world, const std::string& path);
// Builds the track's checkpoints from its start line and checkpoint list.
void BuildCheckpointArray(race::Track& track);
// Code of a pixel of the map being scanned; "___" outside the image.
PlacementCode PixelCode(int column, int row);
void BuildTrackBanner(race::World& world, int x, int z, int angle);
void SeedRandom(uint32_t seed);
// Uniform integer 0..n inclusive.
int RandomInt(int n);

// ---------------------------------------------------------------------------------------------
// Command line

// What the command line asked for; main() fills it before RunGame. Empty or -1: not given.
struct Options {
    std::string dataDir;      // --data: the folder holding files/
    std::string renderer;     // --renderer: "auto", "gl" or "cpu"
    int windowMode = -1;      // --window 0, --fullscreen 1
    bool help = false;        // --help
    bool version = false;     // --version
    std::string course;       // --course ID: the course of this run
    std::string checkCourse;  // --check-course DIR: check a course folder and quit
    std::string verify;       // --verify FILE: drive a run (or a record's) again and quit
};

// The cars drawn in the world: the model, and this frame's player and ghost cars.
struct CarLook {
    bool loaded = false;
    scene::CarModel model;
    scene::Mover player;
    scene::Mover ghost;
    float wheelTurn = 0.0f;  // degrees the player's wheels have rolled
    float lastX = 0.0f, lastZ = 0.0f;
};

// One run of the game, owned by RunGame (tests and benchmarks make their own) and handed by
// reference to what it holds: the command line, the settings, the course being played (its
// world) and the player's race on it, the menus' screens and the HUD's texts, the renderer's
// state with the frame clock and the fade, and the race's tick clock.
struct Session {
    Options options;
    save::Settings settings;
    // The world being played: built by BuildGame, dropped by DropCourse or the next BuildGame.
    // Never freed at exit: the platform it gives its pictures and sounds back to is gone then.
    race::World* world = nullptr;
    race::Race race;
    hud::Screens screens;
    hud::Texts texts;
    render::Renderer renderer;
    race::TickClock tickClock;  // the race's ticks from the platform clock
    CarLook carLook;
    int startPicture = -1;          // the start screen's picture, kept for redraws
    bool settingsApplied = false;   // the saved settings are in the play state: changes are saved
    input::Bindings savedBindings;  // the controls last saved, to see the controls screen's changes
    bool lastFullscreen = false;    // the window mode last kept

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The help text, one option a line.
std::string Usage();
// Reads argv[1..argc-1] into out. False with a one-line error for an unknown option, a missing
// or empty value, or a renderer other than auto, gl and cpu.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);

// ---------------------------------------------------------------------------------------------
// Finding the game's data: the folder that holds files/

// The places the data may be in, in the order they are tried. Empty entries are skipped.
struct DataPlaces {
    std::string commandLine;     // --data DIR
    std::string environment;     // $SABULOR_DATA
    std::string workingDir;      // the working directory (absolute, for messages)
    std::string exeDir;          // the folder of the running executable
    std::string buildExeDir;     // compiled in: where the build tree puts the executable
    std::string sourceDir;       // compiled in: the repository, tried only from the build tree
    std::string installDataDir;  // compiled in: <install prefix>/share/sabulor
};

struct DataSearch {
    bool found = false;
    // The data root; empty when the working directory holds files/ (paths stay relative, as
    // they always were) or when nothing was found.
    std::string root;
    std::vector<std::string> looked;  // every place tried, in order, as shown to the player
    std::string ignored;  // a --data or $SABULOR_DATA place that held no files/, else empty
};

// Tries the places in order: --data, $SABULOR_DATA, the working directory, <exe dir>/../share/
// sabulor, the repository (build tree only), the compiled-in install folder. The first that
// holds a files/ folder wins; holdsFiles answers that for one folder.
DataSearch FindDataRoot(const DataPlaces& places,
                        const std::function<bool(const std::string&)>& holdsFiles);
// Whether dir/files is a folder.
bool HoldsFiles(const std::string& dir);
// The one stderr line when no place holds files/, naming every place looked in.
std::string MissingDataMessage(const DataSearch& search);
// Finds the data and hands the root to the platform; prints the missing-data line (and turns
// the per-asset warnings off) when nothing was found, and one line when an explicit place was
// passed over.
void UseDataRoot(const DataPlaces& places);
// The folder holding files/ that UseDataRoot chose; empty for the working directory.
const std::string& DataRoot();

// ---------------------------------------------------------------------------------------------
// Start-up, main loop, shutdown

// Program entry: start-up, start screen, race, main loop, shutdown. Returns the exit status.
int RunGame(Session& s);
// Everything RunGame does before the main loop: settings, screen, start picture, loading, the
// start screen and the race start. 0 when the main loop may run, 1 when the screen could not be
// opened (the caller then shuts down).
int StartGame(Session& s);
// Starts decoding the start picture and the big pictures BuildGame loads in the background;
// RunGame calls it first.
void PrefetchStartUpPictures(Session& s);
// 0 when the window, the screen and the platform services are ready, 1 otherwise: the window
// (OpenGameWindow), then the services (OpenGameServices).
int OpenGameScreen(int width, int height, int colorDepth, const std::string& title);
// 0 when the window and the game's screen size are ready, 1 otherwise (said on stderr). All the
// start picture needs; StartGame opens the services after showing it.
int OpenGameWindow(int width, int height, int colorDepth, const std::string& title);
// Sound (the game plays silent without it, with a warning) and keyboard with the controllers
// (1 without a keyboard), after OpenGameWindow.
int OpenGameServices();
// Loads a picture as a texture of its own (its colour key set) and makes the quad draw it;
// the texture's handle, platform::kNoTexture when it cannot be loaded (no quad is made).
int LoadTextureQuad(int quadId, const std::string& path, int colorKey);
// Loads a course folder (already read and checked) into a world of its own: the terrain, the
// sky, the pictures and sounds, the walls, the pace notes and the track from the placement map,
// compiled and ready to draw. Everything it loaded goes with the value. (The dust's billboards
// are the dust trail's, which the shell keeps beside the world.)
std::unique_ptr<race::World> LoadWorld(Session& s, const course::CourseInfo& info);
// Everything between opening the screen and the start screen, for the course the game starts
// on (StartingCourse): the race state reset, the world loaded, the player's camera placed, the
// fade overlay made and fading in, and the menu open on its first entry.
void BuildGame(Session& s);
// The same for a course already read (and checked): its world becomes the one played.
void BuildGame(Session& s, const course::CourseInfo& info);
// The folders the player's own courses are in: $XDG_DATA_HOME/sabulor/courses and, with
// --data DIR, DIR/courses.
std::vector<std::string> PlayerCourseFolders(Session& s);
// Every course the game can load: built-in first, then the player's own.
std::vector<course::CourseEntry> AllCourses(Session& s);
// Finds and checks the course id. False, with every problem in problems (one line each),
// when there is no such course or it has problems.
bool ReadCheckedCourse(Session& s, const std::string& id, course::CourseInfo* info,
                       std::vector<std::string>* problems);
// The course a game starts on: --course, else the one remembered in the settings, else the
// desert; one that cannot be loaded is named on stderr with its problems and passed over.
course::CourseInfo StartingCourse(Session& s);
// Drops the course being played and builds course id in its place, the race restarted under
// the menu, and remembers the choice in the settings. False, with the problems (also printed
// on stderr), when the course is refused: the course being played then stays.
bool SwitchCourse(Session& s, const std::string& id, std::vector<std::string>* problems);
// `sabulor --verify FILE`: drives the run of a run file or a record file again on the course
// it names; prints the course, the lap time and the state's hash; 0 when they are what the file
// claims, 1 with the reason when not.
int VerifyCommand(Session& s, const std::string& file);
// The key of a course's record and runs: the digest of the files that define it (placement map
// and heightmap); a change to either makes another course. Empty when either cannot be read
// (one warning).
std::string CourseKey(const course::CourseInfo& info);
// The part of a course's world a car drives on (terrain and track, no pictures or sounds).
std::unique_ptr<race::World> LoadDrivingWorld(const course::CourseInfo& info);
// A course's author run, author.run in its folder: a lap of the course as a run file, whose time
// is the course's author time and the ground of its medal targets.
enum class AuthorRunState : int32_t {
    Missing,      // no author.run: no author time (a warning for --check-course)
    NotMatching,  // of the course before its files changed, or of another simulation (a warning)
    Tampered,     // not a run, changed, or not driving the time it claims (a problem)
    Verified,     // driven again to its time
};
struct AuthorRun {
    AuthorRunState state = AuthorRunState::Missing;
    int32_t lapMs = -1;  // the author time when Verified; -1 otherwise
    std::string line;    // what it is or what is wrong with it, one line
};
// The game path of the course's author run.
std::string AuthorRunPath(const course::CourseInfo& info);
// Reads the course's author run and drives it again on world (built from the course; the
// driving world is enough) whose key is courseKey.
AuthorRun CheckAuthorRun(const course::CourseInfo& info, const race::World& world,
                         const std::string& courseKey);
// The course's four targets: from a verified author time, with course.ini's overrides.
save::MedalTargets CourseTargets(const course::CourseInfo& info, const AuthorRun& author);
save::MedalOverrides CourseOverrides(const course::CourseInfo& info);
// Whether the course's first full lap becomes its author run: a player's course whose author
// run is missing or of the course before a change (a built-in course ships its own).
bool ValidatedByDriving(const course::CourseInfo& info, const AuthorRun& author);
// Writes a lap that validated the course as its author.run (in the background) and empties it;
// nothing for an empty one.
void WriteAuthorLap(const course::CourseInfo& info, save::Run* lap);
// `sabulor --check-course DIR`: prints every problem (or the one summary line); exit status.
int CheckCourseCommand(const std::string& dir);
// The course a game is built from: its course.ini; when that cannot be read, the desert's own
// file names, so the game still starts, and (with warn) one warning line for a course.ini that
// was read but refused (an unreadable one the platform has already named).
course::CourseInfo CourseOrFallback(const std::string& id, bool warn);
// Drops the world being played, with everything it loaded: after it, BuildGame builds the next
// course from nothing carried over.
void DropCourse(Session& s);
// The course BuildGame built (tests); an empty one while no world is loaded.
const course::CourseInfo& CurrentCourse(Session& s);
// The world being played, which the shell owns (tests and benchmarks drive it); BuildGame must
// have run.
race::World& CurrentWorld(Session& s);
bool StartScreen(Session& s);
void RestartRace(Session& s);
// The player's camera, which the shell owns (tests read and aim it).
view::Camera& PlayerCamera(Session& s);
// The dust behind the player's car, which the shell owns and draws with each frame.
race::DustTrail& PlayerDust(Session& s);
// Reads the saved settings into save::settings (RunGame does it first of all, before the
// screen opens, since the window mode and the renderer are chosen there).
void LoadSettings(Session& s);
// Puts the loaded settings into the play state and the camera, and the player's controls into
// the input table (a bind line it cannot use gets one warning on stderr); from then on RunFrame
// saves them whenever the menu, the options or the controls screen change them. RunGame calls
// it after BuildGame.
void ApplySettings(Session& s);
// Opens the course record of the course built (keyed by the digest of its placement map and
// heightmap). RunGame calls it after BuildGame; tests and benchmarks that do not call it
// keep records in memory only.
void OpenCourseRecord(Session& s);
// Saves the settings when the menu changed the volume or the view range, C switched the
// co-driver, or the options or controls screen changed something, in this frame.
void SaveChangedSettings(Session& s);
// One pass of the main loop: the window's events and the frame's input sampled, the menus
// stepped, the player's car (or the replay) stepped, the 3D frame and the HUD drawn and shown,
// then the frame's requests carried out (a course loaded, the settings and window mode kept,
// the quit fade started, the race restarted). False once the loop should end: the quit fade
// is black, or the window was closed. The second form also hands back the frame's requests.
bool RunFrame(Session& s);
bool RunFrame(Session& s, hud::FrameRequests* requests);
// RunFrame's step before anything is drawn, on a world: the menus stepped with the frame's
// input (the window mode, the renderer and the replay's stop carried out at once), the player's
// car (its ticks, each one settled on the ground) or the replay, the screenshot, the palms swayed
// and the view range handed to the camera. f is the frame factor, ticks the race ticks due this
// frame (the shell's tick clock; the race tests step one a frame). The frame's requests come
// back for what remains to be done after the frame is drawn. The race tests step their worlds
// with it.
hud::FrameRequests StepFrame(Session& s, race::World& world, const input::FrameInput& in, float f,
                             int32_t ticks);
// The requests StepFrame carries out before anything is stepped: the window mode, the renderer
// kept for the next start, the replay stopped as its screen opens or closes.
void CarryOutAtOnce(Session& s, const hud::FrameRequests& requests);
// RunFrame's end, after the frame is shown: the chosen course loaded, the settings and the
// window mode kept, the quit fade started (at the speed for frame factor f), the race
// restarted with the menu closed. False when the loop ends (the quit fade is black).
bool FinishFrame(Session& s, const hud::FrameRequests& requests, float f);
void MainLoop(Session& s);
// Releases the platform.
void Shutdown(Session& s);
// Sets fullscreen or a window: the command line's choice, else the one the player made last.
void ApplyWindowMode(Session& s);
// Keeps the window mode the player has toggled to (the fullscreen action, the options) for the
// next start.
void RememberWindowMode(Session& s);

}  // namespace shell
