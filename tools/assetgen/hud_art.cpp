// HUD and menu artwork: the font sheet with the lap-time glyphs and the captions, the
// cockpit with its two gauges, the steering wheel, the gauge needle and the start flag sheet
// (start banner, menu bars, roadside banner strip).
#include <cmath>
#include <numbers>
#include <string>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const Rgb kBlack{};
const Rgb kMagenta{255.0f, 0.0f, 255.0f};
const Rgb kInk{8.0f, 6.0f, 4.0f};  // outlines: dark, never the black key

// Point at `radius` from (cx, cy) in the needle's angle convention: 0 up, clockwise.
void Polar(float cx, float cy, float angleDeg, float radius, float& x, float& y) {
    float a = angleDeg * kPi / 180.0f;
    x = cx + std::sin(a) * radius;
    y = cy - std::cos(a) * radius;
}

// ---------------------------------------------------------------------------------------
// Font sheet

bool WriteFontSheet(const std::string& folder) {
    Canvas sheet(512, 512, kBlack, 0.0f);
    const Rgb rowTop[3] = {{255, 255, 255}, {214, 238, 255}, {255, 236, 150}};
    const Rgb rowBottom[3] = {{236, 226, 196}, {150, 196, 236}, {236, 170, 40}};
    const char letters[3] = {'A', 'L', 'B'};
    for (int row = 0; row < 3; ++row) {
        TextStyle style;
        style.pointSize = 33;
        style.fill = rowTop[row];
        style.fillBottom = rowBottom[row];
        style.outline = 2.0f;
        style.outlineColour = kInk;
        float y = row * 36.0f + 18.0f;
        for (int d = 0; d < 10; ++d) {
            DrawText(sheet, std::string(1, static_cast<char>('0' + d)), d * 36.0f + 18.0f, y, 0,
                     style);
        }
        DrawText(sheet, ":", 360.0f + 18.0f, y, 0, style);
        DrawText(sheet, ".", 396.0f + 18.0f, y, 0, style);
        DrawText(sheet, std::string(1, letters[row]), 432.0f + 18.0f, y, 0, style);
    }
    // Pause caption.
    TextStyle pause;
    pause.pointSize = 62;
    pause.fill = {255, 250, 228};
    pause.fillBottom = {244, 176, 60};
    pause.outline = 3.5f;
    pause.outlineColour = kInk;
    pause.shadow = 4.0f;
    DrawText(sheet, "PAUSED", 256.0f, 108.0f + 45.0f, 0, pause);
    // Menu captions, left-aligned; the menu draws them from x 100 with the bars to the right.
    const char* captions[4] = {"Start Race", "Sound Volume", "View Range", "Quit"};
    const int captionY[4] = {198, 267, 337, 407};
    for (int i = 0; i < 4; ++i) {
        TextStyle menu;
        menu.pointSize = 44;
        menu.fill = {255, 248, 226};
        menu.fillBottom = {242, 184, 84};
        menu.outline = 3.0f;
        menu.outlineColour = kInk;
        menu.shadow = 3.0f;
        DrawText(sheet, captions[i], 14.0f, captionY[i] + 35.0f, 1, menu);
    }
    AvoidKey(sheet, kBlack);
    FlattenOnKey(sheet, kBlack, false);
    return WriteBmp24(sheet, folder + "/font.bmp");
}

// ---------------------------------------------------------------------------------------
// Cockpit

// Gauge centres in the cockpit image (screen y 614 less the image's top at 68).
constexpr float kSpeedX = 440.0f;
constexpr float kRevX = 562.0f;
constexpr float kGaugeY = 546.0f;
constexpr float kGaugeRadius = 56.0f;

