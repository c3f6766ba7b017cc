// The second glyph sheet of the HUD, "msgfont.bmp": digits, ':', '.', '+', '-', '/' and the
// letters A..Z in five colour styles, in the look of the lap-time glyphs of the font sheet. The
// HUD draws the record line, the checkpoint counter and the messages at the top of the view
// (split and lap deltas, "NEW RECORD", missed checkpoints) from it.
#include <string>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

const Rgb kBlack{};
const Rgb kInk{8.0f, 6.0f, 4.0f};  // outlines: dark, never the black key

// Glyph order of each style's block: 14 cells of 36 x 36 to a row, three rows.
constexpr const char* kGlyphs = "0123456789:.+-/ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kCell = 36;
constexpr int kCellsPerRow = 14;
constexpr int kStyles = 5;

}  // namespace

bool WriteMessageFont(const std::string& folder) {
    Canvas sheet(512, 576, kBlack, 0.0f);
    // Panel white (as the current-lap line), record cyan (as the ghost on the map), ahead
    // green, behind red, and gold for news.
    const Rgb top[kStyles] = {
        {255, 255, 255}, {200, 250, 255}, {190, 255, 170}, {255, 190, 170}, {255, 246, 170}};
    const Rgb bottom[kStyles] = {
        {236, 226, 196}, {60, 200, 240}, {40, 200, 60}, {236, 50, 40}, {240, 170, 30}};
    const std::string glyphs = kGlyphs;
    for (int style = 0; style < kStyles; ++style) {
        TextStyle text;
        text.pointSize = 33;
        text.fill = top[style];
        text.fillBottom = bottom[style];
        text.outline = 2.0f;
        text.outlineColour = kInk;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const int column = static_cast<int>(i) % kCellsPerRow;
            const int row = style * 3 + static_cast<int>(i) / kCellsPerRow;
            DrawText(sheet, std::string(1, glyphs[i]), column * kCell + kCell / 2.0f,
                     row * kCell + kCell / 2.0f, 0, text);
        }
    }
    AvoidKey(sheet, kBlack);
    FlattenOnKey(sheet, kBlack, false);
    return WriteBmp24(sheet, folder + "/msgfont.bmp");
}

}  // namespace assetgen
