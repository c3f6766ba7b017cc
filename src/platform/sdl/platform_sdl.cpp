// The real backend's window, its drawer, the output layout (scaling the game's screen to the
// window), fullscreen, window events, keyboard, frame pacing, clock and file queries, over
// SDL2. Quad records live in quads.cpp, sprites and 2D drawing in sprites.cpp, text in
// text_ttf.cpp, game controllers in controllers.cpp, sound in ../sound_openal.cpp; the drawers
// in ../gl/. Linked into the game instead of the recorder.
#include <SDL.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/image_io.h"
#include "platform/key_state.h"
#include "platform/platform.h"
#include "platform/scripted_keys.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kEventQueueSize = 32;
constexpr int64_t kNanosPerSecond = 1000000000;

// Game keys by SDL key code; the first kKeyCount follow Key, the rest are second keys for the
// same game key (keypad Enter acts as Return).
struct KeyCode {
    SDL_Keycode code;
    int key;  // index into Key
};
const KeyCode kKeyCodes[] = {
    {SDLK_ESCAPE, 0}, {SDLK_RETURN, 1}, {SDLK_SPACE, 2}, {SDLK_p, 3},
    {SDLK_F10, 4},    {SDLK_F12, 5},    {SDLK_UP, 6},    {SDLK_DOWN, 7},
    {SDLK_LEFT, 8},   {SDLK_RIGHT, 9},  {SDLK_c, 10},    {SDLK_F2, 11},
    {SDLK_v, 12},     {SDLK_F4, 13},
    {SDLK_KP_ENTER, 1},
};
constexpr int kCodeCount = static_cast<int>(sizeof(kKeyCodes) / sizeof(kKeyCodes[0]));

// Window, drawer, queued window events and keyboard. Written only by this file.
struct Display {
    SDL_Window* window = nullptr;
    std::unique_ptr<Drawer> drawer;  // null while no display is open
    bool reference = false;          // reference drawing for tests (see SetReferenceDrawing)
    bool open = false;
    bool keyboardOpen = false;
    bool windowNeedsFrame = true;  // the window lost or never got its picture
    int gameWidth = 0;             // the game's screen, as given to OpenDisplay
    int gameHeight = 0;
    OutputLayout layout;      // where the game's screen lands in the window
    bool fullscreen = false;  // borderless desktop fullscreen
    bool minimised = false;   // nothing is drawn or shown while minimised
    bool swapPaced = false;   // swaps wait for the display, which then paces the frame cap
    // Window event codes not yet returned by PumpWindowEvents (a ring).
    int events[kEventQueueSize] = {};
    int eventHead = 0;
    int eventCount = 0;
    // Keyboard: down now by key code (kKeyCodes) and pressed since the last snapshot; the
    // snapshot itself is the shared key state (key_state.h).
    bool codeDown[kCodeCount] = {};
    bool pressedSincePoll[kKeyCount] = {};
    // Scripted keys replace the keyboard while enabled (benchmarks drive the real game).
    bool scripted = false;
    bool scriptedDown[kKeyCount] = {};
};
Display display;

// Frame pacing: deadline k is baseNs + k * 1e9 / fps, so rounding never accumulates.
struct Pacing {
    int cap = 0;             // the frame cap asked for; 0: none
    int fps = 0;             // the rate slept to this frame; 0: no cap
    int64_t baseNs = 0;      // monotonic time of deadline 0
    int64_t frameIndex = 0;  // deadline index of the next flip
    bool started = false;
};
Pacing pacing;

std::string lastError;

// The drawer asked for: "gl", "cpu" or "auto"; empty until SetRendererChoice.
std::string rendererChoice;
// Set by tests: makes the drawer instead of the choice.
DrawerMaker testMaker = nullptr;
bool testMakerOpenGl = false;

// Nanoseconds of the steady clock, which never jumps with the wall clock.
int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps to an absolute deadline, so a late wake-up never shifts the following frames.
void SleepUntil(int64_t deadlineNs) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(deadlineNs))));
}

