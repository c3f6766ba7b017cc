// The help card, reached from the menu with F1: every action with its controls as they are
// bound now, keys and pad side by side. Escape (or F1 again) goes back to the menu
// (menu_step.cpp).
#include <cctype>
#include <string>

#include "hud/hud.h"
#include "input/input.h"
#include "platform/platform.h"

namespace hud {
namespace {

constexpr float kTitleSize = 34.0f;
constexpr float kLineSize = 17.0f;
constexpr float kAdvance = 26.0f;
constexpr int kLabelX = 60;
constexpr int kControlsX = 330;
constexpr int kTop = 120;
constexpr int kStep = 28;

std::string Upper(const std::string& text) {
    std::string upper;
    for (char c : text) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return upper;
}

}  // namespace

void DrawHelpCard() {
    DrawDarkPanel(40, 40, 944, 720);
    const std::string title = "HELP";
    DrawSheetText(title, 512 - static_cast<int>(SheetTextWidth(title.size(), kTitleSize) / 2.0f),
                  80, kTitleSize, kSheetGold, 255);
    for (int i = 0; i < input::kActionCount; ++i) {
        const auto action = static_cast<input::Action>(i);
        const int y = kTop + i * kStep;
        DrawSheetText(input::ActionLabel(action), kLabelX, y, kLineSize, kSheetCyan, 255, kAdvance);
        DrawSheetText(Upper(input::FormatBinding(input::CurrentBindings().Of(action))), kControlsX,
                      y, kLineSize, kSheetWhite, 255, kAdvance);
    }
    const std::string foot = "F3 OPTIONS CHANGES THEM  ESC BACK";
    DrawSheetText(foot, 512 - static_cast<int>(SheetTextWidth(foot.size(), 15.0f) / 2.0f), 750,
                  15.0f, kSheetWhite, 255);
}

}  // namespace hud
