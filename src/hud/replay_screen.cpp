// The replay screen, reached from the menu with F4: the replayed lap in the whole view, with
// the lap clock, which lap it is, the speed, the camera, the split messages and the keys. The
// race code plays the lap (race::UpdateReplay); this file only draws what it shows.
#include <string>

#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"

namespace hud {
namespace {

constexpr float kTitleSize = 30.0f;
constexpr float kClockSize = 36.0f;
constexpr float kSmallSize = 18.0f;
constexpr int kPanelQuad = frame::kFadeQuad;  // the fade overlay, also the dark panels
constexpr int kPanelAlpha = 125;

void Centred(const std::string& text, int y, float size, int style) {
    const float width = SheetTextWidth(text.size(), size);
    DrawSheetText(text, 512 - static_cast<int>(width / 2.0f), y, size, style, 255);
}

std::string SpeedText(int index) {
    switch (index) {
        case 0:
            return "X0.25";
        case 1:
            return "X0.5";
        case 3:
            return "X2";
        case 4:
            return "X4";
        default:
            return "X1";
    }
}

}  // namespace

void DrawReplayScreen(const race::Race& race, int w, int h, int32_t now) {
    const race::ReplayState& state = race.replay;
    if (state.active == 0) {
        platform::SetQuadSize(kPanelQuad, w, h);
        platform::DrawQuad(kPanelQuad, 0, 0, kPanelAlpha);
        Centred("NO LAP TO WATCH YET", 384, kTitleSize, kSheetWhite);
        Centred("ESC BACK", 740, kSmallSize, kSheetWhite);
        return;
    }
    // A dark band at the top for the texts, the world below it.
    platform::SetQuadSize(kPanelQuad, w, 76);
    platform::DrawQuad(kPanelQuad, 0, 0, kPanelAlpha);
    platform::SetQuadSize(kPanelQuad, w, 34);
    platform::DrawQuad(kPanelQuad, 0, h - 34, kPanelAlpha);
    platform::SetQuadSize(kPanelQuad, w, h);
    const bool record = state.source == race::ReplaySource::RecordLap;
    DrawSheetText(record ? "REPLAY RECORD LAP" : "REPLAY LAST LAP", 20, 34, kTitleSize,
                  record ? kSheetCyan : kSheetWhite, 255);
    const char* camera = state.camera == race::ReplayCamera::Chase     ? "CHASE"
                         : state.camera == race::ReplayCamera::Cockpit ? "COCKPIT"
                                                                       : "TRACKSIDE";
    DrawSheetText(std::string(camera) + "  " + SpeedText(state.speedIndex) +
                      (state.paused != 0 ? "  PAUSED" : ""),
                  20, 66, kSmallSize, kSheetWhite, 255);
    const std::string clock =
        FormatLapTime(static_cast<int32_t>(state.timeMs)) + " / " + FormatLapTime(state.lap.lapMs);
    DrawSheetText(clock, w - 20 - static_cast<int>(SheetTextWidth(clock.size(), kClockSize)), 44,
                  kClockSize, kSheetGold, 255);
    DrawMessageBand(race.recording, w, now);
    Centred("P PAUSE  LEFT RIGHT 10 S  UP DOWN SPEED  V CAMERA  RETURN LAST/RECORD  ESC MENU",
            h - 8, 14.0f, kSheetWhite);
}

}  // namespace hud