int64_t Deadline(int64_t index) {
    return pacing.baseNs + index * kNanosPerSecond / pacing.fps;
}

// Waits for the next frame slot. A flip more than a frame late starts a new schedule instead
// of hurrying through the missed slots.
void WaitForFrameSlot() {
    if (pacing.fps <= 0) {
        return;
    }
    const int64_t now = MonotonicNs();
    if (!pacing.started) {
        pacing.started = true;
        pacing.baseNs = now;
        pacing.frameIndex = 1;
        return;
    }
    const int64_t deadline = Deadline(pacing.frameIndex);
    if (now < deadline) {
        SleepUntil(deadline);
        ++pacing.frameIndex;
    } else if (now - deadline > kNanosPerSecond / pacing.fps) {
        pacing.baseNs = now;
        pacing.frameIndex = 1;
    } else {
        ++pacing.frameIndex;
    }
}

void QueueEvent(int code) {
    if (display.eventCount == kEventQueueSize) {
        return;
    }
    display.events[(display.eventHead + display.eventCount) % kEventQueueSize] = code;
    ++display.eventCount;
}

int CodeIndex(SDL_Keycode code) {
    for (int i = 0; i < kCodeCount; ++i) {
        if (kKeyCodes[i].code == code) {
            return i;
        }
    }
    return -1;
}

// A game key is down while any of its key codes is.
bool KeyboardDown(int key) {
    for (int i = 0; i < kCodeCount; ++i) {
        if (kKeyCodes[i].key == key && display.codeDown[i]) {
            return true;
        }
    }
    return false;
}

// The drawable size in real pixels, 0 x 0 while minimised, fitted with the game's screen; the
// drawer remakes its frames only when the layout changes.
void UpdateLayout() {
    if (!display.drawer) {
        return;
    }
    int w = 0;
    int h = 0;
    if (!display.minimised) {
        SDL_GetWindowSizeInPixels(display.window, &w, &h);
    }
    OutputLayout layout =
        FitOutput(display.gameWidth, display.gameHeight, w, h, display.drawer->MaxFramePixels());
    if (w <= 0 || h <= 0) {
        // Minimised or zero-sized: nothing is shown, and the frames keep their size for the
        // window's return.
        layout = display.layout;
        layout.outputWidth = 0;
        layout.outputHeight = 0;
    }
    const OutputLayout& old = display.layout;
    if (layout.outputWidth != old.outputWidth || layout.outputHeight != old.outputHeight ||
        layout.frameWidth != old.frameWidth || layout.frameHeight != old.frameHeight) {
        display.layout = layout;
        display.drawer->SetLayout(layout);
        display.windowNeedsFrame = true;
    }
}

// Frame pacing by the display where it can: on a display whose refresh rate is a whole multiple
// of 60 Hz (60, 120, 240) swaps wait for every n-th vertical blank and that holds the cap,
// evenly paced. On other rates (75, 144 Hz) swaps wait for the next blank against tearing
// and sleeping keeps the cap. Where swaps cannot wait (Xvfb, offscreen, software GL), the cap
// sleeps as before.
void ChooseSwapPacing() {
    display.swapPaced = false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!display.drawer || driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0) {
        return;
    }
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(display.window);
    const int refresh =
        index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
    const int multiple = (refresh + 30) / 60;
    const bool evenly = multiple >= 1 && std::abs(refresh - multiple * 60) <= 1;
    const bool synced = display.drawer->SetSwapInterval(evenly ? multiple : 1);
    display.swapPaced = synced && evenly;
}

void SetFullscreenMode(bool on) {
    if (display.window == nullptr || on == display.fullscreen) {
        return;
    }
    if (SDL_SetWindowFullscreen(display.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
        display.fullscreen = on;
    }
    UpdateLayout();
}

// F11 and Alt+Return (either Return) toggle fullscreen; they never reach the game as keys.
bool IsFullscreenToggle(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    return code == SDLK_F11 ||
           ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0);
}

