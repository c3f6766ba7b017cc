// The co-driver's icons: the last called pace notes at the top centre of the view, newest on
// the left, each an arrow bent by its severity with its number and, beside it, the sign of its
// most urgent modifier; they fade as the car passes their corners. Drawn by DrawHud in the
// quad pass while driving; only the band y 8..76 is used. With captions on, the newest note's
// words are written under them on a dark strip, readable over the brightest sky.
#include <string>
#include <string_view>

#include "course/quads.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"

namespace hud {

namespace {

constexpr int kIconQuad = course::kNoteIconQuad;
constexpr int kCell = 64;  // cells of the sheet, 8 to a row
constexpr int kSheetColumns = 8;
constexpr int kIconSize = 60;
constexpr int kSignSize = 40;
constexpr int kTop = 12;                          // icons span y 12..72
constexpr int kSlot = kIconSize + kSignSize + 8;  // one note's width with its gap
constexpr float kCaptionSize = 22.0f;
constexpr int kCaptionBottom = 158;  // under the message band (y 84..124)
constexpr size_t kCaptionChars = 40;

// The note's words as the sheet writes them: capitals, '_' as a space.
void DrawCaption(const std::string& words, int w, int alpha) {
    char text[kCaptionChars + 1] = {};
    size_t n = 0;
    for (char c : words) {
        if (n == kCaptionChars) {
            break;
        }
        text[n++] = c == '_' ? ' ' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const int width = static_cast<int>(SheetTextWidth(n, kCaptionSize));
    const int x = w / 2 - width / 2;
    DrawDarkPanel(x - 12, kCaptionBottom - 28, width + 24, 34, alpha / 2);
    DrawSheetText(std::string_view(text, n), x, kCaptionBottom, kCaptionSize, kSheetWhite, alpha);
}

void DrawCell(int cell, int x, int y, int size, int alpha) {
    platform::SetQuadSize(kIconQuad, size, size);
    // One texel in from the cell's edges: bilinear filtering stays inside the cell.
    render::SetQuadTextureRect(kIconQuad, (cell % kSheetColumns) * kCell + 1,
                               (cell / kSheetColumns) * kCell + 1, kCell - 2, kCell - 2);
    platform::DrawQuad(kIconQuad, x, y, alpha);
}

}  // namespace

void DrawNoteIcons(const race::CoDriverNotes& notes, const race::PlayState& play, int w) {
    race::NoteIcon icons[race::kMaxNoteIcons];
    const int count = race::PaceNoteIcons(notes, play, icons);
    if (count == 0 || !platform::QuadExists(kIconQuad)) {
        return;
    }
    platform::SetQuadFiltering(1);
    int x = w / 2 - (count * kSlot - 8) / 2;
    for (int i = 0; i < count; ++i) {
        DrawCell(icons[i].icon, x, kTop, kIconSize, icons[i].alpha);
        if (icons[i].sign >= 0) {
            DrawCell(icons[i].sign, x + kIconSize, kTop + kIconSize - kSignSize, kSignSize,
                     icons[i].alpha);
        }
        x += kSlot;
    }
    if (play.captions == 1 && icons[0].note >= 0 &&
        icons[0].note < static_cast<int>(notes.paceNotes.size())) {
        DrawCaption(notes.paceNotes[static_cast<size_t>(icons[0].note)].text, w, icons[0].alpha);
    }
}

}  // namespace hud
