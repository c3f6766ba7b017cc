// Screenshots: on F12 the driving update asks for a shot and the main loop has it taken at once,
// before the frame draws: the screen is copied into a temporary sprite and written as a JPEG
// named after the local date and time into the working directory. A second shot in the same
// second gets a numbered name instead of replacing the first; the file is written under a
// temporary name and renamed into place, so a final name never holds a partial file.
#include <cstdio>
#include <string>

#include "hud/hud.h"
#include "platform/platform.h"
#include "race/race.h"
#include "view/view.h"

namespace hud {
namespace {

constexpr int kScreenshotSprite = 2006;  // no asset uses it: texture ids are quad ids + 2000
constexpr int kJpegQuality = 10;         // best on the platform's 0..10 scale
constexpr int kMaxSameSecond = 999;      // numbered names tried before giving up on a shot
constexpr const char* kTempPrefix = ".scrnsht_tmp_";

bool NameTaken(const std::string& name) {
    return platform::FileSize(name) >= 0;
}

}  // namespace

std::string ScreenshotName(const platform::DateTime& when) {
    char digits[64] = {};
    std::snprintf(digits, sizeof(digits), "%02d%02d%04d%02d%02d%02d", when.day, when.month,
                  when.year, when.hour, when.minute, when.second);
    return std::string("scrnsht_") + digits + ".jpg";
}

std::string FreeScreenshotName(const platform::DateTime& when) {
    const std::string plain = ScreenshotName(when);
    if (!NameTaken(plain)) {
        return plain;
    }
    // "scrnsht_05032024090703.jpg" -> "scrnsht_05032024090703_2.jpg", _3, ...
    const std::string stem = plain.substr(0, plain.size() - 4);
    for (int n = 2; n <= kMaxSameSecond; ++n) {
        const std::string numbered = stem + "_" + std::to_string(n) + ".jpg";
        if (!NameTaken(numbered)) {
            return numbered;
        }
    }
    return std::string();
}

std::string ScreenshotTempName(const std::string& name) {
    return kTempPrefix + name;
}

void SaveScreenshot() {
    if (platform::GrabScreen(kScreenshotSprite, 0, 0, view::display.width, view::display.height)) {
        const std::string name = FreeScreenshotName(platform::LocalDateTime());
        if (!name.empty()) {
            const std::string temp = ScreenshotTempName(name);
            if (platform::SaveSpriteJpeg(kScreenshotSprite, temp, kJpegQuality)) {
                if (std::rename(temp.c_str(), name.c_str()) != 0) {
                    std::remove(temp.c_str());
                }
            } else {
                // A failed write may have left part of a file behind.
                std::remove(temp.c_str());
            }
        }
    }
    // Released in every case, also when the grab failed part-way.
    platform::FreeSprite(kScreenshotSprite);
}

void TakeRequestedScreenshot() {
    if (race::play.screenshotRequested != 0) {
        race::play.screenshotRequested = 0;
        SaveScreenshot();
    }
}

}  // namespace hud
