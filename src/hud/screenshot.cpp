// Screenshots: on F12 the menus' step asks for a shot and the main loop has it taken at once,
// before the frame draws: the screen is copied into a temporary sprite and written as a JPEG
// named after the local date and time into the working directory. A second shot in the same
// second gets a numbered name instead of replacing the first; the file is written under a
// temporary name (encoded in memory, every write checked, synced) and renamed into place, so a
// final name never holds a partial file. When the shot cannot be written in the working
// directory (a desktop launcher may start the game in / or in a read-only folder; the disk may
// be full), it goes to the pictures folder under Sabulor/ instead, and one line on stderr says
// so the first time; one more line says so if it cannot be written there either.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "hud/hud.h"
#include "platform/platform.h"
#include "view/view.h"

namespace hud {
namespace {

constexpr int kJpegQuality = 10;     // best on the platform's 0..10 scale
constexpr int kMaxSameSecond = 999;  // numbered names tried before giving up on a shot
constexpr const char* kTempPrefix = ".scrnsht_tmp_";

bool fallbackAnnounced = false;
bool failureAnnounced = false;

bool NameTaken(const std::string& name) {
    return platform::FileSize(name) >= 0;
}

// "name" in the working directory, "folder/name" elsewhere.
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Writes the grabbed screen (the sprite shot) into the folder ("" for the working directory) under
// a free name. False when nothing could be written there.
bool WriteShot(int shot, const std::string& folder) {
    const std::string name = FreeScreenshotName(platform::LocalDateTime(), folder);
    if (name.empty()) {
        return false;
    }
    const std::string final = InFolder(folder, name);
    const std::string temp = InFolder(folder, ScreenshotTempName(name));
    if (!platform::SaveSpriteJpeg(shot, temp, kJpegQuality)) {
        // A failed write may have left part of a file behind.
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), final.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string PicturesFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] == '/') {
        return std::string(pictures) + "/Sabulor";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/Pictures/Sabulor";
    }
    return std::string();
}

std::string ScreenshotName(const platform::DateTime& when) {
    char digits[64] = {};
    std::snprintf(digits, sizeof(digits), "%02d%02d%04d%02d%02d%02d", when.day, when.month,
                  when.year, when.hour, when.minute, when.second);
    return std::string("scrnsht_") + digits + ".jpg";
}

std::string FreeScreenshotName(const platform::DateTime& when, const std::string& folder) {
    const std::string plain = ScreenshotName(when);
    if (!NameTaken(InFolder(folder, plain))) {
        return plain;
    }
    // "scrnsht_05032024090703.jpg" -> "scrnsht_05032024090703_2.jpg", _3, ...
    const std::string stem = plain.substr(0, plain.size() - 4);
    for (int n = 2; n <= kMaxSameSecond; ++n) {
        const std::string numbered = stem + "_" + std::to_string(n) + ".jpg";
        if (!NameTaken(InFolder(folder, numbered))) {
            return numbered;
        }
    }
    return std::string();
}

std::string FreeScreenshotName(const platform::DateTime& when) {
    return FreeScreenshotName(when, std::string());
}

std::string ScreenshotTempName(const std::string& name) {
    return kTempPrefix + name;
}

void SaveScreenshot() {
    const int shot = platform::UnusedSpriteId();
    if (shot != platform::kNoTexture &&
        platform::GrabScreen(shot, 0, 0, view::display.width, view::display.height) &&
        !WriteShot(shot, std::string())) {
        // The working directory tried first every time: it may become writable again.
        const std::string pictures = PicturesFolder();
        std::error_code ec;
        if (!pictures.empty()) {
            std::filesystem::create_directories(pictures, ec);
        }
        if (!pictures.empty() && !ec && WriteShot(shot, pictures)) {
            if (!fallbackAnnounced) {
                fallbackAnnounced = true;
                std::fprintf(stderr,
                             "sabulor: the working directory cannot be written; screenshots go "
                             "to %s\n",
                             pictures.c_str());
            }
        } else if (!failureAnnounced) {
            failureAnnounced = true;
            std::fprintf(stderr,
                         "sabulor: warning: a screenshot could not be written in the working "
                         "directory nor in %s\n",
                         pictures.empty() ? "a pictures folder" : pictures.c_str());
        }
    }
    // Released in every case, also when the grab failed part-way.
    platform::FreeSprite(shot);
}

}  // namespace hud
