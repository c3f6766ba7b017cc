// The course screen, reached from the menu with F2: every course with its name, the chosen
// one's map, lap length and record, and the problems of a course that was refused. The shell
// fills courseScreen and loads the chosen course's map into kCourseScreenMapQuad; this file
// draws it. Its keys (menu_step.cpp) move the selection and ask the shell to load a course.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "hud/hud.h"
#include "platform/platform.h"

namespace hud {
namespace {

constexpr float kTitleSize = 40.0f;
constexpr float kLineSize = 28.0f;
constexpr float kSmallSize = 18.0f;
constexpr float kTargetSize = 16.0f;  // the targets' two lines fit beside the map at this size
constexpr int kListX = 60;
constexpr int kListTop = 170;
constexpr int kLineStep = 44;
constexpr int kMapX = 600;
constexpr int kMapY = 150;
constexpr int kMapSide = 320;
constexpr int kListRows = 9;         // names shown at once; the list scrolls past them
constexpr int kRefusedTop = 600;     // why a course is refused, from here down
constexpr size_t kRefusedLines = 5;  // lines of it shown; every problem is on stderr
constexpr int kRefusedStep = 26;
constexpr int kRefusedWidth = 904;  // pixels a line of it is wrapped to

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

// The selected card, within the list.
int SelectedCard(const CourseScreen& screen) {
    const int count = static_cast<int>(screen.cards.size());
    return count > 0 ? std::clamp(screen.selected, 0, count - 1) : 0;
}

// The first card of the rows shown: the list as it is scrolled, moved just enough that the
// selected card is one of them.
int FirstShown(const CourseScreen& screen) {
    const int count = static_cast<int>(screen.cards.size());
    const int selected = SelectedCard(screen);
    const int first = std::clamp(screen.firstShown, selected - kListRows + 1, selected);
    return std::clamp(first, 0, std::max(0, count - kListRows));
}

void DrawCourseList(const CourseScreen& screen) {
    const int count = static_cast<int>(screen.cards.size());
    const int selected = SelectedCard(screen);
    const int first = FirstShown(screen);
    const int last = std::min(count, first + kListRows);
    for (int i = first; i < last; ++i) {
        const CourseCard& card = screen.cards[static_cast<size_t>(i)];
        const int style = i == selected            ? kSheetGold
                          : !card.problems.empty() ? kSheetRed
                          : card.builtIn           ? kSheetWhite
                                                   : kSheetCyan;
        // A course still being checked is shown faint.
        DrawSheetText(Upper(card.name, 24), kListX, kListTop + (i - first) * kLineStep, kLineSize,
                      style, card.checking ? 120 : 255);
    }
    if (count > kListRows) {  // where the rows shown are in the whole list
        DrawSheetText(
            std::to_string(first + 1) + "-" + std::to_string(last) + " OF " + std::to_string(count),
            kListX, kListTop + kListRows * kLineStep, kSmallSize, kSheetWhite, 255);
    }
}

// Words of text in lines of at most width characters; a longer word is cut.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        std::string word =
            text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        while (word.size() > width) {
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            lines.push_back(word.substr(0, width));
            word = word.substr(width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Why a course is refused, in words first: each problem as its file's name, then what is
// wrong, wrapped to the screen.
void DrawRefused(const std::vector<std::string>& problems) {
    const size_t width =
        static_cast<size_t>(kRefusedWidth / std::max(1.0f, SheetTextWidth(1, kSmallSize)));
    std::vector<std::string> lines;
    for (const std::string& problem : problems) {
        const size_t colon = problem.find(": ");
        std::string file = colon == std::string::npos ? std::string() : problem.substr(0, colon);
        const size_t slash = file.find_last_of("/\\");
        file = slash == std::string::npos ? file : file.substr(slash + 1);
        const std::string what = colon == std::string::npos ? problem : problem.substr(colon + 2);
        for (const std::string& line : Wrapped(file.empty() ? what : file + ": " + what, width)) {
            lines.push_back(line);
        }
    }
    int y = kRefusedTop;
    for (size_t i = 0; i < lines.size() && i < kRefusedLines; ++i) {
        DrawSheetText(Upper(lines[i], width), kListX, y, kSmallSize, kSheetRed, 255);
        y += kRefusedStep;
    }
}

// Below the record: the best possible lap, the medal held and the four targets, or that the
// course has no author run yet. Nothing for a course refused (its problems are shown there).
void DrawMedals(const CourseCard& card) {
    if (card.checking || !card.problems.empty()) {
        return;
    }
    const int top = kMapY + kMapSide + 120;
    if (!card.bestPossible.empty()) {
        DrawSheetText("BEST POSSIBLE " + card.bestPossible, kMapX, top, kSmallSize, kSheetCyan,
                      255);
    }
    if (card.targets[0].empty()) {
        DrawSheetText("NOT VALIDATED", kMapX, top + 30, kSmallSize, kSheetRed, 255);
        return;
    }
    DrawSheetText(card.medal.empty() ? std::string("NO MEDAL") : card.medal + " MEDAL", kMapX,
                  top + 30, kSmallSize, kSheetGold, 255);
    DrawSheetText(card.targets[0], kMapX, top + 60, kTargetSize, kSheetWhite, 255);
    DrawSheetText(card.targets[1], kMapX, top + 84, kTargetSize, kSheetWhite, 255);
}

void Centred(const std::string& text, int y, float size, int style) {
    const float width = SheetTextWidth(text.size(), size);
    DrawSheetText(text, 512 - static_cast<int>(width / 2.0f), y, size, style, 255);
}

}  // namespace

void ScrollCourseList(CourseScreen& screen) {
    screen.firstShown = FirstShown(screen);
}

void DrawCourseScreen(const CourseScreen& screen) {
    const int count = static_cast<int>(screen.cards.size());
    const int selected = SelectedCard(screen);
    Centred("COURSE", 110, kTitleSize, kSheetGold);
    DrawCourseList(screen);
    if (count > 0) {
        const CourseCard& card = screen.cards[static_cast<size_t>(selected)];
        if (screen.mapShown) {
            platform::SetQuadSize(kCourseScreenMapQuad, kMapSide, kMapSide);
            platform::DrawQuad(kCourseScreenMapQuad, kMapX, kMapY);
        }
        DrawSheetText(card.checking ? std::string("CHECKING") : "LAP " + card.length, kMapX,
                      kMapY + kMapSide + 40, kLineSize, kSheetWhite, 255);
        DrawSheetText(card.record.empty() ? std::string("RECORD NONE") : "RECORD " + card.record,
                      kMapX, kMapY + kMapSide + 80, kLineSize, kSheetCyan, 255);
        DrawMedals(card);
    }
    if (!screen.refused.empty()) {
        DrawRefused(screen.refused);
    } else if (count > 0) {
        DrawRefused(screen.cards[static_cast<size_t>(selected)].problems);
    }
    Centred("RETURN LOAD  ESC BACK", 740, kSmallSize, kSheetWhite);
}

}  // namespace hud
