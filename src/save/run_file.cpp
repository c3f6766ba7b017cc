// Run files: a lap as the drive command of every tick, run-length coded. The body is shared
// with the course record of format 3, which keeps its lap this way.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "save/save.h"
#include "save/save_local.h"

namespace save {
namespace {

// ParseRun compares this with the whole first word of a file, and kRunFormat with the second, so a
// first line is exactly "sabulor-run 1".
constexpr const char* kRunMagic = "sabulor-run";
constexpr int kRunFormat = 1;

// The whitespace-separated words of a line, each read as a whole integer.
std::vector<std::string_view> Split(std::string_view line) {
    // The words are views into the caller's text, not copies, so they must not outlive it.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        // Blanks at the end of a line leave i equal to start, so no empty word is added and
        // callers can rely on the word count.
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Reads the whole word or nothing: from_chars takes no leading blank or plus sign, the end check
// refuses "12x", and a number too big for 64 bits comes back as an error. On false, value keeps
// what it held.
bool Int(std::string_view word, int64_t low, int64_t high, int64_t* value) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

// Lower-case hex only. The limit of 64 characters also keeps the course line within
// FormatRunBody's fixed buffer.
bool IsDigest(std::string_view word) {
    if (word.empty() || word.size() > 64) {
        return false;
    }
    for (const char c : word) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The letter of a command of whole values: 'a' + throttle * 6 + brake * 3 + steer + 1, or 0.
char CommandLetter(const RunCommand& c) {
    const bool whole = (c.throttle == 0 || c.throttle == kCommandUnits) &&
                       (c.brake == 0 || c.brake == kCommandUnits) &&
                       (c.steer == 0 || c.steer == kCommandUnits || c.steer == -kCommandUnits);
    if (!whole) {
        return 0;
    }
    // Full throttle with straight wheels gives 6 + 0 + 1 = 7, 'h'; nothing pressed gives 1, 'b'.
    // The twelve combinations fill 'a' to 'l', the range ParseToken accepts.
    const int index = (c.throttle != 0 ? 6 : 0) + (c.brake != 0 ? 3 : 0) +
                      (c.steer > 0   ? 2
                       : c.steer < 0 ? 0
                                     : 1);
    return static_cast<char>('a' + index);
}

// "<count><letter>" or "<count>(<throttle>,<brake>,<steer>)", the count optional.
bool ParseToken(std::string_view token, int64_t* count, RunCommand* command) {
    size_t digits = 0;
    while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') {
        ++digits;
    }
    // A count of 0 is refused. Without digits count is not written, so the caller must set it to 1
    // beforehand.
    if (digits > 0 && !Int(token.substr(0, digits), 1, kMaxRunTicks, count)) {
        return false;
    }
    const std::string_view rest = token.substr(digits);
    if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'l') {
        // Undoes CommandLetter: 'l' is 11, so throttle is full, 11 % 6 = 5 means full brake, and
        // 11 % 3 - 1 = 1 means full right.
        const int index = rest[0] - 'a';
        command->throttle = index >= 6 ? kCommandUnits : 0;
        command->brake = index % 6 >= 3 ? kCommandUnits : 0;
        command->steer = static_cast<int16_t>((index % 3 - 1) * kCommandUnits);
        return true;
    }
    // The shortest form, "(0,0,0)", has seven characters.
    if (rest.size() < 7 || rest.front() != '(' || rest.back() != ')') {
        return false;
    }
    const std::string_view inside = rest.substr(1, rest.size() - 2);
    const size_t first = inside.find(',');
    const size_t second = first == std::string_view::npos ? first : inside.find(',', first + 1);
    int64_t t = 0, b = 0, s = 0;
    // The test of second comes first because the positions are used only when both commas exist. A
    // third comma stays in the last part, where Int refuses it.
    if (second == std::string_view::npos || !Int(inside.substr(0, first), 0, kCommandUnits, &t) ||
        !Int(inside.substr(first + 1, second - first - 1), 0, kCommandUnits, &b) ||
        !Int(inside.substr(second + 1), -kCommandUnits, kCommandUnits, &s)) {
        return false;
    }
    *command =
        RunCommand{static_cast<uint16_t>(t), static_cast<uint16_t>(b), static_cast<int16_t>(s)};
    return true;
}

}  // namespace

namespace local {

std::string FormatRunBody(const Run& run) {
    std::string text;
    text.reserve(160 + run.commands.size() / 4);
    // Large enough for the five header lines of any run ParseRunBody accepts: with a 64-character
    // course key and every number at its longest they take 157 characters and the closing zero.
    // Raising one of those limits means enlarging this too.
    char line[160];
    std::snprintf(line, sizeof line,
                  "course %s\nsimulation %d\nlap %d %d %d\nstate %016" PRIx64 "\nticks %zu\n",
                  run.courseKey.c_str(), run.simulationVersion, run.lapStartTick, run.lapEndTick,
                  run.lapMs, run.stateHash, run.commands.size());
    text += line;
    // Runs of equal commands, a dozen to a line: the count (left out when 1), then a letter for
    // a command of whole pedals and whole steering (what keys give), else the three values.
    size_t onLine = 0;
    // The step is i = j at the end of the body, so each pass handles one whole run of equal
    // commands: 300 ticks of 'h' become "300h".
    for (size_t i = 0; i < run.commands.size();) {
        size_t j = i + 1;
        while (j < run.commands.size() && run.commands[j] == run.commands[i]) {
            ++j;
        }
        const RunCommand& c = run.commands[i];
        char* end = line;
        // For a single command end stays at the start of line, and the command overwrites what the
        // previous pass left there.
        if (j - i > 1) {
            end += std::snprintf(line, sizeof line, "%zu", j - i);
        }
        const char letter = CommandLetter(c);
        if (letter != 0) {
            *end++ = letter;
            *end = '\0';
        } else {
            std::snprintf(end, static_cast<size_t>(line + sizeof line - end), "(%d,%d,%d)",
                          c.throttle, c.brake, c.steer);
        }
        text += line;
        // A line ends after every sixteenth token and after the last one, so whatever follows the
        // body, such as the end line, starts on a line of its own.
        text += ++onLine % 16 == 0 || j == run.commands.size() ? '\n' : ' ';
        i = j;
    }
    return text;
}

// Reads from lines[*next] on and leaves next at the line after the last command, where the caller
// continues. run is assigned only when the whole body is sound.
bool ParseRunBody(const std::vector<std::string_view>& lines, size_t* next, Run* run,
                  std::string* why) {
    // next has already moved past the line just read, so its zero-based value is that line's
    // number counted from 1.
    const auto fail = [&](const std::string& reason) {
        *why = "line " + std::to_string(*next) + ": " + reason;
        return false;
    };
    // Past the last line this gives no words, so the size check in each step below fails before
    // any word is touched.
    const auto line = [&]() {
        return *next < lines.size() ? Split(lines[(*next)++]) : std::vector<std::string_view>();
    };
    Run read;
    int64_t a = 0, b = 0, c = 0;
    std::vector<std::string_view> w = line();
    if (w.size() != 2 || w[0] != "course" || !IsDigest(w[1])) {
        return fail("no course digest");
    }
    read.courseKey = std::string(w[1]);
    w = line();
    if (w.size() != 2 || w[0] != "simulation" || !Int(w[1], 1, 1 << 30, &a)) {
        return fail("no simulation version");
    }
    read.simulationVersion = static_cast<int32_t>(a);
    w = line();
    if (w.size() != 4 || w[0] != "lap" || !Int(w[1], 0, kMaxRunTicks, &a) ||
        !Int(w[2], 0, kMaxRunTicks, &b) || !Int(w[3], 1, kMaxLapMs, &c) || b <= a) {
        return fail("bad lap line");
    }
    read.lapStartTick = static_cast<int32_t>(a);
    read.lapEndTick = static_cast<int32_t>(b);
    read.lapMs = static_cast<int32_t>(c);
    w = line();
    uint64_t hash = 0;
    // Sixteen hex digits cannot overflow 64 bits, so checking that all were consumed is enough.
    if (w.size() != 2 || w[0] != "state" || w[1].size() != 16 ||
        std::from_chars(w[1].data(), w[1].data() + 16, hash, 16).ptr != w[1].data() + 16) {
        return fail("bad state line");
    }
    read.stateHash = hash;
    w = line();
    if (w.size() != 2 || w[0] != "ticks" || !Int(w[1], 1, kMaxRunTicks, &a)) {
        return fail("bad tick count (at most " + std::to_string(kMaxRunTicks) + ")");
    }
    const size_t ticks = static_cast<size_t>(a);
    if (read.lapEndTick != static_cast<int32_t>(ticks)) {
        return fail("the lap does not end on the last tick");
    }
    // The tick count was limited to kMaxRunTicks above, so a file cannot ask for more memory than
    // an hour of commands needs.
    read.commands.reserve(ticks);
    while (read.commands.size() < ticks) {
        if (*next >= lines.size()) {
            return fail("the commands end before their ticks");
        }
        for (const std::string_view token : Split(lines[(*next)++])) {
            RunCommand command;
            int64_t count = 1;
            // The counts must add up to ticks exactly: with 10 ticks and 8 read, "3h" is refused,
            // as is a further token on the line once the total is reached.
            if (!ParseToken(token, &count, &command) ||
                count > static_cast<int64_t>(ticks - read.commands.size())) {
                return fail("bad command \"" + std::string(token.substr(0, 24)) + "\"");
            }
            read.commands.insert(read.commands.end(), static_cast<size_t>(count), command);
        }
    }
    *run = std::move(read);
    return true;
}

}  // namespace local

std::string FormatRun(const Run& run) {
    return std::string(kRunMagic) + " " + std::to_string(kRunFormat) + "\n" +
           local::FormatRunBody(run) + "end\n";
}

// ParseGhost tells its results apart by the opening words of the reasons set here ("not a run",
// "too large", "written by a newer game"), so rewording them changes what it returns.
bool ParseRun(const std::string& fileText, Run* run, std::string* why) {
    if (static_cast<long long>(fileText.size()) > kMaxRunBytes) {
        *why = "too large (" + std::to_string(fileText.size()) + " bytes, at most " +
               std::to_string(kMaxRunBytes) + ")";
        return false;
    }
    const std::string_view text = local::WithoutBom(fileText);
    std::vector<std::string_view> lines;
    local::ForEachLine(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    const std::vector<std::string_view> head =
        lines.empty() ? std::vector<std::string_view>() : Split(lines[0]);
    int64_t format = 0;
    if (head.size() != 2 || head[0] != kRunMagic || !Int(head[1], 1, 1 << 30, &format)) {
        *why = "not a run";
        return false;
    }
    // Checked before the body, so that a newer format is reported as newer and not as a broken
    // line.
    if (format > kRunFormat) {
        *why = "written by a newer game (run format " + std::to_string(format) + ")";
        return false;
    }
    size_t next = 1;
    if (!local::ParseRunBody(lines, &next, run, why)) {
        return false;
    }
    // Lines after this one are not looked at, which lets a ghost's player, date and seal lines
    // follow the run.
    if (next >= lines.size() || lines[next] != "end") {
        *why = "line " + std::to_string(next + 1) + ": no end line";
        return false;
    }
    return true;
}

bool ReadRunFile(const std::string& path, Run* run, std::string* why) {
    std::string text;
    // The limit is twice that of a run file because a record may be longer; ParseRun still holds a
    // plain run to kMaxRunBytes.
    switch (local::ReadFileLimited(path, kMaxRunBytes + (4LL << 20), &text)) {
        case local::ReadResult::Ok:
            break;
        case local::ReadResult::Missing:
            *why = "no such file";
            return false;
        case local::ReadResult::TooLarge:
            *why = "too large";
            return false;
        case local::ReadResult::NotAFile:
            *why = "not a regular file";
            return false;
        case local::ReadResult::Failed:
            *why = "cannot be read";
            return false;
    }
    const std::string_view body = local::WithoutBom(text);
    if (body.rfind("sabulor-record", 0) != 0) {
        return ParseRun(text, run, why);
    }
    // A record: its checkpoint count is on its third line.
    const size_t at = body.find("\ncheckpoints ");
    // Stays -1 when the line is missing or holds no number, since from_chars then leaves count
    // alone.
    int count = -1;
    if (at != std::string_view::npos) {
        // 13 is the length of "\ncheckpoints ".
        const char* first = body.data() + at + 13;
        std::from_chars(first, body.data() + body.size(), count);
    }
    CourseRecord record;
    // ParseRecord wants the course's checkpoint count; no course is known here, so the file's own
    // number is passed.
    if (count < 0 || !ParseRecord(text, count, &record, why)) {
        *why = count < 0 ? std::string("not a course record") : *why;
        return false;
    }
    if (record.run.commands.empty()) {
        *why = "a record without a run (written before runs were kept)";
        return false;
    }
    *run = std::move(record.run);
    return true;
}

}  // namespace save
