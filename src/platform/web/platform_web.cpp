// The web backend's canvas, its drawer (the OpenGL drawer on WebGL 2, or the CPU drawer where
// the browser has no WebGL 2 or only a software one), the output layout,
// keyboard, frame pacing by the browser's animation frames, clock and file queries, over
// Emscripten's html5 layer. The game's own loops run unchanged: a flip or a delay hands the
// browser the turn (Asyncify) and resumes at the next animation frame or timer. Sprites and
// quad records are the desktop's files (../sdl/sprites.cpp, ../sdl/quads.cpp), text is
// text_canvas.cpp, sound ../sound_openal.cpp (Emscripten's OpenAL on Web Audio).
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/image_io.h"
#include "platform/key_state.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/web/web_internal.h"

namespace platform::sdl {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kEventQueueSize = 32;
// A flip waits for animation frames until this much less than a frame at the cap has passed,
// so that a display of 120 Hz or more still runs the game at its cap.
constexpr double kFrameSlackMs = 3.0;

// Game keys by the browser's key code (KeyboardEvent.code); the first kKeyCount follow Key,
// the rest are second keys for the same game key (keypad Enter acts as Return). F5 and F11
// keep their browser meaning (reload, fullscreen) and AltReturn has no code: the empty codes
// match no key.
struct KeyCode {
    const char* code;
    Key key;
};
constexpr KeyCode kKeyCodes[] = {
    {"Escape", Key::Escape},
    {"Enter", Key::Return},
    {"Space", Key::Space},
    {"KeyP", Key::P},
    {"F10", Key::F10},
    {"F12", Key::F12},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"KeyC", Key::C},
    {"F2", Key::F2},
    {"F1", Key::F1},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"", Key::F11},
    {"KeyA", Key::A},
    {"KeyB", Key::B},
    {"KeyD", Key::D},
    {"KeyE", Key::E},
    {"KeyF", Key::F},
    {"KeyG", Key::G},
    {"KeyH", Key::H},
    {"KeyI", Key::I},
    {"KeyJ", Key::J},
    {"KeyK", Key::K},
    {"KeyL", Key::L},
    {"KeyM", Key::M},
    {"KeyN", Key::N},
    {"KeyO", Key::O},
    {"KeyQ", Key::Q},
    {"KeyR", Key::R},
    {"KeyS", Key::S},
    {"KeyT", Key::T},
    {"KeyU", Key::U},
    {"KeyV", Key::V},
    {"KeyW", Key::W},
    {"KeyX", Key::X},
    {"KeyY", Key::Y},
    {"KeyZ", Key::Z},
    {"Digit0", Key::Num0},
    {"Digit1", Key::Num1},
    {"Digit2", Key::Num2},
    {"Digit3", Key::Num3},
    {"Digit4", Key::Num4},
    {"Digit5", Key::Num5},
    {"Digit6", Key::Num6},
    {"Digit7", Key::Num7},
    {"Digit8", Key::Num8},
    {"Digit9", Key::Num9},
    {"Tab", Key::Tab},
    {"Backspace", Key::Backspace},
    {"ShiftLeft", Key::LeftShift},
    {"ShiftRight", Key::RightShift},
    {"ControlLeft", Key::LeftCtrl},
    {"ControlRight", Key::RightCtrl},
    {"AltLeft", Key::LeftAlt},
    {"AltRight", Key::RightAlt},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"", Key::AltReturn},
    {"NumpadEnter", Key::Return},
};
constexpr int kCodeCount = static_cast<int>(sizeof(kKeyCodes) / sizeof(kKeyCodes[0]));