// Takes every pending SDL event: window events are queued for PumpWindowEvents, key events
// update the key state, so neither caller loses what the other one drains.
void DrainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_WINDOWEVENT) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    NoteCloseRequest();
                    QueueEvent(kEventClose);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    QueueEvent(kEventDeactivated);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    QueueEvent(kEventActivated);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    display.minimised = true;
                    UpdateLayout();
                    QueueEvent(kEventOther);
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    display.minimised = false;
                    [[fallthrough]];
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    UpdateLayout();
                    display.windowNeedsFrame = true;
                    QueueEvent(kEventOther);
                    break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    ChooseSwapPacing();
                    QueueEvent(kEventOther);
                    break;
                default:
                    // Other window events are dropped when the queue is getting full.
                    if (display.eventCount < kEventQueueSize / 2) {
                        QueueEvent(kEventOther);
                    }
                    break;
            }
        } else if (event.type == SDL_KEYDOWN && IsFullscreenToggle(event.key)) {
            if (event.key.repeat == 0) {
                SetFullscreenMode(!display.fullscreen);
            }
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const int index = CodeIndex(event.key.keysym.sym);
            if (index >= 0) {
                const bool isDown = event.type == SDL_KEYDOWN;
                const int key = kKeyCodes[index].key;
                display.codeDown[index] = isDown;
                display.pressedSincePoll[key] = display.pressedSincePoll[key] || isDown;
            }
        } else {
            const int code = HandleControllerEvent(event);
            if (code != kEventNone) {
                QueueEvent(code);
            }
        }
        // SDL_QUIT follows the close box of the only window: the close event covers it.
    }
}

void DestroyWindow() {
    display.drawer.reset();
    if (display.window != nullptr) {
        SDL_DestroyWindow(display.window);
    }
    display.window = nullptr;
}

// How long the OpenGL probe may take before the CPU drawer is taken without its answer.
constexpr int kProbeTimeoutMs = 5000;

// Asks a child process whether OpenGL 3.3 runs on a GPU here, so that the software OpenGL and
// the LLVM it brings are never loaded into the game itself. True for a hardware renderer.
// Only while SDL's video is not started: the child would otherwise talk over our display
// connection; the CPU drawer is taken then.
bool ProbeHardwareOpenGl() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        const char answer = ProbeOpenGlInThisProcess() ? 'h' : 's';
        const ssize_t written = write(fds[1], &answer, 1);
        _exit(written == 1 ? 0 : 1);
    }
    close(fds[1]);
    char answer = 0;
    pollfd wait{fds[0], POLLIN, 0};
    if (poll(&wait, 1, kProbeTimeoutMs) != 1 || read(fds[0], &answer, 1) != 1) {
        kill(child, SIGKILL);
    }
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return answer == 'h';
}

// The drawer to use: "gl" or "cpu" as chosen, else as SABULOR_RENDERER says, else (auto) the
// CPU drawer on a machine without a GPU device, else as the probe finds.
bool ChooseOpenGl() {
    std::string choice = rendererChoice;
    const char* variable = std::getenv("SABULOR_RENDERER");
    if ((choice.empty() || choice == "auto") && variable != nullptr) {
        choice = variable;
    }
    if (choice == "gl") {
        return true;
    }
    if (choice == "cpu") {
        return false;
    }
    return AnyGpuDevice("/dev") && ProbeHardwareOpenGl();
}

}  // namespace

bool AnyGpuDevice(const std::string& deviceFolder) {
    if (access((deviceFolder + "/nvidia0").c_str(), F_OK) == 0) {
        return true;
    }
    DIR* dri = opendir((deviceFolder + "/dri").c_str());
    if (dri == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(dri)) {
        const std::string name = entry->d_name;
        found = found || name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0;
    }
    closedir(dri);
    return found;
}

namespace {

bool Fail(const std::string& what) {
    lastError = what;
    return false;
}

}  // namespace

