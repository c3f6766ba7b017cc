// The files the game writes besides screenshots: the player's settings and the course records.
// This module alone knows their folders (XDG base directories), their formats and how they are
// written (atomically, on a background writer thread); the rest of the game asks it and never
// opens these files itself. It includes nothing of the game and may be used by every folder.
//
// Folders: settings in $XDG_CONFIG_HOME/sabulor/ (default ~/.config/sabulor/), records in
// $XDG_DATA_HOME/sabulor/ (default ~/.local/share/sabulor/). A variable that is unset, empty or
// not an absolute path counts as unset.
//
// settings.ini, a text file of "key = value" lines; '#' starts a comment line:
//     version = 1            required; a file of a later version is refused
//     masterVolume = 75      0..100
//     viewRange = 50         30..100
//     fullscreen = false     true / false
//     renderer = auto        auto / gl / cpu
//     coDriver = true        true / false
//     course = desert        id of the course last chosen ([a-z0-9_-], 1..64)
//     coDriverVoice = true   true: the co-driver speaks as well as showing his icons
//     callTiming = normal    early / normal / late: how long before a corner he calls it
//     captions = false       true / false: his words as text under the icons
//     hud = full             full / classic
//     bind.<action> = <controls>   the player's own controls of an action, names joined by
//                            ", " (input::FormatBinding); only those that differ from the
//                            defaults are written
//     camera = cockpit       cockpit / chase / bumper: the view while driving (V cycles)
//     ghost = car            off / map / car: the record lap as nothing, a map dot, or a
//                            translucent car on the road (and the map dot)
// A missing key keeps its default; an unknown key is kept and written back unchanged, so an
// older and a newer game can share the file. The file is at most kMaxSettingsBytes, read or
// written: unknown keys that would make it longer are dropped with a warning when saving.
//
// course-<digest>.record, one per course (the digest of its placement map and heightmap), text:
//     sabulor-record 2       format name and version (1 still loads: samples without replay)
//     lap <ms>               the record lap, 1 .. 86400000 ms
//     checkpoints <n>        the course's checkpoint count
//     split <index> <ms>     n lines, each index 1..n once: lap time when it was reached,
//                            0 .. the lap time
//     interval <ms>          path sample spacing in lap time, 10..1000
//     samples <count>        0 .. kMaxPathSamples and no more than the lap covers
//     <x> <z> <heading> <speed> <steer> <pitch> <roll> <throttle>
//                            count lines: the car at lap time k * interval (format 1: the
//                            first three only, a path for the ghost but no replay)
//     <run body>             format 3: the lap's run (below), from which the path and the
//                            replay are driven again on loading; its samples count is 0
//     sectors <ms> ...       format 4, optional: n + 1 best sector times over every lap driven
//                            (the sector to the line first, then each checkpoint's; -1 none)
//     medal <name>           format 4, optional: bronze, silver, gold or author, the best earned
//     end
// Text because it is small (a two-minute lap is about 120 KB in format 2, a few KB in format 3),
// can be read and mended by hand, and has no byte order; a sample is read back within a tenth of
// a unit.
//
// A run (<name>.run, or the body inside a record of format 3): the commands of every race tick
// from the race start (the car standing behind the start line) to the end of the lap it proves:
//     sabulor-run 1          a run file's first line (not in a record)
//     course <digest>        the course's key (the digest of its placement map and heightmap)
//     simulation <n>         the simulation's version the run was driven with
//     lap <start> <end> <ms> the proven lap: its first and last tick, and its time
//     state <hex>            16 hex digits: the hash of the car as the lap ended
//     ticks <n>              the number of ticks, the sum of the counts below
//     <count><command> ...   runs of equal commands, up to 16 a line, the count left out
//                            when 1; a command of whole values (what keys give) is one letter,
//                            'a' + 6 x throttle + 3 x brake + steer + 1 (steer -1, 0 or 1),
//                            any other (<throttle>,<brake>,<steer>) in ten-thousandths of full:
//                            pedals 0..10000, steering -10000..10000
//     end                    a run file's last line (the record's own end in a record)
//
// Bad files: a file that cannot be read as its format (corrupt, truncated, empty, foreign,
// absurd values, not a regular file) is refused with one warning line on stderr and renamed to
// the first free name of ".bad", ".bad.1", ".bad.2", ...; the caller gets the defaults and a
// later save writes a fresh file. A file of a later version gets one warning and is left as it
// is: this run neither uses nor saves it. A folder that cannot be created or written gives one
// warning; saving into it is then given up quietly. A UTF-8 byte-order mark is skipped.
//
// Two games at once: a save locks the file's folder, reads the file again and merges: settings
// take only the keys this game changed; of two records the faster lap is kept, with the best
// sectors and the better medal of both. A symbolic link is written through to its target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace save {

