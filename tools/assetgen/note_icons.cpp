// The pace-note icons of the HUD: files/notes.bmp, a 512 x 256 sheet of 64 x 64 cells keyed on
// black. Row 0: left arrows of severity 1..6, the start flag, the finish flag; row 1: right
// arrows 1..6; row 2: the modifier signs long, tightens, opens, crest, jump, caution. An arrow
// bends as far as its corner turns (a hairpin nearly all the way round) and carries its number.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kCell = 64;
const Rgb kBlack{0.0f, 0.0f, 0.0f};
const Rgb kRim{24.0f, 18.0f, 12.0f};
const Rgb kArrow{250.0f, 236.0f, 200.0f};
const Rgb kNumber{255.0f, 214.0f, 64.0f};
const Rgb kWarn{255.0f, 150.0f, 40.0f};

// Bend of the arrow for each severity, degrees.
constexpr float kBend[7] = {0.0f, 170.0f, 130.0f, 100.0f, 75.0f, 50.0f, 28.0f};

// Thick stroke along points, with a dark rim under it.
void Stroke(Canvas& c, const std::vector<float>& xy, float width, Rgb colour) {
    for (int pass = 0; pass < 2; ++pass) {
        const float w = pass == 0 ? width + 5.0f : width;
        const Rgb col = pass == 0 ? kRim : colour;
        for (size_t i = 0; i + 3 < xy.size(); i += 2) {
            ThickLine(c, xy[i], xy[i + 1], xy[i + 2], xy[i + 3], w, col);
        }
    }
}

void Head(Canvas& c, float x, float y, float dirX, float dirY, float size, Rgb colour) {
    const float nx = -dirY;
    const float ny = dirX;
    for (int pass = 0; pass < 2; ++pass) {
        const float s = pass == 0 ? size + 3.5f : size;
        const std::vector<float> tri = {x + dirX * s,       y + dirY * s,       x + nx * s * 0.85f,
                                        y + ny * s * 0.85f, x - nx * s * 0.85f, y - ny * s * 0.85f};
        FillPolygon(c, tri, pass == 0 ? kRim : colour);
    }
}

// Arrow in the cell at (ox, oy): straight up from the bottom, then bent to one hand.
void DrawArrow(Canvas& c, int ox, int oy, int hand, int severity) {
    const float bend = kBend[severity] * kPi / 180.0f;
    // Tighter corners bend on a smaller radius so that the arrow stays in its cell.
    const float radius = 6.0f + 16.0f * (kBend[1] - kBend[severity]) / kBend[1] + 6.0f;
    const float x0 = static_cast<float>(ox) + 32.0f - hand * (radius * 0.5f - 2.0f);
    // Clear of the cell's edges, so that filtering never pulls in a neighbour.
    const float y0 = static_cast<float>(oy) + 54.0f;
    const float yBend = static_cast<float>(oy) + 18.0f + radius * 0.9f;
    std::vector<float> xy = {x0, y0, x0, yBend};
    // Centre of the bend lies to the turning hand.
    const float cx = x0 + hand * radius;
    const float cy = yBend;
    const int steps = 16;
    for (int i = 1; i <= steps; ++i) {
        const float a = bend * static_cast<float>(i) / steps;
        xy.push_back(cx - hand * radius * std::cos(a));
        xy.push_back(cy - radius * std::sin(a));
    }
    Stroke(c, xy, 7.0f, kArrow);
    const float a = bend;
    const float dirX = hand * std::sin(a);
    const float dirY = -std::cos(a);
    Head(c, xy[xy.size() - 2], xy[xy.size() - 1], dirX, dirY, 9.0f, kArrow);
    TextStyle number;
    number.pointSize = 22;
    number.fill = kNumber;
    number.fillBottom = kNumber;
    number.outline = 2.5f;
    number.outlineColour = kRim;
    const float nx = hand < 0 ? static_cast<float>(ox) + 50.0f : static_cast<float>(ox) + 14.0f;
    DrawText(c, std::to_string(severity), nx, static_cast<float>(oy) + 48.0f, 0, number);
}

