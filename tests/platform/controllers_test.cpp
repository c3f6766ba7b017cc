// Game controllers on the real backend, with SDL's virtual joystick standing in for a pad: it
// is opened as a game controller when plugged in, its stick and triggers give the driving axes
// with their dead zones, its buttons act as the game's keys, unplugging it is an event, and a
// rumble reaches its motors.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "input/input.h"
#include "platform/platform.h"

namespace {

using namespace platform;

// What the virtual pad's motors were asked for.
struct Motors {
    std::vector<int> low;
    std::vector<int> high;
};

int RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* motors = static_cast<Motors*>(userdata);
    motors->low.push_back(low);
    motors->high.push_back(high);
    return 0;
}

class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!OpenDisplay(1024, 768, "Sabulor test") || !OpenKeyboard()) {
            CloseAll();
            FAIL() << "no display: " << LastError();
        }
    }
    void TearDown() override {
        Unplug();
        CloseAll();
    }

    // Plugs in a pad with every controller axis and button, triggers at rest.
    void PlugIn() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Sabulor test pad";
        desc.userdata = &motors;
        desc.Rumble = RecordRumble;
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(deviceIndex, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(deviceIndex);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f);
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
        Poll();
    }

    void Unplug() {
        if (joystick != nullptr) {
            SDL_JoystickClose(joystick);
            joystick = nullptr;
        }
        if (deviceIndex >= 0) {
            // The virtual device's index may have moved; find it by being virtual.
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickIsVirtual(i) == SDL_TRUE) {
                    SDL_JoystickDetachVirtual(i);
                    break;
                }
            }
            deviceIndex = -1;
        }
    }

    // A stick axis -1..1, or a trigger 0..1, as the pad reports it.
    void SetAxis(SDL_GameControllerAxis axis, float value) {
        const bool trigger =
            axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        // The virtual pad's triggers span the whole signed range, rest at its bottom.
        const float raw = trigger ? -32768.0f + value * 65535.0f : value * 32767.0f;
        SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(raw));
    }

    void SetButton(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }

    // Lets SDL take the pad's state; collects the window events on the way.
    std::vector<int> Poll() {
        std::vector<int> events;
        for (int i = 0; i < 3; ++i) {
            for (int code = PumpWindowEvents(); code != kEventNone; code = PumpWindowEvents()) {
                events.push_back(code);
            }
            PollKeyboard();
        }
        return events;
    }

    Motors motors;
    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(Controllers, StickAndTriggersAreProportionalBetweenDeadZoneAndFullDeflection) {
    PlugIn();
    struct Case {
        const char* name;
        SDL_GameControllerAxis axis;
        Axis gameAxis;
        float deflection;
        float low;  // AxisValue range
        float high;
    };
    const Case cases[] = {
        {"stick at rest", SDL_CONTROLLER_AXIS_LEFTX, Axis::LeftX, 0.0f, 0.0f, 0.0f},
        {"stick in the dead zone", SDL_CONTROLLER_AXIS_LEFTX, Axis::LeftX, 0.1f, 0.0f, 0.0f},
        {"right stick half up", SDL_CONTROLLER_AXIS_RIGHTY, Axis::RightY, -0.55f, -0.51f, -0.49f},
        {"stick half right", SDL_CONTROLLER_AXIS_LEFTX, Axis::LeftX, 0.55f, 0.49f, 0.51f},
        {"stick nearly full left", SDL_CONTROLLER_AXIS_LEFTX, Axis::LeftX, -0.97f, -1.0f, -1.0f},
        {"stick full right", SDL_CONTROLLER_AXIS_LEFTX, Axis::LeftX, 1.0f, 1.0f, 1.0f},
        {"trigger resting", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Axis::RightTrigger, 0.03f, 0.0f, 0.0f},
        {"throttle half", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Axis::RightTrigger, 0.505f, 0.49f, 0.51f},
        {"throttle full", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Axis::RightTrigger, 1.0f, 1.0f, 1.0f},
        {"brake full", SDL_CONTROLLER_AXIS_TRIGGERLEFT, Axis::LeftTrigger, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAxis(c.axis, c.deflection);
        Poll();
        EXPECT_GE(AxisValue(c.gameAxis), c.low);
        EXPECT_LE(AxisValue(c.gameAxis), c.high);
        // The raw value and the dead zone are what the controls screen's bars show.
        EXPECT_NEAR(AxisRaw(c.gameAxis), c.deflection, 0.001f);
        EXPECT_EQ(AxisValue(c.gameAxis) == 0.0f,
                  std::fabs(c.deflection) <= AxisDeadZone(c.gameAxis));
        SetAxis(c.axis, 0.0f);
    }
    // Each axis is its own: the right stick moves no other.
    SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 1.0f);
    Poll();
    EXPECT_EQ(AxisValue(Axis::RightX), 1.0f);
    EXPECT_EQ(AxisValue(Axis::LeftX), 0.0f);
}

