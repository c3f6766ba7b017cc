// Program start-up, asset loading, the start screen, the race start, the main loop and
// shutdown. main() calls RunGame; tests and benchmarks call BuildGame and RunFrame on the
// recording backend. Everything here runs on the game's one thread.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "course/course.h"
#include "course/quads.h"
#include "frame/frame.h"
#include "hud/hud.h"
#include "input/input.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/world.h"
#include "render/render.h"
#include "save/save.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "view/view.h"

namespace shell {
namespace {

constexpr int kMagenta = 255 + 255 * 65536;
constexpr int kBlack = 0;
using course::kCarQuad;
using course::kCockpitQuad;
using course::kCourseMapQuad;
using course::kGaugeQuad;
using course::kNoteIconQuad;
using frame::kFadeQuad;
constexpr long long kMaxCarModelBytes = 1LL << 20;
constexpr const char* kNoteClips = "files\\notes\\";  // the co-driver's words, every course's
constexpr int kStartScreenTimeoutMs = 15000;
constexpr int kStartScreenPollMs = 10;                 // the start screen waits without drawing
constexpr int kRangeUnit = 500;                        // camera range per step of the view range
constexpr long long kMaxCourseFileBytes = 64LL << 20;  // the placement map and the heightmap

void SetCurrentWorld(Session& s, std::unique_ptr<race::World> world) {
    delete s.world;
    s.world = world.release();
}

// The call timings as settings.ini names them, early to late (the play state's callTiming + 1).
constexpr const char* kTimingNames[] = {"early", "normal", "late"};

int TimingOf(const std::string& name) {
    for (int i = 0; i < 3; ++i) {
        if (name == kTimingNames[i]) {
            return i - 1;
        }
    }
    return 0;
}

// Reads the car model (one warning when it cannot be used: no car is drawn).
void LoadCarModel(Session& s) {
    s.carLook = CarLook{};
    std::string text;
    if (!platform::ReadDataFile("files\\car.txt", kMaxCarModelBytes, text)) {
        return;  // the data reader has said why
    }
    std::string why;
    if (!scene::ParseCarModel(text, &s.carLook.model, &why)) {
        std::fprintf(stderr, "sabulor: warning: files/car.txt: %s; no car is drawn\n", why.c_str());
        return;
    }
    s.carLook.loaded = true;
}

// Quads loaded at start-up, in loading order; a null path is the course's map picture.
struct AssetEntry {
    int quadId;
    const char* path;
    int colorKey;
};

constexpr AssetEntry kAssetTable[] = {
    {course::kHouseQuad, "files\\haus.jpg", kBlack},
    {course::kPostQuad, "files\\pfosten.jpg", kBlack},
    {course::kFlagQuad, "files\\startflag.bmp", kBlack},
    {kCourseMapQuad, nullptr, kMagenta},
    {course::kPalmQuad, "files\\palme.bmp", kBlack},
    {course::kSmallPalmQuad, "files\\palme2.bmp", kBlack},
    {course::kWallQuad, "files\\mauer2.jpg", kBlack},
    {course::kWallTopQuad, "files\\mauer.jpg", kBlack},
    {course::kDustQuad, "files\\staub.bmp", kBlack},
    {course::kFontQuad, "files\\font.bmp", kBlack},
    {course::kWheelQuad, "files\\lenkrad.bmp", kMagenta},
    {kCockpitQuad, "files\\cockpit.bmp", kMagenta},
    {course::kNeedleQuad, "files\\nadel.bmp", kBlack},
    {course::kSheetQuad, "files\\msgfont.bmp",
     kBlack},  // record line, checkpoint counter, messages
    {kCarQuad, "files\\car.bmp", kMagenta},
};

// The picture of a start-up entry: its own or the course's map (empty: none).
std::string EntryPath(const AssetEntry& entry, const course::CourseInfo& info) {
    return entry.path != nullptr ? std::string(entry.path) : info.map;
}

void DropCourseScreenMap(Session& s);

}  // namespace

std::string CourseKey(const course::CourseInfo& info) {
    std::vector<std::string> contents(2);
    const bool map = platform::ReadDataFile(info.placement, kMaxCourseFileBytes, contents[0]);
    const bool heights = platform::ReadDataFile(info.heightmap, kMaxCourseFileBytes, contents[1]);
    return map && heights ? save::DigestContents(contents) : std::string();
}

namespace {

// The window mode seen at the last frame: a change is the player's toggle (F11, Alt+Return),
// which is saved; the command line's choice alone is not.

// The player's own controller mappings, when the file is there.
void LoadControllerMappings() {
    const std::string folder = save::ConfigFolder();
    if (folder.empty()) {
        return;
    }
    const std::string path = folder + "/gamecontrollerdb.txt";
    if (platform::FileSize(path) >= 0 && !platform::AddControllerMappings(path)) {
        std::fprintf(stderr, "sabulor: warning: cannot read controller mappings in %s\n",
                     path.c_str());
    }
}

}  // namespace

void ApplyWindowMode(Session& s) {
    const bool fullscreen =
        s.options.windowMode == 1 || (s.options.windowMode < 0 && s.settings.fullscreen);
    platform::SetFullscreen(fullscreen);
    s.lastFullscreen = platform::Fullscreen();
}

void RememberWindowMode(Session& s) {
    const bool fullscreen = platform::Fullscreen();
    if (fullscreen == s.lastFullscreen) {
        return;
    }
    s.lastFullscreen = fullscreen;
    s.settings.fullscreen = fullscreen;
    save::SaveSettings(s.settings);
}

int OpenGameWindow(int width, int height, int colorDepth, const std::string& title) {
    if (!platform::OpenDisplay(width, height, title)) {
        std::fprintf(stderr, "sabulor: cannot open the game screen: %s\n",
                     platform::LastError().c_str());
        return 1;
    }
    view::SetDisplay(width, height, colorDepth);
    return 0;
}

int OpenGameServices() {
    if (!platform::OpenSound()) {
        // Without a sound device the game still plays, silently.
        std::fprintf(stderr, "sabulor: warning: no sound (%s)\n", platform::LastError().c_str());
    }
    if (!platform::OpenKeyboard()) {
        std::fprintf(stderr, "sabulor: cannot read the keyboard: %s\n",
                     platform::LastError().c_str());
        return 1;
    }
    return 0;
}

int OpenGameScreen(int width, int height, int colorDepth, const std::string& title) {
    if (OpenGameWindow(width, height, colorDepth, title) != 0) {
        return 1;
    }
    return OpenGameServices();
}

course::CourseInfo CourseOrFallback(const std::string& id, bool warn) {
    course::CourseInfo info;
    std::string why;
    if (course::ReadCourseInfo(id, &info, &why)) {
        return info;
    }
    if (warn && !why.empty()) {
        std::fprintf(stderr, "sabulor: warning: course %s: %s; its usual files are used\n",
                     id.c_str(), why.c_str());
    }
    info = course::CourseInfo{};
    info.id = id;
    info.folder = course::CourseFolder(id);
    info.name = id;
    info.placement = info.folder + "\\trees.bmp";
    info.heightmap = info.folder + "\\trrndesert.bmp";
    info.terrain = course::kDefaultTerrain;
    info.map = info.folder + "\\map.jpg";
    info.notes = info.folder + "\\notes.txt";
    info.sky = course::kDefaultSky;
    return info;
}

const course::CourseInfo& CurrentCourse(Session& s) {
    static const course::CourseInfo kNone;
    return s.world != nullptr ? s.world->course : kNone;
}

race::World& CurrentWorld(Session& s) {
    return *s.world;
}

std::vector<std::string> PlayerCourseFolders(Session& s) {
    std::vector<std::string> folders;
    if (!save::DataFolder().empty()) {
        folders.push_back(save::DataFolder() + "/courses");
    }
    if (!s.options.dataDir.empty()) {
        folders.push_back(s.options.dataDir + "/courses");
    }
    return folders;
}

std::vector<course::CourseEntry> AllCourses(Session& s) {
    return course::FindCourses(PlayerCourseFolders(s));
}

bool ReadCheckedCourse(Session& s, const std::string& id, course::CourseInfo* info,
                       std::vector<std::string>* problems) {
    problems->clear();
    for (const course::CourseEntry& entry : AllCourses(s)) {
        if (entry.id != id) {
            continue;
        }
        const course::CourseCheck check = course::CheckCourse(entry.id, entry.folder);
        *problems = check.problems;
        if (problems->empty()) {
            *info = check.info;
            return true;
        }
        return false;
    }
    problems->push_back("no course \"" + id + "\" (built-in or in " +
                        (save::DataFolder().empty() ? std::string("the data folder")
                                                    : save::DataFolder() + "/courses") +
                        ")");
    return false;
}

namespace {

// The id asked for: --course, else the settings' choice.
std::string WantedCourse(Session& s) {
    return s.options.course.empty() ? s.settings.course : s.options.course;
}

// The starting course without checking or a word on stderr (the prefetch's guess).
course::CourseInfo StartingCourseQuietly(Session& s) {
    const std::string id = WantedCourse(s);
    if (id != course::kDefaultCourse) {
        for (const course::CourseEntry& entry : AllCourses(s)) {
            course::CourseInfo info;
            std::string why;
            if (entry.id == id && course::ReadCourseFolder(id, entry.folder, &info, &why)) {
                return info;
            }
        }
    }
    return CourseOrFallback(course::kDefaultCourse, false);
}

void PrintProblems(const std::string& id, const std::vector<std::string>& problems) {
    std::fprintf(stderr, "sabulor: course %s refused:\n", id.c_str());
    for (const std::string& line : problems) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
}

}  // namespace

course::CourseInfo StartingCourse(Session& s) {
    const std::string id = WantedCourse(s);
    if (id != course::kDefaultCourse) {
        course::CourseInfo info;
        std::vector<std::string> problems;
        if (ReadCheckedCourse(s, id, &info, &problems)) {
            return info;
        }
        PrintProblems(id, problems);
    }
    // Today's course as it always started, its files named by the platform when missing.
    return CourseOrFallback(course::kDefaultCourse, true);
}

int CheckCourseCommand(const std::string& dir) {
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const size_t slash = folder.find_last_of('/');
    const std::string id = slash == std::string::npos ? folder : folder.substr(slash + 1);
    platform::SetAssetWarnings(false);  // every problem is listed below, once
    // A relative path is the player's, from the working folder: "files/..." would otherwise be
    // taken for the game's own files under the data folder. Shown as written.
    const bool relative = !folder.empty() && folder[0] != '/' && folder.rfind("./", 0) != 0 &&
                          folder.rfind("../", 0) != 0;
    std::string checked = folder;
    if (relative) {
        checked.insert(0, "./");
    }
    course::CourseCheck check = course::CheckCourse(id, checked);
    if (check.problems.empty()) {
        // The author run, driven on the course: missing or of the course before a change is a
        // warning (drive it again); one that does not drive what it claims is a problem.
        const std::unique_ptr<race::World> world = LoadDrivingWorld(check.info);
        const AuthorRun author = CheckAuthorRun(check.info, *world, CourseKey(check.info));
        if (author.state == AuthorRunState::Tampered) {
            check.problems.push_back(checked + "/author.run: " + author.line);
        } else {
            std::printf("%s\n", course::CheckSummary(check).c_str());
            if (author.state == AuthorRunState::Verified) {
                std::printf("author.run: %s\n", author.line.c_str());
            } else {
                std::printf(
                    "warning: author.run: %s; drive a full lap of the course to write "
                    "it\n",
                    author.line.c_str());
            }
            return 0;
        }
    }
    for (const std::string& line : check.problems) {
        const bool added = relative && line.rfind("./", 0) == 0;
        std::printf("%s\n", (added ? line.substr(2) : line).c_str());
    }
    std::printf("%zu problem%s in %s\n", check.problems.size(),
                check.problems.size() == 1 ? "" : "s", folder.c_str());
    return 1;
}

int LoadTextureQuad(int quadId, const std::string& path, int colorKey) {
    const int texture = platform::LoadTextureHandle(path);
    if (texture != platform::kNoTexture) {
        platform::CreateQuad(quadId, texture);
        platform::SetColorKey(texture, colorKey);
    }
    return texture;
}
// The big pictures of start-up, in the order they are loaded, decoded in the background while
// the window opens and the world is built.
void PrefetchStartUpPictures(Session& s) {
    // Quietly: BuildGame reads the course again and says what is wrong with it.
    const course::CourseInfo info = StartingCourseQuietly(s);
    std::vector<std::string> pictures = {"files\\start.jpg", info.terrain};
    for (const std::string& face : scene::SkyBoxFiles(info.sky)) {
        pictures.push_back(face);
    }
    for (const AssetEntry& entry : kAssetTable) {
        if (!EntryPath(entry, info).empty()) {
            pictures.push_back(EntryPath(entry, info));
        }
    }
    pictures.push_back("files\\notes.bmp");
    platform::PrefetchPictures(pictures);
}

void BuildGame(Session& s) {
    BuildGame(s, StartingCourse(s));
}

std::unique_ptr<race::World> LoadWorld(Session& s, const course::CourseInfo& info) {
    auto world = std::make_unique<race::World>();
    world->course = info;
    scene::Scene& scene = world->scene;
    SeedRandom(16);

    scene::LoadTerrain(scene, info.heightmap, info.terrain, course::kTerrainHeightScale,
                       course::kWorldSize, 0, 0);
    scene::LoadSkyBox(scene, info.sky);
    int cockpitTexture = platform::kNoTexture;
    for (const AssetEntry& entry : kAssetTable) {
        if (EntryPath(entry, info).empty()) {
            continue;
        }
        const int texture = LoadTextureQuad(entry.quadId, EntryPath(entry, info), entry.colorKey);
        if (texture != platform::kNoTexture) {
            world->textures.push_back(texture);
            world->quads.push_back(entry.quadId);
        }
        if (entry.quadId == kCockpitQuad) {
            cockpitTexture = texture;
        }
    }
    scene::BuildBoundaryWalls(scene, 40);
    LoadCarModel(s);
    if (platform::CreateQuad(kGaugeQuad, cockpitTexture)) {
        world->quads.push_back(kGaugeQuad);
    }
    platform::PumpWindowEvents();

    s.race.sounds.engineSound = platform::LoadSound("files\\eng.wav");
    s.race.sounds.skidSound = platform::LoadSound("files\\skd.wav");
    s.race.sounds.crashSound = platform::LoadSound("files\\crs.wav");
    world->sounds = {s.race.sounds.engineSound, s.race.sounds.skidSound, s.race.sounds.crashSound};
    if (!info.notes.empty() && race::LoadPaceNotes(world->notes, info.notes, kNoteClips)) {
        const int icons = LoadTextureQuad(kNoteIconQuad, "files\\notes.bmp", kBlack);
        if (icons != platform::kNoTexture) {
            world->textures.push_back(icons);
            world->quads.push_back(kNoteIconQuad);
        }
    }

    ScanPlacementMap(*world, info.placement);
    platform::PumpWindowEvents();
    scene::CompileScene(scene);
    scene::SetSwayStrength(scene, 40);
    BuildCheckpointArray(world->track);
    return world;
}

void BuildGame(Session& s, const course::CourseInfo& chosen) {
    // Start values of the engine's state.
    s.renderer.fade = frame::ScreenFade{};
    s.renderer.projected = false;
    race::ResetRaceState(s.race);
    s.race.dust = race::DustTrail{};
    SetCurrentWorld(s, nullptr);  // the world's pictures and sounds go before the next one's come
    SetCurrentWorld(s, LoadWorld(s, chosen));

    s.race.camera = view::Camera{};
    s.race.camera.range = s.race.play.viewRange * kRangeUnit;
    frame::CreateFadeOverlay(s.renderer.fade, kFadeQuad, view::display.width, view::display.height,
                             1 + 1 * 256 + 1 * 65536);
    s.world->textures.push_back(kFadeQuad);
    frame::StartFadeIn(s.renderer.fade);
    platform::SetSoundVolume(s.race.sounds.skidSound, 0);
    platform::PumpWindowEvents();
    view::TurnCamera(s.race.camera, -90.0f, 0.0f, 0.0f);
    platform::PumpWindowEvents();

    // The race scene is first shown under the pause menu with its first entry selected.
    s.race.play.menuSelection = 1;
    s.race.play.menuOpen = 1;
}

bool StartScreen(Session& s) {
    const int32_t t0 = platform::Ticks();
    for (;;) {
        // A window resized, exposed, made fullscreen or given a new drawable size has lost the
        // picture or shows it at its old size: it is drawn again, fitted to the window.
        bool redraw = false;
        for (int event = platform::PumpWindowEvents(); event != platform::kEventNone;
             event = platform::PumpWindowEvents()) {
            redraw = redraw || event == platform::kEventOther;
        }
        if (platform::QuitRequested()) {
            return false;
        }
        if (redraw) {
            platform::DrawSprite(s.startPicture, 0, 0);
            platform::FlipBuffers();
        }
        input::Sample();
        if (input::ActionReleased(input::Action::Fullscreen)) {
            platform::SetFullscreen(!platform::Fullscreen());
        }
        if (input::ActionReleased(input::Action::Skip) ||
            input::ActionReleased(input::Action::Confirm) ||
            input::ActionReleased(input::Action::Menu) || input::Tapped()) {
            return true;
        }
        if (int32_t(uint32_t(platform::Ticks()) - uint32_t(t0)) > kStartScreenTimeoutMs) {
            return false;
        }
        platform::Delay(kStartScreenPollMs);
    }
}

void RestartRace(Session& s) {
    race::World& world = *s.world;
    race::CarState& car = s.race.car;
    race::StartCar(car, race::DrivingWorldOf(world), world.track.startPosition);
    view::CockpitRig{}.Start(s.race.camera, car.x, car.z, world.scene.terrain);
    s.race.history = race::TickHistory{};
    s.race.play.orbitAngle = 0.0f;
    s.race.play.debugOverlay = 0;
    s.race.play.paused = 0;
    s.race.lapTimer = race::LapTimer{};

    for (race::Checkpoint& checkpoint : world.track.checkpoints) {
        checkpoint.passed = 0;
    }
    race::ResetLapRecording(s.race.recording, world.track);  // the course record itself stays
    race::RestartDustTrail(s.race.dust);
    race::RestartPaceNotes(world.notes, platform::Ticks());
}

view::Camera& PlayerCamera(Session& s) {
    return s.race.camera;
}

race::DustTrail& PlayerDust(Session& s) {
    return s.race.dust;
}

void DropCourse(Session& s) {
    SetCurrentWorld(s, nullptr);
    race::ResetRaceState(s.race);  // the race on it is over: no sound handle of it is kept
    s.race.dust = race::DustTrail{};
    DropCourseScreenMap(s);
}

bool SwitchCourse(Session& s, const std::string& id, std::vector<std::string>* problems) {
    course::CourseInfo info;
    if (!ReadCheckedCourse(s, id, &info, problems)) {
        PrintProblems(id, *problems);
        return false;
    }
    DropCourse(s);
    BuildGame(s, info);
    if (s.settingsApplied) {
        // The game proper: the player's settings, the course's record, the choice remembered.
        ApplySettings(s);
        OpenCourseRecord(s);
        if (s.settings.course != id) {
            s.settings.course = id;
            save::SaveSettings(s.settings);
        }
    }
    race::IgnoreHeldMenuKeys();  // the Return that chose the course does not act in the menu
    RestartRace(s);
    return true;
}

namespace {

// The card's targets, medal and best possible lap. The author time is the one its run claims
// (the course is not driven for a card); loading the course drives it before it counts.
void FillMedals(hud::CourseCard& card, const course::CourseInfo& info, const std::string& key,
                const save::CourseRecord& record) {
    const int32_t best = save::BestPossibleMs(record.bestSectorMs);
    card.bestPossible = best > 0 ? hud::FormatLapTime(best) : std::string();
    card.medal = save::MedalName(record.medal);
    card.targets[0].clear();
    card.targets[1].clear();
    std::string text;
    save::Ghost author;
    std::string why;
    if (platform::FileSize(AuthorRunPath(info)) < 0 ||
        !platform::ReadDataFile(AuthorRunPath(info), save::kMaxRunBytes, text)) {
        return;
    }
    const save::GhostRead read = save::ParseGhost(text, &author, &why);
    if ((read != save::GhostRead::Plain && read != save::GhostRead::Sealed) ||
        author.run.courseKey != key || author.run.simulationVersion != save::kSimulationVersion) {
        return;
    }
    const save::MedalTargets targets = save::TargetsFor(author.run.lapMs, CourseOverrides(info));
    card.targets[0] = "AUTHOR " + hud::FormatLapTime(targets.authorMs) + "  GOLD " +
                      hud::FormatLapTime(targets.goldMs);
    card.targets[1] = "SILVER " + hud::FormatLapTime(targets.silverMs) + "  BRONZE " +
                      hud::FormatLapTime(targets.bronzeMs);
    // A record older than medals earns its medal here as it does when the course is loaded.
    card.medal = save::MedalName(std::max(record.medal, save::MedalFor(record.lapMs, targets)));
}

// A card from a course's kept check, with its record.
void FillCard(hud::CourseCard& card, const course::CheckCache::Done& done) {
    const course::CourseCheck& check = done.check;
    card.checking = false;
    card.name = check.info.name.empty() ? card.id : check.info.name;
    card.problems = check.problems;
    card.length = check.problems.empty() ? std::to_string(check.lapLength) : "-";
    card.record.clear();
    if (!done.key.empty()) {
        const save::CourseRecord record = save::LoadRecord(done.key, check.checkpoints);
        if (record.lapMs > 0) {
            card.record = hud::FormatLapTime(record.lapMs);
        }
        FillMedals(card, check.info, done.key, record);
    }
}

// The course screen's cards: every course, from the kept checks; those not checked yet (new,
// or changed since) are checked on the worker and show as checking meanwhile.
void FillCourseScreen(Session& s) {
    hud::CourseScreen& screen = s.screens.course;
    if (!screen.checks) {
        screen.checks = std::make_unique<course::CheckCache>(CourseKey);
    }
    screen.checks->Collect();
    screen.cards.clear();
    screen.selected = 0;
    screen.firstShown = 0;
    screen.mapOf = -1;
    screen.mapShown = false;
    for (const course::CourseEntry& entry : AllCourses(s)) {
        hud::CourseCard card;
        card.id = entry.id;
        card.name = entry.id;
        card.builtIn = entry.builtIn;
        card.length.assign(1, '-');  // no lap length until it is checked
        card.checking = true;
        if (const course::CheckCache::Done* done = screen.checks->Find(entry)) {
            FillCard(card, *done);
        }
        if (entry.id == CurrentCourse(s).id) {
            screen.selected = static_cast<int>(screen.cards.size());
        }
        screen.cards.push_back(card);
    }
}

// The cards whose checks the worker has finished since the last frame.
void UpdateCheckingCards(Session& s) {
    hud::CourseScreen& screen = s.screens.course;
    if (!screen.checks || !screen.checks->Collect()) {
        return;
    }
    for (const course::CourseEntry& entry : AllCourses(s)) {
        for (hud::CourseCard& card : screen.cards) {
            if (card.checking && card.id == entry.id) {
                if (const course::CheckCache::Done* done = screen.checks->Find(entry)) {
                    FillCard(card, *done);
                }
            }
        }
    }
}

void DropCourseScreenMap(Session& s) {
    platform::FreeTexture(s.screens.course.mapTexture);
    s.screens.course.mapTexture = platform::kNoTexture;
    s.screens.course.mapShown = false;
    s.screens.course.mapOf = -1;
}

// Before the frame is drawn: the course screen's cards and the chosen course's map.
void PrepareCourseScreen(Session& s) {
    hud::CourseScreen& screen = s.screens.course;
    if (s.race.play.menuOpen != 1 || s.race.play.menuScreen != race::MenuScreen::Course) {
        if (!screen.cards.empty()) {
            DropCourseScreenMap(s);
            screen.cards.clear();
            screen.refused.clear();
        }
        return;
    }
    if (screen.cards.empty()) {
        FillCourseScreen(s);
    } else {
        UpdateCheckingCards(s);
    }
    if (screen.mapOf != screen.selected && !screen.cards.empty()) {
        if (screen.mapOf >= 0) {
            screen.refused.clear();  // the reason belonged to the course chosen before
        }
        DropCourseScreenMap(s);
        screen.mapOf = screen.selected;
        course::CourseInfo info;
        std::string why;
        for (const course::CourseEntry& entry : AllCourses(s)) {
            if (entry.id == screen.cards[static_cast<size_t>(screen.selected)].id &&
                course::ReadCourseFolder(entry.id, entry.folder, &info, &why) &&
                !info.map.empty()) {
                screen.mapTexture = LoadTextureQuad(hud::kCourseScreenMapQuad, info.map, kMagenta);
                screen.mapShown = screen.mapTexture != platform::kNoTexture;
            }
        }
    }
}

// After the frame: the course the screen chose (its card) is loaded, or its problems shown.
void LoadChosenCourse(Session& s, int chosen) {
    hud::CourseScreen& screen = s.screens.course;
    if (chosen < 0 || chosen >= static_cast<int>(screen.cards.size())) {
        return;
    }
    std::vector<std::string> problems;
    if (SwitchCourse(s, screen.cards[static_cast<size_t>(chosen)].id, &problems)) {
        DropCourseScreenMap(s);
        screen.cards.clear();
        screen.refused.clear();
        s.race.play.menuScreen = race::MenuScreen::Main;
    } else {
        screen.refused = problems;
    }
}

}  // namespace

namespace {

// The player's car when the camera is outside it, and the record lap's car, for this frame.
// Fills movers; returns how many it filled.
int PlaceCars(Session& s, const race::World& world, const view::Camera& camera,
              const race::CarState& car, int32_t raceNow, const scene::Mover* movers[2]) {
    int count = 0;
    if (!s.carLook.loaded) {
        return 0;
    }
    const float step = std::hypot(car.x - s.carLook.lastX, car.z - s.carLook.lastZ);
    if (step < 1000.0f) {  // a restart or a course switch is no roll
        s.carLook.wheelTurn =
            std::fmod(s.carLook.wheelTurn + (car.speed < 0.0f ? -step : step) /
                                                s.carLook.model.wheelRadius * 57.29578f,
                      360.0f);
    }
    s.carLook.lastX = car.x;
    s.carLook.lastZ = car.z;
    if (s.race.play.cameraView == race::CameraView::Chase) {
        scene::CarModelPose pose;
        pose.x = car.x;
        pose.z = car.z;
        pose.y =
            scene::TerrainHeightAt(world.scene.terrain, view::Round(car.x), view::Round(car.z));
        pose.heading = car.heading;
        pose.pitch = car.pitch;
        pose.roll = car.roll;
        pose.steer = car.steer * 0.6f;
        pose.wheelTurn = s.carLook.wheelTurn;
        scene::PoseCarModel(s.carLook.model, pose, kCarQuad, s.carLook.player);
        movers[count++] = &s.carLook.player;
    }
    race::PathPose ghost;
    if (s.race.play.ghostMode == race::GhostMode::Car && s.race.lapTimer.raceStarted == 1 &&
        race::GhostPoseAt(s.race.recording, race::CurrentLapMs(s.race, raceNow), &ghost)) {
        scene::CarModelPose pose = race::GroundedPose(ghost, world.scene.terrain);
        const float dy = pose.y + 80.0f - camera.y;
        pose.transparency =
            race::GhostTransparency(std::sqrt((pose.x - camera.x) * (pose.x - camera.x) + dy * dy +
                                              (pose.z - camera.z) * (pose.z - camera.z)));
        if (pose.transparency < 255.0f) {
            scene::PoseCarModel(s.carLook.model, pose, kCarQuad, s.carLook.ghost);
            movers[count++] = &s.carLook.ghost;
        }
    }
    return count;
}

// The replayed car, unless the replay looks from its cockpit.
int PlaceReplayCar(Session& s, const race::World& world, const scene::Mover* movers[2]) {
    race::ReplayState& state = s.race.replay;
    race::ReplayCar shown;
    if (!s.carLook.loaded || state.active == 0 || state.camera == race::ReplayCamera::Cockpit ||
        !race::ReplayCarAt(state.lap, state.timeMs, &shown)) {
        return 0;
    }
    scene::CarModelPose pose = race::GroundedPose(shown.pose, world.scene.terrain);
    if (!state.lap.replay.empty()) {
        pose.pitch = shown.state.pitch;
        pose.roll = shown.state.roll;
    }
    pose.steer = shown.state.steer * 0.6f;
    // The wheels turn with the distance replayed since the last frame.
    const float step = std::hypot(pose.x - s.carLook.lastX, pose.z - s.carLook.lastZ);
    if (step < 1000.0f) {  // a seek is no roll
        state.wheelTurn =
            std::fmod(state.wheelTurn + step / s.carLook.model.wheelRadius * 57.29578f, 360.0f);
    }
    s.carLook.lastX = pose.x;
    s.carLook.lastZ = pose.z;
    pose.wheelTurn = state.wheelTurn;
    scene::PoseCarModel(s.carLook.model, pose, kCarQuad, s.carLook.player);
    movers[0] = &s.carLook.player;
    return 1;
}

race::CameraView CameraViewNamed(const std::string& name) {
    return name == "chase"    ? race::CameraView::Chase
           : name == "bumper" ? race::CameraView::Bumper
                              : race::CameraView::Cockpit;
}

const char* CameraViewName(race::CameraView view) {
    return view == race::CameraView::Chase    ? "chase"
           : view == race::CameraView::Bumper ? "bumper"
                                              : "cockpit";
}

race::GhostMode GhostModeNamed(const std::string& name) {
    return name == "off"   ? race::GhostMode::Off
           : name == "map" ? race::GhostMode::Map
                           : race::GhostMode::Car;
}

const char* GhostModeName(race::GhostMode mode) {
    return mode == race::GhostMode::Off ? "off" : mode == race::GhostMode::Map ? "map" : "car";
}

}  // namespace

void LoadSettings(Session& s) {
    s.settings = save::LoadSettings();
}

void ApplySettings(Session& s) {
    s.race.play.masterVolume = s.settings.masterVolume;
    s.race.play.viewRange = s.settings.viewRange;
    s.race.play.coDriver = s.settings.coDriver ? 1 : 0;
    s.race.play.coDriverVoice = s.settings.coDriverVoice ? 1 : 0;
    s.race.play.callTiming = TimingOf(s.settings.callTiming);
    s.race.play.captions = s.settings.captions ? 1 : 0;
    s.race.play.hudClassic = s.settings.hud == "classic" ? 1 : 0;
    std::vector<std::string> warnings;
    input::SetBindings(input::BindingsFromSettings(s.settings.bindings, &warnings));
    s.savedBindings = input::CurrentBindings();
    // A course switch applies the settings again: the warnings come once a run, the first few
    // one by one and then how many more (a file of thousands of bind lines is one screen).
    constexpr size_t kWarningsShown = 10;
    for (size_t i = 0; !s.settingsApplied && i < warnings.size() && i < kWarningsShown; ++i) {
        std::fprintf(stderr, "sabulor: warning: %s\n", warnings[i].c_str());
    }
    if (!s.settingsApplied && warnings.size() > kWarningsShown) {
        std::fprintf(stderr, "sabulor: warning: settings: and %zu more warnings\n",
                     warnings.size() - kWarningsShown);
    }
    s.race.play.cameraView = CameraViewNamed(s.settings.camera);
    s.race.play.ghostMode = GhostModeNamed(s.settings.ghost);
    s.race.camera.range = s.race.play.viewRange * kRangeUnit;
    s.settingsApplied = true;
}

void OpenCourseRecord(Session& s) {
    const std::string key = CourseKey(s.world->course);
    race::OpenCourseRecord(s.race.recording, key, s.world->track);
    race::DriveRecordRun(s.race.recording, s.world->scene.terrain, s.world->track,
                         course::kWorldSize);
    const AuthorRun author = CheckAuthorRun(s.world->course, *s.world, key);
    race::SetCourseTargets(s.race.recording, author.lapMs, CourseOverrides(s.world->course),
                           ValidatedByDriving(s.world->course, author));
}

std::unique_ptr<race::World> LoadDrivingWorld(const course::CourseInfo& info) {
    auto world = std::make_unique<race::World>();
    world->course = info;
    SeedRandom(16);
    scene::LoadTerrain(world->scene, info.heightmap, std::string(), course::kTerrainHeightScale,
                       course::kWorldSize, 0, 0);
    ScanPlacementMap(*world, info.placement);
    BuildCheckpointArray(world->track);
    return world;
}

int VerifyCommand(Session& s, const std::string& file) {
    save::Run run;
    std::string why;
    if (!save::ReadRunFile(file, &run, &why)) {
        std::printf("%s: refused: %s\n", file.c_str(), why.c_str());
        return 1;
    }
    platform::SetAssetWarnings(false);
    for (const course::CourseEntry& entry : AllCourses(s)) {
        course::CourseInfo info;
        std::vector<std::string> problems;
        if (!ReadCheckedCourse(s, entry.id, &info, &problems) || CourseKey(info) != run.courseKey) {
            continue;
        }
        const std::unique_ptr<race::World> world = LoadDrivingWorld(info);
        race::RunResult result;
        const bool proven =
            race::DriveRun(run, world->scene.terrain, world->track, course::kWorldSize, &result);
        const int ms = std::max(result.lapMs, 0);
        std::printf("course %s (%s)\nlap %d:%02d.%03d (%d ms)\nstate %016llx\n", info.id.c_str(),
                    info.name.c_str(), ms / 60000, ms / 1000 % 60, ms % 1000, result.lapMs,
                    static_cast<unsigned long long>(result.stateHash));
        if (!proven) {
            std::printf("%s: refused: %s\n", file.c_str(), result.why.c_str());
            return 1;
        }
        std::printf("%s: verified\n", file.c_str());
        return 0;
    }
    std::printf("%s: refused: driven on a course this game does not have (%s)\n", file.c_str(),
                run.courseKey.c_str());
    return 1;
}

void SaveChangedSettings(Session& s) {
    // A few compares a frame; a change costs formatting a few lines and queuing them for the
    // writer thread, which does the disk work.
    const race::PlayState& play = s.race.play;
    const bool coDriver = play.coDriver == 1;
    const bool voice = play.coDriverVoice == 1;
    const bool captions = play.captions == 1;
    const char* timing = kTimingNames[std::clamp(play.callTiming, -1, 1) + 1];
    const char* hudMode = play.hudClassic == 1 ? "classic" : "full";
    const char* camera = CameraViewName(play.cameraView);
    const char* ghost = GhostModeName(play.ghostMode);
    if (!s.settingsApplied ||
        (play.masterVolume == s.settings.masterVolume && play.viewRange == s.settings.viewRange &&
         coDriver == s.settings.coDriver && voice == s.settings.coDriverVoice &&
         captions == s.settings.captions && s.settings.callTiming == timing &&
         s.settings.hud == hudMode && s.settings.camera == camera && s.settings.ghost == ghost &&
         input::CurrentBindings() == s.savedBindings)) {
        return;
    }
    s.settings.masterVolume = play.masterVolume;
    s.settings.viewRange = play.viewRange;
    s.settings.coDriver = coDriver;
    s.settings.coDriverVoice = voice;
    s.settings.captions = captions;
    s.settings.callTiming = timing;
    s.settings.hud = hudMode;
    if (!(input::CurrentBindings() == s.savedBindings)) {
        s.savedBindings = input::CurrentBindings();
        // Lines of actions this game does not know (a newer game's) are kept as they were.
        std::vector<std::pair<std::string, std::string>> lines =
            input::BindingsToSettings(s.savedBindings);
        for (const auto& line : s.settings.bindings) {
            input::Action action = input::Action::Count;
            if (!input::ActionFromName(line.first, &action)) {
                lines.push_back(line);
            }
        }
        s.settings.bindings = std::move(lines);
    }
    s.settings.camera = camera;
    s.settings.ghost = ghost;
    save::SaveSettings(s.settings);
}

// What the frame's requests ask before anything is stepped or drawn: the window mode, the
// renderer for the next start, the replay stopped as its screen opens or closes.
void CarryOutAtOnce(Session& s, const hud::FrameRequests& requests) {
    if (requests.fullscreen) {
        platform::SetFullscreen(!platform::Fullscreen());
    }
    if (!requests.renderer.empty()) {
        s.settings.renderer = requests.renderer;
        save::SaveSettings(s.settings);
    }
    if (requests.replay) {
        s.race.replay.active = 0;
    }
}

bool FinishFrame(Session& s, const hud::FrameRequests& requests, float f) {
    if (requests.courseChosen >= 0) {
        LoadChosenCourse(s, requests.courseChosen);
    }
    SaveChangedSettings(s);
    RememberWindowMode(s);
    if (requests.fadeOut) {
        // The menu's quit: the picture fades to black (at the frame factor's speed), then the
        // loop ends.
        frame::SetFadeSpeed(s.renderer.fade, f * 1.5f);
        frame::StartFadeOut(s.renderer.fade);
    }
    if (requests.quit) {
        return false;
    }
    if (requests.restart) {
        s.race.play.paused = 0;
        s.race.play.menuOpen = 0;
        platform::PlaySound(s.race.sounds.engineSound, true);
        platform::PlaySound(s.race.sounds.skidSound, true);
        if (s.world != nullptr) {
            RestartRace(s);
        }
    }
    return true;
}

bool RunFrame(Session& s) {
    return RunFrame(s, nullptr);
}

hud::FrameRequests StepFrame(Session& s, race::World& world, const input::FrameInput& in, float f,
                             int32_t ticks) {
    s.race.car.workX = view::Round(s.race.car.x);
    s.race.car.workZ = view::Round(s.race.car.z);
    // The screen at the frame's start decides whose frame it is: a replay left by this
    // frame's Escape is not played again, nor is the car driven under the menu it returns to.
    const bool replayScreen =
        s.race.play.menuOpen == 1 && s.race.play.menuScreen == race::MenuScreen::Replay;
    const hud::FrameRequests requests = hud::StepMenus(s.race.play, s.screens, s.settings.renderer,
                                                       in, frame::FadeState(s.renderer.fade));
    CarryOutAtOnce(s, requests);
    if (replayScreen) {
        if (s.race.play.menuScreen == race::MenuScreen::Replay) {
            race::UpdateReplay(world, s.race, requests.replayCommand, f, in.tick);
        }
        s.race.history.fresh = 1;
    } else {
        race::UpdateCar(world, s.race, in, f, ticks);
    }
    if (requests.screenshot) {
        // Nothing of this frame is drawn yet: the shot is the picture the player sees.
        hud::SaveScreenshot();
    }
    // A lap that validated a player's course is written as its author run.
    WriteAuthorLap(world.course, &s.race.recording.authorLap);
    scene::SwayPalms(world.scene, f);
    // The view range the menu sets reaches the camera before the frame is drawn.
    s.race.camera.range = s.race.play.viewRange * kRangeUnit;
    return requests;
}

bool RunFrame(Session& s, hud::FrameRequests* frameRequests) {
    const float f = frame::FrameTimeFactor(s.renderer.clock,
                                           60);  // the frame's factor, handed to all that moves
    const int32_t windowEvent = platform::PumpWindowEvents();
    if (platform::QuitRequested()) {
        return false;  // the close box or a signal: the race stops at once, no fade
    }
    // The frame's input, sampled once: its tick, window event, actions and drive command.
    const input::FrameInput in = input::SampleFrame(platform::Ticks(), windowEvent);
    const int32_t now = in.tick;
    race::World& world = *s.world;
    const int32_t ticks = race::TicksDue(s.tickClock, now);  // the race's steps in this frame
    // Drawn as the frame started: the replayed car on the screen that was open then.
    const bool replayScreen =
        s.race.play.menuOpen == 1 && s.race.play.menuScreen == race::MenuScreen::Replay;
    const hud::FrameRequests requests = StepFrame(s, world, in, f, ticks);
    if (frameRequests != nullptr) {
        *frameRequests = requests;
    }
    // The picture lies between the last two ticks (exactly on the last at a steady 60 frames a
    // second).
    const float blend = replayScreen ? 1.0f : race::TickBlend(s.tickClock);
    const view::Camera drawnCamera =
        race::BlendCameras(s.race.history.camera, s.race.camera, blend);
    const race::CarState drawnCar = race::BlendCars(s.race.history.car, s.race.car, blend);
    const int32_t raceNow = race::RaceNow(s.race.lapTimer) -
                            static_cast<int32_t>((1.0f - blend) * 1000.0f / race::kTicksPerSecond);
    // The dust first: it was drawn with the world before the cars were.
    const scene::Mover* movers[3] = {&s.race.dust.mover};
    const int moverCount =
        1 + (replayScreen ? PlaceReplayCar(s, world, movers + 1)
                          : PlaceCars(s, world, drawnCamera, drawnCar, raceNow, movers + 1));
    render::RenderFrame(s.renderer, drawnCamera,
                        render::DrawList{world.scene,
                                         std::span<const scene::Mover* const>(
                                             movers, static_cast<size_t>(moverCount)),
                                         0, platform::Ticks()});
    race::UpdateDustTrail(s.race.dust, s.race.car, world.scene.terrain,
                          s.race.play.paused == 1 || s.race.play.menuOpen == 1, now);
    PrepareCourseScreen(s);
    hud::DrawHud(
        hud::HudFrame{world, s.race, s.screens, s.texts, s.renderer, s.settings.renderer, now});
    platform::FlipBuffers();
    return FinishFrame(s, requests, f);
}

void MainLoop(Session& s) {
    while (RunFrame(s)) {
    }
}

void Shutdown(Session& s) {
    s.screens.course.checks.reset();  // its worker may be reading pictures
    save::FinishWrites();             // a save still on its way reaches the disk
    platform::CloseAll();  // takes back every picture and sound; the world stays to be looked at
}

int StartGame(Session& s) {
    LoadSettings(s);
    // How the picture is drawn: the command line for this run, else the saved choice.
    platform::SetRendererChoice(s.options.renderer.empty() ? s.settings.renderer
                                                           : s.options.renderer);
    frame::ResetFrameClock(s.renderer.clock, platform::Ticks());
    s.tickClock = race::TickClock{};
    PrefetchStartUpPictures(s);
    if (OpenGameWindow(1024, 768, 32, "Sabulor") != 0) {
        return 1;
    }
    platform::SetFrameRate(60);
    ApplyWindowMode(s);

    // The start picture stays on screen through the whole loading. Sound and controllers are
    // not needed for it: they start once it is shown (a pad plugged in already arrives then).
    s.startPicture = platform::LoadSpriteHandle("files\\start.jpg");
    if (s.startPicture != platform::kNoTexture) {
        platform::DrawSprite(s.startPicture, 0, 0);
    }
    platform::FlipBuffers();
    if (OpenGameServices() != 0) {
        return 1;
    }
    LoadControllerMappings();

    BuildGame(s);
    ApplySettings(s);
    OpenCourseRecord(s);
    StartScreen(s);
    if (!platform::QuitRequested()) {
        // Keys held from the start screen do not act in the menu it opens on.
        race::IgnoreHeldMenuKeys();
        RestartRace(s);
    }
    return 0;
}

int RunGame(Session& s) {
    if (StartGame(s) != 0) {
        Shutdown(s);
        return 1;
    }
    if (!platform::QuitRequested()) {
        MainLoop(s);
    }
    Shutdown(s);
    const int signal = platform::QuitSignal();
    if (signal != 0) {
        std::fprintf(stderr, "sabulor: %s received; quit with every save written\n",
                     signal == SIGTERM  ? "SIGTERM"
                     : signal == SIGINT ? "SIGINT"
                                        : "SIGHUP");
    }
    return 0;
}

}  // namespace shell