// Canvas, drawer, queued window events and keyboard. Written only by this file.
struct Display {
    std::unique_ptr<Drawer> drawer;  // null while no display is open
    bool reference = false;
    bool open = false;
    bool keyboardOpen = false;
    bool canvasNeedsFrame = true;  // the canvas was resized (and cleared) since the last frame
    bool touchScreen = false;      // a phone's or tablet's page (see UpdateLayout)
    double pixelRatio = 1.0;       // canvas pixels per CSS pixel
    int gameWidth = 0;
    int gameHeight = 0;
    OutputLayout layout;
    int events[kEventQueueSize] = {};
    int eventHead = 0;
    int eventCount = 0;
    bool codeDown[kCodeCount] = {};
    bool pressedSincePoll[kKeyCount] = {};
    int gamepads = 0;  // standard-mapping gamepads at the last snapshot
    // The page's touch controls, a pad of their own (sabulor_touch_pad): buttons down now and
    // pressed since the last snapshot (bits by PadButton), the steering (tilt) and the throttle
    // (auto-throttle) as the left stick's x and the right trigger.
    unsigned touchButtons = 0;
    unsigned touchPressedSincePoll = 0;
    float touchSteer = 0.0f;
    float touchThrottle = 0.0f;
    bool tapWaiting = false;  // a tap on the canvas since the last snapshot, in game pixels
    int tapX = 0;
    int tapY = 0;
    int frameCap = 0;          // frames per second; 0: every animation frame
    double lastFlipMs = -1.0;  // when the last flip returned to the game
};
Display display;

// Frames flipped since the page loaded, and the milliseconds the game worked between its flips
// (its own time per frame, without the wait for the browser); the page's tests read them.
int framesFlipped = 0;
double workMs = 0.0;
// Besides that work, the milliseconds spent at the flip finishing the frames (the CPU drawer's
// rows still queued; the WebGL drawer's last calls) and showing them on the canvas.
double drawMs = 0.0;
double presentMs = 0.0;

std::string lastError;

bool Fail(const std::string& what) {
    lastError = what;
    return false;
}

void QueueEvent(int code) {
    if (display.eventCount == kEventQueueSize) {
        return;
    }
    display.events[(display.eventHead + display.eventCount) % kEventQueueSize] = code;
    ++display.eventCount;
}

int CodeIndex(const char* code) {
    for (int i = 0; i < kCodeCount; ++i) {
        if (kKeyCodes[i].code[0] != '\0' && std::strcmp(kKeyCodes[i].code, code) == 0) {
            return i;
        }
    }
    return -1;
}

bool KeyboardDown(int key) {
    for (int i = 0; i < kCodeCount; ++i) {
        if (static_cast<int>(kKeyCodes[i].key) == key && display.codeDown[i]) {
            return true;
        }
    }
    return false;
}

// Game keys are the game's alone: arrows and Space must not scroll the page, F12 must not
// open the browser's tools. Other keys keep their browser meaning (F11: fullscreen).
EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    const int index = CodeIndex(event->code);
    if (index < 0) {
        return EM_FALSE;
    }
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (down && !display.codeDown[index]) {
        display.pressedSincePoll[static_cast<int>(kKeyCodes[index].key)] = true;
    }
    display.codeDown[index] = down;
    return EM_TRUE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    if (type == EMSCRIPTEN_EVENT_BLUR) {
        // Key releases while the page has no focus never arrive: every key counts as up.
        for (bool& down : display.codeDown) {
            down = false;
        }
        QueueEvent(kEventDeactivated);
    } else {
        QueueEvent(kEventActivated);
    }
    return EM_FALSE;
}

// The canvas's drawing buffer follows its size on the page at the device's pixel ratio, so the
// picture is drawn at the screen's real pixels; the drawer remakes its frames only when the
// layout changes.
void UpdateLayout() {
    if (!display.drawer) {
        return;
    }
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    double ratio = emscripten_get_device_pixel_ratio();
    if (display.touchScreen && cssWidth > 0.0 && cssHeight > 0.0) {
        // A phone's few CSS pixels at two or three device pixels each: the picture is drawn no
        // larger than the game's own screen, as more of the phone's pixels would show little
        // more and cost its processor dearly (twice the pixels at 915 x 412 at 2.6).
        const double native =
            std::fmax(display.gameWidth / cssWidth, display.gameHeight / cssHeight);
        ratio = std::fmin(ratio, std::fmax(1.0, native));
    }
    display.pixelRatio = ratio;
    const int w = static_cast<int>(std::lround(cssWidth * ratio));
    const int h = static_cast<int>(std::lround(cssHeight * ratio));
    if (w <= 0 || h <= 0) {
        return;  // not laid out (hidden): keep the frames as they are
    }
    int canvasWidth = 0;
    int canvasHeight = 0;
    emscripten_get_canvas_element_size(kCanvas, &canvasWidth, &canvasHeight);
    if (canvasWidth != w || canvasHeight != h) {
        emscripten_set_canvas_element_size(kCanvas, w, h);
        display.canvasNeedsFrame = true;
    }
    const OutputLayout layout =
        FitOutput(display.gameWidth, display.gameHeight, w, h, display.drawer->MaxFramePixels());
    const OutputLayout& old = display.layout;
    if (layout.outputWidth != old.outputWidth || layout.outputHeight != old.outputHeight ||
        layout.frameWidth != old.frameWidth || layout.frameHeight != old.frameHeight) {
        display.layout = layout;
        display.drawer->SetLayout(layout);
        display.canvasNeedsFrame = true;
    }
}

