// The settings file: "key = value" lines, versioned, unknown keys kept. Loaded once at
// start-up; saved in the background whenever the player changes a setting.
#include <charconv>
#include <mutex>
#include <set>
#include <string_view>

#include "save/save.h"
#include "save/save_local.h"

namespace save {

namespace {

// Returns a view into the caller's text, so it stays valid only as long as that text does. A line
// of nothing but spaces and tabs comes back empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text has to be the number: "12x" stops from_chars before the x and is refused, as are
// an empty text, a leading "+" and a number too big for 32 bits. *out changes only on success, so
// a failed call leaves the earlier value.
bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t* out) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// Exact, lower-case words only: "True", "1" or an empty value return false, which makes Parse
// refuse the whole file.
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

// The keys this game knows, for merging with a file another game changed meanwhile.
// "bind" stands for all the bind.<action> lines, which merge as one.
constexpr const char* kKnownKeys[] = {
    "masterVolume", "viewRange", "fullscreen", "renderer", "coDriver", "course", "coDriverVoice",
    "callTiming",   "captions",  "hud",        "camera",   "ghost",    "bind"};
// Stripped from the key when a binding is read and put back when it is written, so
// settings.bindings holds bare action names.
constexpr std::string_view kBindPrefix = "bind.";

// Each name in kKnownKeys except "coDriver" needs its own branch, both here and in CopyKey: a name
// without one falls through to the last line and is treated as coDriver. Bindings compare as a
// whole, so a different order alone counts as a change.
bool SameKey(const std::string& key, const Settings& a, const Settings& b) {
    if (key == "masterVolume") {
        return a.masterVolume == b.masterVolume;
    }
    if (key == "viewRange") {
        return a.viewRange == b.viewRange;
    }
    if (key == "fullscreen") {
        return a.fullscreen == b.fullscreen;
    }
    if (key == "renderer") {
        return a.renderer == b.renderer;
    }
    if (key == "course") {
        return a.course == b.course;
    }
    if (key == "coDriverVoice") {
        return a.coDriverVoice == b.coDriverVoice;
    }
    if (key == "callTiming") {
        return a.callTiming == b.callTiming;
    }
    if (key == "captions") {
        return a.captions == b.captions;
    }
    if (key == "hud") {
        return a.hud == b.hud;
    }
    if (key == "bind") {
        return a.bindings == b.bindings;
    }
    if (key == "camera") {
        return a.camera == b.camera;
    }
    if (key == "ghost") {
        return a.ghost == b.ghost;
    }
    return a.coDriver == b.coDriver;
}

// The counterpart of SameKey, used when a save lays this run's changes over the file. "bind"
// replaces the whole list, so bindings found in the file are dropped, not mixed in.
void CopyKey(const std::string& key, const Settings& from, Settings* to) {
    if (key == "masterVolume") {
        to->masterVolume = from.masterVolume;
    } else if (key == "viewRange") {
        to->viewRange = from.viewRange;
    } else if (key == "fullscreen") {
        to->fullscreen = from.fullscreen;
    } else if (key == "renderer") {
        to->renderer = from.renderer;
    } else if (key == "course") {
        to->course = from.course;
    } else if (key == "coDriverVoice") {
        to->coDriverVoice = from.coDriverVoice;
    } else if (key == "callTiming") {
        to->callTiming = from.callTiming;
    } else if (key == "captions") {
        to->captions = from.captions;
    } else if (key == "hud") {
        to->hud = from.hud;
    } else if (key == "bind") {
        to->bindings = from.bindings;
    } else if (key == "camera") {
        to->camera = from.camera;
    } else if (key == "ghost") {
        to->ghost = from.ghost;
    } else {
        to->coDriver = from.coDriver;
    }
}

// What this run loaded or saved last, and every key it has changed since start-up: a save
// writes those keys over whatever the file holds then and leaves the rest as it finds it.
std::mutex savedMutex;
// Guarded by savedMutex, like changedKeys. It is the baseline SaveSettings compares with, and it
// moves on when a save is queued, not when the file is written.
Settings lastSaved;
// Only ever grows. With the volume going from 80 to 60 and back to 80, the key stays in the set,
// so the second save still writes 80 over a 60 that the first one put in the file.
std::set<std::string> changedKeys;

// ParseSettings, telling a file of a later version (left alone) from a bad one.
bool Parse(const std::string& text, Settings* settings, std::string* why, bool* newer);

}  // namespace

