// The course record file: the record lap's time, its checkpoint splits and its path. Loaded at
// start-up; saved in the background at the end of a lap that beats it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "save/save.h"
#include "save/save_local.h"

namespace save {
namespace {

// Turns a course record into lines of text and back, and merges it with the file on disk when
// saving. LoadRecord reads the file and hands its text to Parse; SaveRecord queues a merge that
// parses the current file again, keeps the better parts of both and writes them with FormatRecord.
// FormatRecord picks the format number from what the record holds, and Parse reads the lines in
// the same order, so a change to one needs the same change in the other. Nothing here throws away
// a file of a newer format: it is left in place and saving to it is skipped.
constexpr const char* kMagic = "sabulor-record";
// The longest file a sound record can be: every sample line at its widest, with room to spare.
constexpr long long kMaxRecordBytes =
    96LL * kMaxPathSamples + 64LL * kMaxCheckpoints + kMaxRunBytes + 4096;
constexpr float kMaxCoordinate = 1.0e7f;  // far outside any world, but finite

// Reads the whitespace-separated words of one line.
class Words {
public:
    // Only a view is kept, so the text behind the line must outlive this object and the words it
    // hands out.
    explicit Words(std::string_view line) : rest_(line) {}

    bool Next(std::string_view* word) {
        while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t')) {
            rest_.remove_prefix(1);
        }
        if (rest_.empty()) {
            return false;
        }
        size_t end = 0;
        while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != '\t') {
            ++end;
        }
        *word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return true;
    }

    bool Int(int64_t* value) {
        std::string_view word;
        if (!Next(&word)) {
            return false;
        }
        // from_chars stops at the first character that is no digit, so comparing the end refuses
        // "12ms"; a number too large for int64_t comes back as an error.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
        return error == std::errc() && end == word.data() + word.size();
    }

    bool Float(float* value) {
        std::string_view word;
        if (!Next(&word)) {
            return false;
        }
#ifdef __cpp_lib_to_chars
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
        return error == std::errc() && end == word.data() + word.size() && std::isfinite(*value);
#else
        // A standard library without floating-point from_chars (Emscripten's): strtof, which
        // reads the same numbers in the C locale the game never changes.
        const std::string copy(word);
        char* end = nullptr;
        *value = std::strtof(copy.c_str(), &end);
        // strtof takes more than from_chars does: a leading plus, hexadecimal, infinity and nan.
        // These checks refuse them, so a file is judged alike on both kinds of library.
        return !copy.empty() && copy[0] != '+' && end == copy.c_str() + copy.size() &&
               std::isfinite(*value) && copy.find_first_of("xXnNiI") == std::string::npos;
#endif
    }

    // Takes a word off the line when there is one, so it belongs after the last value has been
    // read.
    bool Done() {
        std::string_view word;
        return !Next(&word);
    }

    // "<keyword> <int>" with the int in low..high.
    bool Field(std::string_view keyword, int64_t low, int64_t high, int64_t* value) {
        std::string_view word;
        // The number is stored before its range is checked, so after a false return *value may
        // hold the refused number.
        return Next(&word) && word == keyword && Int(value) && *value >= low && *value <= high &&
               Done();
    }

private:
    std::string_view rest_;
};

// Declared ahead because ParseRecord, outside the unnamed namespace, calls it before its
// definition further down.
bool Parse(const std::string& fileText, int checkpointCount, CourseRecord* record, std::string* why,
           bool* newer);

// The medal's word in a record file.
const char* MedalWord(Medal medal) {
    // Without a default label the compiler can warn when a new medal has no word here. The words
    // are part of the file format: Parse finds a medal by comparing with them.
    switch (medal) {
        case Medal::Author:
            return "author";
        case Medal::Gold:
            return "gold";
        case Medal::Silver:
            return "silver";
        case Medal::Bronze:
            return "bronze";
        case Medal::None:
            break;
    }
    return "none";
}

}  // namespace