void DrawGauge(Canvas& c, float cx, float cy, bool revs) {
    // Chrome bezel, dark face with a faint sheen.
    FillCircle(c, cx, cy, kGaugeRadius + 5.0f, Rgb{24, 24, 26});
    FillRing(c, cx, cy, kGaugeRadius - 1.0f, kGaugeRadius + 3.0f, Rgb{168, 170, 176});
    FillRing(c, cx, cy, kGaugeRadius + 1.0f, kGaugeRadius + 3.0f, Rgb{214, 216, 222});
    FillCircle(c, cx, cy, kGaugeRadius - 1.0f, Rgb{16, 18, 22});
    FillCircle(c, cx - 12.0f, cy - 18.0f, kGaugeRadius * 0.7f, Rgb{40, 44, 52}, 0.35f);
    // Red zone of the revolution counter: from 26000 Hz (+110 degrees) to the end of the scale.
    if (revs) {
        for (float a = 110.0f; a <= 150.0f; a += 0.5f) {
            float x0 = 0.0f;
            float y0 = 0.0f;
            float x1 = 0.0f;
            float y1 = 0.0f;
            Polar(cx, cy, a, kGaugeRadius - 11.0f, x0, y0);
            Polar(cx, cy, a, kGaugeRadius - 3.0f, x1, y1);
            ThickLine(c, x0, y0, x1, y1, 2.0f, Rgb{210, 40, 30});
        }
    }
    // Scale: speed 0..120 (2.5 degrees a unit, from -150); revolutions 0..30000 Hz shown as
    // 0..6 (x1000 per minute), one degree per 100 Hz, from -150 at 0 Hz.
    constexpr int kMajors = 6;
    for (int k = 0; k <= kMajors * 2; ++k) {
        float angle = -150.0f + k * 25.0f;
        bool major = (k % 2) == 0;
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
        Polar(cx, cy, angle, kGaugeRadius - (major ? 12.0f : 8.0f), x0, y0);
        Polar(cx, cy, angle, kGaugeRadius - 3.0f, x1, y1);
        ThickLine(c, x0, y0, x1, y1, major ? 2.6f : 1.5f, Rgb{238, 236, 226});
        if (major) {
            std::string label = revs ? std::to_string(k / 2) : std::to_string(k * 10);
            float lx = 0.0f;
            float ly = 0.0f;
            Polar(cx, cy, angle, kGaugeRadius - 21.0f, lx, ly);
            TextStyle t;
            t.pointSize = revs ? 12 : 10;
            t.fill = {236, 232, 214};
            t.fillBottom = t.fill;
            DrawText(c, label, lx, ly, 0, t);
        }
    }
    TextStyle unit;
    unit.pointSize = 8;
    unit.fill = {200, 150, 70};
    unit.fillBottom = unit.fill;
    DrawText(c, revs ? "x1000" : "km/h", cx, cy + 17.0f, 0, unit);
}

bool WriteCockpit(const std::string& folder) {
    Canvas c(1024, 1024, kMagenta, 0.0f);
    // Dashboard: a wide moulding whose upper edge sags a little towards the sides.
    std::vector<float> dash;
    for (int x = 0; x <= 1024; x += 16) {
        float t = (x - 512.0f) / 512.0f;
        dash.push_back(static_cast<float>(x));
        dash.push_back(446.0f + 34.0f * t * t);
    }
    dash.insert(dash.end(), {1024.0f, 1024.0f, 0.0f, 1024.0f});
    FillPolygon(c, dash, Rgb{66, 58, 52});
    // Leather grain and a soft light from above on the dash top.
    Rng rng(7u);
    for (int y = 430; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            if (c.Alpha(x, y) < 128.0f) {
                continue;
            }
            float t = (x - 512.0f) / 512.0f;
            float top = 446.0f + 34.0f * t * t;
            float shade = 1.0f - 0.35f * SmoothStep(0.0f, 420.0f, y - top);
            shade += 0.35f * SmoothStep(10.0f, 0.0f, y - top);
            shade *= 0.94f + 0.06f * ValueNoise(x / 3.0f, y / 3.0f, 13u) + 0.04f * rng.Uniform();
            Rgb base = c.Get(x, y);
            c.Set(x, y, Scale(base, shade));
        }
    }
    // Gauge binnacle: a darker recess under a hood.
    std::vector<float> hood;
    for (int k = 0; k <= 32; ++k) {
        float a = kPi * k / 32.0f;
        hood.push_back(501.0f - std::cos(a) * 168.0f);
        hood.push_back(548.0f - std::sin(a) * 98.0f);
    }
    hood.insert(hood.end(), {669.0f, 640.0f, 333.0f, 640.0f});
    FillPolygon(c, hood, Rgb{34, 31, 30});
    ThickLine(c, 333.0f, 548.0f, 333.0f, 640.0f, 3.0f, Rgb{90, 82, 74});
    ThickLine(c, 669.0f, 548.0f, 669.0f, 640.0f, 3.0f, Rgb{90, 82, 74});
    for (int k = 0; k < 32; ++k) {
        float a0 = kPi * k / 32.0f;
        float a1 = kPi * (k + 1) / 32.0f;
        ThickLine(c, 501.0f - std::cos(a0) * 168.0f, 548.0f - std::sin(a0) * 98.0f,
                  501.0f - std::cos(a1) * 168.0f, 548.0f - std::sin(a1) * 98.0f, 4.0f,
                  Rgb{104, 94, 84});
    }
    DrawGauge(c, kSpeedX, kGaugeY, false);
    DrawGauge(c, kRevX, kGaugeY, true);
    // Air vents at both ends of the dash.
    for (float vx : {96.0f, 852.0f}) {
        FillRect(c, static_cast<int>(vx), 520, static_cast<int>(vx) + 76, 566, Rgb{30, 28, 28});
        for (int k = 0; k < 5; ++k) {
            ThickLine(c, vx + 4.0f, 526.0f + k * 9.0f, vx + 72.0f, 526.0f + k * 9.0f, 2.5f,
                      Rgb{78, 72, 66});
        }
    }
    // A few switches right of the gauges.
    for (int k = 0; k < 3; ++k) {
        float sx = 700.0f + k * 34.0f;
        FillCircle(c, sx, 600.0f, 9.0f, Rgb{28, 26, 26});
        FillCircle(c, sx, 598.0f, 5.0f, Rgb{150, 140, 120});
    }
    FillCircle(c, 700.0f, 570.0f, 4.0f, Rgb{40, 190, 60});
    // Windscreen pillars framing the open view.
    std::vector<float> left = {0.0f, 150.0f, 30.0f, 150.0f, 128.0f, 468.0f, 0.0f, 470.0f};
    std::vector<float> right = {1024.0f, 150.0f, 994.0f, 150.0f, 896.0f, 468.0f, 1024.0f, 470.0f};
    FillPolygon(c, left, Rgb{44, 42, 44});
    FillPolygon(c, right, Rgb{44, 42, 44});
    ThickLine(c, 30.0f, 150.0f, 128.0f, 468.0f, 3.0f, Rgb{96, 92, 92});
    ThickLine(c, 994.0f, 150.0f, 896.0f, 468.0f, 3.0f, Rgb{96, 92, 92});
    // The rim of the dash top.
    for (int x = 0; x < 1024; x += 8) {
        float t0 = (x - 512.0f) / 512.0f;
        float t1 = (x + 8 - 512.0f) / 512.0f;
        ThickLine(c, static_cast<float>(x), 447.0f + 34.0f * t0 * t0, x + 8.0f,
                  447.0f + 34.0f * t1 * t1, 3.0f, Rgb{112, 100, 88});
    }
    AvoidKey(c, kMagenta);
    FlattenOnKey(c, kMagenta, true);
    return WriteBmp24(c, folder + "/cockpit.bmp");
}

