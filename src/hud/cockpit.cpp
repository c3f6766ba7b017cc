// The cockpit HUD: cockpit, needles, wheel, lap times and map while driving; the dimmed view
// with the pause caption or the menu otherwise; the debug counters. Called once per frame by
// the main loop after the 3D frame.
#include <cstdint>
#include <string>

#include "course/course.h"
#include "course/quads.h"
#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"
#include "scene/scene.h"
#include "view/view.h"

namespace hud {

namespace {

constexpr int kPanelQuad = frame::kFadeQuad;  // the fade overlay, also the dark panels
using course::kCockpitQuad;
using course::kFontQuad;
using course::kNeedleQuad;
using course::kWheelQuad;
constexpr int kMapQuad = course::kCourseMapQuad;
using course::kGaugeQuad;
// The two gauges in the cockpit's picture, and their centres there.
constexpr int kGaugesX = 376;
constexpr int kGaugesY = 482;
constexpr int kGaugesW = 250;
constexpr int kGaugesH = 128;
constexpr float kSpeedGaugeX = 440.0f;
constexpr float kRevGaugeX = 562.0f;
constexpr float kGaugeCentreY = 546.0f;
constexpr float kSmallGauges = 0.64f;  // their size in the corner outside the cockpit
constexpr int kPanelAlpha = 125;
constexpr int kFilterOff = 0;
constexpr int kFilterOn = 1;
constexpr int kYellow = 255 + 255 * 256;
constexpr uint32_t kShadow = 0x80000000u;  // black, blended at 128 / 255
// World units per pixel of the course map.
constexpr float kMapScale =
    static_cast<float>(course::kWorldSize) / static_cast<float>(course::kCourseMapPixels);

// Writes value as two digits: left-padded with '0', or the first two digits of a longer text.
void PutTwoDigits(char* out, int32_t value) {
    const std::string digits = std::to_string(value);
    if (digits.size() < 2) {
        out[0] = '0';
        out[1] = digits[0];
    } else {
        out[0] = digits[0];
        out[1] = digits[1];
    }
}

// Draws the counters with the screen's 2D drawing open.
void DrawDebugCounters(const HudFrame& frame, int w) {
    const race::World& world = frame.world;
    const std::string fps = "FPS: " + std::to_string(frame::CurrentFps(frame.renderer.clock));
    platform::DrawText(w - 60, 10, fps);
    // The dust trail's billboards count with the course's faces.
    platform::DrawText(
        10, 10, "Txtrs: " + std::to_string(world.scene.store.sceneFaces.size() + race::kDustCount));
    platform::DrawText(10, 30, "Dspld: " + std::to_string(frame.renderer.facesDrawn));
    platform::DrawText(10, 50, fps);
    platform::DrawText(10, 70, "Renderer: " + platform::RendererName());
}

// The yellow plus sign on the map over its shadow one pixel right and down.
void DrawMapMarker(const race::CarState& car) {
    const float mx = car.x / kMapScale + 20.0f;
    const float my = 148.0f - car.z / kMapScale;
    platform::FillBox(view::Round(mx), view::Round(my - 4.0f), 3, 11, kShadow);
    platform::FillBox(view::Round(mx - 4.0f), view::Round(my), 11, 3, kShadow);
    platform::FillBox(view::Round(mx - 1.0f), view::Round(my - 5.0f), 3, 11, kYellow);
    platform::FillBox(view::Round(mx - 5.0f), view::Round(my - 1.0f), 11, 3, kYellow);
}

void DrawSmallGauges(const race::CarState& car, int w, int h);
void DrawCockpitArt(const race::CarState& car, int w, int h);

void DrawCockpit(const HudFrame& frame, int w, int h) {
    const race::Race& race = frame.race;
    Texts& texts = frame.texts;
    // Dark panel under the lap times; the overlay quad is left at the screen size.
    platform::SetQuadSize(kPanelQuad, 320, 170);
    platform::DrawQuad(kPanelQuad, w - 320, 0, kPanelAlpha);
    platform::SetQuadSize(kPanelQuad, w, h);

    if (race.lapTimer.raceStarted == 1) {
        texts.currentLap =
            "A " + FormatLapTime(race::CurrentLapMs(race, race::RaceNow(race.lapTimer)));
    } else {
        texts.currentLap = "A 00:00.0";
    }
    texts.lastLap = "L " + FormatLapTime(race.lapTimer.lastLapMs);
    texts.bestLap = "B " + FormatLapTime(race.lapTimer.bestLapMs);
    DrawFontText(texts.currentLap, w - 300, 56, 36.0f, 1, 1, 255);
    DrawFontText(texts.lastLap, w - 300, 101, 36.0f, 2, 1, 255);
    DrawFontText(texts.bestLap, w - 300, 146, 36.0f, 3, 1, 255);

    if (race.play.cameraView != race::CameraView::Cockpit) {
        DrawSmallGauges(race.car, w, h);
    } else {
        DrawCockpitArt(race.car, w, h);
    }

    platform::SetQuadFiltering(kFilterOn);
    platform::DrawQuad(kMapQuad, 20, 20);
    if (race.play.hudClassic == 1) {
        return;  // the cockpit alone
    }
    DrawNoteIcons(frame.world.notes, race.play, w);

    // Over the cockpit, so that its frame never hides them.
    DrawRecordLines(frame, w);
    DrawMessageBand(race.recording, w, frame.now);
}

// Outside the car: the speed and engine gauges, small, in the bottom right corner.
void DrawSmallGauges(const race::CarState& car, int w, int h) {
    const float scale = kSmallGauges;
    const int width = view::Round(kGaugesW * scale);
    const int height = view::Round(kGaugesH * scale);
    const int left = w - width - 16;
    const int top = h - height - 16;
    platform::SetQuadFiltering(kFilterOn);
    platform::SetQuadSize(kGaugeQuad, width, height);
    render::SetQuadTextureRect(kGaugeQuad, kGaugesX, kGaugesY, kGaugesW, kGaugesH);
    platform::DrawQuad(kGaugeQuad, left, top);
    const int needle = view::Round(70.0f * scale);
    const float centreY = static_cast<float>(top) + (kGaugeCentreY - kGaugesY) * scale;
    platform::SetQuadSize(kNeedleQuad, needle, needle);
    float speedAngle = car.speed * 2.5f;
    if (speedAngle < 0.0f) {
        speedAngle = 0.0f;
    }
    platform::RotateQuad(kNeedleQuad, speedAngle - 150.0f);
    platform::DrawQuad(
        kNeedleQuad,
        view::Round(static_cast<float>(left) + (kSpeedGaugeX - kGaugesX) * scale) - needle / 2,
        view::Round(centreY) - needle / 2);
    platform::RotateQuad(kNeedleQuad, static_cast<float>(car.engineFrequency) / 100.0f - 150.0f);
    platform::DrawQuad(
        kNeedleQuad,
        view::Round(static_cast<float>(left) + (kRevGaugeX - kGaugesX) * scale) - needle / 2,
        view::Round(centreY) - needle / 2);
}

void DrawCockpitArt(const race::CarState& car, int w, int h) {
    // The cockpit, needles and wheel move together with the bounce.
    platform::SetQuadFiltering(kFilterOff);
    platform::SetQuadSize(kCockpitQuad, w, w);
    const float p = static_cast<float>(h) + car.bounce * 100.0f - 300.0f;
    platform::DrawQuad(kCockpitQuad, 0, view::Round(p - 400.0f));

    platform::SetQuadFiltering(kFilterOn);
    platform::SetQuadSize(kNeedleQuad, 70, 70);
    float speedAngle = car.speed * 2.5f;
    if (speedAngle < 0.0f) {
        speedAngle = 0.0f;
    }
    platform::RotateQuad(kNeedleQuad, speedAngle - 150.0f);
    platform::DrawQuad(kNeedleQuad, w / 2 - 107, view::Round(p + 111.0f));
    platform::RotateQuad(kNeedleQuad, static_cast<float>(car.engineFrequency) / 100.0f - 150.0f);
    platform::DrawQuad(kNeedleQuad, w / 2 + 15, view::Round(p + 111.0f));

    platform::SetQuadFiltering(kFilterOff);
    platform::SetQuadSize(kWheelQuad, 600, 600);
    platform::RotateQuad(kWheelQuad, (car.steer - car.sideSlope / 2.0f) * 5.0f);
    platform::DrawQuad(kWheelQuad, w / 2 - 300,
                       view::Round(static_cast<float>(h) + car.bounce * 120.0f - 300.0f));
}

}  // namespace

std::string FormatLapTime(int32_t ms) {
    // A negative time (a tick wrap or a clock set back) shows as zero rather than as "-0:-1".
    if (ms < 0) {
        ms = 0;
    }
    int32_t s = ms / 1000;
    const int32_t rest = ms - s * 1000;
    const int32_t m = s / 60;
    s = s - m * 60;

    char text[8] = {'0', '0', ':', '0', '0', '.', '0', '\0'};
    PutTwoDigits(text, m);
    PutTwoDigits(text + 3, s);
    text[6] = static_cast<char>('0' + rest / 100);
    return std::string(text);
}

void DrawHud(const HudFrame& frame) {
    const int w = view::display.width;
    const int h = view::display.height;
    const race::PlayState& play = frame.race.play;

    platform::BeginQuads();
    const bool replay = play.menuOpen == 1 && play.menuScreen == race::MenuScreen::Replay;
    if (replay) {
        DrawReplayScreen(frame.race, w, h, frame.now);
    } else if (play.paused == 1 || play.menuOpen == 1) {
        platform::SetQuadSize(kPanelQuad, w, h);
        platform::DrawQuad(kPanelQuad, 0, 0, kPanelAlpha);
        if (play.paused == 1) {
            platform::SetQuadSize(kFontQuad, 512, 90);
            render::SetQuadTextureRect(kFontQuad, 0, 108, 512, 90);
            platform::DrawQuad(kFontQuad, w / 2 - 256, h / 2 - 45);
        } else {
            DrawPauseMenu(frame);
        }
    } else {
        DrawCockpit(frame, w, h);
    }
    platform::EndQuads();

    platform::BeginDrawing(platform::kScreen);
    platform::SetDrawingMode(1);
    platform::SetTextColor(0);
    if (play.debugOverlay == 1) {
        DrawDebugCounters(frame, w);
    }
    DrawAxisBars(play);
    if (replay) {
        // No map marks: the map is the driving HUD's.
    } else if (play.paused != 1 && play.menuOpen != 1) {
        if (play.hudClassic != 1) {
            DrawCourseMarks(frame);
        }
        DrawMapMarker(frame.race.car);
    }
    platform::EndDrawing();
}

}  // namespace hud
