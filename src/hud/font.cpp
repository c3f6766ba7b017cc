// Bitmap font text: draws a line glyph by glyph as quad 188, each with the texture rectangle of
// its cell on the font sheet. Called by the HUD and the pause menu inside their quad pass.
#include <string>

#include "course/quads.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "render/render.h"
#include "view/view.h"

namespace hud {
namespace {

using course::kFontQuad;
constexpr float kCell = 36.0f;      // cell side and glyph size at the sheet's own size
constexpr float kAdvance = 30.0f;   // cursor step per character at size 36
constexpr float kLeftShift = 3.0f;  // glyph drawn this far left of the cursor at size 36

// Left edge of a character's cell within its row; the caller has lower-cased it.
int CellX(char c) {
    switch (c) {
        case '1':
            return 36;
        case '2':
            return 72;
        case '3':
            return 108;
        case '4':
            return 144;
        case '5':
            return 180;
        case '6':
            return 216;
        case '7':
            return 252;
        case '8':
            return 288;
        case '9':
            return 324;
        case ':':
            return 360;
        case '.':
        case ',':
            return 396;
        case 'x':
        case 'a':
        case 'b':
        case 'l':
            return 432;  // the row's letter cell
        default:
            return 0;  // "0" and everything unknown
    }
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The message sheet: each style is a block of three rows of 14 cells holding these glyphs.
constexpr std::string_view kSheetGlyphs = "0123456789:.+-/ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kSheetCellsPerRow = 14;
constexpr int kSheetRowsPerStyle = 3;

}  // namespace

void DrawFontText(const std::string& text, int x, int y, float size, int row, int align,
                  int alpha) {
    const float s = size / kCell;
    const int n = static_cast<int>(text.size());
    const int top = view::Round(static_cast<float>(y) - s * kCell);
    const int sheetY = (row - 1) * static_cast<int>(kCell);
    const int side = view::Round(s * kCell);

    int c = x;
    if (align == 0) {
        c = view::Round(static_cast<float>(x) - s * (kCell / 2.0f) * static_cast<float>(n - 1));
    } else if (align == -1) {
        c = view::Round(static_cast<float>(x) - s * kCell * static_cast<float>(n - 1));
    }
    for (const char raw : text) {
        const char ch = LowerAscii(raw);
        if (ch != ' ') {
            render::SetQuadTextureRect(kFontQuad, CellX(ch), sheetY, static_cast<int>(kCell),
                                       static_cast<int>(kCell));
            platform::SetQuadSize(kFontQuad, side, side);
            platform::DrawQuad(kFontQuad, view::Round(static_cast<float>(c) - s * kLeftShift), top,
                               alpha);
        }
        c = view::Round(static_cast<float>(c) + s * kAdvance);
    }
}

float SheetTextWidth(size_t n, float size, float advance) {
    if (n == 0) {
        return 0.0f;
    }
    return size / kCell * (advance * static_cast<float>(n - 1) + kCell);
}

void DrawSheetText(std::string_view text, int x, int y, float size, int style, int alpha,
                   float advance) {
    const float s = size / kCell;
    const int top = view::Round(static_cast<float>(y) - s * kCell);
    const int side = view::Round(s * kCell);
    const int cell = static_cast<int>(kCell);
    int c = view::Round(static_cast<float>(x) + s * kLeftShift);  // the first glyph's edge at x
    for (const char raw : text) {
        const char ch = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
        const size_t index = ch == ' ' ? std::string_view::npos : kSheetGlyphs.find(ch);
        if (index != std::string_view::npos) {
            const int column = static_cast<int>(index) % kSheetCellsPerRow;
            const int row =
                style * kSheetRowsPerStyle + static_cast<int>(index) / kSheetCellsPerRow;
            render::SetQuadTextureRect(kSheetQuad, column * cell, row * cell, cell, cell);
            platform::SetQuadSize(kSheetQuad, side, side);
            platform::DrawQuad(kSheetQuad, view::Round(static_cast<float>(c) - s * kLeftShift), top,
                               alpha);
        }
        c = view::Round(static_cast<float>(c) + s * advance);
    }
}

}  // namespace hud
