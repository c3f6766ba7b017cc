// Reading a course's course.ini into its CourseInfo.
#include "course/course.h"

#include <sstream>
#include <utility>

#include "platform/platform.h"

namespace course {
namespace {

// The \r is in the set because getline cuts only at \n, so a file with \r\n line ends leaves one
// at the end of each line. Blanks inside the text stay: " a b\r" gives first 1 and last 3, so
// three characters, "a b".
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A plain file or folder name: no separators, no "..", no hidden names, nothing odd.
bool PlainName(const std::string& name) {
    // Refusing a leading dot shuts out "." and ".." as well as hidden names; dots further on, as
    // in "map.v2.jpg", pass.
    if (name.empty() || name.size() > 128 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One index, i, walks the text through seconds or minutes, an optional ":ss" and an optional
// fraction. *ms is written only on success, so a caller's earlier value survives a refused text.
bool ParseLapTime(const std::string& text, int32_t* ms) {
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t thousandths = 0;
    size_t i = 0;
    // Reads at most `most` digits from i on and moves i past them; false when there is none. A
    // digit beyond the limit is no failure here: it stays unread and either fits no later step or
    // trips the end-of-text test.
    const auto digits = [&](int64_t* value, size_t most) {
        const size_t start = i;
        while (i < text.size() && i - start < most && text[i] >= '0' && text[i] <= '9') {
            *value = *value * 10 + (text[i++] - '0');
        }
        return i > start;
    };
    if (!digits(&seconds, 5)) {
        return false;
    }
    // The first number was taken as seconds; a colon shows it was minutes. For "1:40.5" minutes
    // becomes 1 and seconds is read anew as 40.
    if (i < text.size() && text[i] == ':') {
        ++i;
        minutes = seconds;
        seconds = 0;
        const size_t start = i;
        // Exactly two digits below 60 must follow the colon, so "1:5" and "1:60" are refused.
        // Without a colon seconds may go past 59, as in "95.5".
        if (!digits(&seconds, 2) || i - start != 2 || seconds >= 60) {
            return false;
        }
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        const size_t start = i;
        if (!digits(&thousandths, 3)) {
            return false;
        }
        // Scales a short fraction up to thousandths: ".5" reads 5 from one digit, then becomes 50
        // and 500, while ".05" reads 5 from two digits and becomes 50.
        for (size_t d = i - start; d < 3; ++d) {
            thousandths *= 10;
        }
    }
    // "1:40.5" gives (1 * 60 + 40) * 1000 + 500 = 100500. The sum needs 64 bits: five digits of
    // minutes can reach almost 6000000000 ms, and only the range test below makes the cast to
    // int32_t fit.
    const int64_t total = (minutes * 60 + seconds) * 1000 + thousandths;
    if (i != text.size() || total <= 0 || total >= 86400000) {
        return false;
    }
    *ms = static_cast<int32_t>(total);
    return true;
}

// The id becomes part of a path, so dots, slashes and backslashes are refused along with capitals
// and blanks.
bool ValidCourseId(const std::string& id) {
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

// Joins the id as it stands; callers check it with ValidCourseId first.
std::string CourseFolder(const std::string& id) {
    return "files\\courses\\" + id;
}

// Never stops at a bad line: it notes the problem and reads on, so a caller gets all of them at
// once. When a key comes twice, the later line replaces the earlier value.
CourseIni ReadCourseIni(const std::string& id, const std::string& folder, const std::string& text) {
    CourseIni ini;
    CourseInfo& read = ini.info;
    read.id = id;
    read.folder = folder;
    read.terrain = kDefaultTerrain;
    read.sky = kDefaultSky;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string trimmed = Trim(line);
        // '#' counts only as the first character of the line; later on it is part of the value.
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber);
        // Splits at the first '=', so a value may hold more of them: "name = a=b" gives "a=b".
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            ini.problems.push_back({where + " is not key = value", false});
            continue;
        }
        const std::string key = Trim(trimmed.substr(0, equals));
        const std::string value = Trim(trimmed.substr(equals + 1));
        // The chain below sets exactly one of these three or leaves the line by continue. The last
        // branches rely on that when they write through file without a null test.
        std::string* field = nullptr;
        std::string* file = nullptr;
        int32_t* target = nullptr;
        const char* fallback = "";  // what a file key left empty stands for
        if (key == "gold") {
            target = &read.goldMs;
        } else if (key == "silver") {
            target = &read.silverMs;
        } else if (key == "bronze") {
            target = &read.bronzeMs;
        } else if (key == "name") {
            field = &read.name;
        } else if (key == "author") {
            field = &read.author;
        } else if (key == "description") {
            field = &read.description;
        } else if (key == "placement") {
            file = &read.placement;
        } else if (key == "heightmap") {
            file = &read.heightmap;
        } else if (key == "terrain") {
            file = &read.terrain;
            fallback = kDefaultTerrain;
        } else if (key == "map") {
            file = &read.map;
        } else if (key == "notes") {
            file = &read.notes;
        } else if (key == "sky") {
            file = &read.sky;
            fallback = kDefaultSky;
        } else {
            ini.problems.push_back({where + ": unknown key \"" + key + "\"", true});
            continue;
        }
        if (target != nullptr) {
            // An empty or refused time leaves the target as it was, -1 unless an earlier line set
            // it.
            if (!value.empty() && !ParseLapTime(value, target)) {
                ini.problems.push_back({key + " \"" + value + "\" is no lap time (m:ss.t)", false});
            }
        } else if (field != nullptr) {
            *field = value;
        } else if (value.empty()) {
            *file = fallback;  // an empty value is a key not given
        } else if (PlainName(value)) {
            *file = folder + "\\" + value;
        } else {
            *file = fallback;
            ini.problems.push_back(
                {key + " \"" + value + "\" is no plain file name in the course folder", false});
        }
    }
    // The values are looked at after the last line, not the keys seen, so "name =" with nothing
    // behind it counts as missing too.
    const std::pair<const char*, const std::string*> required[] = {
        {"name", &read.name},
        {"author", &read.author},
        {"description", &read.description},
        {"placement", &read.placement},
        {"heightmap", &read.heightmap},
    };
    for (const auto& [key, value] : required) {
        if (value->empty()) {
            ini.problems.push_back({std::string("key \"") + key + "\" missing", false});
        }
    }
    return ini;
}

// Turns the full list of problems into a yes or no: the first one that is not an unknown key
// decides, and *info is then left untouched.
bool ParseCourseInfo(const std::string& id, const std::string& folder, const std::string& text,
                     CourseInfo* info, std::string* why) {
    CourseIni ini = ReadCourseIni(id, folder, text);
    for (const CourseIni::Problem& problem : ini.problems) {
        if (!problem.unknownKey) {
            *why = problem.what;
            return false;
        }
    }
    *info = std::move(ini.info);
    return true;
}

bool ReadCourseInfo(const std::string& id, CourseInfo* info, std::string* why) {
    // Must come before CourseFolder, which puts the id into the path unchecked.
    if (!ValidCourseId(id)) {
        *why = "not a course name";
        return false;
    }
    return ReadCourseFolder(id, CourseFolder(id), info, why);
}

// Does not check the id, which is only copied into the info; the file is looked for in folder
// alone.
bool ReadCourseFolder(const std::string& id, const std::string& folder, CourseInfo* info,
                      std::string* why) {
    std::string text;
    if (!platform::ReadTextFile(folder + "\\course.ini", text)) {
        why->clear();  // the platform's warning line has named the file
        return false;
    }
    return ParseCourseInfo(id, folder, text, info, why);
}

std::vector<CourseEntry> FindCourses(const std::vector<std::string>& playerFolders) {
    std::vector<CourseEntry> found;
    // Looks through found by reference, so it also sees the entries added while the player's
    // folders are being walked.
    auto seen = [&found](const std::string& id) {
        for (const CourseEntry& entry : found) {
            if (entry.id == id) {
                return true;
            }
        }
        return false;
    };
    for (const std::string& id : platform::ListFolders("files\\courses")) {
        if (ValidCourseId(id)) {
            found.push_back(CourseEntry{id, CourseFolder(id), true});
        }
    }
    for (const std::string& folder : playerFolders) {
        // An empty folder would turn into "/" + id below, a path from the root.
        if (folder.empty()) {
            continue;
        }
        for (const std::string& id : platform::ListFolders(folder)) {
            // The first holder of an id keeps it: a player's "desert" is passed over when a
            // built-in one exists, and an earlier player folder wins over a later one.
            if (ValidCourseId(id) && !seen(id)) {
                found.push_back(CourseEntry{id, folder + "/" + id, false});
            }
        }
    }
    return found;
}

}  // namespace course