void SetError(const std::string& what) {
    lastError = what;
}

void InjectKeyEvent(int keyIndex, bool down) {
    if (keyIndex < 0 || keyIndex >= kKeyCount || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = kKeyCodes[keyIndex].code;
    SDL_PushEvent(&event);
}

void InjectKeyCode(int sdlKeyCode, int modifiers, bool down) {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sdlKeyCode;
    event.key.keysym.mod = static_cast<Uint16>(modifiers);
    SDL_PushEvent(&event);
}

const OutputLayout& Layout() {
    return display.layout;
}

SDL_Window* GameWindow() {
    return display.window;
}

// ---------------------------------------------------------------------------------------------
// The drawer, for the sprite, text and quad files

Drawer* CurrentDrawer() {
    return display.drawer.get();
}

void PushQuad(unsigned texture, int filtering, bool blend, const Vertex corners[4]) {
    // A minimised window shows nothing: its frames are not drawn (the last one is kept).
    if (display.drawer && !display.minimised) {
        display.drawer->PushQuad(texture, filtering, blend, corners);
    }
}

void SetReferenceDrawing(bool on) {
    display.reference = on;
    if (display.drawer) {
        display.drawer->SetReferenceDrawing(on);
    }
}

void SetDrawerMakerForTests(DrawerMaker maker, bool openGl) {
    testMaker = maker;
    testMakerOpenGl = openGl;
}

bool ReferenceDrawing() {
    return display.reference;
}

}  // namespace platform::sdl

namespace platform {

using sdl::display;

bool OpenDisplay(int width, int height, const std::string& title) {
    if (display.open) {
        return true;
    }
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        return sdl::Fail("screen size out of range");
    }
    // SIGTERM, SIGINT and SIGHUP are the game's own, as the close box is: each ends the game
    // as Quit does, with every pending save written.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CatchQuitSignals();
    // Chosen before video starts here: the probe's child must not share our display
    // connection.
    const bool openGl = sdl::testMaker != nullptr ? sdl::testMakerOpenGl : sdl::ChooseOpenGl();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return sdl::Fail(std::string("video start failed: ") + SDL_GetError());
    }
    // Without a display SDL may fall back to a driver that shows nothing; only take it when
    // asked for by name (the tests do).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr ||
        ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
         (asked == nullptr || std::strcmp(asked, driver) != 0))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return sdl::Fail("no display to open a window on");
    }

    if (openGl) {
        SetOpenGlWindowAttributes();
    } else {
        // The window's surface is shown as X11 pixels; SDL must not put it on an OpenGL
        // texture behind our back.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    display.window = SDL_CreateWindow(title.c_str(), 0, 0, width, height,
                                      (openGl ? SDL_WINDOW_OPENGL : 0) | SDL_WINDOW_SHOWN |
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (display.window == nullptr) {
        std::string reason = std::string("window creation failed: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return sdl::Fail(reason);
    }
    std::string error;
    if (sdl::testMaker != nullptr) {
        display.drawer = sdl::testMaker(display.window, width, height, error);
    } else if (openGl) {
        display.drawer = OpenGlDrawer(display.window, width, height, error);
    } else {
        display.drawer = OpenCpuDrawer(display.window, width, height, error);
    }
    if (!display.drawer) {
        sdl::DestroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return sdl::Fail(error);
    }
    display.drawer->SetReferenceDrawing(display.reference);
    display.gameWidth = width;
    display.gameHeight = height;
    display.fullscreen = false;
    display.layout = FitOutput(width, height, width, height, 0);
    sdl::UpdateLayout();
    sdl::ChooseSwapPacing();
    display.open = true;
    return true;
}

void SetFullscreen(bool on) {
    sdl::SetFullscreenMode(on);
}

bool Fullscreen() {
    return display.fullscreen;
}

void SetRendererChoice(const std::string& name) {
    sdl::rendererChoice = name == "gl" || name == "cpu" ? name : "auto";
}

std::string RendererName() {
    return display.drawer ? display.drawer->Name() : "none";
}

bool OpenKeyboard() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        return sdl::Fail(std::string("keyboard start failed: ") + SDL_GetError());
    }
    display.keyboardOpen = true;
    // Without controllers the keyboard still plays.
    sdl::OpenControllers();
    return true;
}