// clang-format off
// The drawer the page asks for: 1 for the CPU drawer, 0 for WebGL. The address's
// ?renderer=cpu or ?renderer=gl decides; else the CPU drawer when the browser gives no WebGL 2
// or a software one (SwiftShader, llvmpipe), which draws slower than the CPU drawer.
EM_JS(int, PageWantsCpuDrawer, (), {
    const asked = new URLSearchParams(location.search).get('renderer');
    if (asked === 'cpu' || asked === 'gl') {
        return asked === 'cpu' ? 1 : 0;
    }
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) {
        return 1;
    }
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) {
        lose.loseContext();
    }
    return /swiftshader|llvmpipe|softpipe|software/i.test(name) ? 1 : 0;
});
// True when ?renderer= names a drawer: no other is taken in its place.
EM_JS(int, PageNamesDrawer, (), {
    const asked = new URLSearchParams(location.search).get('renderer');
    return asked === 'cpu' || asked === 'gl' ? 1 : 0;
});

// True on a phone or a tablet: the page's touch controls are for it (page.html).
EM_JS(int, PageIsTouchScreen, (), {
    return document.body.classList.contains('touch-device') ? 1 : 0;
});

// Threads that draw the CPU drawer's bands: the page's workers and this one, or this one alone
// in the build without threads.
EM_JS(int, PageDrawingThreads, (), {
    return Math.max(1, (Module.sabulorWorkers | 0) + 1);
});

// Hands the browser the turn until its next animation frame (Asyncify unwinds the game's stack
// and rewinds it there).
EM_ASYNC_JS(void, WaitForAnimationFrame, (), {
    await new Promise(resolve => requestAnimationFrame(resolve));
});
// clang-format on

}  // namespace

void SetError(const std::string& what) {
    lastError = what;
}

const OutputLayout& Layout() {
    return display.layout;
}

