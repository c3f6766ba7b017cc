// The pause menu: its four entries, its keys and the bar of the selected setting. Called by
// DrawHud inside its quad pass while the menu is open.
#include <string>

#include "course/quads.h"
#include "frame/frame.h"
#include "hud/hud.h"
#include "input/input.h"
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
constexpr int kVolumeStep = 10;
constexpr int kVolumeMax = 100;
constexpr int kRangeStep = 5;
constexpr int kRangeMin = 30;
constexpr int kRangeMax = 100;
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

// Starts the fade to black at the speed for frame factor f; a fade already running keeps its
// course.
void Quit(float f) {
    if (frame::FadeState() != frame::FadingOut) {
        frame::SetFadeSpeed(f * 1.5f);
        frame::StartFadeOut();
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

// The screen of the foot line's name under a tap (1 help .. 4 replay), 0 for none: each name
// reaches from its key to the next one's.
int TappedFootName() {
    const std::string foot = kFootLine;
    const float left = 512.0f - SheetTextWidth(foot.size(), kFootSize) / 2.0f;
    const size_t starts[] = {0, foot.find("F2"), foot.find("F3"), foot.find("F4"), foot.size()};
    for (int i = 0; i < 4; ++i) {
        const int x = static_cast<int>(left + SheetTextWidth(starts[i], kFootSize)) - 10;
        const int w = static_cast<int>(SheetTextWidth(starts[i + 1] - starts[i], kFootSize)) + 10;
        if (input::TappedIn(x, kFootLineY - 40, w, 768 - (kFootLineY - 40))) {
            return i + 1;
        }
    }
    return 0;
}

// A tap on an entry (its band across the left of the screen) chooses it; a tap on the chosen
// entry acts as Confirm. True for the latter.
bool TapOnEntries(int& selection) {
    constexpr int kHalfBand = 70;
    for (int e = 1; e <= kEntryCount; ++e) {
        if (input::TappedIn(0, kCentreY[e - 1] - kHalfBand, 600, 2 * kHalfBand)) {
            const bool chosen = e == selection;
            selection = e;
            return chosen;
        }
    }
    return false;
}

}  // namespace

void DrawPauseMenu(float f) {
    race::PlayState& play = race::play;
    switch (play.menuScreen) {
        case race::MenuScreen::Course:
            DrawCourseScreen();
            return;
        case race::MenuScreen::Help:
            DrawHelpCard();
            return;
        case race::MenuScreen::Options:
            DrawOptionsScreen();
            return;
        case race::MenuScreen::Controls:
            DrawControlsScreen();
            return;
        case race::MenuScreen::Replay:
            return;  // the replay screen draws itself
        case race::MenuScreen::Main:
            break;
    }
    DrawEntries(play.menuSelection);
    DrawFootLine();
    const int footName = TappedFootName();
    if (input::ActionReleased(input::Action::CourseScreen) || footName == 2) {
        play.menuScreen = race::MenuScreen::Course;
        return;
    }
    if (input::ActionReleased(input::Action::Help) || footName == 1) {
        play.menuScreen = race::MenuScreen::Help;
        return;
    }
    if (input::ActionReleased(input::Action::OptionsScreen) || footName == 3) {
        play.menuScreen = race::MenuScreen::Options;
        return;
    }
    if (input::ActionReleased(input::Action::WatchReplay) || footName == 4) {
        // The race code starts the replay on the screen's first frame.
        play.menuScreen = race::MenuScreen::Replay;
        race::replay.active = 0;
        return;
    }

    const bool tappedChosen = footName == 0 && TapOnEntries(play.menuSelection);
    if (input::ActionReleased(input::Action::Confirm) || tappedChosen) {
        switch (play.menuSelection) {
            case 1:
                // Start or restart: the main loop restarts the race after this frame.
                play.paused = 0;
                play.menuOpen = 0;
                platform::PlaySound(race::sounds.engineSound, true);
                platform::PlaySound(race::sounds.skidSound, true);
                play.restartRequested = 1;
                return;
            case 2:
                play.masterVolume += kVolumeStep;
                if (play.masterVolume > kVolumeMax) {
                    play.masterVolume = 0;
                }
                break;
            case 3:
                play.viewRange += kRangeStep;
                if (play.viewRange > kRangeMax) {
                    play.viewRange = kRangeMin;
                }
                break;
            case 4:
                Quit(f);
                break;
            default:
                break;
        }
    }
    if (input::ActionReleased(input::Action::Menu)) {
        Quit(f);
    }
    if (input::ActionReleased(input::Action::MenuLeft)) {
        if (play.menuSelection == 2) {
            play.masterVolume -= kVolumeStep;
            if (play.masterVolume < 0) {
                play.masterVolume = 0;
            }
        } else if (play.menuSelection == 3) {
            play.viewRange -= kRangeStep;
            if (play.viewRange < kRangeMin) {
                play.viewRange = kRangeMin;
            }
        }
    }
    if (input::ActionReleased(input::Action::MenuRight)) {
        if (play.menuSelection == 2) {
            play.masterVolume += kVolumeStep;
            if (play.masterVolume > kVolumeMax) {
                play.masterVolume = kVolumeMax;
            }
        } else if (play.menuSelection == 3) {
            play.viewRange += kRangeStep;
            if (play.viewRange > kRangeMax) {
                play.viewRange = kRangeMax;
            }
        }
    }
    if (input::ActionReleased(input::Action::MenuUp)) {
        play.menuSelection -= 1;
        if (play.menuSelection < 1) {
            play.menuSelection = kEntryCount;
        }
    }
    if (input::ActionReleased(input::Action::MenuDown)) {
        play.menuSelection += 1;
        if (play.menuSelection > kEntryCount) {
            play.menuSelection = 1;
        }
    }

    if (play.menuSelection == 2) {
        DrawVolumeBar(play.masterVolume);
    } else if (play.menuSelection == 3) {
        DrawRangeBar(play.viewRange);
    }
}

}  // namespace hud