// ---------------------------------------------------------------------------------------
// Steering wheel and needle

bool WriteWheel(const std::string& folder) {
    Canvas c(600, 600, kMagenta, 0.0f);
    constexpr float kC = 300.0f;
    // Spokes to the left, right and down; the upper half stays open over the gauges.
    for (float angle : {-90.0f, 90.0f, 180.0f}) {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
        Polar(kC, kC, angle, 70.0f, x0, y0);
        Polar(kC, kC, angle, 262.0f, x1, y1);
        ThickLine(c, x0, y0, x1, y1, 40.0f, Rgb{46, 44, 46});
        ThickLine(c, x0, y0 - 8.0f, x1, y1 - 8.0f, 8.0f, Rgb{70, 68, 70});
    }
    // Rim: leather with stitched grip sections and a marker at the top.
    FillRing(c, kC, kC, 246.0f, 288.0f, Rgb{30, 28, 28});
    FillRing(c, kC, kC, 256.0f, 278.0f, Rgb{44, 40, 40});
    FillRing(c, kC, kC, 262.0f, 268.0f, Rgb{58, 54, 52});
    for (int k = 0; k < 72; ++k) {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
        Polar(kC, kC, k * 5.0f, 250.0f, x0, y0);
        Polar(kC, kC, k * 5.0f, 284.0f, x1, y1);
        ThickLine(c, x0, y0, x1, y1, 1.5f, Rgb{22, 20, 20});
    }
    for (float a = -6.0f; a <= 6.0f; a += 0.5f) {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
        Polar(kC, kC, a, 247.0f, x0, y0);
        Polar(kC, kC, a, 287.0f, x1, y1);
        ThickLine(c, x0, y0, x1, y1, 3.0f, Rgb{232, 176, 40});
    }
    // Hub with the badge.
    FillCircle(c, kC, kC, 84.0f, Rgb{34, 32, 34});
    FillCircle(c, kC, kC, 76.0f, Rgb{56, 54, 56});
    FillCircle(c, kC, kC, 38.0f, Rgb{200, 158, 84});
    FillCircle(c, kC, kC, 32.0f, Rgb{120, 40, 30});
    TextStyle badge;
    badge.pointSize = 40;
    badge.fill = {250, 226, 160};
    badge.fillBottom = {220, 170, 80};
    DrawText(c, "S", kC, kC, 0, badge);
    AvoidKey(c, kMagenta);
    FlattenOnKey(c, kMagenta, true);
    return WriteBmp24(c, folder + "/lenkrad.bmp");
}

