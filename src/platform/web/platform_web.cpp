// The web backend's canvas, its drawer (the OpenGL drawer on WebGL 2), the output layout,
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

namespace platform::sdl {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kEventQueueSize = 32;
// A flip waits for animation frames until this much less than a frame at the cap has passed,
// so that a display of 120 Hz or more still runs the game at its cap.
constexpr double kFrameSlackMs = 3.0;

// Game keys by the browser's key code (KeyboardEvent.code); the first kKeyCount follow Key,
// the rest are second keys for the same game key (keypad Enter acts as Return).
struct KeyCode {
    const char* code;
    int key;  // index into Key
};
const KeyCode kKeyCodes[] = {
    {"Escape", 0},    {"Enter", 1},      {"Space", 2},   {"KeyP", 3},
    {"F10", 4},       {"F12", 5},        {"ArrowUp", 6}, {"ArrowDown", 7},
    {"ArrowLeft", 8}, {"ArrowRight", 9}, {"KeyC", 10},   {"F2", 11},
    {"KeyV", 12},     {"F4", 13},
    {"NumpadEnter", 1},
};
constexpr int kCodeCount = static_cast<int>(sizeof(kKeyCodes) / sizeof(kKeyCodes[0]));

// Canvas, drawer, queued window events and keyboard. Written only by this file.
struct Display {
    std::unique_ptr<Drawer> drawer;  // null while no display is open
    bool reference = false;
    bool open = false;
    bool keyboardOpen = false;
    bool canvasNeedsFrame = true;  // the canvas was resized (and cleared) since the last frame
    int gameWidth = 0;
    int gameHeight = 0;
    OutputLayout layout;
    int events[kEventQueueSize] = {};
    int eventHead = 0;
    int eventCount = 0;
    bool codeDown[kCodeCount] = {};
    bool pressedSincePoll[kKeyCount] = {};
    int frameCap = 0;          // frames per second; 0: every animation frame
    double lastFlipMs = -1.0;  // when the last flip returned to the game
};
Display display;

// Frames flipped since the page loaded, and the milliseconds the game worked between its flips
// (its own time per frame, without the wait for the browser); the page's tests read them.
int framesFlipped = 0;
double workMs = 0.0;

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
        if (std::strcmp(kKeyCodes[i].code, code) == 0) {
            return i;
        }
    }
    return -1;
}

bool KeyboardDown(int key) {
    for (int i = 0; i < kCodeCount; ++i) {
        if (kKeyCodes[i].key == key && display.codeDown[i]) {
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
        display.pressedSincePoll[kKeyCodes[index].key] = true;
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
    const double ratio = emscripten_get_device_pixel_ratio();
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
    display.drawer = OpenWebGlDrawer(sdl::kCanvas, width, height, error);
    if (!display.drawer) {
        return sdl::Fail(error);
    }
    display.drawer->SetReferenceDrawing(display.reference);
    display.gameWidth = width;
    display.gameHeight = height;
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
    return display.drawer ? "WebGL" : "none";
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
    const bool changed = drawer.FrameChanged();
    if (changed) {
        drawer.FinishFrame();
    }
    drawer.EndFrameCounters();
    if (changed || display.canvasNeedsFrame) {
        display.canvasNeedsFrame = false;
        drawer.Present();
        if (sdl::framesFlipped == 0) {
            // For the page's timing: the first picture (the start picture) is on the canvas.
            EM_ASM(performance.mark('sabulor-first-picture'));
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
// Keyboard; the browser has no game controllers here (the Gamepad API is not used)

void PollKeyboard() {
    // A tap that began and ended between two snapshots still shows as down once.
    bool down[sdl::kKeyCount] = {};
    for (int i = 0; i < sdl::kKeyCount; ++i) {
        down[i] = display.keyboardOpen && (sdl::KeyboardDown(i) || display.pressedSincePoll[i]);
        display.pressedSincePoll[i] = false;
    }
    keys::TakeSnapshot(down, nullptr);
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