SDL_Window* GameWindow() {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The drawer, for the sprite, text and quad files

Drawer* CurrentDrawer() {
    return display.drawer.get();
}

void PushQuad(unsigned texture, int filtering, bool blend, const Vertex corners[4]) {
    if (display.drawer) {
        display.drawer->PushQuad(texture, filtering, blend, corners);
    }
}

void SetReferenceDrawing(bool on) {
    display.reference = on;
    if (display.drawer) {
        display.drawer->SetReferenceDrawing(on);
    }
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
    emscripten_set_window_title(title.c_str());
    std::string error;
    const bool named = sdl::PageNamesDrawer() != 0;
    if (sdl::PageWantsCpuDrawer() == 0) {
        display.drawer = OpenWebGlDrawer(sdl::kCanvas, width, height, error);
    }
    if (!display.drawer && !(named && error.size() > 0)) {
#ifdef SABULOR_WEB_THREADS
        const int threads = sdl::PageDrawingThreads();
#else
        const int threads = 1;  // the module without threads draws on this thread alone
#endif
        display.drawer = OpenCanvasCpuDrawer(sdl::kCanvas, width, height, threads, error);
        EM_ASM({ Module.sabulorDrawingThreads = $0; }, threads);
    }
    if (!display.drawer) {
        return sdl::Fail(error);
    }
    // For the page's tests and figures: the drawer the game runs on.
    EM_ASM({ Module.sabulorDrawer = UTF8ToString($0); }, display.drawer->Name());
    display.drawer->SetReferenceDrawing(display.reference);
    display.gameWidth = width;
    display.gameHeight = height;
    display.touchScreen = sdl::PageIsTouchScreen() != 0;
    display.layout = FitOutput(width, height, width, height, 0);
    sdl::UpdateLayout();
    display.open = true;
    return true;
}

// A page cannot make itself fullscreen without the player's gesture; the browser's own
// fullscreen (F11) shows the canvas scaled as any other size.
void SetFullscreen(bool) {}

bool Fullscreen() {
    return false;
}

void SetRendererChoice(const std::string&) {}

std::string RendererName() {
    if (!display.drawer) {
        return "none";
    }
    return std::strcmp(display.drawer->Name(), "CPU") == 0 ? "CPU" : "WebGL";
}

bool OpenKeyboard() {
    const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    if (emscripten_set_keydown_callback(target, nullptr, EM_TRUE, sdl::OnKey) !=
            EMSCRIPTEN_RESULT_SUCCESS ||
        emscripten_set_keyup_callback(target, nullptr, EM_TRUE, sdl::OnKey) !=
            EMSCRIPTEN_RESULT_SUCCESS) {
        return sdl::Fail("the page's keyboard events cannot be read");
    }
    emscripten_set_blur_callback(target, nullptr, EM_FALSE, sdl::OnFocus);
    emscripten_set_focus_callback(target, nullptr, EM_FALSE, sdl::OnFocus);
    display.keyboardOpen = true;
    return true;
}

const std::string& LastError() {
    return sdl::lastError;
}

void CloseAll() {
    const bool wasOpen = display.open;
    sdl::CloseSound();
    if (display.keyboardOpen) {
        const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
        emscripten_set_keydown_callback(target, nullptr, EM_TRUE, nullptr);
        emscripten_set_keyup_callback(target, nullptr, EM_TRUE, nullptr);
        emscripten_set_blur_callback(target, nullptr, EM_FALSE, nullptr);
        emscripten_set_focus_callback(target, nullptr, EM_FALSE, nullptr);
    }
    sdl::ResetQuads();
    sdl::ResetSprites();
    sdl::CloseText();
    display = sdl::Display{};
    // A tab cannot close itself: the page says the game has ended (or could not start, with
    // the reason) and offers to play again.
    EM_ASM(
        {
            if (Module.onGameClosed)
                Module.onGameClosed($0, UTF8ToString($1));
        },
        wasOpen, sdl::lastError.c_str());
}

int PumpWindowEvents() {
    if (!display.open && !display.keyboardOpen) {
        return kEventNone;
    }
    sdl::UpdateLayout();
    if (display.eventCount == 0) {
        return kEventNone;
    }
    const int code = display.events[display.eventHead];
    display.eventHead = (display.eventHead + 1) % sdl::kEventQueueSize;
    --display.eventCount;
    return code;
}

void SetFrameRate(int fps) {
    display.frameCap = fps > 0 ? fps : 0;
}

void FlipBuffers() {
    if (!display.open) {
        return;
    }
    if (display.lastFlipMs >= 0.0) {
        sdl::workMs += emscripten_get_now() - display.lastFlipMs;
    }
    Drawer& drawer = *display.drawer;
    // The CPU drawer draws what is still queued when asked whether the frame changed.
    const double drawStart = emscripten_get_now();
    const bool changed = drawer.FrameChanged();
    if (changed) {
        drawer.FinishFrame();
    }
    drawer.EndFrameCounters();
    const double presentStart = emscripten_get_now();
    sdl::drawMs += presentStart - drawStart;
    if (changed || display.canvasNeedsFrame) {
        display.canvasNeedsFrame = false;
        drawer.Present();
        sdl::presentMs += emscripten_get_now() - presentStart;
        if (sdl::framesFlipped == 0) {
            // The game's first picture (the start picture) is on the canvas: the page's loading
            // panel, which showed the same picture, makes way, and the page's timing notes it.
            EM_ASM({
                performance.mark('sabulor-game-first-frame');
                if (performance.getEntriesByName('sabulor-first-picture').length === 0) {
                    performance.mark('sabulor-first-picture');
                }
                if (Module.onFirstFrame) {
                    Module.onFirstFrame();
                }
            });
        }
    }
    ++sdl::framesFlipped;
    // The browser shows the canvas once the game yields; the game resumes at the next
    // animation frame, or a later one while the cap is not yet due.
    const double frameMs = display.frameCap > 0 ? 1000.0 / display.frameCap : 0.0;
    do {
        sdl::WaitForAnimationFrame();
    } while (display.lastFlipMs >= 0.0 &&
             emscripten_get_now() - display.lastFlipMs < frameMs - sdl::kFrameSlackMs);
    display.lastFlipMs = emscripten_get_now();
}

void ClearScreen(int rgb) {
    if (display.drawer) {
        display.drawer->Clear(rgb);
    }
}

void Delay(int ms) {
    emscripten_sleep(static_cast<unsigned>(ms > 0 ? ms : 0));
}

int32_t Ticks() {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())));
}