bool WriteNeedle(const std::string& folder) {
    Canvas c(70, 70, kBlack, 0.0f);
    // Tapered pointer from the centre (35, 35) up to the top, with a short tail.
    std::vector<float> pointer = {33.0f, 44.0f, 32.6f, 35.0f, 34.3f, 4.0f,
                                  35.7f, 4.0f,  37.4f, 35.0f, 37.0f, 44.0f};
    FillPolygon(c, pointer, Rgb{246, 84, 30});
    ThickLine(c, 35.0f, 8.0f, 35.0f, 32.0f, 1.0f, Rgb{255, 196, 120}, 0.8f);
    FillCircle(c, 35.0f, 35.0f, 5.5f, Rgb{70, 70, 74});
    FillCircle(c, 35.0f, 35.0f, 3.5f, Rgb{180, 180, 186});
    AvoidKey(c, kBlack);
    FlattenOnKey(c, kBlack, false);
    return WriteBmp24(c, folder + "/nadel.bmp");
}

// ---------------------------------------------------------------------------------------
// Start flag sheet

void DrawChequer(Canvas& c, int x0, int y0, int width, int rows, int square) {
    for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < width; x += square) {
            bool light = ((x / square) + r) % 2 == 0;
            FillRect(c, x0 + x, y0 + r * square, x0 + x + square, y0 + (r + 1) * square,
                     light ? Rgb{246, 244, 236} : Rgb{14, 14, 16});
        }
    }
}

bool WriteStartFlag(const std::string& folder) {
    Canvas c(512, 384, kBlack, 0.0f);
    // Start banner: rows 0..127 (the game shows v 0..0.33), stretched over about 1600 x 300.
    FillRect(c, 0, 0, 512, 128, Rgb{182, 26, 24});
    DrawChequer(c, 0, 0, 512, 2, 12);
    DrawChequer(c, 0, 103, 512, 2, 12);
    FillRect(c, 0, 24, 512, 27, Rgb{250, 210, 60});
    FillRect(c, 0, 100, 512, 103, Rgb{250, 210, 60});
    FillRect(c, 0, 127, 512, 128, Rgb{14, 14, 16});
    TextStyle banner;
    banner.pointSize = 50;
    banner.fill = {255, 255, 250};
    banner.fillBottom = {255, 232, 170};
    banner.outline = 3.0f;
    banner.outlineColour = {40, 6, 6};
    banner.xStretch = 0.8f;
    DrawText(c, "START  FINISH", 256.0f, 63.0f, 0, banner);

    // Volume bar (0, 170), 256 x 128: a wedge of segments growing to the right.
    for (int k = 0; k < 10; ++k) {
        int x0 = 4 + k * 25;
        int h = 30 + k * 9;
        float t = k / 9.0f;
        Rgb colour = t < 0.5f ? Mix(Rgb{60, 200, 70}, Rgb{240, 220, 50}, t * 2.0f)
                              : Mix(Rgb{240, 220, 50}, Rgb{230, 60, 40}, (t - 0.5f) * 2.0f);
        FillRect(c, x0, 170 + 124 - h, x0 + 21, 170 + 124, colour);
        FillRect(c, x0, 170 + 124 - h, x0 + 21, 170 + 127 - h, Scale(colour, 1.15f));
    }
    // View-range bar (256, 170), 256 x 128: layers from near sand to far sky, filling upwards.
    for (int k = 0; k < 8; ++k) {
        int y1 = 170 + 128 - k * 16;
        float t = k / 7.0f;
        Rgb colour = Mix(Rgb{214, 170, 100}, Rgb{110, 170, 230}, t);
        FillRect(c, 256 + 8, y1 - 13, 512 - 8, y1 - 1, colour);
        FillRect(c, 256 + 8, y1 - 13, 512 - 8, y1 - 11, Scale(colour, 1.15f));
    }

    // Roadside banner strip, rows 298..383 on a 1000 x 300 panel: letters drawn wide so they
    // look right once the panel squeezes them.
    FillRect(c, 0, 298, 512, 384, Rgb{246, 204, 48});
    FillRect(c, 0, 298, 512, 306, Rgb{196, 30, 26});
    FillRect(c, 0, 376, 512, 384, Rgb{196, 30, 26});
    TextStyle strip;
    strip.pointSize = 44;
    strip.fill = {28, 34, 86};
    strip.fillBottom = {16, 20, 60};
    strip.xStretch = 1.6f;
    DrawText(c, "SABULOR", 256.0f, 341.0f, 0, strip);
    AvoidKey(c, kBlack);
    FlattenOnKey(c, kBlack, false);
    return WriteBmp24(c, folder + "/startflag.bmp");
}

}  // namespace

bool WriteHudArt(const std::string& folder) {
    bool ok = WriteFontSheet(folder);
    ok = WriteCockpit(folder) && ok;
    ok = WriteWheel(folder) && ok;
    ok = WriteNeedle(folder) && ok;
    ok = WriteStartFlag(folder) && ok;
    return ok;
}

}  // namespace assetgen
