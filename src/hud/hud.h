// HUD and menus: the bitmap font, the cockpit HUD, the menus and their screens, and
// screenshots. Each frame the main loop first steps the menus (StepMenus: the frame's keys,
// read from its input, move the menus and come back as the frame's requests, which the shell
// carries out), then draws: DrawHud runs after the 3D frame and reads no keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "course/course.h"
#include "course/quads.h"
#include "input/input.h"
#include "platform/platform.h"
#include "race/world.h"
#include "render/render.h"

namespace hud {

// Must be called between BeginQuads and EndQuads. align 0 centred, -1 ending at x, else start.
void DrawFontText(const std::string& text, int x, int y, float size, int row, int align, int alpha);
// "mm:ss.t" of a time in milliseconds.
std::string FormatLapTime(int32_t ms);

// The message sheet "files\msgfont.bmp" (quad 189): digits, ':', '.', '+', '-', '/' and A..Z in
// five colour styles, for the record line, the checkpoint counter and the messages.
constexpr int kSheetQuad = course::kSheetQuad;
enum SheetStyle { kSheetWhite = 0, kSheetCyan = 1, kSheetGreen = 2, kSheetRed = 3, kSheetGold = 4 };
// Draws text from the message sheet with the metrics of DrawFontText (advance 30 at size 36;
// the messages set glyphs closer), starting at x (left aligned), the bottom of the line at y.
// Characters the sheet lacks only advance the cursor. Between BeginQuads and EndQuads.
void DrawSheetText(std::string_view text, int x, int y, float size, int style, int alpha,
                   float advance = 30.0f);
// Width in pixels of a line of n characters at size, from its first glyph's left edge.
float SheetTextWidth(size_t n, float size, float advance = 30.0f);
// "-mm:ss.t" when deltaMs <= 0 (ahead or level), "+mm:ss.t" when behind; out holds 9 chars.
void FormatDelta(int32_t deltaMs, char* out);

// The texts of the driving HUD as last drawn, kept between frames.
struct Texts {
    std::string record = "R --:--.-";  // the record line
    std::string counter;               // the checkpoint counter, empty while hidden
    std::string currentLap = "A 00:00.0";
    std::string lastLap = "L 00:00.0";
    std::string bestLap = "B 00:00.0";
};

struct Screens;

// What the HUD of one frame draws from, handed down by the shell: the course being played and
// the player's race (read only), the menus' screens, the texts it keeps, the renderer's
// counters, the renderer chosen in the settings and the frame's tick.
struct HudFrame {
    const race::World& world;
    const race::Race& race;
    const Screens& screens;
    Texts& texts;
    const render::Renderer& renderer;
    const std::string& rendererSetting;
    int32_t now = 0;
};

// The record parts of the driving HUD, called by DrawHud: the record line and the checkpoint
// counter under the lap times, and the one message of the band at the top of the view (y 84 to
// 124, centred on x 512), inside the quad pass; the checkpoint dots, the start line and the
// ghost on the map, under the car's marker, inside the 2D drawing. No allocation.
void DrawRecordLines(const HudFrame& frame, int w);
void DrawMessageBand(const race::LapRecording& recording, int w, int32_t now);
void DrawCourseMarks(const HudFrame& frame);
// The text of the message shown at tick now, empty when none (tests).
std::string MessageText(const race::LapRecording& recording, int32_t now);

// The HUD of the course being played.
void DrawHud(const HudFrame& frame);
// The co-driver's note icons in the band y 8..76 at the top centre of a view w pixels wide.
// Inside the quad pass, while driving; nothing while the co-driver is off or has no notes.
void DrawNoteIcons(const race::CoDriverNotes& notes, const race::PlayState& play, int w);
// The open menu's screen.
void DrawPauseMenu(const HudFrame& frame);
// Where a tap at (x, y) on the game's screen falls on the menu: the foot line's name under it
// (1 help, 2 course, 3 options, 4 replay; 0 none) and the entry (1..4, 0 none).
int PauseMenuFootNameAt(int x, int y);
int PauseMenuEntryAt(int x, int y);

// What a frame's keys ask of the shell, returned by StepMenus; the shell carries each out
// (the screenshot and the window mode before the frame is drawn, the rest after it).
struct FrameRequests {
    bool quit = false;          // the quit fade is black: the main loop ends after this frame
    bool fadeOut = false;       // the menu's quit: the fade to black starts after this frame
    bool restart = false;       // start or restart: the menu closes, the race restarts
    bool screenshot = false;    // F12: a shot of the picture on screen
    int32_t courseChosen = -1;  // the course screen's card to load, -1 none
    bool replay = false;        // the replay screen was opened or left: its lap stops
    bool fullscreen = false;    // window or fullscreen, the other way round
    std::string renderer;       // the renderer chosen in the options, empty: unchanged
    race::ReplayCommand replayCommand;  // the replay screen's keys, for the replay's frame
};
// Steps the menus and their screens with the frame's input: the menu opened by its key while
// driving, the open screen's keys (one screen a frame: a key that changes the screen does
// nothing more in that frame), the screenshot and window keys, the quit once the fade is
// black. fadeState is the fade's state; once the quit fade has started the menu's keys do
// nothing. Writes the play state's menu fields and the screens' states (rendererSetting is the
// renderer the settings name, which the options step from); returns the requests.
FrameRequests StepMenus(race::PlayState& play, Screens& screens, const std::string& rendererSetting,
                        const input::FrameInput& in, int32_t fadeState);

// A dark panel over the view (the fade overlay's quad, 999), under a screen's text so that it
// stays readable over the brightest sky. Inside the quad pass.
void DrawDarkPanel(int x, int y, int w, int h, int alpha = 110);

// The options screen (F3 from the menu): one row a setting, changed with Left/Right and kept
// at once; "Controls" opens the controls screen.
struct OptionsScreen {
    int selected = 0;  // row
};
void DrawOptionsScreen(const OptionsScreen& screen, const race::PlayState& play,
                       const std::string& rendererSetting);
// The options' rows, for the menus' step: how many there are, whether the row opens the
// controls screen (Return) rather than changing with Left/Right, and a change by step (-1, 1).
int OptionsRowCount();
bool OptionsRowOpensControls(int row);
void ChangeOptionsRow(race::PlayState& play, const std::string& rendererSetting, int row, int step,
                      FrameRequests& requests);
// Where a tap at (x, y) on the game's screen falls: the row under it (-1 none), and on the
// selected row the step it asks for (-1 left of the value's middle, else 1).
int OptionsRowAt(int x, int y);
int OptionsStepAt(const race::PlayState& play, const std::string& rendererSetting, int row, int x);

// The controls screen: every action with its key and its pad control; Return on one waits for
// the next key, button or axis and binds it (Escape cancels); the last row puts the defaults
// back. Live bars show the pad's axes as the game reads them.
struct ControlsScreen {
    int row = 0;           // action, or kActionCount for "Reset to defaults"
    int column = 0;        // 0 key, 1 pad
    bool waiting = false;  // for the control to bind
    bool armed = false;    // everything was let go since the wait began
    std::string message;   // the last swap, shown under the list
};
void DrawControlsScreen(const ControlsScreen& screen);
// The controls screen's frame: the row and column, the wait for a control, its binding and
// the reset; false when Escape left it.
bool StepControlsScreen(ControlsScreen& screen, const input::FrameInput& in);
// The controls screen's axis bars while it is open, in the 2D drawing after the quad pass
// (DrawHud).
void DrawAxisBars(const race::PlayState& play);

// The help card (F1 from the menu): the current controls of the driving and the menus.
void DrawHelpCard();

// The course screen: one card a course, filled by the shell when the screen opens.
struct CourseCard {
    std::string id;
    std::string name;
    std::string length;  // the lap's length as shown
    std::string record;  // "mm:ss.t", empty when there is none
    // The medal targets as shown ("AUTHOR mm:ss.t  GOLD mm:ss.t", "SILVER ...  BRONZE ...");
    // empty: the course has no author run that matches it (not validated).
    std::string targets[2];
    std::string medal;         // the medal held ("GOLD"), empty: none
    std::string bestPossible;  // the best possible lap, "mm:ss.t"; empty: none yet
    bool builtIn = true;
    bool checking = false;              // its check is not done yet
    std::vector<std::string> problems;  // why it is refused, "<file>: <what>"; empty: good
};
struct CourseScreen {
    std::vector<CourseCard> cards;
    int selected = 0;
    int firstShown = 0;  // the card at the top of the list as it is scrolled
    // The checks of every course seen, kept while the game runs (the shell makes it).
    std::unique_ptr<course::CheckCache> checks;
    int mapOf = -1;  // the card whose map the shell loaded, -1: none
    bool mapShown = false;
    int mapTexture = -1;               // its texture, platform::kNoTexture while none is loaded
    std::vector<std::string> refused;  // the problems of the course last refused
};
// The menus' screens, kept between frames by the shell.
struct Screens {
    OptionsScreen options;
    ControlsScreen controls;
    CourseScreen course;
};
// The quad the shell loads the chosen course's map into.
constexpr int kCourseScreenMapQuad = course::kCourseCardQuad;
// Scrolls the list just enough that the selected card is one of the rows shown (the menus'
// step, after the selection moved).
void ScrollCourseList(CourseScreen& screen);
// Draws the course screen; DrawPauseMenu calls it while it is shown.
void DrawCourseScreen(const CourseScreen& screen);
// Draws the replay screen over the replayed lap; DrawHud calls it while the menu shows it.
// Inside the quad pass.
void DrawReplayScreen(const race::Race& race, int w, int h, int32_t now);

// "scrnsht_ddmmyyyyhhiiss.jpg" for the given local time.
std::string ScreenshotName(const platform::DateTime& when);
// ScreenshotName when no file has it yet, else the first free "scrnsht_..._N.jpg" (N from 2);
// empty when every numbered name of that second is taken.
std::string FreeScreenshotName(const platform::DateTime& when);
// The same for a folder other than the working directory; the result is the bare name.
std::string FreeScreenshotName(const platform::DateTime& when, const std::string& folder);
// Where screenshots go when the working directory cannot be written: $XDG_PICTURES_DIR/Sabulor,
// else $HOME/Pictures/Sabulor; empty when neither is an absolute path.
std::string PicturesFolder();
// The name a screenshot is written under before it is renamed to its final name.
std::string ScreenshotTempName(const std::string& name);
// Grabs the screen and writes it as a JPEG named after the local date and time. Never
// overwrites an earlier screenshot; never leaves a half-written file under the final name.
void SaveScreenshot();

}  // namespace hud
