// The pause menu: its four entries and the bar of the selected setting, or the screen the menu
// shows. Called by DrawHud inside its quad pass while the menu is open; its keys are stepped in
// menu_step.cpp.
#include <string>

#include "course/quads.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/render.h"
#include "view/view.h"

namespace hud {
namespace {

using course::kFontQuad;
constexpr int kBarQuad = course::kFlagQuad;  // its texture holds both bar images
constexpr int kBarBackgroundAlpha = 50;
constexpr int kEntryCount = 4;
constexpr int kCaptionY[kEntryCount] = {198, 267, 337, 407};  // on the font sheet
constexpr int kCentreY[kEntryCount] = {200, 350, 500, 650};   // on the screen
constexpr int kFootLineY = 712;  // under the last entry, clear of it when selected

void DrawEntries(int selection) {
    for (int e = 1; e <= kEntryCount; ++e) {
        const float k = (e == selection) ? 1.2f : 1.0f;
        platform::SetQuadSize(kFontQuad, view::Round(k * 512.0f * 0.75f),
                              view::Round(k * 70.0f * 0.75f));
        render::SetQuadTextureRect(kFontQuad, 0, kCaptionY[e - 1], 512, 70);
        platform::DrawQuad(kFontQuad, 100,
                           view::Round(static_cast<float>(kCentreY[e - 1]) - k * 35.0f * 0.75f));
    }
}

void DrawVolumeBar(int volume) {
    platform::SetQuadCorners(kBarQuad, 600.0f, 286.0f, 856.0f, 286.0f, 856.0f, 414.0f, 600.0f,
                             414.0f);
    render::SetQuadTextureRect(kBarQuad, 0, 170, 256, 128);
    platform::DrawQuad(kBarQuad, 0, 0, kBarBackgroundAlpha);

    // Fills from the left; at 0 there is nothing to fill.
    const float w = static_cast<float>(volume) * 2.56f;
    if (view::Round(w) <= 0) {
        return;
    }
    platform::SetQuadCorners(kBarQuad, 600.0f, 286.0f, 600.0f + w, 286.0f, 600.0f + w, 414.0f,
                             600.0f, 414.0f);
    render::SetQuadTextureRect(kBarQuad, 0, 170, view::Round(w), 128);
    platform::DrawQuad(kBarQuad, 0, 0);
}

void DrawRangeBar(int range) {
    platform::SetQuadCorners(kBarQuad, 600.0f, 436.0f, 856.0f, 436.0f, 856.0f, 564.0f, 600.0f,
                             564.0f);
    render::SetQuadTextureRect(kBarQuad, 256, 170, 256, 128);
    platform::DrawQuad(kBarQuad, 0, 0, kBarBackgroundAlpha);

    // Fills from the bottom.
    const float h = static_cast<float>(range) * 1.28f;
    platform::SetQuadCorners(kBarQuad, 600.0f, 564.0f - h, 856.0f, 564.0f - h, 856.0f, 564.0f,
                             600.0f, 564.0f);
    render::SetQuadTextureRect(kBarQuad, 256, view::Round(298.0f - h), 256, view::Round(h));
    platform::DrawQuad(kBarQuad, 0, 0);
}

// The screens beyond the four entries, each reached by its key, named under the last entry.
constexpr float kFootSize = 22.0f;
constexpr const char* kFootLine = "F1 HELP   F2 COURSE   F3 OPTIONS   F4 WATCH REPLAY";

void DrawFootLine() {
    const std::string foot = kFootLine;
    const float width = SheetTextWidth(foot.size(), kFootSize);
    DrawSheetText(foot, 512 - static_cast<int>(width / 2.0f), kFootLineY, kFootSize, kSheetWhite,
                  255);
}

}  // namespace

int PauseMenuFootNameAt(int x, int y) {
    if (y < kFootLineY - 40 || y >= 768) {
        return 0;
    }
    // Each name reaches from its key to the next one's.
    const std::string foot = kFootLine;
    const float left = 512.0f - SheetTextWidth(foot.size(), kFootSize) / 2.0f;
    const size_t starts[] = {0, foot.find("F2"), foot.find("F3"), foot.find("F4"), foot.size()};
    for (int i = 0; i < 4; ++i) {
        const int nameX = static_cast<int>(left + SheetTextWidth(starts[i], kFootSize)) - 10;
        const int w = static_cast<int>(SheetTextWidth(starts[i + 1] - starts[i], kFootSize)) + 10;
        if (x >= nameX && x < nameX + w) {
            return i + 1;
        }
    }
    return 0;
}

int PauseMenuEntryAt(int x, int y) {
    constexpr int kHalfBand = 70;  // an entry's band across the left of the screen
    for (int e = 1; e <= kEntryCount; ++e) {
        if (x >= 0 && x < 600 && y >= kCentreY[e - 1] - kHalfBand &&
            y < kCentreY[e - 1] + kHalfBand) {
            return e;
        }
    }
    return 0;
}

void DrawPauseMenu(const HudFrame& frame) {
    const race::PlayState& play = frame.race.play;
    switch (play.menuScreen) {
        case race::MenuScreen::Course:
            DrawCourseScreen(frame.screens.course);
            return;
        case race::MenuScreen::Help:
            DrawHelpCard();
            return;
        case race::MenuScreen::Options:
            DrawOptionsScreen(frame.screens.options, play, frame.rendererSetting);
            return;
        case race::MenuScreen::Controls:
            DrawControlsScreen(frame.screens.controls);
            return;
        case race::MenuScreen::Replay:
            return;  // the replay screen draws itself
        case race::MenuScreen::Main:
            break;
    }
    DrawEntries(play.menuSelection);
    DrawFootLine();
    if (play.menuSelection == 2) {
        DrawVolumeBar(play.masterVolume);
    } else if (play.menuSelection == 3) {
        DrawRangeBar(play.viewRange);
    }
}

}  // namespace hud
