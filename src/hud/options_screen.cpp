// The options screen, reached from the menu with F3: a table of rows, each a setting with its
// choices, changed with Left/Right (menu_step.cpp) and kept at once (the shell saves the play
// state's settings when they change, and carries out the window mode and the renderer the
// rows ask for). A new setting is one row.
#include <algorithm>
#include <string>

#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "save/save.h"
#include "view/view.h"

namespace hud {
namespace {

// Draws a table of settings and turns a row number and a step into a changed value. The row
// functions hold no state of their own: values are read afresh from the play state, the renderer
// string or the platform, and changes go either straight into the play state or into the frame
// requests for the caller to carry out. For a pointer, OptionsRowAt gives the row and
// OptionsStepAt the direction, and both feed ChangeOptionsRow. Those two hit tests reuse the
// layout constants of the drawing code, so text and click areas move together.
constexpr float kTitleSize = 40.0f;
constexpr float kLineSize = 26.0f;
constexpr float kSmallSize = 18.0f;
constexpr int kLabelX = 120;
constexpr int kValueX = 520;
constexpr int kTop = 200;
constexpr int kStep = 52;

// The order is shared with the display names in the RENDERER row, and the length 3 is repeated in
// RendererIndex and in that row's Cycle call.
constexpr const char* kRenderers[] = {"auto", "gl", "cpu"};

int RendererIndex(const std::string& renderer) {
    for (int i = 0; i < 3; ++i) {
        if (renderer == kRenderers[i]) {
            return i;
        }
    }
    // An unknown name counts as "auto", so the row still has a value to show and to step from.
    return 0;
}

// One row: its label, the text of its value, and a step of the value by -1 or 1 (0: the row
// acts on Return instead).
struct Row {
    const char* label;
    std::string (*value)(const race::PlayState& play, const std::string& renderer);
    // A plain function pointer, so a row's lambda cannot capture: whatever it needs has to come
    // through these arguments.
    void (*change)(race::PlayState& play, const std::string& renderer, int step,
                   FrameRequests& requests);
};

int Cycle(int value, int step, int count) {
    // The remainder of a negative number is negative in C++, hence the added count: from 0 a step
    // of -1 among 3 gives -1, then 2, the last choice.
    return ((value + step) % count + count) % count;
}

// A row's position here is its number for selection, drawing and hit tests alike.
const Row kRows[] = {
    {"WINDOW",
     [](const race::PlayState&, const std::string&) {
         return std::string(platform::Fullscreen() ? "FULLSCREEN" : "WINDOW");
     },
     [](race::PlayState&, const std::string&, int, FrameRequests& requests) {
         // Both directions make the same request; the value shown follows the platform's actual
         // mode.
         requests.fullscreen = true;
     }},
    {"RENDERER",
     [](const race::PlayState&, const std::string& renderer) {
         const char* names[] = {"AUTO", "OPENGL", "CPU"};
         return std::string(names[RendererIndex(renderer)]);
     },
     [](race::PlayState&, const std::string& renderer, int step, FrameRequests& requests) {
         // Only the request is written; the renderer string passed in stays as it is.
         requests.renderer = kRenderers[Cycle(RendererIndex(renderer), step, 3)];
     }},
    {"CO-DRIVER",
     [](const race::PlayState& play, const std::string&) {
         return std::string(play.coDriver == 0        ? "OFF"
                            : play.coDriverVoice == 1 ? "VOICE AND ICONS"
                                                      : "ICONS ONLY");
     },
     [](race::PlayState& play, const std::string&, int step, FrameRequests&) {
         // Voice and icons, icons only, off.
         const int now = play.coDriver == 0 ? 2 : play.coDriverVoice == 1 ? 0 : 1;
         // Right from icons only (1) gives 2, off; once more gives 0, voice and icons. Off also
         // clears the voice flag.
         const int next = Cycle(now, step, 3);
         // The menu is open: the voice is silent already, and off hides the icons.
         play.coDriver = next == 2 ? 0 : 1;
         play.coDriverVoice = next == 0 ? 1 : 0;
     }},
    {"CALL TIMING",
     [](const race::PlayState& play, const std::string&) {
         const char* names[] = {"EARLY", "NORMAL", "LATE"};
         return std::string(names[std::clamp(play.callTiming, -1, 1) + 1]);
     },
     [](race::PlayState& play, const std::string&, int step, FrameRequests&) {
         // Stops at the ends instead of wrapping: Right on LATE (1) stays at 1.
         play.callTiming = std::clamp(play.callTiming + step, -1, 1);
     }},
    {"CAPTIONS",
     [](const race::PlayState& play, const std::string&) {
         return std::string(play.captions == 1 ? "ON" : "OFF");
     },
     [](race::PlayState& play, const std::string&, int, FrameRequests&) {
         // Flips the flag whichever way the step goes, which relies on it holding 0 or 1.
         play.captions = 1 - play.captions;
     }},
    {"HUD",
     [](const race::PlayState& play, const std::string&) {
         return std::string(play.hudClassic == 1 ? "CLASSIC" : "FULL");
     },
     [](race::PlayState& play, const std::string&, int, FrameRequests&) {
         play.hudClassic = 1 - play.hudClassic;
     }},
    {"CAMERA",
     [](const race::PlayState& play, const std::string&) {
         // Indexed by the enum's number, so the names must keep the order of race::CameraView, and
         // a new view needs a name here and a larger count in the Cycle call.
         const char* names[] = {"COCKPIT", "CHASE", "BUMPER"};
         return std::string(names[static_cast<int>(play.cameraView)]);
     },
     [](race::PlayState& play, const std::string&, int step, FrameRequests&) {
         play.cameraView =
             static_cast<race::CameraView>(Cycle(static_cast<int>(play.cameraView), step, 3));
     }},
    {"GHOST",
     [](const race::PlayState& play, const std::string&) {
         const char* names[] = {"OFF", "MAP", "CAR"};
         return std::string(names[static_cast<int>(play.ghostMode)]);
     },
     [](race::PlayState& play, const std::string&, int step, FrameRequests&) {
         play.ghostMode =
             static_cast<race::GhostMode>(Cycle(static_cast<int>(play.ghostMode), step, 3));
     }},
    {"CONTROLS", [](const race::PlayState&, const std::string&) { return std::string(); }, nullptr},
};
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

void Centred(const std::string& text, int y, float size, int style) {
    const float width = SheetTextWidth(text.size(), size);
    DrawSheetText(text, 512 - static_cast<int>(width / 2.0f), y, size, style, 255);
}

}  // namespace

void DrawDarkPanel(int x, int y, int w, int h, int alpha) {
    constexpr int kPanelQuad = frame::kFadeQuad;
    // The size belongs to the shared quad, not to one draw, so it is set before drawing and put
    // back afterwards.
    platform::SetQuadSize(kPanelQuad, w, h);
    platform::DrawQuad(kPanelQuad, x, y, alpha);
    // The fade overlay covers the whole view with the same quad.
    platform::SetQuadSize(kPanelQuad, view::display.width, view::display.height);
}

int OptionsRowCount() {
    return kRowCount;
}

bool OptionsRowOpensControls(int row) {
    // Any row without a change function counts as the one that opens the controls.
    return row >= 0 && row < kRowCount && kRows[row].change == nullptr;
}

void ChangeOptionsRow(race::PlayState& play, const std::string& renderer, int row, int step,
                      FrameRequests& requests) {
    if (row >= 0 && row < kRowCount && kRows[row].change != nullptr) {
        kRows[row].change(play, renderer, step, requests);
    }
}

int OptionsRowAt(int x, int y) {
    for (int i = 0; i < kRowCount; ++i) {
        // Bands touch without gaps: row 0 covers y 161 to 212, row 1 starts at 213.
        const int top = kTop + i * kStep - kStep + 13;  // the band of the row's text
        // The same left edge and width as the panel drawn behind the rows.
        if (x >= 90 && x < 90 + 844 && y >= top && y < top + kStep) {
            return i;
        }
    }
    return -1;
}

int OptionsStepAt(const race::PlayState& play, const std::string& renderer, int row, int x) {
    if (row < 0 || row >= kRowCount) {
        return 0;
    }
    // The selected row shows "- VALUE +": left of its middle steps down.
    const std::string value = "- " + kRows[row].value(play, renderer) + " +";
    const int middle = kValueX + static_cast<int>(SheetTextWidth(value.size(), kLineSize) / 2);
    // Left of x 490, over the label, a click steps up, as it does right of the middle.
    return x >= kValueX - 30 && x < middle ? -1 : 1;
}

void DrawOptionsScreen(const OptionsScreen& options, const race::PlayState& play,
                       const std::string& renderer) {
    // Keeps the index valid for the kRows lookup after the loop.
    const int selected = std::clamp(options.selected, 0, kRowCount - 1);
    DrawDarkPanel(90, 60, 844, 700);
    Centred("OPTIONS", 120, kTitleSize, kSheetGold);
    for (int i = 0; i < kRowCount; ++i) {
        const int y = kTop + i * kStep;
        const int style = i == selected ? kSheetGold : kSheetWhite;
        DrawSheetText(kRows[i].label, kLabelX, y, kLineSize, style, 255);
        const std::string value = kRows[i].value(play, renderer);
        if (!value.empty()) {
            DrawSheetText(i == selected ? "- " + value + " +" : value, kValueX, y, kLineSize,
                          i == selected ? kSheetGold : kSheetCyan, 255);
        }
    }
    // Compared as a string because two char pointers would compare addresses; renaming the row's
    // label means changing it here too.
    if (kRows[selected].label == std::string("RENDERER")) {
        // With nine rows the note sits at y 678; each further row moves it 52 down, towards the
        // key line at 740.
        Centred("APPLIES AT THE NEXT START", kTop + kRowCount * kStep + 10, kSmallSize, kSheetCyan);
    }
    Centred("LEFT RIGHT CHANGE  RETURN CONTROLS  ESC BACK", 740, kSmallSize, kSheetWhite);
}

}  // namespace hud