TEST_F(Controllers, ButtonsArePadButtonsAndTheirDefaultActionsFollow) {
    PlugIn();
    input::SetBindings(input::DefaultBindings());
    struct Case {
        SDL_GameControllerButton button;
        PadButton padButton;
        input::Action action;  // -1: none by default
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, PadButton::A, input::Action::Confirm},
        {SDL_CONTROLLER_BUTTON_START, PadButton::Start, input::Action::Menu},
        {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back, input::Action::Pause},
        {SDL_CONTROLLER_BUTTON_Y, PadButton::Y, input::Action::Screenshot},
        {SDL_CONTROLLER_BUTTON_X, PadButton::X, input::Action::CoDriver},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DpadUp, input::Action::MenuUp},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft, input::Action::SteerLeft},
        {SDL_CONTROLLER_BUTTON_B, PadButton::B, input::Action::Retry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.padButton));
        SetButton(c.button, true);
        Poll();
        EXPECT_TRUE(PadButtonDown(c.padButton));
        EXPECT_FALSE(PadButtonReleased(c.padButton));  // arms the latch
        EXPECT_EQ(input::FirstControlDown(), input::ButtonControl(c.padButton));
        for (int a = 0; a < input::kActionCount; ++a) {
            const auto action = static_cast<input::Action>(a);
            if (action == c.action) {
                EXPECT_TRUE(input::ActionDown(action)) << input::ActionName(action);
            } else if (!input::CurrentBindings().Of(action).Holds(
                           input::ButtonControl(c.padButton))) {
                EXPECT_FALSE(input::ActionDown(action)) << input::ActionName(action);
            }
        }
        // A button is no key.
        for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
            EXPECT_FALSE(KeyDown(static_cast<Key>(k)));
        }
        SetButton(c.button, false);
        Poll();
        EXPECT_FALSE(PadButtonDown(c.padButton));
        EXPECT_TRUE(PadButtonReleased(c.padButton));
    }
}

