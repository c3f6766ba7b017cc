// HUD and menus: the bitmap font, the cockpit HUD, the pause menu and screenshots. DrawHud runs
// once per frame after the 3D frame; the main loop saves the screenshot that the driving update
// requests on F12.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace hud {

// Must be called between BeginQuads and EndQuads. align 0 centred, -1 ending at x, else start.
void DrawFontText(const std::string& text, int x, int y, float size, int row, int align, int alpha);
// "mm:ss.t" of a time in milliseconds.
std::string FormatLapTime(int32_t ms);

// The three lap texts, kept between frames.
extern std::string currentLapText;
extern std::string lastLapText;
extern std::string bestLapText;

void DrawHud();
// The co-driver's note icons in the band y 8..76 at the top centre of a view w pixels wide.
// Inside the quad pass, while driving; nothing while the co-driver is off or has no notes.
void DrawNoteIcons(int w);
void DrawPauseMenu();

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
// Saves a screenshot when the driving update asked for one this frame and clears the request.
// The main loop calls it right after UpdateCar, before anything of the frame is drawn.
void TakeRequestedScreenshot();

}  // namespace hud
