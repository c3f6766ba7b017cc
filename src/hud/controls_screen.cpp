// The controls screen, reached from the options: every action with its keys and its pad
// controls. Return on a cell waits for the next key, pad button or axis pushed half out and
// binds it there (Escape cancels); a control another action had is swapped and the swap shown.
// The last row puts every default back. Bars at the foot show the pad's axes, raw, with their
// dead zones, and what the game reads from them. Its keys are stepped in menu_step.cpp.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "hud/hud.h"
#include "input/input.h"
#include "platform/platform.h"
#include "race/race.h"

namespace hud {
namespace {

constexpr float kTitleSize = 34.0f;
constexpr float kLineSize = 17.0f;
constexpr float kSmallSize = 15.0f;
constexpr float kAdvance = 26.0f;  // tighter than the sheet's own, for the long rows
constexpr int kLabelX = 40;
constexpr int kKeyX = 300;
constexpr int kPadX = 600;
constexpr int kTop = 106;
constexpr int kStep = 24;  // every action, the reset row and the message above the bars
constexpr int kBarTop = 698;

std::string Upper(const std::string& text) {
    std::string upper;
    for (char c : text) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return upper;
}

// The action's controls of one column, joined.
std::string Column(input::Action action, bool pad) {
    std::string text;
    for (const input::Control& control : input::CurrentBindings().Of(action).controls) {
        if (control.kind != input::Control::Kind::None && control.OnPad() == pad) {
            text += (text.empty() ? "" : " / ") + Upper(input::ControlName(control));
        }
    }
    return text.empty() ? "-" : text;
}

// The bars: one an axis, side by side under the list.
struct AxisBar {
    platform::Axis axis;
    const char* name;
};
constexpr AxisBar kBars[] = {
    {platform::Axis::LeftX, "LX"},       {platform::Axis::LeftY, "LY"},
    {platform::Axis::RightX, "RX"},      {platform::Axis::RightY, "RY"},
    {platform::Axis::LeftTrigger, "LT"}, {platform::Axis::RightTrigger, "RT"},
};
constexpr int kBarX = 40;
constexpr int kBarPitch = 160;
constexpr int kBarWidth = 150;
constexpr int kBarHeight = 12;

bool IsTrigger(platform::Axis axis) {
    return axis == platform::Axis::LeftTrigger || axis == platform::Axis::RightTrigger;
}

// A box from a to b along the bar (pixels from its left edge, either order).
void Span(int x, int y, int h, float a, float b, uint32_t colour) {
    const int left = static_cast<int>(std::min(a, b));
    const int width = static_cast<int>(std::fabs(b - a) + 0.5f);
    if (width > 0) {
        platform::FillBox(x + left, y, width, h, colour);
    }
}

}  // namespace

void DrawControlsScreen(const ControlsScreen& screen) {
    DrawDarkPanel(24, 24, 976, 740);
    const std::string title = "CONTROLS";
    DrawSheetText(title, 512 - static_cast<int>(SheetTextWidth(title.size(), kTitleSize) / 2.0f),
                  70, kTitleSize, kSheetGold, 255);
    DrawSheetText("KEY", kKeyX, kTop - 6, kSmallSize, kSheetCyan, 255, kAdvance);
    DrawSheetText("PAD", kPadX, kTop - 6, kSmallSize, kSheetCyan, 255, kAdvance);
    for (int i = 0; i < input::kActionCount; ++i) {
        const auto action = static_cast<input::Action>(i);
        const int y = kTop + (i + 1) * kStep;
        const bool selected = i == screen.row;
        DrawSheetText(input::ActionLabel(action), kLabelX, y, kLineSize,
                      selected ? kSheetGold : kSheetWhite, 255, kAdvance);
        for (int column = 0; column < 2; ++column) {
            const bool cell = selected && column == screen.column;
            const std::string text =
                cell && screen.waiting ? "PRESS... ESC CANCELS" : Column(action, column == 1);
            DrawSheetText(text, column == 0 ? kKeyX : kPadX, y, kLineSize,
                          cell ? kSheetGold : kSheetWhite, 255, kAdvance);
        }
    }
    DrawSheetText("RESET TO DEFAULTS", kLabelX, kTop + (input::kActionCount + 1) * kStep, kLineSize,
                  screen.row == input::kActionCount ? kSheetGold : kSheetCyan, 255, kAdvance);
    if (!screen.message.empty()) {
        DrawSheetText(screen.message, kLabelX, kTop + (input::kActionCount + 2) * kStep, kSmallSize,
                      kSheetGreen, 255, kAdvance);
    }
    for (int i = 0; i < static_cast<int>(sizeof(kBars) / sizeof(kBars[0])); ++i) {
        DrawSheetText(kBars[i].name, kBarX + i * kBarPitch, kBarTop, kSmallSize, kSheetCyan, 255,
                      kAdvance);
    }
    const std::string foot = "RETURN BIND  LEFT RIGHT KEY OR PAD  ESC BACK";
    DrawSheetText(foot, 512 - static_cast<int>(SheetTextWidth(foot.size(), kSmallSize) / 2.0f), 750,
                  kSmallSize, kSheetWhite, 255);
}

void DrawAxisBars(const race::PlayState& play) {
    if (play.menuOpen != 1 || play.menuScreen != race::MenuScreen::Controls) {
        return;
    }
    constexpr uint32_t kBack = 0x202020u;
    constexpr uint32_t kDeadZone = 0x606060u;
    constexpr uint32_t kRaw = 0xC08040u;   // as the pad reports it
    constexpr uint32_t kRead = 0x40D0F0u;  // what the game reads
    for (int i = 0; i < static_cast<int>(sizeof(kBars) / sizeof(kBars[0])); ++i) {
        const platform::Axis axis = kBars[i].axis;
        const int x = kBarX + i * kBarPitch;
        const int y = kBarTop + 8;
        const bool trigger = IsTrigger(axis);
        // A trigger fills from the left, a stick from the middle.
        const float zero = trigger ? 0.0f : kBarWidth / 2.0f;
        const float span = trigger ? static_cast<float>(kBarWidth) : kBarWidth / 2.0f;
        const float dead = platform::AxisDeadZone(axis) * span;
        platform::FillBox(x, y, kBarWidth, 2 * kBarHeight, kBack);
        Span(x, y, 2 * kBarHeight, trigger ? 0.0f : zero - dead, zero + dead, kDeadZone);
        Span(x, y, kBarHeight, zero, zero + std::clamp(platform::AxisRaw(axis), -1.0f, 1.0f) * span,
             kRaw);
        Span(x, y + kBarHeight, kBarHeight, zero, zero + platform::AxisValue(axis) * span, kRead);
    }
}

}  // namespace hud
