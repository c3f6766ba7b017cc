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
#include <system_error>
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
// same game key (keypad Enter acts as Return). AltReturn has no code of its own: it is Return
// pressed with Alt held.
struct KeyCode {
    SDL_Keycode code;
    Key key;
};
constexpr KeyCode kKeyCodes[] = {
    {SDLK_ESCAPE, Key::Escape},
    {SDLK_RETURN, Key::Return},
    {SDLK_SPACE, Key::Space},
    {SDLK_p, Key::P},
    {SDLK_F10, Key::F10},
    {SDLK_F12, Key::F12},
    {SDLK_UP, Key::Up},
    {SDLK_DOWN, Key::Down},
    {SDLK_LEFT, Key::Left},
    {SDLK_RIGHT, Key::Right},
    {SDLK_c, Key::C},
    {SDLK_F2, Key::F2},
    {SDLK_F1, Key::F1},
    {SDLK_F3, Key::F3},
    {SDLK_F4, Key::F4},
    {SDLK_F5, Key::F5},
    {SDLK_F6, Key::F6},
    {SDLK_F7, Key::F7},
    {SDLK_F8, Key::F8},
    {SDLK_F9, Key::F9},
    {SDLK_F11, Key::F11},
    {SDLK_a, Key::A},
    {SDLK_b, Key::B},
    {SDLK_d, Key::D},
    {SDLK_e, Key::E},
    {SDLK_f, Key::F},
    {SDLK_g, Key::G},
    {SDLK_h, Key::H},
    {SDLK_i, Key::I},
    {SDLK_j, Key::J},
    {SDLK_k, Key::K},
    {SDLK_l, Key::L},
    {SDLK_m, Key::M},
    {SDLK_n, Key::N},
    {SDLK_o, Key::O},
    {SDLK_q, Key::Q},
    {SDLK_r, Key::R},
    {SDLK_s, Key::S},
    {SDLK_t, Key::T},
    {SDLK_u, Key::U},
    {SDLK_v, Key::V},
    {SDLK_w, Key::W},
    {SDLK_x, Key::X},
    {SDLK_y, Key::Y},
    {SDLK_z, Key::Z},
    {SDLK_0, Key::Num0},
    {SDLK_1, Key::Num1},
    {SDLK_2, Key::Num2},
    {SDLK_3, Key::Num3},
    {SDLK_4, Key::Num4},
    {SDLK_5, Key::Num5},
    {SDLK_6, Key::Num6},
    {SDLK_7, Key::Num7},
    {SDLK_8, Key::Num8},
    {SDLK_9, Key::Num9},
    {SDLK_TAB, Key::Tab},
    {SDLK_BACKSPACE, Key::Backspace},
    {SDLK_LSHIFT, Key::LeftShift},
    {SDLK_RSHIFT, Key::RightShift},
    {SDLK_LCTRL, Key::LeftCtrl},
    {SDLK_RCTRL, Key::RightCtrl},
    {SDLK_LALT, Key::LeftAlt},
    {SDLK_RALT, Key::RightAlt},
    {SDLK_INSERT, Key::Insert},
    {SDLK_DELETE, Key::Delete},
    {SDLK_HOME, Key::Home},
    {SDLK_END, Key::End},
    {SDLK_PAGEUP, Key::PageUp},
    {SDLK_PAGEDOWN, Key::PageDown},
    {SDLK_UNKNOWN, Key::AltReturn},
    {SDLK_KP_ENTER, Key::Return},
};
constexpr int kCodeCount = static_cast<int>(sizeof(kKeyCodes) / sizeof(kKeyCodes[0]));

constexpr bool FollowsKeyOrder() {
    for (int i = 0; i < kKeyCount; ++i) {
        if (static_cast<int>(kKeyCodes[i].key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(FollowsKeyOrder());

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
        if (kKeyCodes[i].code == code && code != SDLK_UNKNOWN) {
            return i;
        }
    }
    return -1;
}

// A game key is down while any of its key codes is.
bool KeyboardDown(int key) {
    for (int i = 0; i < kCodeCount; ++i) {
        if (static_cast<int>(kKeyCodes[i].key) == key && display.codeDown[i]) {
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

// Return (either one) pressed with Alt held: the game key AltReturn, not Return.
bool IsAltReturn(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    return (code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0;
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
                    SDL_SetWindowData(display.window, kWholeWindowData, &display);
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
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const bool isDown = event.type == SDL_KEYDOWN;
            int index = CodeIndex(event.key.keysym.sym);
            if (isDown && IsAltReturn(event.key)) {
                index = static_cast<int>(Key::AltReturn);
            } else if (!isDown && index >= 0 && kKeyCodes[index].key == Key::Return) {
                display.codeDown[static_cast<int>(Key::AltReturn)] = false;
            }
            if (index >= 0) {
                const int key = static_cast<int>(kKeyCodes[index].key);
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

// The CPU drawer made on a helper thread, showing its frames in display.window once that is
// set; made on the calling thread when no thread can be started. Ends the thread before it is
// dropped, so an early return of OpenDisplay only drops the drawer.
class DrawerAhead {
public:
    DrawerAhead() = default;
    DrawerAhead(const DrawerAhead&) = delete;
    DrawerAhead& operator=(const DrawerAhead&) = delete;
    ~DrawerAhead() {
        if (maker_.joinable()) {
            maker_.join();
        }
    }

    void Start(int width, int height) {
        width_ = width;
        height_ = height;
        try {
            maker_ = std::thread([this] { Make(); });
        } catch (const std::system_error&) {
            // Made in Take instead.
        }
    }

    std::unique_ptr<Drawer> Take(std::string& error) {
        if (maker_.joinable()) {
            maker_.join();
        } else if (!drawer_) {
            Make();
        }
        error = error_;
        return std::move(drawer_);
    }

private:
    void Make() {
        drawer_ = OpenCpuDrawerFor(&display.window, width_, height_, error_);
    }

    std::thread maker_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<Drawer> drawer_;
    std::string error_;
};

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
    SetEnvironmentDefaults();
    // The CPU drawer's frames are made (their memory touched) on a thread of their own while
    // SDL connects to the display and the window is mapped, which is mostly waiting.
    sdl::DrawerAhead ahead;
    if (!openGl && sdl::testMaker == nullptr) {
        ahead.Start(width, height);
    }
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
        display.drawer = ahead.Take(error);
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
    bool buttons[keys::kButtonCount] = {};
    if (!display.keyboardOpen && !display.scripted) {
        keys::TakeSnapshot(down, buttons, sdl::ControllerAxes());
        return;
    }
    sdl::DrainEvents();
    // A tap that began and ended between two snapshots still shows as down once.
    for (int i = 0; i < sdl::kKeyCount; ++i) {
        down[i] = display.scripted ? display.scriptedDown[i]
                                   : sdl::KeyboardDown(i) || display.pressedSincePoll[i];
        display.pressedSincePoll[i] = false;
    }
    sdl::SnapshotControllers(buttons);
    keys::TakeSnapshot(down, buttons, sdl::ControllerAxes());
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