const std::string& LastError() {
    return sdl::lastError;
}

void CloseAll() {
    StopPrefetch();
    sdl::CloseSound();
    sdl::CloseControllers();
    if (display.keyboardOpen) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Sprites and text release their textures while the drawer still stands.
    sdl::ResetQuads();
    sdl::ResetSprites();
    sdl::CloseText();
    sdl::DestroyWindow();
    if (display.open) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    display = sdl::Display{};
    sdl::pacing = sdl::Pacing{};
}

int PumpWindowEvents() {
    if (!display.open && !display.keyboardOpen) {
        return kEventNone;
    }
    sdl::DrainEvents();
    if (display.eventCount == 0) {
        return kEventNone;
    }
    const int code = display.events[display.eventHead];
    display.eventHead = (display.eventHead + 1) % sdl::kEventQueueSize;
    --display.eventCount;
    return code;
}

void SetFrameRate(int fps) {
    sdl::pacing = sdl::Pacing{};
    sdl::pacing.fps = fps > 0 ? fps : 0;
    sdl::pacing.cap = sdl::pacing.fps;
}

void FlipBuffers() {
    if (!display.open) {
        return;
    }
    // An unchanged frame is neither copied nor shown again: the window still shows it, and
    // a software GL pays several milliseconds for each full-screen copy.
    Drawer& drawer = *display.drawer;
    const bool changed = drawer.FrameChanged();
    if (changed) {
        drawer.FinishFrame();
    }
    drawer.EndFrameCounters();
    const bool show = (changed || display.windowNeedsFrame) && !display.minimised;
    // When swaps wait for the display, the sleep only stands guard a tenth above the cap, in
    // case a driver takes the interval and then does not wait.
    const int fps =
        show && display.swapPaced ? sdl::pacing.cap + sdl::pacing.cap / 10 : sdl::pacing.cap;
    if (fps != sdl::pacing.fps) {
        sdl::pacing.fps = fps;
        sdl::pacing.started = false;  // a new schedule at the new rate
    }
    sdl::WaitForFrameSlot();
    if (show) {
        display.windowNeedsFrame = false;
        drawer.Present();
    }
}

void ClearScreen(int rgb) {
    if (display.drawer) {
        display.drawer->Clear(rgb);
    }
}

void Delay(int ms) {
    if (ms > 0) {
        SDL_Delay(static_cast<Uint32>(ms));
    }
}

int32_t Ticks() {
    return static_cast<int32_t>(SDL_GetTicks());
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void PollKeyboard() {
    bool down[sdl::kKeyCount] = {};
    if (!display.keyboardOpen && !display.scripted) {
        keys::TakeSnapshot(down, sdl::ControllerAxes());
        return;
    }
    sdl::DrainEvents();
    // A tap that began and ended between two snapshots still shows as down once.
    for (int i = 0; i < sdl::kKeyCount; ++i) {
        down[i] = display.scripted ? display.scriptedDown[i]
                                   : sdl::KeyboardDown(i) || display.pressedSincePoll[i] ||
                                         sdl::ControllerKeyDown(i);
        display.pressedSincePoll[i] = false;
    }
    sdl::SnapshotControllers();
    keys::TakeSnapshot(down, sdl::ControllerAxes());
}

namespace scripted {

void Enable(bool on) {
    display.scripted = on;
}

void SetKeyDown(Key key, bool down) {
    const int index = static_cast<int>(key);
    if (index >= 0 && index < sdl::kKeyCount) {
        display.scriptedDown[index] = down;
    }
}

}  // namespace scripted

}  // namespace platform
