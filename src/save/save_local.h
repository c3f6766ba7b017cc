// Helpers shared by the files of the save module: reading a file with a size limit, refusing a
// bad one, and warnings that are given once. Not for use outside src/save.
#pragma once

#include <string>

namespace save::local {

enum class ReadResult { Ok, Missing, TooLarge, Failed };

// Reads at most maxBytes of a file; TooLarge (without reading it) for a longer one.
ReadResult ReadFileLimited(const std::string& path, long long maxBytes, std::string* text);

// One warning line, then the bad file is kept beside the good one as path + ".bad".
void RefuseBadFile(const std::string& path, const std::string& why);

// Prints "sabulor: warning: <text>" once per key for the whole run (thread-safe).
void WarnOnce(const std::string& key, const std::string& text);

// Splits text into lines (without their ends); a "\r" before "\n" is dropped.
template <typename Visit>
bool ForEachLine(const std::string& text, Visit visit) {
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
        if (!visit(std::string_view(text).substr(start, stop - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace save::local