// Axes bound to actions, as the controls screen binds them: a stick pushed up as the
// throttle, a trigger as the left steering, a button as the brake.
TEST_F(Controllers, AxisBindingsDriveInProportionWithTheirDeadZones) {
    PlugIn();
    input::Bindings table = input::DefaultBindings();
    input::Rebind(table, input::Action::Throttle, input::AxisControl(Axis::RightY, -1));
    input::Rebind(table, input::Action::SteerLeft, input::AxisControl(Axis::LeftTrigger, 1));
    input::Rebind(table, input::Action::Brake, input::ButtonControl(PadButton::B));
    input::SetBindings(table);
    struct Case {
        const char* name;
        SDL_GameControllerAxis axis;
        float deflection;
        float throttle;
        float steer;
    };
    const Case cases[] = {
        {"right stick up, in the dead zone", SDL_CONTROLLER_AXIS_RIGHTY, -0.1f, 0.0f, 0.0f},
        {"right stick half up", SDL_CONTROLLER_AXIS_RIGHTY, -0.55f, 0.5f, 0.0f},
        {"right stick full up", SDL_CONTROLLER_AXIS_RIGHTY, -1.0f, 1.0f, 0.0f},
        {"right stick down: the other way", SDL_CONTROLLER_AXIS_RIGHTY, 1.0f, 0.0f, 0.0f},
        {"left trigger half", SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.505f, 0.0f, -0.5f},
        {"left trigger full", SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0f, 0.0f, -1.0f},
        {"right trigger: bound to nothing now", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f, 0.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAxis(c.axis, c.deflection);
        Poll();
        const input::DriveCommand command = input::SampleDriveCommand();
        EXPECT_NEAR(command.throttle, c.throttle, 0.01f);
        EXPECT_NEAR(command.steer, c.steer, 0.01f);
        EXPECT_EQ(command.brake, 0.0f);
        SetAxis(c.axis, 0.0f);
    }
    SetButton(SDL_CONTROLLER_BUTTON_B, true);
    Poll();
    EXPECT_EQ(input::SampleDriveCommand().brake, 1.0f);
    SetButton(SDL_CONTROLLER_BUTTON_B, false);
    // An axis pushed half out is what the controls screen takes as the control to bind.
    SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, -0.8f);
    Poll();
    EXPECT_EQ(input::FirstControlDown(), input::AxisControl(Axis::RightX, -1));
    input::SetBindings(input::DefaultBindings());
}

TEST_F(Controllers, UnpluggingIsAnEventAndLeavesTheAxesAtRest) {
    PlugIn();
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
    Poll();
    ASSERT_EQ(AxisValue(Axis::RightTrigger), 1.0f);
    Unplug();
    const std::vector<int> events = Poll();
    int lost = 0;
    for (int code : events) {
        lost += code == kEventControllerLost ? 1 : 0;
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(AxisValue(Axis::RightTrigger), 0.0f);
    // Plugged in again, it drives again; plugging in is no loss.
    PlugIn();
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
    for (int code : Poll()) {
        EXPECT_NE(code, kEventControllerLost);
    }
    EXPECT_EQ(AxisValue(Axis::RightTrigger), 1.0f);
}

TEST_F(Controllers, RumbleReachesThePadScaledByStrength) {
    PlugIn();
    Rumble(1.0f, 200);
    Rumble(0.25f, 100);
    Rumble(3.0f, 100);  // clamped
    ASSERT_EQ(motors.low.size(), 3u);
    EXPECT_EQ(motors.low[0], 65535);
    EXPECT_EQ(motors.high[0], 65535);
    EXPECT_NEAR(motors.low[1], 16384, 1);
    EXPECT_EQ(motors.low[2], 65535);
}

TEST_F(Controllers, UserMappingFileIsReadAndABadPathRefused) {
    const std::string path = testing::TempDir() + "/gamecontrollerdb.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(
        "03000000000000000000000000000000,Sabulor mapped pad,a:b0,b:b1,start:b6,leftx:a0,"
        "lefttrigger:a2,righttrigger:a5,platform:Linux,\n",
        file);
    std::fclose(file);
    EXPECT_TRUE(AddControllerMappings(path));
    EXPECT_FALSE(AddControllerMappings(path + ".missing"));
    // A file of garbage (no mapping in it) is refused, a FIFO without blocking; a file of
    // comments alone is an empty one.
    for (const char* text : {"\x89PNG\r\n not mappings\n", "# my pads\n\n"}) {
        file = std::fopen(path.c_str(), "w");
        std::fputs(text, file);
        std::fclose(file);
        EXPECT_EQ(AddControllerMappings(path), text[0] == '#') << text;
    }
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(AddControllerMappings(path));
    std::remove(path.c_str());
}

}  // namespace