// Builds the whole file in memory. splitMs needs an unused entry 0 before the checkpoints, so 3
// checkpoints mean 4 entries and the header says 3.
std::string FormatRecord(const CourseRecord& record) {
    std::string text;
    text.reserve(64 + record.splitMs.size() * 24 + record.path.size() * 56);
    // Ample for a sample within Parse's limits: eight values such as -10000000.0 and -360.0 take
    // at most 57 characters, and their separators make it 65.
    char line[192];
    // A lap with its run is kept as the run (format 3): its path is driven again on loading.
    const bool withRun = !record.run.commands.empty();
    // Format 4 adds the best sectors and the medal to format 3; a record with neither stays 3.
    const bool format4 = withRun && (!record.bestSectorMs.empty() || record.medal != Medal::None);
    // No run gives format 2, which has no place for best sectors or a medal; a run alone gives 3,
    // and a run with either of them gives kRecordVersion.
    std::snprintf(line, sizeof line, "%s %d\nlap %d\ncheckpoints %d\n", kMagic,
                  withRun ? (format4 ? kRecordVersion : 3) : 2, record.lapMs,
                  static_cast<int>(record.splitMs.size()) - 1);
    text += line;
    for (size_t i = 1; i < record.splitMs.size(); ++i) {
        std::snprintf(line, sizeof line, "split %d %d\n", static_cast<int>(i), record.splitMs[i]);
        text += line;
    }
    // With a run the sample count is written as 0, so Parse goes straight from this line to the
    // run's body.
    std::snprintf(line, sizeof line, "interval %d\nsamples %d\n", record.intervalMs,
                  withRun ? 0 : static_cast<int>(record.path.size()));
    text += line;
    if (withRun) {
        text += local::FormatRunBody(record.run);
        if (!record.bestSectorMs.empty()) {
            text += "sectors";
            for (const int32_t ms : record.bestSectorMs) {
                std::snprintf(line, sizeof line, " %d", ms);
                text += line;
            }
            text += "\n";
        }
        if (record.medal != Medal::None) {
            text += std::string("medal ") + MedalWord(record.medal) + "\n";
        }
        text += "end\n";
        return text;
    }
    // Path and replay are paired by index. When their sizes differ, zeros are written for the
    // replay values, so a sample line still has the eight numbers that format 2 needs.
    const bool replay = record.replay.size() == record.path.size();
    for (size_t k = 0; k < record.path.size(); ++k) {
        const PathSample& sample = record.path[k];
        const ReplaySample state = replay ? record.replay[k] : ReplaySample{};
        // to_chars: the same text as "%.1f", several times faster for a long path.
        char* end = line;
        for (const float value : {sample.x, sample.z, sample.heading, state.speed, state.steer,
                                  state.pitch, state.roll, state.throttle}) {
#ifdef __cpp_lib_to_chars
            end =
                std::to_chars(end, line + sizeof line - 2, value, std::chars_format::fixed, 1).ptr;
#else
            end += std::snprintf(end, static_cast<size_t>(line + sizeof line - 2 - end), "%.1f",
                                 static_cast<double>(value));
#endif
            *end++ = ' ';
        }
        // The space after the last value becomes the line's end. Nothing is terminated with a zero
        // here, so the append goes by the two pointers.
        end[-1] = '\n';
        text.append(line, end);
    }
    text += "end\n";
    return text;
}

bool ParseRecord(const std::string& text, int checkpointCount, CourseRecord* record,
                 std::string* why) {
    bool newer = false;
    return Parse(text, checkpointCount, record, why, &newer);
}

