// Game controllers of the real backend, over SDL2's GameController API with SDL's built-in
// mapping database, SDL_GAMECONTROLLERCONFIG and the player's own mapping file. Controllers
// are opened and closed as they are plugged in and out; their buttons and axes go to the shared
// key state, where the game's bindings read them, and rumble reaches all of them.
// Called by platform_sdl.cpp (events, snapshots) and through platform.h.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

constexpr int kMaxControllers = 8;
constexpr int kButtonCount = static_cast<int>(PadButton::Count);
constexpr int kAxisCount = static_cast<int>(Axis::Count);
constexpr float kAxisRange = 32767.0f;

// PadButton and Axis follow SDL's button and axis order.
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1 == kButtonCount);
static_assert(SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1 == kAxisCount);

// The open controllers, the presses since the last snapshot and the axes' snapshot. Written
// only by this file.
struct Controllers {
    bool open = false;
    SDL_GameController* pads[kMaxControllers] = {};
    SDL_JoystickID ids[kMaxControllers] = {};
    int count = 0;
    bool pressedSincePoll[kButtonCount] = {};  // a tap between two snapshots still counts once
    float axes[kAxisCount] = {};               // raw, of the pad deflected most
};
Controllers controllers;

float ReadAxis(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    const float raw = static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / kAxisRange;
    return std::clamp(raw, -1.0f, 1.0f);
}

int FindPad(SDL_JoystickID id) {
    for (int i = 0; i < controllers.count; ++i) {
        if (controllers.ids[i] == id) {
            return i;
        }
    }
    return -1;
}

void AddPad(int deviceIndex) {
    if (controllers.count == kMaxControllers || SDL_IsGameController(deviceIndex) == SDL_FALSE ||
        FindPad(SDL_JoystickGetDeviceInstanceID(deviceIndex)) >= 0) {
        return;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (pad == nullptr) {
        return;
    }
    controllers.pads[controllers.count] = pad;
    controllers.ids[controllers.count] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    ++controllers.count;
}

// True when the controller was open.
bool RemovePad(SDL_JoystickID id) {
    const int index = FindPad(id);
    if (index < 0) {
        return false;
    }
    SDL_GameControllerClose(controllers.pads[index]);
    for (int i = index; i + 1 < controllers.count; ++i) {
        controllers.pads[i] = controllers.pads[i + 1];
        controllers.ids[i] = controllers.ids[i + 1];
    }
    --controllers.count;
    controllers.pads[controllers.count] = nullptr;
    return true;
}

}  // namespace

void OpenControllers() {
    if (controllers.open) {
        return;
    }
    // The race pauses when the window loses the focus; a pad's events must not be lost while
    // the window is in the background (or never focused, as on an offscreen display).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL reads SDL_GAMECONTROLLERCONFIG itself as the service starts; controllers already
    // plugged in arrive as added events.
    controllers.open = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void CloseControllers() {
    while (controllers.count > 0) {
        RemovePad(controllers.ids[controllers.count - 1]);
    }
    if (controllers.open) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    controllers = Controllers{};
}

int HandleControllerEvent(const SDL_Event& event) {
    if (!controllers.open) {
        return kEventNone;
    }
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            AddPad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (RemovePad(event.cdevice.which)) {
                return kEventControllerLost;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (event.cbutton.button < kButtonCount) {
                controllers.pressedSincePoll[event.cbutton.button] = true;
            }
            break;
        default:
            break;
    }
    return kEventNone;
}

void SnapshotControllers(bool buttons[]) {
    for (int b = 0; b < kButtonCount; ++b) {
        buttons[b] = controllers.pressedSincePoll[b];
        controllers.pressedSincePoll[b] = false;
        for (int i = 0; i < controllers.count && !buttons[b]; ++i) {
            buttons[b] = SDL_GameControllerGetButton(controllers.pads[i],
                                                     static_cast<SDL_GameControllerButton>(b)) != 0;
        }
    }
    for (int a = 0; a < kAxisCount; ++a) {
        float most = 0.0f;
        for (int i = 0; i < controllers.count; ++i) {
            const float raw = ReadAxis(controllers.pads[i], static_cast<SDL_GameControllerAxis>(a));
            if (std::fabs(raw) > std::fabs(most)) {
                most = raw;
            }
        }
        controllers.axes[a] = most;
    }
}

const float* ControllerAxes() {
    return controllers.axes;
}

}  // namespace platform::sdl

namespace platform {
namespace {

// Whether the text has a line other than blanks and '#' comments.
bool HoldsMappingLines(const std::string& text) {
    bool lineStart = true;
    bool comment = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            lineStart = true;
            comment = false;
        } else if (lineStart && c == '#') {
            comment = true;
            lineStart = false;
        } else if (c != ' ' && c != '\t') {
            if (!comment) {
                return true;
            }
            lineStart = false;
        }
    }
    return false;
}

}  // namespace

bool AddControllerMappings(const std::string& path) {
    if (!sdl::controllers.open) {
        return false;
    }
    std::string bytes;
    std::string why;
    if (!ReadFileBytes(NativePath(path), 1 << 20, bytes, why)) {
        return false;
    }
    const int added = SDL_GameControllerAddMappingsFromRW(
        SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    // A file of lines none of which is a mapping is not a mappings file; comments and blank
    // lines alone are an empty one.
    return added > 0 || (added == 0 && !HoldsMappingLines(bytes));
}

void Rumble(float strength, int ms) {
    if (ms <= 0) {
        return;
    }
    const float s = std::clamp(strength, 0.0f, 1.0f);
    const Uint16 level = static_cast<Uint16>(std::lround(s * 65535.0f));
    for (int i = 0; i < sdl::controllers.count; ++i) {
        // Pads without motors refuse; nothing to do about it.
        SDL_GameControllerRumble(sdl::controllers.pads[i], level, level, static_cast<Uint32>(ms));
    }
}

}  // namespace platform
