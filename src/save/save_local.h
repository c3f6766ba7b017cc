// Helpers shared by the files of the save module: reading a file with a size limit, refusing a
// bad one, and warnings that are given once. Not for use outside src/save.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace save {
struct Run;
}

namespace save::local {

enum class ReadResult { Ok, Missing, TooLarge, NotAFile, Failed };

// Reads at most maxBytes of a regular file; TooLarge (without reading it) for a longer one,
// NotAFile for a FIFO, a device or a folder (opened without blocking, never read).
ReadResult ReadFileLimited(const std::string& path, long long maxBytes, std::string* text);

// One warning line, then the bad file is kept beside the good one as path + ".bad", or
// ".bad.1", ".bad.2", ... when earlier refused files hold those names: none is ever replaced.
void RefuseBadFile(const std::string& path, const std::string& why);

// A file of a later format version: one warning line; the file stays as it is and this run
// neither reads nor writes it (an older and a newer game can share the folder).
void LeaveNewerFile(const std::string& path, const std::string& why);
// Whether LeaveNewerFile was called for path in this run.
bool IsLeftForNewerGame(const std::string& path);

// The text after a UTF-8 byte-order mark (an editor may put one at the start).
std::string_view WithoutBom(std::string_view text);

// Queues a write that merges with what the file holds at the moment it is written: under a
// lock on the file's folder (other games saving the same file wait), the file is read again and
// merge(current, exists, &bytes) decides; false writes nothing.
using Merge = std::function<bool(const std::string& current, bool exists, std::string* bytes)>;
void MergeInBackground(const std::string& path, long long maxBytes, Merge merge);

// Prints "sabulor: warning: <text>" once per key for the whole run (thread-safe).
void WarnOnce(const std::string& key, const std::string& text);

// A run's lines from "course" to its last command row (no first or last line: a run file and
// a record wrap them differently).
std::string FormatRunBody(const Run& run);
// Reads those lines from lines[*next] on, leaving *next after the last command row. False with
// the reason in why.
bool ParseRunBody(const std::vector<std::string_view>& lines, size_t* next, Run* run,
                  std::string* why);

// Splits text into lines (without their ends); a "\r" before "\n" is dropped.
template <typename Visit>
bool ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        if (!visit(text.substr(start, stop - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace save::local
