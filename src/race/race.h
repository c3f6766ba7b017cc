// The race: the car step (any car, driven by a drive command on the world it is handed), the
// player's per-frame update around it, terrain following, world bounds and collisions,
// checkpoints and lap timing, the dust trail and the car sounds, and the track records that
// the placement-map scan fills. The main loop calls UpdateCar (or UpdateReplay) with the race
// ticks due and UpdateDustTrail (on the trail it keeps) once per frame, after the menus' step; the
// HUD reads PlayState, the menus' step writes its menu fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/input.h"
#include "save/save.h"
#include "scene/scene.h"
#include "view/view.h"

namespace race {

struct Race;

// ---------------------------------------------------------------------------------------------
// Track records: filled by the placement-map scan when a course is loaded; a part of its world.

struct Checkpoint {
    float x = 0.0f;
    float z = 0.0f;
    uint8_t passed = 0;  // 1 once passed in the current lap
};

// A circle on the ground the car cannot enter (centre, radius); the chase camera keeps out too.
using Obstacle = view::Blocker;

struct StartPosition {
    float x = 0.0f, z = 0.0f;
};

struct Track {
    std::vector<Checkpoint> checkpointList;  // cyan pixels in scan order (while scanning)
    std::vector<Checkpoint> checkpoints;     // entry 0 the start line, then checkpointList
    int32_t checkpointCount = 0;             // number of checkpoint markers
    std::vector<Obstacle> obstacles;         // palms, gate posts, houses in scan order
    StartPosition startPosition;
};

// ---------------------------------------------------------------------------------------------
// Car and play state. Only the race code writes CarState; the HUD reads it. PlayState is also
// written by the menus' step (menuOpen, menuSelection, menuScreen, masterVolume, viewRange,
// the options) and by the shell when it restarts the race.

struct CarState {
    float x = 0.0f, z = 0.0f;      // world position
    int32_t workX = 0, workZ = 0;  // working copy during UpdateCar
    float speed = 0.0f;            // signed forward speed
    float throttle = 0.0f;         // 0..100
    float brake = 0.0f;            // 0..100
    float steer = 0.0f;            // -45..45, positive right
    float heading = 0.0f;          // [0, 360), 0 along +z, 90 along +x
    float slideAngle = 0.0f;       // -90..90
    float yawRate = 0.0f;          // grip-limited turn of this frame, degrees at f = 1
    float prevSpeed = 0.0f;        // speed at the start of this frame's driving update
    float shakePhase = 0.0f;       // [0, 360)
    float grip = 0.66f;
    float slopeAngle = 0.0f;      // along the heading, positive downhill ahead
    float sideSlope = 0.0f;       // across, positive when the right is higher
    float terrainPitch = 0.0f;    // slopeAngle followed at a limited rate
    int32_t airborne = 0;         // 1 over a crest the car cannot follow
    float pitch = 0.0f;           // body pitch, camera 0's pitch
    float roll = 0.0f;            // body roll, camera 0's roll is its negative
    float bounce = 0.0f;          // smoothed pitch velocity, moves the cockpit
    int32_t lowSpeed = 0;         // engine idle flag with hysteresis
    int32_t engineFrequency = 0;  // engine playback rate in Hz
};

// The screens of the menu: the main one (its four entries) and those reached from its foot line.
enum class MenuScreen : int32_t { Main, Course, Help, Options, Controls, Replay };

// Where the player's camera sits while driving (V cycles them; kept in the settings).
enum class CameraView : int32_t { Cockpit, Chase, Bumper };
// How the record lap is shown: not at all, as a dot on the map, or also as a translucent car.
enum class GhostMode : int32_t { Off, Map, Car };

struct PlayState {
    int32_t paused = 0;         // P or focus loss
    int32_t menuOpen = 0;       // the pause menu is shown
    int32_t menuSelection = 1;  // 1..4
    int32_t debugOverlay = 0;   // F10 counters shown
    float orbitAngle = 0.0f;    // [0, 360)
    int32_t masterVolume = 75;  // 0..100
    int32_t viewRange = 50;     // 30..100; camera range = viewRange * 500
    int32_t coDriver = 1;       // 1: co-driver voice and icons on (C); kept in the settings
    int32_t coDriverVoice = 1;  // 1: he speaks; 0: icons only (options); kept in settings
    int32_t callTiming = 0;     // -1 early, 0 normal, 1 late (options); kept in settings
    int32_t captions = 0;       // 1: his words under the icons (options); kept in settings
    int32_t hudClassic = 0;     // 1: the cockpit HUD alone (options); kept in settings
    int32_t retryHeld = 0;      // 1: a retry control was down last frame (a hold retries once)
    MenuScreen menuScreen = MenuScreen::Main;  // the screen the open menu shows
    CameraView cameraView = CameraView::Cockpit;
    GhostMode ghostMode = GhostMode::Car;
    view::ChaseState chase;  // the chase camera's motion
};

// Times are milliseconds of race time (RaceMs of the race's ticks): the clock stands while the
// race does (paused, in the menu), and a lap takes the same time at any frame rate.
struct LapTimer {
    int32_t ticks = 0;  // race ticks driven since the race start
    int32_t raceStarted = 0;
    int32_t lapStartTick = 0;
    int32_t lastLapMs = -1;  // -1 while there is none
    int32_t bestLapMs = -1;  // -1 while there is none
    int32_t pauseStartTick = 0;
    int32_t pausedMs = 0;
};

// The three sound handles, loaded at start-up (platform::kNoSound when missing).
struct SoundSet {
    int engineSound = -1;
    int skidSound = -1;
    int crashSound = -1;
};

// Puts every car, play and lap field back to its start-up value (not the world).
void ResetRaceState(Race& race);

// ---------------------------------------------------------------------------------------------
// The fixed step: the race advances in ticks of exactly 1/60 s, taken from the platform clock
// a frame at a time; the picture is drawn between the last two ticks.

constexpr int32_t kTicksPerSecond = 60;
constexpr int32_t kMaxTicksPerFrame = 5;  // a longer stall slows the race rather than spiral

// Milliseconds of race time at a tick count from the race start.
int32_t RaceMs(int32_t ticks);

// Only TicksDue writes it. Time is kept in 1/60000 s, so a tick is exactly 1000 units.
struct TickClock {
    int32_t started = 0;  // 1 once a frame has been counted
    int32_t lastMs = 0;   // the platform tick of the last frame
    int32_t pending = 0;  // time not yet stepped: in (-1000, 0] after a frame's ticks
};
// The ticks due at platform time now (0 on the first frame), at most kMaxTicksPerFrame.
int32_t TicksDue(TickClock& clock, int32_t now);
// Where the frame lies between the last tick (1) and the one before (0). The clock counts
// whole milliseconds, so a steady 60 frames a second reads 16, 17, 17: a frame within 2 ms of
// a tick shows that tick exactly.
float TickBlend(const TickClock& clock);

// The car between two ticks, for drawing: place, heading, attitude and the wheel, blended.
CarState BlendCars(const CarState& before, const CarState& after, float blend);

// The camera between two ticks, for drawing.
view::Camera BlendCameras(const view::Camera& before, const view::Camera& after, float blend);

// A hash of everything that decides how a car drives on (its place, motion and attitude).
uint64_t CarStateHash(const CarState& car);

// A drive command as a run logs it, and back: what the car step sees.
save::RunCommand QuantizeCommand(const input::DriveCommand& command);
input::DriveCommand CommandOf(const save::RunCommand& command);

struct DrivingWorld;
struct Track;
// The car standing behind the start line at a race start, settled on the ground: the same
// state for every race on a course, so that a run drives again from it.
void StartCar(CarState& car, const DrivingWorld& world, const StartPosition& start);

// ---------------------------------------------------------------------------------------------
// The car step

// What a car drives on, handed to its step: references into the world the owner holds, made
// for the call.
struct DrivingWorld {
    const scene::TerrainGrid& terrain;
    const std::vector<Obstacle>& obstacles;
    int32_t worldSize = 51200;  // the car is kept 300 inside 0..worldSize on x and z
    Track* track = nullptr;     // the checkpoints the timed car passes; nullptr: none
};

// What happened to a car in one step; the caller plays the sounds and rumbles for them.
constexpr int kMaxCrashesPerStep = 8;
struct CarEvents {
    int32_t crashes = 0;                         // hits of obstacles or the world's edge
    float crashSpeeds[kMaxCrashesPerStep] = {};  // speed at each hit, capped at +-100
    int32_t landed = 0;                          // 1: down on the ground after a jump
    float landingSpeed = 0.0f;                   // speed on landing
    int32_t checkpointsPassed = 0;               // checkpoints passed (timed car only)
    int32_t lapEnded = 0;                        // 1: a lap was completed (timed car only)
    int32_t lapMs = -1;                          // its time
    // The timed car's lap, in what RecordLap needs to keep its splits and path. In one step
    // these happen in this order: the arrival on the start line, the lap's end, the next lap's
    // start, the checkpoints, the lap time at the step's end.
    int32_t lapClock = 0;           // 1: the step kept a lap clock (the rest means something)
    int32_t atStartLine = 0;        // 1: within the start line's reach after the step
    int32_t missedCheckpoints = 0;  // checkpoints left on the start line while the clock runs
    int32_t lapStarted = 0;         // 1: the clock started, or the next lap began at a lap's end
    std::vector<int32_t> checkpointIndexes;  // the checkpoints passed, in this order
    int32_t checkpointLapMs = 0;             // the lap time they were passed at
    int32_t lapTimeMs = -1;     // the lap time at the step's end; -1 while the clock stands
    save::PathSample lapPlace;  // the car as the lap clock saw it (before the step's last turn)
    save::ReplaySample lapState;
    uint64_t stateHash = 0;  // lapEnded: CarStateHash of the car after the step
};

// Advances a car by one frame of driving: pedals and steering from the command, grip and
// slide, the motion over the ground, obstacles, body attitude and the heading. f is the frame
// factor, now the tick of this frame. lap is the lap clock of the timed car (the player's:
// the world's checkpoints, lap times and the course record are kept for it); nullptr for
// another car. Reads
// no keys, clock or camera; a car not timed touches nothing but itself.
CarEvents StepCar(CarState& car, const input::DriveCommand& command, const DrivingWorld& world,
                  float f, int32_t now, LapTimer* lap);
// The ground under a car, every frame whether it drives or not (after the car sounds): the
// slopes and the airborne flag (a landing), then the world's edge (a crash).
CarEvents SettleCar(CarState& car, const DrivingWorld& world, float f);
struct World;
// What a car drives on in a course's world; the player's car is timed on its checkpoints.
DrivingWorld DrivingWorldOf(World& world);
// What the cameras follow of a car: its place and angles, and this frame's shake.
view::CarPose PoseOf(const CarState& car);
// Plays a car's events as the player's car: a crash sound and rumble per hit, a rumble for a
// hard landing.
void PlayCarEvents(const Race& race, const CarEvents& events);

// The view after this one in V's cycle: cockpit, chase, bumper, cockpit.
CameraView NextCameraView(CameraView view);
// Aims camera at a car from the view: the cockpit rig, the chase rig (its motion in chase) or
// the bumper rig.
void AimPlayerCamera(view::Camera& camera, CameraView view, view::ChaseState& chase,
                     const view::CarPose& pose, const DrivingWorld& world, float f);

// The last two ticks of the player's car and camera, kept by the shell for drawing between
// them.
struct TickHistory {
    CarState car;         // the car before the last tick
    view::Camera camera;  // the camera before the last tick
    int32_t fresh = 1;    // 1: the next tick starts the drive (nothing before it to blend)
};

// One race tick of the player's car: its logged command steps it (timed), the lap is recorded,
// its events played, the camera aimed at it and the car settled on the ground. now is the
// platform tick (for messages only).
void DriveTick(World& world, Race& race, const input::DriveCommand& command, int32_t now);

// The player's frame: the pause, debug, co-driver and camera actions; while driving the ticks
// due step the car with the frame's drive command (history keeps the state before the last of
// them), else the orbit rig circles; then the car sounds and the co-driver. in is the frame's
// input (its tick, window event, actions and drive command), f the frame factor (for what is
// not stepped in ticks), ticks the race ticks due this frame, camera the player's (the shell
// owns it), world the course being played. The menus are stepped before it.
void UpdateCar(World& world, Race& race, const input::FrameInput& in, float f, int32_t ticks);
// Keeps the menu's keys that are held now from acting in the menu when they are let go (the
// menu opens while Up is still held for the throttle); called as the menu opens.
void IgnoreHeldMenuKeys();

// ---------------------------------------------------------------------------------------------
// Terrain following, bounds and collisions

// The steps of StepCar and SettleCar, for tests.
void FollowTerrain(CarState& car, const DrivingWorld& world, float f, CarEvents& events);
void ClampToWorld(CarState& car, const DrivingWorld& world, CarEvents& events);
void ResolveObstacleCollisions(CarState& car, const DrivingWorld& world, CarEvents& events);
void UpdateAttitude(CarState& car);

// ---------------------------------------------------------------------------------------------
// Checkpoints and laps

// The timed car's checkpoints and lap clock at tick now (StepCar calls it).
void UpdateCheckpoints(const CarState& car, Track& track, LapTimer& lap, int32_t now,
                       CarEvents& events);
// Running time of the current lap at race time raceNow (RaceMs of the ticks, or between two
// ticks for drawing), for the HUD and the ghost.
int32_t CurrentLapMs(const Race& race, int32_t raceNow);
// The race time of the last tick.
int32_t RaceNow(const LapTimer& lap);

// ---------------------------------------------------------------------------------------------
// Course record, splits and the messages at the top of the view. The lap timing above decides
// what a lap is; this only watches it: it keeps the current lap's checkpoint splits and path,
// compares them with the course record, replaces the record with a faster lap (and saves it),
// and says what the player should hear about. Only laps.cpp and lap_record.cpp write these.

// What the one message at the top of the view says. A newer message replaces the older one.
enum class MessageKind : int32_t {
    None,
    Split,           // deltaMs at a checkpoint against the record's split there
    Lap,             // deltaMs of a whole lap that did not beat the record
    NewRecord,       // the lap beat the record by -deltaMs (hasDelta 0: there was no record)
    Missed,          // count checkpoints still unpassed on arrival at the start line
    RecordNotSaved,  // the new record could not be written (said once a run)
    Medal,           // the lap earned a better medal (count) than the player held, at lapMs
    Validated,       // the lap (lapMs) became the course's author run
};

struct RaceMessage {
    MessageKind kind = MessageKind::None;
    int32_t deltaMs = 0;    // lap time minus the record's; negative is ahead
    int32_t hasDelta = 0;   // 1 when deltaMs means something
    int32_t count = 0;      // missed checkpoints; Medal: the save::Medal earned
    int32_t lapMs = 0;      // Medal: the target beaten; Validated: the author time
    int32_t startTick = 0;  // when it was posted
    int32_t serial = 0;     // new for every message, so the HUD re-formats only then
};
constexpr int32_t kMessageMs = 3000;  // how long a message (and the missed blink) is shown
constexpr int32_t kPathIntervalMs = 50;

struct LapRecording {
    std::string courseKey;               // empty: records are kept in memory only, not saved
    save::CourseRecord record;           // the course record; lapMs -1 while there is none
    std::vector<int32_t> splitMs;        // this lap: lap time at each checkpoint index, -1 not yet
    std::vector<save::PathSample> path;  // this lap, one sample per kPathIntervalMs of lap time
    std::vector<save::ReplaySample> replay;  // this lap, beside each path sample
    // The car as the last path sample call saw it, for samples between two frames.
    int32_t lastSampleLapMs = -1;  // -1: none yet in this lap
    save::PathSample lastPlace;
    save::ReplaySample lastState;
    // Every lap completed in this run, oldest first, with its replay (kept in memory only).
    std::vector<save::CourseRecord> sessionLaps;
    int32_t insideStartLine = 0;  // the car was within the start line's reach last frame
    int32_t missedTick = 0;       // when checkpoints were last found missing
    int32_t missedShown = 0;      // 1 from then on: their dots blink for kMessageMs
    RaceMessage message;
    int32_t failedSavesBefore = -1;  // save::FailedWrites() when the record was last saved
    int32_t saveFailureTold = 0;     // 1 once the player was told a record was not saved
    // This race's run: every tick's command since the race start, and the current lap's first
    // tick. A lap that ends takes a copy with its time and the car's hash.
    save::Run run;
    // The course's medal targets (SetCourseTargets); a lap's end raises record.medal by them and
    // keeps its sectors in record.bestSectorMs.
    save::MedalTargets targets;
    save::MedalOverrides overrides;  // course.ini's targets, kept for an author time set later
    // 1: the course has no author run and the first full lap becomes it (a player's course):
    // the lap's end puts its run in authorLap for the shell to write and sets the targets.
    int32_t validating = 0;
    save::Run authorLap;  // a lap that validated the course, until the shell has taken it
};

// b - a the short way round, in (-180, 180] degrees.
float HeadingStep(float a, float b);

// Takes the course record of the course with this key (from the save module); an empty key
// keeps records in memory only. Start-up, after the track's checkpoints are built.
void OpenCourseRecord(LapRecording& recording, const std::string& courseKey, const Track& track);
// Sets the course's medal targets (after OpenCourseRecord) from its author time (-1: none)
// and course.ini's overrides: the record lap's medal is raised to what it earns by them.
// validating: the course has no author run, and the next full lap becomes it.
void SetCourseTargets(LapRecording& rec, int32_t authorMs, const save::MedalOverrides& overrides,
                      bool validating);
// Forgets the current lap's splits, path, message and blink (race start and restart); the
// course record stays.
void ResetLapRecording(LapRecording& recording, const Track& track);
// Where the record lap's car was at a lap time (interpolated); false without a record path.
bool GhostAt(const LapRecording& recording, int32_t lapMs, float* x, float* z);
// A car's place on a recorded path at a lap time.
struct PathPose {
    float x = 0.0f, z = 0.0f;
    float heading = 0.0f;  // degrees, [0, 360)
};
// The pose on path (sample k at lap time k * intervalMs) at lapMs, Hermite-interpolated on
// position and heading (tangents from the neighbouring samples), so that the motion has no
// steps at the samples; held at the ends. False for an empty path or a bad interval.
bool PathPoseAt(const std::vector<save::PathSample>& path, int32_t intervalMs, int32_t lapMs,
                PathPose* pose);
// The record lap's car at a lap time, as PathPoseAt; false without a record path.
bool GhostPoseAt(const LapRecording& recording, int32_t lapMs, PathPose* pose);
// A car standing on the terrain at a path pose: height under its middle, pitch and roll from
// the ground under its nose and tail, left and right.
scene::CarModelPose GroundedPose(const PathPose& pose, const scene::TerrainGrid& terrain);
// The ghost's transparency at a distance from the camera: kGhostTransparency from a few car
// lengths out, fading to invisible (255) as it comes within a car length and a half.
constexpr float kGhostTransparency = 110.0f;
float GhostTransparency(float distance);

// Puts a message at the top of the view (the replay's splits).
void PostRaceMessage(LapRecording& recording, MessageKind kind, int32_t deltaMs, int32_t hasDelta,
                     int32_t now);
// Number of the track's checkpoints passed in the current lap.
int32_t PassedCheckpoints(const Track& track);

// Keeps in rec what the timed car's step reported (events of StepCar with a lap clock; nothing
// for a step without one) at tick now: the missed checkpoints told on driving onto the start
// line, the lap's end (the session's laps, the course record), the next lap's splits, the
// checkpoints' splits and the path sample at the step's end. lap is the car's lap clock
// after the step. The driving frame calls it after each step.
void RecordLap(LapRecording& rec, const Track& track, const LapTimer& lap, const CarEvents& events,
               int32_t now);
// Its parts, for tests.
void RecordLapStart(LapRecording& rec, const Track& track);
void RecordCheckpoint(LapRecording& rec, const LapTimer& lap, size_t index, int32_t lapMs,
                      int32_t now);
void RecordLapEnd(LapRecording& rec, const Track& track, int32_t lapMs, int32_t now);
void RecordMissedCheckpoints(LapRecording& rec, int32_t missing, int32_t now);
void RecordPathSample(LapRecording& rec, const save::PathSample& place,
                      const save::ReplaySample& state, int32_t lapMs, int32_t now);
// Posts RecordNotSaved (at tick now) once a run when the last record save failed
// (RecordPathSample calls it).
void WatchRecordSave(LapRecording& rec, int32_t now);

// ---------------------------------------------------------------------------------------------
// Replays: a lap of the session or the record lap played again from trackside cameras, from
// behind the car or from its cockpit, with pause, seeking and slow or fast motion.

// The car of a replay at a lap time.
struct ReplayCar {
    PathPose pose;
    save::ReplaySample state;
};
// The replayed car at lapMs (Hermite on the path as the ghost; the other values linear
// between samples). A lap without replay samples (a record of format 1) gives the speed from
// its path and no steering. False for a lap without a path.
bool ReplayCarAt(const save::CourseRecord& lap, double lapMs, ReplayCar* car);

enum class ReplayCamera : int32_t { Trackside, Chase, Cockpit };
constexpr int kReplaySpeedCount = 5;
constexpr float kReplaySpeeds[kReplaySpeedCount] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
constexpr int kReplayNormalSpeed = 2;
constexpr double kReplaySeekMs = 10000.0;

// A camera beside the course for replays.
struct TracksideCamera {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
// Cameras beside the lap's path every so often, off to the side and above the ground, out of
// the obstacles.
std::vector<TracksideCamera> PlaceTracksideCameras(const save::CourseRecord& lap,
                                                   const DrivingWorld& world);
// True when nothing (the ground, an obstacle's circle) stands between the two points.
bool ClearLineOfSight(float ax, float ay, float az, float bx, float by, float bz,
                      const DrivingWorld& world);
// The trackside camera to use for a car at (x, y, z): the nearest with a clear view; the
// current one is kept unless it lost its view or another is much nearer. -1 when none sees it.
int ChooseTracksideCamera(const std::vector<TracksideCamera>& cameras, int current, float x,
                          float y, float z, const DrivingWorld& world);

// Which lap a replay shows.
enum class ReplaySource : int32_t { LastLap, RecordLap };

struct ReplayState {
    int32_t active = 0;  // 1 while a lap is being played
    ReplaySource source = ReplaySource::LastLap;
    save::CourseRecord lap;  // a copy: a new record during the replay cannot pull it away
    double timeMs = 0.0;     // lap time shown
    int32_t paused = 0;
    int32_t speedIndex = kReplayNormalSpeed;
    ReplayCamera camera = ReplayCamera::Trackside;
    std::vector<TracksideCamera> trackside;
    int32_t tracksideInUse = -1;
    view::ChaseState chase;
    int32_t lastTick = 0;      // the tick of the last step
    double announcedMs = 0.0;  // splits up to this lap time have been announced
    float wheelTurn = 0.0f;    // degrees the replayed wheels have rolled
};

// The lap a replay of the source would show: the last lap of the session or the record lap
// (the other one when that is missing); null when neither exists.
const save::CourseRecord* ReplayLap(const LapRecording& recording, ReplaySource source);
// Starts playing the lap from its start at tick now; false for a lap without a path.
bool StartReplay(ReplayState& state, const save::CourseRecord& lap, ReplaySource source,
                 const DrivingWorld& world, int32_t now);
// Moves the lap time by deltaMs, held inside the lap.
void SeekReplay(ReplayState& state, double deltaMs);
// One step faster (+1) or slower (-1) within kReplaySpeeds.
void ChangeReplaySpeed(ReplayState& state, int step);
// Advances the lap time by the ticks since the last step at the replay's speed, unless paused;
// the replay stops at the lap's end.
void StepReplay(ReplayState& state, int32_t now);
// What the replay screen's keys ask of the replay in one frame (the menus' step fills it).
struct ReplayCommand {
    bool otherLap = false;     // Return: the record lap instead of the last one, or back
    bool pause = false;        // P: pause or go on
    bool seekBack = false;     // Left: 10 s back
    bool seekForward = false;  // Right: 10 s on
    bool faster = false;       // Up
    bool slower = false;       // Down
    bool cycleCamera = false;  // V: trackside, chase, cockpit
};
// The replay screen's frame: the lap started on the screen's first frame, the command applied,
// the lap time, the camera aimed at the replayed car, the engine note from its speed and the
// split messages. Called by the shell instead of the driving update while the screen is open.
void UpdateReplay(World& world, Race& race, const ReplayCommand& command, float f, int32_t now);

// ---------------------------------------------------------------------------------------------
// Runs driven again

// What driving a run again gave.
struct RunResult {
    std::string why;     // why the run does not prove its lap; empty when it does
    int32_t ticks = 0;   // ticks driven
    int32_t lapMs = -1;  // the time of the lap that ended on the last tick
    int32_t lapStartTick = 0;
    uint64_t stateHash = 0;  // the car as that lap ended
    save::CourseRecord lap;  // its splits, path and replay samples, and its run
};
// Drives the run from the race start on a course (its terrain, its track: the obstacles, the
// checkpoints, the start; the track is copied, not changed). True when the lap that ends on
// the last tick has the time, first tick and state the run claims; result says what it drove.
bool DriveRun(const save::Run& run, const scene::TerrainGrid& terrain, const Track& track,
              int32_t worldSize, RunResult* result);
// Why a run from outside the game's records does not count.
enum class RunRefusal : int32_t {
    None,               // it counts
    NotARun,            // not a run file
    Newer,              // of a newer game's format or simulation
    OtherCourse,        // driven on another course (or this course before its files changed)
    OlderSimulation,    // driven by an older simulation: it would not drive the same
    Tampered,           // changed or broken after it was written
    TimeNotReproduced,  // sound, but its commands do not drive the time it claims
};
struct CheckedRun {
    RunRefusal refusal = RunRefusal::NotARun;
    std::string line;   // the one line that says what it is, or why it does not count
    save::Ghost ghost;  // what the file held (its run, player and date)
    RunResult result;   // what driving it again gave (when it got that far)
};
// Reads the text of a ghost or run file and drives it again on the course with this key
// (terrain and track as DriveRun's); counts only a run of this course and simulation that
// drives the lap it claims.
CheckedRun CheckRunText(const std::string& text, const std::string& courseKey,
                        const scene::TerrainGrid& terrain, const Track& track, int32_t worldSize);
// The same for a ghost already read.
CheckedRun CheckRun(save::Ghost ghost, const std::string& courseKey,
                    const scene::TerrainGrid& terrain, const Track& track, int32_t worldSize);
struct LapRecording;
// The course record's path and replay, driven again from its run (a record of format 3 keeps
// only the run). A run that does not prove its lap leaves the time without a ghost (one
// warning).
void DriveRecordRun(LapRecording& rec, const scene::TerrainGrid& terrain, const Track& track,
                    int32_t worldSize);

// ---------------------------------------------------------------------------------------------
// Dust trail

constexpr int kDustCount = 51;

struct DustParticle {
    float x = 0.0f, y = -10000.0f, z = 0.0f;
    float size = 1.0f;
    float transparency = 256.0f;  // 255 or more: parked
};

// The dust behind one car: a ring of particles and the billboards that show them, drawn each
// frame as a mover beside the world. A billboard keeps what it last showed while its particle
// is parked. Its owner starts it with the race on a course (a fresh value: parked, the
// billboards high above the middle of the world and invisible).
struct DustTrail {
    DustTrail();
    DustParticle particles[kDustCount];
    int32_t ringIndex = 0;  // slot filled last
    int32_t lastTick = 0;   // tick of the last emission test that passed
    scene::Mover mover;     // one billboard face per particle, in slot order
};

// The race restarts: every particle is put under the ground, visible, and the ring starts
// again at slot 0 (the billboards are left as they are until the next update).
void RestartDustTrail(DustTrail& trail);
// The dust of this frame behind car at tick now: a puff born behind a fast car, the others
// drifting. frozen (paused or in the menu): nothing moves or is born.
void UpdateDustTrail(DustTrail& trail, const CarState& car, const scene::TerrainGrid& terrain,
                     bool frozen, int32_t now);

// ---------------------------------------------------------------------------------------------
// Car sounds

void UpdateCarSounds(Race& race);
// Plays the crash at the speed of the hit and sends a rumble pulse scaled by it.
void PlayCrashSound(const Race& race, float speed);

// ---------------------------------------------------------------------------------------------
// Co-driver: pace notes called ahead of their spots on the route, with icons for the HUD. Only
// pace_notes.cpp writes these records; tests and the HUD read them.

// One note of a course's notes file, as read when it is loaded.
struct PaceNote {
    float start = 0.0f;  // route distance of the spot the call is for
    float end = 0.0f;    // route distance where it has been passed
    int spokenMs = 0;    // length of its words' clips together
    int icon = -1;       // cell of the HUD icon sheet (-1: none)
    int sign = -1;       // cell of its modifier sign (-1: none)
    std::string text;    // the words, for tests and messages
};

struct CoDriver {
    int32_t loaded = 0;         // 1 when the notes were read
    float routeLength = 0.0f;   // units once round the route
    int32_t acquired = 0;       // 1 once the car has been found on the route since the start
    int32_t onRoute = 0;        // 1 while the car is near the route; calls need it
    double progress = 0.0;      // route distance driven since the start line; forward only,
                                // negative before it; grows by routeLength each lap
    int32_t nextNote = 0;       // note to call next
    int32_t noteLap = 0;        // lap of the notes that nextNote belongs to
    int32_t lastCalled = -1;    // note called last, -1 none since the start
    int32_t lastCallTick = 0;   // tick of that call
    int32_t callCount = 0;      // calls made since the start
    int32_t voiceFreeTick = 0;  // tick at which the voice has said everything queued
};

constexpr int kMaxNoteIcons = 3;
struct NoteIcon {
    int icon = -1;    // cell of the icon sheet
    int sign = -1;    // cell of the modifier sign, -1 none
    int alpha = 255;  // fades as the car passes the note's end
    int note = -1;    // index into paceNotes, for its words
};

// A word of the notes and its clip.
struct NoteWord {
    std::string name;
    int ms = 0;
    int sound = -1;  // platform::kNoSound when missing
};

// The co-driver of one course: the notes and clips read when it was loaded (not changed
// afterwards) and where the car is on the route. Only pace_notes.cpp writes it.
struct CoDriverNotes {
    std::vector<PaceNote> paceNotes;  // in route order; empty without a notes file
    CoDriver coDriver;
    std::vector<NoteWord> words;
    std::vector<float> routeS;  // route points: distance along the route, x, z
    std::vector<float> routeX;
    std::vector<float> routeZ;
    std::vector<std::vector<int>> noteWords;  // word indexes of each note
    int voice = -1;                           // the channel, loaded from the pause clip
    // Called notes kept for the icons, newest first: the note and the absolute route distance
    // of its end when it was called.
    int iconNote[kMaxNoteIcons] = {-1, -1, -1};
    double iconEnd[kMaxNoteIcons] = {};
    int iconCount = 0;
    int32_t voiceVolume = -1;  // volume last given to the voice channel
};

// Reads the notes file (game path, e.g. "files\\courses\\desert\\notes.txt") into notes and
// loads its clips from clipFolder (a game path ending in a separator; empty: the folder "notes"
// beside it). Without a readable file: one warning on stderr, false, and the co-driver stays
// silent and invisible.
bool LoadPaceNotes(CoDriverNotes& notes, const std::string& gamePath,
                   const std::string& clipFolder = "");
// Frees the voice and the clips and forgets the notes: the co-driver is silent until loaded
// again (the course's world dropped).
void UnloadPaceNotes(CoDriverNotes& notes);
// Race start at tick now: the notes start again from the first one; the voice stops.
void RestartPaceNotes(CoDriverNotes& notes, int32_t now);
// C at tick now: voice and icons on or off (play.coDriver).
void ToggleCoDriver(CoDriverNotes& notes, PlayState& play, int32_t now);
// Last step of UpdateCar, every frame: follows the car along the route and calls the notes
// that are due at tick now; silent while paused or in the menu.
void UpdatePaceNotes(CoDriverNotes& notes, const PlayState& play, const CarState& car, int32_t now);

// The icons to show now, newest first; 0 while the co-driver is off or missing.
int PaceNoteIcons(const CoDriverNotes& notes, const PlayState& play, NoteIcon out[kMaxNoteIcons]);

// ---------------------------------------------------------------------------------------------
// The player's race: the car, its lap clock, recording and the session's laps, the replay, the
// sounds, the dust behind it and its camera. The shell owns the one being played, beside the
// world of its course, and hands it down by reference.

struct Race {
    CarState car;
    PlayState play;
    LapTimer lapTimer;
    SoundSet sounds;
    LapRecording recording;
    ReplayState replay;
    DustTrail dust;
    view::Camera camera;  // the player's camera: the rigs aim it at the car
    TickHistory history;  // the car and camera before the last tick
};

}  // namespace race