namespace {

// Fills a local record and moves it out only at the very end, so a failure leaves *record as it
// was. *newer is set but not cleared here; the caller must start it at false.
bool Parse(const std::string& fileText, int checkpointCount, CourseRecord* record, std::string* why,
           bool* newer) {
    const std::string_view text = local::WithoutBom(fileText);
    std::vector<std::string_view> lines;
    // The lines are views into fileText, not copies, and are good only while that string lives.
    local::ForEachLine(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    size_t next = 0;
    // Past the end this gives an empty line, which fails the check of whatever was expected there,
    // so a short file needs no test at every step.
    const auto line = [&]() { return next < lines.size() ? lines[next++] : std::string_view(); };
    const auto fail = [&](const std::string& reason) {
        *why = reason;
        return false;
    };

    if (text.empty()) {
        return fail("empty");
    }
    int64_t version = 0;
    {
        Words words(line());
        std::string_view magic;
        if (!words.Next(&magic) || magic != kMagic || !words.Int(&version) || !words.Done()) {
            return fail("not a course record");
        }
        // Checked before any other line is read, since a newer format may differ from here on; the
        // caller must be able to tell such a file from a damaged one.
        if (version > kRecordVersion) {
            *newer = true;
            return fail("written by a newer game (version " + std::to_string(version) + ")");
        }
        if (version < 1) {
            return fail("bad version");
        }
    }
    CourseRecord read;
    int64_t value = 0;
    if (!Words(line()).Field("lap", 1, kMaxLapMs, &value)) {
        return fail("line " + std::to_string(next) + ": no sound lap time");
    }
    read.lapMs = static_cast<int32_t>(value);
    if (!Words(line()).Field("checkpoints", 0, kMaxCheckpoints, &value)) {
        return fail("line " + std::to_string(next) + ": no sound checkpoint count");
    }
    if (value != checkpointCount) {
        return fail("made for a course of " + std::to_string(value) + " checkpoints, not " +
                    std::to_string(checkpointCount));
    }
    // -1 marks a split not read yet. The lines may come in any order, but a repeated index is
    // refused, so checkpointCount good lines fill every entry from 1 up; entry 0 stays -1.
    read.splitMs.assign(static_cast<size_t>(checkpointCount) + 1, -1);
    for (int i = 0; i < checkpointCount; ++i) {
        Words words(line());
        std::string_view keyword;
        int64_t index = 0;
        int64_t ms = 0;
        // The index is checked against its range before it is used on splitMs; the order of these
        // tests matters.
        if (!words.Next(&keyword) || keyword != "split" || !words.Int(&index) || !words.Int(&ms) ||
            !words.Done() || index < 1 || index > checkpointCount ||
            read.splitMs[static_cast<size_t>(index)] != -1) {
            return fail("line " + std::to_string(next) + ": bad split");
        }
        // Every checkpoint is reached inside the lap (at 0 when it was passed on the way to the
        // start line before the clock started).
        if (ms < 0 || ms > read.lapMs) {
            return fail("line " + std::to_string(next) + ": split out of order with the lap");
        }
        read.splitMs[static_cast<size_t>(index)] = static_cast<int32_t>(ms);
    }
    // The lower limit also keeps the division for the sample count below away from zero.
    if (!Words(line()).Field("interval", 10, 1000, &value)) {
        return fail("line " + std::to_string(next) + ": bad sample interval");
    }
    read.intervalMs = static_cast<int32_t>(value);
    // The path covers the lap at most once (one sample at lap time 0, one per interval).
    const int64_t most = std::min<int64_t>(kMaxPathSamples, read.lapMs / read.intervalMs + 1);
    // A lap of 60000 ms at an interval of 100 allows 60000 / 100 + 1 = 601 samples, unless
    // kMaxPathSamples is lower.
    if (!Words(line()).Field("samples", 0, most, &value)) {
        return fail("line " + std::to_string(next) + ": bad sample count");
    }
    // Compared with the lines really there before anything is resized, so a false count cannot ask
    // for memory the file does not back. The extra one is the end line.
    if (lines.size() < next + static_cast<size_t>(value) + 1) {
        return fail("truncated");
    }
    read.path.resize(static_cast<size_t>(value));
    // Format 1 has only x, z and heading on a sample line, so its replay stays empty.
    if (version >= 2) {
        read.replay.resize(static_cast<size_t>(value));
    }
    for (size_t k = 0; k < read.path.size(); ++k) {
        PathSample& sample = read.path[k];
        Words words(line());
        if (!words.Float(&sample.x) || !words.Float(&sample.z) || !words.Float(&sample.heading) ||
            std::fabs(sample.x) > kMaxCoordinate || std::fabs(sample.z) > kMaxCoordinate ||
            std::fabs(sample.heading) > 360.0f) {
            return fail("line " + std::to_string(next) + ": bad path sample");
        }
        if (version >= 2) {
            ReplaySample& state = read.replay[k];
            if (!words.Float(&state.speed) || !words.Float(&state.steer) ||
                !words.Float(&state.pitch) || !words.Float(&state.roll) ||
                !words.Float(&state.throttle) || std::fabs(state.speed) > 1000.0f ||
                std::fabs(state.steer) > 90.0f || std::fabs(state.pitch) > 180.0f ||
                std::fabs(state.roll) > 180.0f || state.throttle < 0.0f ||
                state.throttle > 100.0f) {
                return fail("line " + std::to_string(next) + ": bad replay sample");
            }
        }
        if (!words.Done()) {
            return fail("line " + std::to_string(next) + ": bad path sample");
        }
    }
    if (version >= 3) {
        std::string runWhy;
        // next is passed by address so that reading can carry on behind the run's lines.
        if (!local::ParseRunBody(lines, &next, &read.run, &runWhy)) {
            return fail("run: " + runWhy);
        }
        // The lap time stands in the file twice, and SaveRecord compares records by the lap line
        // alone, so the two must agree.
        if (read.run.lapMs != read.lapMs) {
            return fail("the run's lap time is not the record's");
        }
    }
    // Format 4: the best sectors and the medal, each at most once, before the end line.
    bool sectors = false;
    bool medal = false;
    // Looks at the line without taking it, so "end" is left for the final check. An unknown
    // keyword, or a second sectors or medal line, ends in the last branch and is refused.
    while (version >= 4 && next < lines.size() && lines[next] != "end") {
        Words words(line());
        std::string_view keyword;
        words.Next(&keyword);
        if (keyword == "sectors" && !sectors) {
            sectors = true;
            read.bestSectorMs.assign(static_cast<size_t>(checkpointCount) + 1, -1);
            // Exactly one number more than there are checkpoints: 3 checkpoints need 4 sectors. -1
            // is accepted beside real times.
            for (int32_t& ms : read.bestSectorMs) {
                if (!words.Int(&value) || value < -1 || value > kMaxLapMs) {
                    return fail("line " + std::to_string(next) + ": bad sectors");
                }
                ms = static_cast<int32_t>(value);
            }
            if (!words.Done()) {
                return fail("line " + std::to_string(next) + ": bad sectors");
            }
        } else if (keyword == "medal" && !medal) {
            medal = true;
            std::string_view name;
            words.Next(&name);
            // A word that matches none of the four leaves the medal at None, which is refused
            // below; so "medal none" is an error, and no medal is told by leaving the line out.
            for (const Medal m : {Medal::Bronze, Medal::Silver, Medal::Gold, Medal::Author}) {
                read.medal = name == MedalWord(m) ? m : read.medal;
            }
            if (read.medal == Medal::None || !words.Done()) {
                return fail("line " + std::to_string(next) + ": bad medal");
            }
        } else {
            return fail("line " + std::to_string(next) + ": no end line");
        }
    }
    if (!sectors) {
        // An older record: its own lap's sectors are the best known.
        read.bestSectorMs = SectorTimes(read.splitMs, read.lapMs);
    }
    // A file cut off between two whole lines is caught here. Whatever follows the end line is not
    // looked at.
    if (line() != "end") {
        return fail("line " + std::to_string(next) + ": no end line");
    }
    *record = std::move(read);
    return true;
}

}  // namespace

// Every failure gives a default record, so a caller cannot tell a missing file from a refused one;
// the difference shows only in the warnings.
CourseRecord LoadRecord(const std::string& courseKey, int checkpointCount) {
    const std::string path = RecordPath(courseKey);
    // The path is also empty for an empty course key, which is no fault of the environment and
    // gets no warning.
    if (path.empty()) {
        if (!courseKey.empty()) {
            local::WarnOnce("no data folder",
                            "neither XDG_DATA_HOME nor HOME is set; records are not kept");
        }
        return CourseRecord{};
    }
    std::string text;
    switch (local::ReadFileLimited(path, kMaxRecordBytes, &text)) {
        case local::ReadResult::Missing:
            return CourseRecord{};
        case local::ReadResult::TooLarge:
            local::RefuseBadFile(path, "too large");
            return {};
        case local::ReadResult::NotAFile:
            local::RefuseBadFile(path, "not a regular file");
            return {};
        case local::ReadResult::Failed:
            // The file may be sound and only unreadable just now, so unlike a refused one it is
            // not moved aside.
            local::WarnOnce("read " + path, "cannot read " + path + "; no record");
            return CourseRecord{};
        case local::ReadResult::Ok:
            break;
    }
    CourseRecord record;
    std::string why;
    bool newer = false;
    if (!Parse(text, checkpointCount, &record, &why, &newer)) {
        if (newer) {
            // Besides the warning this remembers the path, and SaveRecord then returns early for
            // it.
            local::LeaveNewerFile(path, why);
        } else {
            local::RefuseBadFile(path, why);
        }
        return CourseRecord{};
    }
    return record;
}

// Returns before the file is written when there is a writer thread. A save still waiting for the
// same path is replaced by this one, so the record passed must already hold everything worth
// keeping.
void SaveRecord(const std::string& courseKey, const CourseRecord& record) {
    const std::string path = RecordPath(courseKey);
    if (path.empty() || local::IsLeftForNewerGame(path)) {
        return;
    }
    const int checkpointCount = static_cast<int>(record.splitMs.size()) - 1;
    // The merge may run later on the writer thread, so it captures copies and must not refer to
    // the caller's objects. It runs under the folder's lock, so the file it compares with cannot
    // be changed by another game's save before the write.
    local::MergeInBackground(
        path, kMaxRecordBytes,
        [path, checkpointCount, copy = record](const std::string& current, bool exists,
                                               std::string* bytes) {
            CourseRecord onDisk;
            std::string why;
            bool newer = false;
            // The file is parsed afresh because it may have changed since loading. A missing,
            // unreadable or damaged file gives false, and the new record then replaces it whole.
            const bool kept = exists && Parse(current, checkpointCount, &onDisk, &why, &newer);
            // Must come before the test of kept: a newer file also fails to parse and would
            // otherwise be overwritten.
            if (newer) {
                local::LeaveNewerFile(path, why);
                return false;
            }
            if (!kept) {
                *bytes = FormatRecord(copy);
                return true;
            }
            // Another game may have saved meanwhile: the faster lap stays, with the best of
            // both games' sectors and the better medal.
            CourseRecord merged = onDisk.lapMs <= copy.lapMs ? onDisk : copy;
            // Uses the same comparison as the line above, so the two are never the same record. On
            // a tie the file's lap stays.
            const CourseRecord& other = onDisk.lapMs <= copy.lapMs ? copy : onDisk;
            if (!other.bestSectorMs.empty()) {
                KeepBestSectors(&merged.bestSectorMs, other.bestSectorMs);
            }
            // Relies on the enumerators of Medal rising from None to the best.
            merged.medal = std::max(merged.medal, other.medal);
            // With 61200 ms on disk and a new lap of 61500 ms that betters no sector or medal,
            // merged equals the file and the write is skipped.
            if (merged.lapMs == onDisk.lapMs && merged.bestSectorMs == onDisk.bestSectorMs &&
                merged.medal == onDisk.medal) {
                return false;  // nothing the file does not already hold
            }
            *bytes = FormatRecord(merged);
            return true;
        });
}

// Reports a failure only once the background write has been tried. The writer does not take a path
// off its failed list, so a later good save leaves the answer true.
bool RecordSaveFailed(const std::string& courseKey) {
    const std::string path = RecordPath(courseKey);
    return !path.empty() && SaveFailed(path);
}

}  // namespace save
