// The course screen, reached from the menu with F2: every course with its name, the chosen
// one's map, lap length and record, and the problems of a course that was refused. The shell
// fills courseScreen and loads the chosen course's map into kCourseScreenMapQuad; this file
// draws it. Its keys (menu_step.cpp) move the selection and ask the shell to load a course.
#include <algorithm>
#include <cctype>

#include "hud/hud.h"
#include "platform/platform.h"

namespace hud {
namespace {

constexpr float kTitleSize = 40.0f;
constexpr float kLineSize = 28.0f;
constexpr float kSmallSize = 18.0f;
constexpr int kListX = 60;
constexpr int kListTop = 170;
constexpr int kLineStep = 44;
constexpr int kMapX = 600;
constexpr int kMapY = 150;
constexpr int kMapSide = 320;
constexpr size_t kRefusedLines = 5;   // problems shown; the rest are on stderr
constexpr size_t kRefusedChars = 52;  // characters a problem line is cut to

// The message sheet has capitals, digits and a few signs.
std::string Upper(const std::string& text, size_t most) {
    std::string upper;
    for (char c : text) {
        if (upper.size() >= most) {
            break;
        }
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return upper;
}

void Centred(const std::string& text, int y, float size, int style) {
    const float width = SheetTextWidth(text.size(), size);
    DrawSheetText(text, 512 - static_cast<int>(width / 2.0f), y, size, style, 255);
}

}  // namespace

CourseScreen courseScreen;

void DrawCourseScreen(const CourseScreen& screen) {
    const int count = static_cast<int>(screen.cards.size());
    const int selected = count > 0 ? std::clamp(screen.selected, 0, count - 1) : 0;
    Centred("COURSE", 110, kTitleSize, kSheetGold);
    for (int i = 0; i < count; ++i) {
        const CourseCard& card = screen.cards[static_cast<size_t>(i)];
        const int style = i == selected ? kSheetGold : card.builtIn ? kSheetWhite : kSheetCyan;
        DrawSheetText(Upper(card.name, 24), kListX, kListTop + i * kLineStep, kLineSize, style,
                      255);
    }
    if (count > 0) {
        const CourseCard& card = screen.cards[static_cast<size_t>(selected)];
        if (screen.mapShown) {
            platform::SetQuadSize(kCourseScreenMapQuad, kMapSide, kMapSide);
            platform::DrawQuad(kCourseScreenMapQuad, kMapX, kMapY);
        }
        DrawSheetText("LAP " + card.length, kMapX, kMapY + kMapSide + 40, kLineSize, kSheetWhite,
                      255);
        DrawSheetText(card.record.empty() ? std::string("RECORD NONE") : "RECORD " + card.record,
                      kMapX, kMapY + kMapSide + 80, kLineSize, kSheetCyan, 255);
    }
    int y = 620;
    for (size_t i = 0; i < screen.refused.size() && i < kRefusedLines; ++i) {
        DrawSheetText(Upper(screen.refused[i], kRefusedChars), kListX, y, kSmallSize, kSheetRed,
                      255);
        y += 26;
    }
    Centred("RETURN LOAD  ESC BACK", 740, kSmallSize, kSheetWhite);
}

}  // namespace hud