// ---------------------------------------------------------------------------------------------
// Folders and files

// "$XDG_CONFIG_HOME/sabulor" or "$HOME/.config/sabulor"; empty when neither can be found.
std::string ConfigFolder();
// "$XDG_DATA_HOME/sabulor" or "$HOME/.local/share/sabulor"; empty when neither can be found.
std::string DataFolder();
// The settings file in ConfigFolder(); empty without a folder.
std::string SettingsPath();
// The record file of a course in DataFolder(); empty without a folder or a course key.
std::string RecordPath(const std::string& courseKey);

// Sixteen hex digits of a 64-bit FNV-1a digest over the contents of files, in order (each
// preceded by its length, so moving bytes between files changes it).
std::string DigestContents(const std::vector<std::string>& contents);

// Writes bytes to path so that path holds either its old contents or the new ones at every
// moment: a temporary file in the same folder (a new file, never an existing one or a link) is
// written, flushed to disk and renamed over it, and the folder is synced. A path that is a
// symbolic link is written through to the link's target. Creates the folder (and its parents) when
// missing. On failure the old file is untouched, the temporary one removed, and error says why.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// Test hook: makes every atomic write from now on fail at a stage, as a crash or a full disk
// would, until it is set back to None.
enum class WriteFault {
    None,
    DuringWrite,   // the data cannot be written (disk full): the temporary file is removed
    BeforeRename,  // the writer dies after writing: the temporary file stays, no rename
    Rename,        // the rename fails
};
void SetWriteFault(WriteFault fault);

// ---------------------------------------------------------------------------------------------
// Background writes. Saves are handed to one writer thread so that a slow disk never stalls a
// frame; the frame pays for copying the bytes only. A newer save of the same file replaces an
// older one still waiting. Failures are reported as warnings from the writer.

