// Bitmap font text: glyph positions, sizes and sheet cells drawn for a line of text.
#include <gtest/gtest.h>

#include "hud/hud.h"
#include "hud_test_setup.h"

namespace {

using platform::recorder::DrawnQuad;

constexpr int kFont = 188;
constexpr float kSheet = 512.0f;  // the test sheet is 512 x 512, so cells map to exact u, v

// Draws single lines of text straight through DrawFontText, without the rest of the HUD, and hands
// back the glyph quads in drawing order.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudtest::ResetScreen();
        hudtest::MakeQuad(kFont, 512, 512);
    }

    std::vector<DrawnQuad> Draw(const std::string& text, int x, int y, float size, int row,
                                int align) {
        platform::recorder::ClearLog();
        platform::BeginQuads();
        // An alpha of 200 instead of full 255 shows that the caller's value reaches the quads.
        hud::DrawFontText(text, x, y, size, row, align, 200);
        platform::EndQuads();
        return hudtest::DrawsOf(kFont);
    }
};

TEST_F(FontTest, CurrentLapLineDrawsEightGlyphsAtTheirEdges) {
    const auto glyphs = Draw("A 01:02.5", 724, 56, 36.0f, 1, 1);
    // Glyphs are 36 wide but advance only 30, so neighbours overlap by 6. Left edges run 724 - 3 +
    // 30 x i. The space at i = 1 draws nothing yet keeps its place, hence the jump from 721 to
    // 781.
    const int left[] = {721, 781, 811, 841, 871, 901, 931, 961};
    // Cells are 36 pixels apart: digits 0 to 9 first, then the colon at 360, the point at 396 and
    // the letter at 432.
    const int cell[] = {432, 0, 36, 360, 0, 72, 396, 180};
    ASSERT_EQ(glyphs.size(), 8u);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(glyphs[i].corners[0].x, float(left[i]));
        EXPECT_EQ(glyphs[i].corners[0].y, 20.0f);
        EXPECT_EQ(glyphs[i].corners[2].x, float(left[i] + 36));
        EXPECT_EQ(glyphs[i].corners[2].y, 56.0f);
        EXPECT_EQ(glyphs[i].corners[0].u, float(cell[i]) / kSheet);
        EXPECT_EQ(glyphs[i].corners[2].u, float(cell[i] + 36) / kSheet);
        EXPECT_EQ(glyphs[i].corners[0].v, 0.0f);
        EXPECT_EQ(glyphs[i].alpha, 200);
    }
}

// The letters A, B, L and X all map to the cell at 432, whatever was asked for, and the row alone
// decides which picture shows. A comma shares the point's cell, and 'q' falls back to cell 0, the
// same as the digit 0.
TEST_F(FontTest, CharactersPickTheirCellAndRowCaseBlind) {
    struct Case {
        char ch;
        int row;
        int cellX;
    };
    const Case cases[] = {
        {'a', 1, 432}, {'A', 1, 432}, {'L', 2, 432}, {'b', 3, 432}, {'X', 1, 432},
        {'9', 2, 324}, {',', 1, 396}, {'.', 3, 396}, {'q', 1, 0},   {'0', 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        const auto glyphs = Draw(std::string(1, c.ch), 100, 100, 36.0f, c.row, 1);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(glyphs[0].corners[0].u, float(c.cellX) / kSheet);
        EXPECT_EQ(glyphs[0].corners[0].v, float((c.row - 1) * 36) / kSheet);
        // Corner 3 is the bottom left, so this checks that exactly one row of the sheet is used.
        EXPECT_EQ(glyphs[0].corners[3].v, float(c.row * 36) / kSheet);
    }
}

// Align 1 starts the text at x, 0 moves "10" left by 18 and -1 by 36. The glyph's bottom sits on
// y, so its top is 100 - 36 = 64 or 100 - 18 = 82.
TEST_F(FontTest, AlignmentSizeAndEmptyText) {
    struct Case {
        const char* text;
        float size;
        int align;
        std::vector<int> left;  // left edges of the drawn glyphs
        int side;
        int top;
    };
    // Empty text and text of spaces both draw no quads.
    const Case cases[] = {
        {"", 36.0f, 1, {}, 36, 64},
        {"   ", 36.0f, 0, {}, 36, 64},
        {"10", 36.0f, 1, {497, 527}, 36, 64},
        {"10", 36.0f, 0, {479, 509}, 36, 64},        // c = 500 - 18
        {"10", 36.0f, -1, {461, 491}, 36, 64},       // c = 500 - 36
        {"123", 18.0f, 1, {498, 514, 528}, 18, 82},  // halves to even: 498.5, 513.5, 528.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' align " + std::to_string(c.align));
        const auto glyphs = Draw(c.text, 500, 100, c.size, 1, c.align);
        // The counts must match before c.left is indexed by glyph.
        ASSERT_EQ(glyphs.size(), c.left.size());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(glyphs[i].corners[0].x, float(c.left[i]));
            EXPECT_EQ(glyphs[i].corners[0].y, float(c.top));
            EXPECT_EQ(glyphs[i].corners[2].x - glyphs[i].corners[0].x, float(c.side));
        }
    }
}

}  // namespace
