// The settings file: "key = value" lines, versioned, unknown keys kept. Loaded once at
// start-up; saved in the background whenever the player changes a setting.
#include <charconv>
#include <string_view>

#include "save/save.h"
#include "save/save_local.h"

namespace save {

Settings settings;

namespace {

constexpr long long kMaxSettingsBytes = 64 * 1024;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t* out) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

bool ParseBool(std::string_view text, bool* out) {
    if (text == "true") {
        *out = true;
        return true;
    }
    if (text == "false") {
        *out = false;
        return true;
    }
    return false;
}

const char* BoolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string FormatSettings(const Settings& settings) {
    std::string text = "# Sabulor settings, written by the game when they change.\n";
    text += "version = " + std::to_string(kSettingsVersion) + "\n";
    text += "masterVolume = " + std::to_string(settings.masterVolume) + "\n";
    text += "viewRange = " + std::to_string(settings.viewRange) + "\n";
    text += std::string("fullscreen = ") + BoolText(settings.fullscreen) + "\n";
    text += "renderer = " + settings.renderer + "\n";
    text += std::string("coDriver = ") + BoolText(settings.coDriver) + "\n";
    text += "course = " + settings.course + "\n";
    for (const auto& [key, value] : settings.unknown) {
        text += key + " = " + value + "\n";
    }
    return text;
}

bool ParseSettings(const std::string& text, Settings* settings, std::string* why) {
    Settings read = *settings;
    read.unknown.clear();
    int32_t version = 0;
    int lineNumber = 0;
    const bool ok = local::ForEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        line = Trim(line);
        if (line.empty() || line.front() == '#') {
            return true;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            *why = "line " + std::to_string(lineNumber) + " is not \"key = value\"";
            return false;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        bool good = true;
        if (key == "version") {
            good = ParseInt(value, 1, 1000000, &version);
            if (good && version > kSettingsVersion) {
                *why = "written by a newer game (version " + std::to_string(version) + ")";
                return false;
            }
        } else if (version == 0) {
            *why = "no version line first";
            return false;
        } else if (key == "masterVolume") {
            good = ParseInt(value, 0, 100, &read.masterVolume);
        } else if (key == "viewRange") {
            good = ParseInt(value, 30, 100, &read.viewRange);
        } else if (key == "fullscreen") {
            good = ParseBool(value, &read.fullscreen);
        } else if (key == "coDriver") {
            good = ParseBool(value, &read.coDriver);
        } else if (key == "course") {
            good = !value.empty() && value.size() <= 64 &&
                   value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") ==
                       std::string_view::npos;
            if (good) {
                read.course = std::string(value);
            }
        } else if (key == "renderer") {
            good = value == "auto" || value == "gl" || value == "cpu";
            read.renderer = std::string(value);
        } else if (!key.empty()) {
            read.unknown.emplace_back(std::string(key), std::string(value));
        } else {
            good = false;
        }
        if (!good) {
            *why = "line " + std::to_string(lineNumber) + ": bad value for " + std::string(key);
        }
        return good;
    });
    if (!ok) {
        return false;
    }
    if (version == 0) {
        *why = "empty, or no version line";
        return false;
    }
    *settings = std::move(read);
    return true;
}

Settings LoadSettings() {
    Settings settings;
    const std::string path = SettingsPath();
    if (path.empty()) {
        local::WarnOnce("no config folder",
                        "neither XDG_CONFIG_HOME nor HOME is set; settings are not kept");
        return settings;
    }
    std::string text;
    switch (local::ReadFileLimited(path, kMaxSettingsBytes, &text)) {
        case local::ReadResult::Missing:
            return settings;
        case local::ReadResult::TooLarge:
            local::RefuseBadFile(path, "too large");
            return settings;
        case local::ReadResult::Failed:
            local::WarnOnce("read " + path, "cannot read " + path + "; using default settings");
            return settings;
        case local::ReadResult::Ok:
            break;
    }
    std::string why;
    if (!ParseSettings(text, &settings, &why)) {
        local::RefuseBadFile(path, why);
        return Settings{};
    }
    return settings;
}

void SaveSettings(const Settings& settings) {
    const std::string path = SettingsPath();
    if (!path.empty()) {
        WriteInBackground(path, FormatSettings(settings));
    }
}

}  // namespace save