// Queues bytes for WriteFileAtomically(path). Starts the writer on first use.
void WriteInBackground(const std::string& path, std::string bytes);
// The same with the bytes made on the writer thread, for files that take time to format.
void WriteInBackground(const std::string& path, std::function<std::string()> makeBytes);
// Waits until every queued write is done (shutdown and tests).
void FinishWrites();
// Number of background writes that failed since start-up (tests).
int FailedWrites();
// Whether a background write of this path has failed in this run.
bool SaveFailed(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Settings

constexpr int kSettingsVersion = 1;
constexpr long long kMaxSettingsBytes = 64 * 1024;  // the longest settings file, read or written

struct Settings {
    int32_t masterVolume = 75;          // 0..100
    int32_t viewRange = 50;             // 30..100
    bool fullscreen = false;            // window mode
    std::string renderer = "auto";      // "auto", "gl" or "cpu"
    bool coDriver = true;               // pace notes on
    std::string course = "desert";      // id of the course last chosen
    bool coDriverVoice = true;          // his voice with the icons; false: icons only
    std::string callTiming = "normal";  // "early", "normal" or "late"
    bool captions = false;              // his words as text under the icons
    std::string hud = "full";           // "full" or "classic"
    // The bind.<action> lines in file order: the action's name (without "bind.") and its
    // controls as written; the input module reads and writes them.
    std::vector<std::pair<std::string, std::string>> bindings;
    std::string camera = "cockpit";  // "cockpit", "chase" or "bumper"
    std::string ghost = "car";       // "off", "map" or "car"
    // Keys this game does not know, in file order, written back as they were.
    std::vector<std::pair<std::string, std::string>> unknown;
};

// The text of a settings file, at most kMaxSettingsBytes: unknown keys past it are left out
// (with one warning).
std::string FormatSettings(const Settings& settings);
// Reads the text of a settings file into settings (fields not in it keep their values). False,
// with the reason in why, for a file that is not a settings file of this or an older version.
bool ParseSettings(const std::string& text, Settings* settings, std::string* why);

// The saved settings; defaults when there are none or the file is bad (see above).
Settings LoadSettings();
// Saves in the background: the keys that differ from what was loaded (or saved last) are
// merged into the file as it is at that moment; the file's other keys stay.
void SaveSettings(const Settings& settings);

// ---------------------------------------------------------------------------------------------
// Course records

constexpr int kRecordVersion = 4;
constexpr int32_t kMaxLapMs = 86400000;            // a day: anything longer is absurd
constexpr int32_t kMaxPathSamples = 20 * 60 * 20;  // twenty minutes at 50 ms
constexpr int kMaxCheckpoints = 4096;

struct PathSample {
    float x = 0.0f, z = 0.0f;  // world position
    float heading = 0.0f;      // degrees
};

// What a replay shows of the car besides its path, at the same lap times.
struct ReplaySample {
    float speed = 0.0f;     // signed forward speed
    float steer = 0.0f;     // front wheels, degrees
    float pitch = 0.0f;     // body pitch, degrees
    float roll = 0.0f;      // body roll, degrees
    float throttle = 0.0f;  // 0..100
};

// One tick's drive command as the car step sees it, in ten-thousandths (full is exactly 1, and
// so are a half, a quarter or a fifth of the way), so that a logged run drives again to the
// same bits.
constexpr int kCommandUnits = 10000;
struct RunCommand {
    uint16_t throttle = 0;  // 0..kCommandUnits
    uint16_t brake = 0;     // 0..kCommandUnits
    int16_t steer = 0;      // -kCommandUnits full left .. kCommandUnits full right

    bool operator==(const RunCommand&) const = default;
};

constexpr int kSimulationVersion = 1;           // changes whenever a run would drive differently
constexpr int32_t kMaxRunTicks = 60 * 60 * 60;  // an hour of driving
constexpr long long kMaxRunBytes = 4LL << 20;

// A lap as the commands that drove it, from the race start to the lap's end.
struct Run {
    std::string courseKey;  // the course it was driven on
    int32_t simulationVersion = kSimulationVersion;
    int32_t lapStartTick = 0;          // tick (from 0 at the race start) the lap began after
    int32_t lapEndTick = 0;            // tick the lap ended on; commands.size() in a whole run
    int32_t lapMs = -1;                // the lap's time as the game measured it
    uint64_t stateHash = 0;            // the car as the lap ended (race::CarStateHash)
    std::vector<RunCommand> commands;  // one per tick
};

// The text of a run file.
std::string FormatRun(const Run& run);
// Reads a run file's text. False, with the reason in why, for anything that is not a sound run
// (or one of a later simulation, named so).
bool ParseRun(const std::string& text, Run* run, std::string* why);
// The run in a file: a run file, or a course record of format 3. False, with the reason in
// why, for a missing, unreadable or too large file, or one that holds no sound run.
bool ReadRunFile(const std::string& path, Run* run, std::string* why);

// The medals of a course's targets, worst first.
enum class Medal : int32_t { None, Bronze, Silver, Gold, Author };

// A ghost: a run shared between players, with who drove it and when. Its file
// (<course>-<mm>m<ss>s<ms>.sabulor-run) is a run file followed by
//     player <name>          up to 32 printable characters
//     date <yyyy-mm-dd>      optional
//     seal <digest>          DigestContents of every byte before this line
// A game that reads only runs reads it as its run (nothing after a run's end line is read).
struct Ghost {
    Run run;
    std::string player;  // empty: unknown (a plain run)
    std::string date;    // yyyy-mm-dd; empty: unknown
};
std::string FormatGhost(const Ghost& ghost);
// The file name a ghost of the course's lap is exported under.
std::string GhostFileName(const std::string& courseId, int32_t lapMs);
// What a ghost file's text held.
enum class GhostRead : int32_t {
    Sealed,   // a ghost whose seal matches
    Plain,    // a run without player, date or seal (an author run, a run file)
    NotARun,  // not a run file at all (or far too large to be one)
    Newer,    // a run format of a newer game
    Damaged,  // a run file changed or broken after it was written (why says what)
};
// Reads a ghost file's text into ghost (only for Sealed and Plain); why says what is wrong.
GhostRead ParseGhost(const std::string& text, Ghost* ghost, std::string* why);

// The fastest lap ever driven on a course.
struct CourseRecord {
    int32_t lapMs = -1;            // -1: no record
    std::vector<int32_t> splitMs;  // index 1..n: lap time at checkpoint index; entry 0 unused
    int32_t intervalMs = 50;       // path sample spacing in lap time
    std::vector<PathSample> path;  // sample k at lap time k * intervalMs
    // One per path sample; empty for a record of format 1, which has no replay.
    std::vector<ReplaySample> replay;
    // The lap's run (format 3); no commands for a record of format 1 or 2.
    Run run;
    // Format 4: the best time of each sector over every lap driven (SectorTimes' order); empty
    // in an older record (its own lap's sectors stand for them), and the best medal earned.
    std::vector<int32_t> bestSectorMs;
    Medal medal = Medal::None;
};

// ---------------------------------------------------------------------------------------------
// Medals and the best possible lap: what a course's targets are and what a lap earns. Pure
// functions; the course record keeps what was earned.

// A course's four targets in ms; -1 where there is none (no author run and no override).
struct MedalTargets {
    int32_t authorMs = -1;
    int32_t goldMs = -1;
    int32_t silverMs = -1;
    int32_t bronzeMs = -1;
};
// What course.ini sets instead of the rule, in ms; -1: the rule's.
struct MedalOverrides {
    int32_t goldMs = -1;
    int32_t silverMs = -1;
    int32_t bronzeMs = -1;
};
// The rule, in per cent of the author time: a clean lap near the author's line is gold, one
// with a mistake or a cautious corner silver, a finished lap at an easy pace bronze. A share
// rather than a fixed margin, so that a long course is no harder to medal on than a short one.
constexpr int32_t kGoldPercent = 108;
constexpr int32_t kSilverPercent = 125;
constexpr int32_t kBronzePercent = 150;
// The targets of a course with this author time (-1: none): each of gold, silver and bronze is
// the override when set, else its share of the author time rounded up to a tenth of a second
// (the course screen shows tenths: a lap shown equal to the target earns it). No target is
// faster than the one above it (the author time first), so every medal can be earned.
MedalTargets TargetsFor(int32_t authorMs, const MedalOverrides& overrides);
// The best medal a lap of lapMs earns (at or under a target); None for no lap (-1).
Medal MedalFor(int32_t lapMs, const MedalTargets& targets);
// The target of a medal; -1 for None or a target not set.
int32_t TargetOf(Medal medal, const MedalTargets& targets);
// "AUTHOR", "GOLD", "SILVER", "BRONZE"; "" for None.
const char* MedalName(Medal medal);

// The sectors of a lap: entry i > 0 the time from the checkpoint (or the start) passed before
// checkpoint i to it, entry 0 the last sector, from the last checkpoint to the line. splitMs is
// the lap time at each checkpoint (entry 0 unused; -1 not passed); all -1 without a whole lap.
std::vector<int32_t> SectorTimes(const std::vector<int32_t>& splitMs, int32_t lapMs);
// Keeps in best the faster of each sector (best is sized to sectors when it differs: another
// course's sectors are dropped). True when any sector became faster.
bool KeepBestSectors(std::vector<int32_t>* best, const std::vector<int32_t>& sectors);
// The sum of the best sectors: the best possible lap; -1 while any sector has no time.
int32_t BestPossibleMs(const std::vector<int32_t>& bestSectors);

std::string FormatRecord(const CourseRecord& record);
// Reads the text of a record file for a course of checkpointCount checkpoints. False, with the
// reason in why, for anything that is not a sound record of such a course.
bool ParseRecord(const std::string& text, int checkpointCount, CourseRecord* record,
                 std::string* why);

// The record of the course; lapMs -1 when there is none or the file is bad (see above).
CourseRecord LoadRecord(const std::string& courseKey, int checkpointCount);
// Saves in the background; the frame pays for a copy of the record, the writer formats it.
// Nothing without a course key; a faster record saved meanwhile by another game is kept.
void SaveRecord(const std::string& courseKey, const CourseRecord& record);
// Whether a save of the course's record has failed in this run.
bool RecordSaveFailed(const std::string& courseKey);

}  // namespace save