// ---------------------------------------------------------------------------------------------
// Keyboard and the browser's gamepads

void PollKeyboard() {
    // A tap that began and ended between two snapshots still shows as down once.
    bool down[sdl::kKeyCount] = {};
    for (int i = 0; i < sdl::kKeyCount; ++i) {
        down[i] = display.keyboardOpen && (sdl::KeyboardDown(i) || display.pressedSincePoll[i]);
        display.pressedSincePoll[i] = false;
    }
    bool buttons[keys::kButtonCount] = {};
    float axes[keys::kAxisCount] = {};
    const int pads = web::SampleGamepads(buttons, axes);
    // The touch controls count as one more pad, which is never unplugged.
    const unsigned touch = display.touchButtons | display.touchPressedSincePoll;
    display.touchPressedSincePoll = 0;
    for (int b = 0; b < keys::kButtonCount; ++b) {
        buttons[b] = buttons[b] || (touch & (1u << b)) != 0;
    }
    float& steer = axes[static_cast<int>(Axis::LeftX)];
    if (std::fabs(display.touchSteer) > std::fabs(steer)) {
        steer = display.touchSteer;
    }
    float& throttle = axes[static_cast<int>(Axis::RightTrigger)];
    throttle = std::fmax(throttle, display.touchThrottle);
    // A pad gone while the game runs is an unplugged controller, as on the desktop.
    if (pads < display.gamepads) {
        sdl::QueueEvent(kEventControllerLost);
    }
    display.gamepads = pads;
    keys::TakeSnapshot(down, buttons, axes);
    if (display.tapWaiting) {
        display.tapWaiting = false;
        keys::SetTap(display.tapX, display.tapY);
    }
}

bool AddControllerMappings(const std::string&) {
    return false;
}

void Rumble(float, int) {}

}  // namespace platform

extern "C" EMSCRIPTEN_KEEPALIVE int sabulor_frames_flipped() {
    return platform::sdl::framesFlipped;
}

extern "C" EMSCRIPTEN_KEEPALIVE double sabulor_work_ms() {
    return platform::sdl::workMs;
}

extern "C" EMSCRIPTEN_KEEPALIVE double sabulor_draw_ms() {
    return platform::sdl::drawMs;
}

extern "C" EMSCRIPTEN_KEEPALIVE double sabulor_present_ms() {
    return platform::sdl::presentMs;
}

// The page's touch controls (page.html): the buttons held (bits by PadButton), the steering
// -1..1 (tilt) and the throttle 0..1 (auto-throttle), sent whenever one changes. They reach the
// game as a pad's do, so touch drives and moves through the menus with the pad's bindings.
extern "C" EMSCRIPTEN_KEEPALIVE void sabulor_touch_pad(unsigned buttons, double steer,
                                                       double throttle) {
    using platform::sdl::display;
    display.touchPressedSincePoll |= buttons & ~display.touchButtons;
    display.touchButtons = buttons;
    display.touchSteer = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, steer)));
    display.touchThrottle = static_cast<float>(std::fmax(0.0, std::fmin(1.0, throttle)));
}

// A tap on the canvas at (x, y) CSS pixels from its top-left corner; one on the bars around the
// game's picture is no tap on the game's screen.
extern "C" EMSCRIPTEN_KEEPALIVE void sabulor_touch_tap(double x, double y) {
    using platform::sdl::display;
    const platform::OutputLayout& layout = display.layout;
    const double px = x * display.pixelRatio - layout.pictureX;
    const double py = y * display.pixelRatio - layout.pictureY;
    if (layout.pictureWidth <= 0 || layout.pictureHeight <= 0 || px < 0.0 || py < 0.0 ||
        px >= layout.pictureWidth || py >= layout.pictureHeight) {
        return;
    }
    display.tapWaiting = true;
    display.tapX = static_cast<int>(px * layout.gameWidth / layout.pictureWidth);
    display.tapY = static_cast<int>(py * layout.gameHeight / layout.pictureHeight);
}
