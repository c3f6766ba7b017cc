// Ghost files: a run file with the player's name and the date after its end line, sealed by a
// digest of everything before the seal, so that a game that reads runs of format 1 reads a
// ghost as the run it is, and an edited ghost is told from one that merely does not drive.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "save/save.h"
#include "save/save_local.h"

namespace save {
namespace {

constexpr size_t kMaxPlayerName = 32;

// A name as a ghost line holds it: printable ASCII, no leading or trailing spaces, at most
// kMaxPlayerName; anything else becomes '?'.
std::string CleanName(const std::string& name) {
    std::string clean;
    for (const char c : name) {
        clean.push_back(c >= ' ' && c <= '~' ? c : '?');
    }
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    clean = clean.substr(first, kMaxPlayerName);
    return clean.substr(0, clean.find_last_not_of(' ') + 1);
}

bool IsDate(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return false;
    }
    for (size_t i = 0; i < date.size(); ++i) {
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9')) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string FormatGhost(const Ghost& ghost) {
    std::string text = FormatRun(ghost.run);
    const std::string name = CleanName(ghost.player);
    text += "player " + (name.empty() ? std::string("?") : name) + "\n";
    if (IsDate(ghost.date)) {
        text += "date " + ghost.date + "\n";
    }
    text += "seal " + DigestContents({text}) + "\n";
    return text;
}

std::string GhostFileName(const std::string& courseId, int32_t lapMs) {
    const int32_t ms = std::max(lapMs, 0);
    char time[32];
    std::snprintf(time, sizeof time, "%02dm%02ds%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return courseId + "-" + time + ".sabulor-run";
}

GhostRead ParseGhost(const std::string& fileText, Ghost* ghost, std::string* why) {
    Ghost read;
    if (!ParseRun(fileText, &read.run, why)) {
        if (*why == "not a run" || why->rfind("too large", 0) == 0) {
            return GhostRead::NotARun;
        }
        return why->rfind("written by a newer game", 0) == 0 ? GhostRead::Newer
                                                             : GhostRead::Damaged;
    }
    // The lines after the run's end: none (a plain run), or the player, the date and the seal.
    const std::string_view text = local::WithoutBom(fileText);
    const size_t end = text.find("\nend\n");
    const std::string_view after =
        end == std::string_view::npos ? std::string_view() : text.substr(end + 5);
    if (after.find_first_not_of("\r\n \t") == std::string_view::npos) {
        *ghost = std::move(read);
        return GhostRead::Plain;
    }
    std::vector<std::string_view> lines;
    local::ForEachLine(after, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    size_t next = 0;
    if (next < lines.size() && lines[next].rfind("player ", 0) == 0) {
        read.player = CleanName(std::string(lines[next++].substr(7)));
    }
    if (next < lines.size() && lines[next].rfind("date ", 0) == 0 &&
        IsDate(lines[next].substr(5))) {
        read.date = std::string(lines[next++].substr(5));
    }
    // The seal covers every byte before its line.
    const size_t sealAt = text.rfind("seal ");
    if (next + 1 != lines.size() || lines[next].rfind("seal ", 0) != 0 ||
        sealAt == std::string_view::npos || (sealAt > 0 && text[sealAt - 1] != '\n') ||
        lines[next].substr(5) != DigestContents({std::string(text.substr(0, sealAt))})) {
        *why = "the file was changed after it was written";
        return GhostRead::Damaged;
    }
    *ghost = std::move(read);
    return GhostRead::Sealed;
}

}  // namespace save