// The order of the lines matters: version has to precede every other key or Parse refuses the
// file, and the unknown keys come last, so the game's own settings get the room first.
std::string FormatSettings(const Settings& settings) {
    // One rule for every line: it is written only while the file stays within what the reader
    // takes (a longer file would be refused whole next time); what does not fit is left out.
    std::string text;
    size_t dropped = 0;
    const auto add = [&text, &dropped](const std::string& key, const std::string& value) {
        const std::string line = key + " = " + value + "\n";
        // The line's own newline is counted, and a file of exactly kMaxSettingsBytes is still
        // allowed. A line that does not fit is skipped by itself; a shorter one after it may still
        // go in.
        if (text.size() + line.size() > static_cast<size_t>(kMaxSettingsBytes)) {
            ++dropped;
        } else {
            text += line;
        }
    };
    text = "# Sabulor settings, written by the game when they change.\n";
    add("version", std::to_string(kSettingsVersion));
    add("masterVolume", std::to_string(settings.masterVolume));
    add("viewRange", std::to_string(settings.viewRange));
    add("fullscreen", BoolText(settings.fullscreen));
    add("renderer", settings.renderer);
    add("coDriver", BoolText(settings.coDriver));
    add("course", settings.course);
    add("coDriverVoice", BoolText(settings.coDriverVoice));
    add("callTiming", settings.callTiming);
    add("captions", BoolText(settings.captions));
    add("hud", settings.hud);
    add("camera", settings.camera);
    add("ghost", settings.ghost);
    for (const auto& [action, controls] : settings.bindings) {
        add(std::string(kBindPrefix) + action, controls);
    }
    // Keys this game does not know go back with the text they were read with, so a load followed
    // by a save does not lose them.
    for (const auto& [key, value] : settings.unknown) {
        add(key, value);
    }
    if (dropped > 0) {
        local::WarnOnce("settings too long", "settings: " + std::to_string(dropped) +
                                                 " lines left out to keep the file under " +
                                                 std::to_string(kMaxSettingsBytes) + " bytes");
    }
    return text;
}

// For callers that need only success or failure: a file of a later version is simply false here,
// with the reason in why.
bool ParseSettings(const std::string& text, Settings* settings, std::string* why) {
    bool newer = false;
    return Parse(text, settings, why, &newer);
}