void DrawFlag(Canvas& c, int ox, int oy, bool chequered) {
    const float x = static_cast<float>(ox);
    const float y = static_cast<float>(oy);
    Stroke(c, {x + 16.0f, y + 56.0f, x + 16.0f, y + 8.0f}, 4.0f, kArrow);
    FillRect(c, ox + 17, oy + 8, ox + 56, oy + 34, kRim);
    for (int r = 0; r < 3; ++r) {
        for (int q = 0; q < 5; ++q) {
            const bool light = chequered ? (r + q) % 2 == 0 : true;
            FillRect(c, ox + 19 + q * 7, oy + 10 + r * 8, ox + 26 + q * 7, oy + 18 + r * 8,
                     light ? kArrow : Rgb{30.0f, 30.0f, 30.0f});
        }
    }
    if (!chequered) {
        FillRect(c, ox + 19, oy + 10, ox + 54, oy + 32, Rgb{60.0f, 190.0f, 80.0f});
    }
}

// Modifier signs: 0 long, 1 tightens, 2 opens, 3 crest, 4 jump, 5 caution.
void DrawSign(Canvas& c, int ox, int oy, int sign) {
    const float x = static_cast<float>(ox);
    const float y = static_cast<float>(oy);
    switch (sign) {
        case 0:  // a long double-headed bar
            Stroke(c, {x + 14.0f, y + 32.0f, x + 50.0f, y + 32.0f}, 6.0f, kArrow);
            Head(c, x + 52.0f, y + 32.0f, 1.0f, 0.0f, 8.0f, kArrow);
            Head(c, x + 12.0f, y + 32.0f, -1.0f, 0.0f, 8.0f, kArrow);
            break;
        case 1:  // lines closing in
            Stroke(c, {x + 8.0f, y + 14.0f, x + 56.0f, y + 28.0f}, 5.0f, kWarn);
            Stroke(c, {x + 8.0f, y + 50.0f, x + 56.0f, y + 36.0f}, 5.0f, kWarn);
            break;
        case 2:  // lines opening out
            Stroke(c, {x + 8.0f, y + 28.0f, x + 56.0f, y + 14.0f}, 5.0f, kArrow);
            Stroke(c, {x + 8.0f, y + 36.0f, x + 56.0f, y + 50.0f}, 5.0f, kArrow);
            break;
        case 3:
        case 4: {  // a summit, with a car in the air for a jump
            std::vector<float> hump;
            for (int i = 0; i <= 16; ++i) {
                const float t = static_cast<float>(i) / 16.0f;
                hump.push_back(x + 6.0f + 52.0f * t);
                hump.push_back(y + 54.0f - 26.0f * std::sin(kPi * t));
            }
            Stroke(c, hump, 6.0f, sign == 3 ? kArrow : kWarn);
            if (sign == 4) {
                FillRect(c, ox + 22, oy + 8, ox + 44, oy + 18, kRim);
                FillRect(c, ox + 24, oy + 10, ox + 42, oy + 16, kWarn);
            }
            break;
        }
        default: {  // caution: an exclamation mark in a triangle
            const std::vector<float> tri = {x + 32.0f, y + 4.0f, x + 60.0f,
                                            y + 58.0f, x + 4.0f, y + 58.0f};
            FillPolygon(c, tri, kRim);
            const std::vector<float> inner = {x + 32.0f, y + 12.0f, x + 53.0f,
                                              y + 54.0f, x + 11.0f, y + 54.0f};
            FillPolygon(c, inner, kWarn);
            Stroke(c, {x + 32.0f, y + 24.0f, x + 32.0f, y + 40.0f}, 5.0f, kRim);
            FillCircle(c, x + 32.0f, y + 48.0f, 3.5f, kRim);
            break;
        }
    }
}

}  // namespace

bool WriteNoteIcons(const std::string& folder) {
    Canvas sheet(8 * kCell, 4 * kCell, kBlack, 0.0f);
    for (int severity = 1; severity <= 6; ++severity) {
        DrawArrow(sheet, (severity - 1) * kCell, 0, -1, severity);
        DrawArrow(sheet, (severity - 1) * kCell, kCell, 1, severity);
    }
    DrawFlag(sheet, 6 * kCell, 0, false);
    DrawFlag(sheet, 7 * kCell, 0, true);
    for (int sign = 0; sign < 6; ++sign) {
        DrawSign(sheet, sign * kCell, 2 * kCell, sign);
    }
    AvoidKey(sheet, kBlack);
    FlattenOnKey(sheet, kBlack, false);
    return WriteBmp24(sheet, folder + "/notes.bmp");
}

}  // namespace assetgen
