// Program start-up, asset loading, the start screen, the race start, the main loop and
// shutdown. main() calls RunGame; tests and benchmarks call BuildGame and RunFrame on the
// recording backend. Everything here runs on the game's one thread.
#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"
#include "save/save.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "view/view.h"

namespace shell {
namespace {

constexpr int kMagenta = 255 + 255 * 65536;
constexpr int kBlack = 0;
constexpr int kStartPictureSprite = 98;
constexpr int kNoteIconQuad = 195;  // the co-driver's icon sheet (the HUD draws it)
constexpr int kStartScreenTimeoutMs = 15000;
constexpr int kStartScreenPollMs = 10;  // the start screen waits without drawing

// Set once the saved settings are in the play state: only then are changes saved.
bool settingsApplied = false;

// Quads loaded at start-up, in loading order.
struct AssetEntry {
    int quadId;
    const char* path;
    int colorKey;
};

constexpr AssetEntry kAssetTable[] = {
    {130, "files\\haus.jpg", kBlack},      {132, "files\\pfosten.jpg", kBlack},
    {133, "files\\startflag.bmp", kBlack}, {134, "files\\map.jpg", kMagenta},
    {4, "files\\palme.bmp", kBlack},       {5, "files\\palme2.bmp", kBlack},
    {15, "files\\mauer2.jpg", kBlack},     {16, "files\\mauer.jpg", kBlack},
    {17, "files\\staub.bmp", kBlack},      {188, "files\\font.bmp", kBlack},
    {192, "files\\lenkrad.bmp", kMagenta}, {193, "files\\cockpit.bmp", kMagenta},
    {194, "files\\nadel.bmp", kBlack},
    {189, "files\\msgfont.bmp", kBlack},  // record line, checkpoint counter, messages
};

// The window mode seen at the last frame: a change is the player's toggle (F11, Alt+Return),
// which is saved; the command line's choice alone is not.
bool lastFullscreen = false;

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

void ApplyWindowMode() {
    const bool fullscreen =
        options.windowMode == 1 || (options.windowMode < 0 && save::settings.fullscreen);
    platform::SetFullscreen(fullscreen);
    lastFullscreen = platform::Fullscreen();
}

void RememberWindowMode() {
    const bool fullscreen = platform::Fullscreen();
    if (fullscreen == lastFullscreen) {
        return;
    }
    lastFullscreen = fullscreen;
    save::settings.fullscreen = fullscreen;
    save::SaveSettings(save::settings);
}

int OpenGameScreen(int width, int height, int colorDepth, const std::string& title) {
    int result = 0;
    if (!platform::OpenDisplay(width, height, title)) {
        std::fprintf(stderr, "sabulor: cannot open the game screen: %s\n",
                     platform::LastError().c_str());
        return 1;
    }
    if (!platform::OpenSound()) {
        // Without a sound device the game still plays, silently.
        std::fprintf(stderr, "sabulor: warning: no sound (%s)\n", platform::LastError().c_str());
    }
    if (!platform::OpenKeyboard()) {
        std::fprintf(stderr, "sabulor: cannot read the keyboard: %s\n",
                     platform::LastError().c_str());
        result = 1;
    }
    view::SetDisplay(width, height, colorDepth);
    return result;
}

bool LoadTextureQuad(int quadId, const std::string& path, int colorKey) {
    const int textureId = quadId + scene::settings.textureIdOffset;
    const bool loaded = platform::LoadTexture(textureId, path);
    const bool made = loaded && platform::CreateQuad(quadId, textureId);
    platform::SetColorKey(textureId, colorKey);
    return made;
}

// The big pictures of start-up, in the order they are loaded, decoded in the background while
// the window opens and the world is built.
void PrefetchStartUpPictures() {
    std::vector<std::string> pictures = {"files\\start.jpg", "files\\trrndesert.jpg"};
    for (const std::string& face : scene::SkyBoxFiles("files\\dunes")) {
        pictures.push_back(face);
    }
    for (const AssetEntry& entry : kAssetTable) {
        pictures.push_back(entry.path);
    }
    pictures.push_back("files\\notes.bmp");
    platform::PrefetchPictures(pictures);
}

void BuildGame() {
    // Start values of the engine's state.
    scene::ResetScene();
    scene::settings = scene::GameSettings{};
    view::ResetCameras();
    render::clearColor = 0;
    frame::screenFade = frame::ScreenFade{};
    race::ResetRaceState();
    race::ResetTrack();
    SeedRandom(16);

    scene::LoadTerrain("files\\trrndesert.bmp", "files\\trrndesert.jpg",
                       scene::settings.terrainHeightScale, scene::settings.worldSize, 0, 0);
    scene::LoadSkyBox("files\\dunes");
    for (const AssetEntry& entry : kAssetTable) {
        LoadTextureQuad(entry.quadId, entry.path, entry.colorKey);
    }
    scene::BuildBoundaryWalls(40);
    platform::PumpWindowEvents();

    race::sounds.engineSound = platform::LoadSound("files\\eng.wav");
    race::sounds.skidSound = platform::LoadSound("files\\skd.wav");
    race::sounds.crashSound = platform::LoadSound("files\\crs.wav");
    if (race::LoadPaceNotes("files\\notes.txt")) {
        LoadTextureQuad(kNoteIconQuad, "files\\notes.bmp", kBlack);
    }

    ScanPlacementMap();
    platform::PumpWindowEvents();
    race::CreateDustTrail();
    scene::CompileScene();

    view::CreateCamera(0);
    view::SetCameraRange(0, race::play.viewRange * 500);
    frame::CreateFadeOverlay(999, 1280, 1024, 1 + 1 * 256 + 1 * 65536);
    frame::StartFadeIn();
    platform::SetSoundVolume(race::sounds.skidSound, 0);
    scene::SetSwayStrength(40);
    platform::PumpWindowEvents();
    view::TurnCamera(0, -90.0f, 0.0f, 0.0f);
    platform::PumpWindowEvents();
    BuildCheckpointArray();

    // The race scene is first shown under the pause menu with its first entry selected.
    race::play.menuSelection = 1;
    race::play.menuOpen = 1;
}

bool StartScreen() {
    const int32_t t0 = platform::Ticks();
    for (;;) {
        // A window resized, exposed, made fullscreen or given a new drawable size has lost the
        // picture or shows it at its old size: it is drawn again, fitted to the window.
        bool redraw = false;
        for (int event = platform::PumpWindowEvents(); event != platform::kEventNone;
             event = platform::PumpWindowEvents()) {
            redraw = redraw || event == platform::kEventOther;
        }
        if (redraw) {
            platform::DrawSprite(kStartPictureSprite, 0, 0);
            platform::FlipBuffers();
        }
        platform::PollKeyboard();
        if (platform::KeyReleased(platform::Key::Space) ||
            platform::KeyReleased(platform::Key::Return) ||
            platform::KeyReleased(platform::Key::Escape)) {
            return true;
        }
        if (int32_t(uint32_t(platform::Ticks()) - uint32_t(t0)) > kStartScreenTimeoutMs) {
            return false;
        }
        platform::Delay(kStartScreenPollMs);
    }
}

void RestartRace() {
    race::CarState& car = race::car;
    car.x = race::startPosition.x - 2500.0f;
    car.z = race::startPosition.z;
    view::PlaceCamera(0, view::Round(car.x), 0, view::Round(car.z));
    view::SetCameraAboveTerrain(0, 170, 0);

    car.heading = 90.0f;
    car.speed = car.throttle = car.brake = car.steer = car.slideAngle = 0.0f;
    car.roll = car.pitch = car.terrainPitch = car.bounce = car.shakePhase = 0.0f;
    car.lowSpeed = 0;
    race::play.orbitAngle = 0.0f;
    race::play.debugOverlay = 0;
    race::play.paused = 0;
    race::lapTimer = race::LapTimer{};

    for (race::Checkpoint& checkpoint : race::checkpoints) {
        checkpoint.passed = 0;
    }
    race::ResetLapRecording();  // the course record itself stays
    for (race::DustParticle& particle : race::dust) {
        particle.y = -10000.0f;
        particle.transparency = 0.0f;
    }
    race::dustRingIndex = 0;
    race::RestartPaceNotes();
}

void LoadSettings() {
    save::settings = save::LoadSettings();
}

void ApplySettings() {
    race::play.masterVolume = save::settings.masterVolume;
    race::play.viewRange = save::settings.viewRange;
    race::play.coDriver = save::settings.coDriver ? 1 : 0;
    view::SetCameraRange(0, race::play.viewRange * 500);
    settingsApplied = true;
}

void OpenCourseRecord() {
    // The files that define the course; a change to either makes another course.
    const std::string files = (DataRoot().empty() ? std::string() : DataRoot() + "/") + "files/";
    const std::string key = save::DigestFiles({files + "trees.bmp", files + "trrndesert.bmp"});
    race::OpenCourseRecord(key);
}

void SaveChangedSettings() {
    // Three compares a frame; a change costs formatting a few lines and queuing them for the
    // writer thread, which does the disk work.
    const bool coDriver = race::play.coDriver == 1;
    if (!settingsApplied ||
        (race::play.masterVolume == save::settings.masterVolume &&
         race::play.viewRange == save::settings.viewRange && coDriver == save::settings.coDriver)) {
        return;
    }
    save::settings.masterVolume = race::play.masterVolume;
    save::settings.viewRange = race::play.viewRange;
    save::settings.coDriver = coDriver;
    save::SaveSettings(save::settings);
}

bool RunFrame() {
    frame::frameFactor = frame::FrameTimeFactor(60);
    frame::lastWindowEvent = platform::PumpWindowEvents();
    race::car.workX = view::Round(race::car.x);
    race::car.workZ = view::Round(race::car.z);
    race::UpdateCar();
    hud::TakeRequestedScreenshot();
    race::FollowTerrain();
    race::ClampToWorld();
    scene::SwayPalms();
    render::RenderFrame();
    race::UpdateDustTrail();
    hud::DrawHud();
    platform::FlipBuffers();
    SaveChangedSettings();
    RememberWindowMode();

    if (race::play.quitRequested != 0) {
        return false;
    }
    if (race::play.restartRequested != 0) {
        race::play.restartRequested = 0;
        RestartRace();
    }
    return true;
}

void MainLoop() {
    while (RunFrame()) {
    }
}

void Shutdown() {
    save::FinishWrites();  // a save still on its way reaches the disk
    platform::CloseAll();
}

int RunGame() {
    LoadSettings();
    // How the picture is drawn: the command line for this run, else the saved choice.
    platform::SetRendererChoice(options.renderer.empty() ? save::settings.renderer
                                                         : options.renderer);
    frame::ResetFrameClock();
    view::ResetCameras();
    PrefetchStartUpPictures();
    if (OpenGameScreen(1024, 768, 32, "Sabulor") != 0) {
        Shutdown();
        return 1;
    }
    platform::SetFrameRate(60);
    ApplyWindowMode();
    LoadControllerMappings();

    // The start picture stays on screen through the whole loading.
    if (platform::LoadSprite(kStartPictureSprite, "files\\start.jpg")) {
        platform::DrawSprite(kStartPictureSprite, 0, 0);
    }
    platform::FlipBuffers();

    BuildGame();
    ApplySettings();
    OpenCourseRecord();
    StartScreen();
    // Keys held from the start screen do not act in the menu it opens on.
    race::IgnoreHeldMenuKeys();
    RestartRace();
    MainLoop();
    Shutdown();
    return 0;
}

}  // namespace shell