namespace {

// Works on a copy and hands it over only at the end, so on failure *settings is as it was. Keys
// absent from the file keep the caller's values, except bindings and unknown keys, which come from
// the file alone. *newer is only ever set to true, so callers start it at false.
bool Parse(const std::string& fileText, Settings* settings, std::string* why, bool* newer) {
    const std::string text(local::WithoutBom(fileText));
    Settings read = *settings;
    read.unknown.clear();
    read.bindings.clear();
    // 0 means no version line seen yet; the range given to ParseInt starts at 1, so a file cannot
    // produce it.
    int32_t version = 0;
    int lineNumber = 0;
    const bool ok = local::ForEachLine(text, [&](std::string_view line) {
        // Blank lines and comments are counted too, so the number in a warning matches what an
        // editor shows.
        ++lineNumber;
        line = Trim(line);
        // A "#" starts a comment only at the beginning of a line: in "hud = full # big" it belongs
        // to the value, which is then refused.
        if (line.empty() || line.front() == '#') {
            return true;
        }
        // The first "=" splits the line, so a value may contain more of them: "bind.horn = a=b"
        // gives the value "a=b".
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
            // Checked before any later line is judged, because a newer format may hold values this
            // game would call bad, and the file would then be refused instead of left alone.
            if (good && version > kSettingsVersion) {
                *why = "written by a newer game (version " + std::to_string(version) + ")";
                *newer = true;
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
            // 1 to 64 characters from this set, so no dot, slash, space or capital letter gets
            // into course.
            good = !value.empty() && value.size() <= 64 &&
                   value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") ==
                       std::string_view::npos;
            if (good) {
                read.course = std::string(value);
            }
        } else if (key == "camera") {
            good = value == "cockpit" || value == "chase" || value == "bumper";
            if (good) {
                read.camera = std::string(value);
            }
        } else if (key == "ghost") {
            good = value == "off" || value == "map" || value == "car";
            if (good) {
                read.ghost = std::string(value);
            }
        } else if (key == "renderer") {
            good = value == "auto" || value == "gl" || value == "cpu";
            // Stored even when bad, which does no harm: the false result ends the parse and the
            // copy is thrown away.
            read.renderer = std::string(value);
        } else if (key == "coDriverVoice") {
            good = ParseBool(value, &read.coDriverVoice);
        } else if (key == "captions") {
            good = ParseBool(value, &read.captions);
        } else if (key == "callTiming") {
            good = value == "early" || value == "normal" || value == "late";
            read.callTiming = std::string(value);
        } else if (key == "hud") {
            good = value == "full" || value == "classic";
            read.hud = std::string(value);
        } else if (key.substr(0, kBindPrefix.size()) == kBindPrefix &&
                   key.size() > kBindPrefix.size()) {
            // What a binding means is the input module's to judge: an unreadable one costs
            // that binding only, never the file.
            read.bindings.emplace_back(std::string(key.substr(kBindPrefix.size())),
                                       std::string(value));
        } else if (!key.empty()) {
            // An empty value is kept as well. A bare "bind." with no action name also lands here,
            // since the branch above wants at least one character after the prefix.
            read.unknown.emplace_back(std::string(key), std::string(value));
        } else {
            // A line such as "= 5", with nothing before the sign, makes the file bad.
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
    // Reached by a file that is empty or holds only blank lines and comments: no line failed, but
    // none gave a version.
    if (version == 0) {
        *why = "empty, or no version line";
        return false;
    }
    *settings = std::move(read);
    return true;
}

}  // namespace

// Always returns usable settings: whatever goes wrong with the file, the defaults are used. The
// result also becomes the baseline for SaveSettings, so this has to run before the first save;
// otherwise changes are measured against the defaults.
Settings LoadSettings() {
    Settings settings;
    const std::string path = SettingsPath();
    if (path.empty()) {
        local::WarnOnce("no config folder",
                        "neither XDG_CONFIG_HOME nor HOME is set; settings are not kept");
        return settings;
    }
    std::string text;
    std::string why;
    bool newer = false;
    switch (local::ReadFileLimited(path, kMaxSettingsBytes, &text)) {
        // The normal case on a first start: defaults, with no warning.
        case local::ReadResult::Missing:
            break;
        case local::ReadResult::TooLarge:
            local::RefuseBadFile(path, "too large");
            break;
        case local::ReadResult::NotAFile:
            local::RefuseBadFile(path, "not a regular file");
            break;
        // The file may be fine but unreadable just now, so it is not moved aside as a bad one is.
        case local::ReadResult::Failed:
            local::WarnOnce("read " + path, "cannot read " + path + "; using default settings");
            break;
        case local::ReadResult::Ok:
            if (!Parse(text, &settings, &why, &newer)) {
                if (newer) {
                    // Also marks the path, which makes every later SaveSettings in this run return
                    // at once.
                    local::LeaveNewerFile(path, why);
                } else {
                    local::RefuseBadFile(path, why);
                }
                settings = Settings{};
            }
            break;
    }
    // Taken only after the file has been read and parsed, so the lock is never held during disk
    // access.
    std::lock_guard<std::mutex> lock(savedMutex);
    lastSaved = settings;
    return settings;
}

// Works out under the lock which keys this run has changed, then queues a merge that does the file
// work later. Nothing is reported back to the caller.
void SaveSettings(const Settings& settings) {
    const std::string path = SettingsPath();
    if (path.empty() || local::IsLeftForNewerGame(path)) {
        return;
    }
    std::set<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(savedMutex);
        for (const char* key : kKnownKeys) {
            if (!SameKey(key, settings, lastSaved)) {
                changedKeys.insert(key);
            }
        }
        lastSaved = settings;
        // A copy, because the queued merge runs after the lock is released and another save may
        // extend the set by then.
        keys = changedKeys;
    }
    local::MergeInBackground(
        path, kMaxSettingsBytes,
        [path, keys, ours = settings](const std::string& current, bool exists, std::string* bytes) {
            // Used whole when there is no file or the present one cannot be parsed; otherwise
            // replaced by the file's content just below.
            Settings merged = ours;
            std::string why;
            bool newer = false;
            Settings onDisk;
            // If this run changed only masterVolume to 70 and another game meanwhile wrote hud =
            // classic, the result has both: the file's settings are the base and only the keys in
            // the set are copied over them. Unknown keys come from the file too.
            if (exists && Parse(current, &onDisk, &why, &newer)) {
                merged = onDisk;
                for (const std::string& key : keys) {
                    CopyKey(key, ours, &merged);
                }
            } else if (newer) {
                local::LeaveNewerFile(path, why);  // a newer game wrote it meanwhile
                return false;
            }
            *bytes = FormatSettings(merged);
            return true;
        });
}

}  // namespace save
