// The course checker on a table of broken courses, each a copy of the desert with one thing
// (or several things) spoiled: every problem is listed, each with its file, and pictures with
// the pixel and its colour. The three built-in courses pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "course/course.h"

namespace {

namespace fs = std::filesystem;

// Both iterators read the raw stream buffer, so no byte is skipped as whitespace. A file that
// can't be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream truncates the file when it opens, and flushes and closes it at the end of
// the statement, so a read straight afterwards sees the new bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 24-bit bottom-up BMP of the given size, every pixel rgb.
std::string MakeBmp(int w, int h, uint32_t rgb) {
    // BMP rows are padded to a multiple of four bytes: a width of 10 takes 30 bytes of colour and
    // gives 32.
    const int row = (w * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. Zero filling covers the row
    // padding and the header fields not set below, so 100 x 90 gives 54 + 300 * 90 = 27054 bytes.
    std::string b(54 + static_cast<size_t>(row * h), '\0');
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xffu);
        }
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height is what marks the rows as stored bottom-up.
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
            // Colours here keep red in the low byte while BMP stores blue first, so the high byte
            // is written first: 0xffff00 becomes FF FF 00 on disk, which reads as #00FFFF.
            b[at] = static_cast<char>((rgb >> 16) & 0xffu);
            b[at + 1] = static_cast<char>((rgb >> 8) & 0xffu);
            b[at + 2] = static_cast<char>(rgb & 0xffu);
        }
    }
    return b;
}

// The desert copied into a scratch folder, its pictures and texts open to change.
struct Course {
    fs::path folder;

    // The process id keeps parallel test runs apart and the name keeps courses within one run
    // apart. Whatever an earlier run left under the same path is removed before the copy.
    explicit Course(const std::string& name) {
        folder = fs::temp_directory_path() / ("sabulor-check-" + std::to_string(::getpid())) / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy(fs::path(SABULOR_SOURCE_DIR) / "files/courses/desert", folder,
                 fs::copy_options::recursive);
    }
    // Removes the folder of the whole process, not just this course, so any other Course alive at
    // that moment loses its files too. The error code form keeps a failed removal from throwing
    // out of the destructor.
    ~Course() {
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
    }

    fs::path Placement() const {
        return folder / "trees.bmp";
    }

    // Pixel (x, y) from the top of a 256 x 256 24-bit bottom-up BMP of the placement map.
    void SetPixel(int x, int y, uint32_t rgb) const {
        std::string b = ReadBytes(Placement());
        // Row 0 is stored last, hence 255 - y. Rows of 256 * 3 = 768 bytes need no padding. Pixel
        // (10, 20) lies at 54 + 235 * 768 + 30 = 180564. The offset is not checked, so the map
        // must still have its shipped size and format when this is called.
        const size_t at = 54 + static_cast<size_t>((255 - y) * 256 * 3 + x * 3);
        b[at] = static_cast<char>((rgb >> 16) & 0xffu);
        b[at + 1] = static_cast<char>((rgb >> 8) & 0xffu);
        b[at + 2] = static_cast<char>(rgb & 0xffu);
        WriteBytes(Placement(), b);
    }
    // Every pixel of one colour turned black.
    void Erase(uint32_t rgb) const {
        std::string b = ReadBytes(Placement());
        // Stepping by three bytes across row ends works only because 768-byte rows carry no
        // padding.
        for (size_t at = 54; at + 2 < b.size(); at += 3) {
            // Going through uint8_t first keeps bytes above 127 from being sign-extended and
            // flooding the higher bits.
            const uint32_t c = uint32_t(uint8_t(b[at + 2])) | (uint32_t(uint8_t(b[at + 1])) << 8) |
                               (uint32_t(uint8_t(b[at])) << 16);
            if (c == rgb) {
                b[at] = b[at + 1] = b[at + 2] = 0;
            }
        }
        WriteBytes(Placement(), b);
    }
    // The file is read and changed while the arguments are evaluated, before WriteBytes opens and
    // truncates it.
    void EditIni(const std::function<std::string(std::string)>& change) const {
        WriteBytes(folder / "course.ini", change(ReadBytes(folder / "course.ini")));
    }
    // The scratch folder's own name serves as the course id, so the name given to the constructor
    // is both.
    course::CourseCheck Check() const {
        return course::CheckCourse(folder.filename().string(), folder.string());
    }
};

constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kCyan = 0xffff00;  // green + blue: a checkpoint

void UnknownColour(const Course& c) {
    c.SetPixel(10, 20, 0x808080);
}
void NoStart(const Course& c) {
    c.Erase(kWhite);
}
// The desert already has one start line, so a single white pixel in the middle makes two.
void TwoStarts(const Course& c) {
    c.SetPixel(128, 128, kWhite);
}
void NoCheckpoint(const Course& c) {
    c.Erase(kCyan);
}
void CheckpointOffGround(const Course& c) {
    c.SetPixel(1, 1, kCyan);
}
// The new map is all black, so its start line and checkpoints are lost as well: one spoiled file
// gives three problems.
void SmallPlacement(const Course& c) {
    WriteBytes(c.Placement(), MakeBmp(200, 200, 0));
}
// Only the contents change: the file keeps its .bmp name, so the format has to be found from the
// bytes.
void JpegPlacement(const Course& c) {
    fs::copy_file(c.folder / "map.jpg", c.Placement(), fs::copy_options::overwrite_existing);
}
void OddHeightmap(const Course& c) {
    WriteBytes(c.folder / "trrndesert.bmp", MakeBmp(100, 90, 0x404040));
}
void NoAuthor(const Course& c) {
    c.EditIni([](std::string t) {
        // Cuts from the key through its newline, so the lines below move up by one. The first
        // "author" in the text must be the key itself; if there were none, erase would throw.
        const size_t at = t.find("author");
        return t.erase(at, t.find('\n', at) - at + 1);
    });
}
void UnknownKey(const Course& c) {
    c.EditIni([](std::string t) { return t + "colour = red\n"; });
}
void NoteBeyondLap(const Course& c) {
    WriteBytes(c.folder / "notes.txt",
               ReadBytes(c.folder / "notes.txt") + "note 900000 901000 left one\n");
}

// The name is also the scratch folder and the test's suffix, so it must be unique and made of
// letters, digits and underscores, as GoogleTest requires. The spoilers run in the order listed.
struct Case {
    const char* name;
    std::vector<void (*)(const Course&)> spoil;
    std::vector<std::string> expected;  // each a part of one problem line, in order
    size_t count = 0;                   // problem lines in all; 0: as many as expected
};

const Case kCases[] = {
    {"unknown_colour",
     {UnknownColour},
     {"trees.bmp: pixel (10, 20) colour #808080 is no known colour"}},
    {"no_start", {NoStart}, {"trees.bmp: no start line"}},
    {"two_starts", {TwoStarts}, {"trees.bmp: 2 start lines, one allowed:"}},
    {"no_checkpoint", {NoCheckpoint}, {"trees.bmp: no checkpoint"}},
    {"checkpoint_off_ground",
     {CheckpointOffGround},
     {"trees.bmp: checkpoint at pixel (1, 1) colour #00FFFF is outside the drivable area"}},
    {"small_placement",
     {SmallPlacement},
     {"trees.bmp: 200 x 200 pixels; must be 256 x 256", "trees.bmp: no start line",
      "trees.bmp: no checkpoint"}},
    // A photo as the placement map: its format, its size, twelve odd colours and a count.
    {"jpeg_placement",
     {JpegPlacement},
     {"trees.bmp: is a jpeg picture", "trees.bmp: 128 x 128 pixels", "pixel (0, 0) colour #",
      "pixel (11, 0) colour #", "more pixels of no known colour", "no start line", "no checkpoint"},
     17},
    {"heightmap_size",
     {OddHeightmap},
     {"trrndesert.bmp: 100 x 90 pixels does not fit the placement map (256 x 256 needs 129 x "
      "129)"}},
    {"key_missing", {NoAuthor}, {"course.ini: key \"author\" missing"}},
    {"key_unknown", {UnknownKey}, {"course.ini: line 10: unknown key \"colour\""}},
    {"notes_beyond_lap", {NoteBeyondLap}, {"notes.txt: line"}},
    {"several",
     {UnknownKey, NoAuthor, UnknownColour, TwoStarts, OddHeightmap, NoteBeyondLap},
     {"course.ini: line 9: unknown key \"colour\"", "course.ini: key \"author\" missing",
      "colour #808080 is no known colour", "2 start lines", "trrndesert.bmp: 100 x 90",
      "beyond the lap"}},
};

class CheckerTable : public ::testing::TestWithParam<Case> {};

TEST_P(CheckerTable, ListsEveryProblemWithItsFile) {
    const Case& c = GetParam();
    Course broken(c.name);
    for (auto spoil : c.spoil) {
        spoil(broken);
    }
    const course::CourseCheck check = broken.Check();
    std::string all;
    for (const std::string& line : check.problems) {
        all += "  " + line + "\n";
    }
    std::printf("%s:\n%s", c.name, all.c_str());
    // Stops here on a wrong number, so an extra problem fails even if all the wanted ones are
    // present. The photo's 17 are format, size, twelve colours, the count of the rest, no start
    // line and no checkpoint.
    ASSERT_EQ(check.problems.size(), c.count > 0 ? c.count : c.expected.size()) << all;
    // The position only moves forward, which is what checks the order. A part that isn't found
    // leaves it at the end, so the parts after it fail too.
    size_t line = 0;
    for (const std::string& wanted : c.expected) {
        while (line < check.problems.size() &&
               check.problems[line].find(wanted) == std::string::npos) {
            ++line;
        }
        EXPECT_LT(line, check.problems.size()) << "wanted \"" << wanted << "\" in order in\n"
                                               << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Broken, CheckerTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Checker, BuiltInCoursesPassWithTheirSummary) {
    for (const char* id : {"desert", "canyon", "dusk"}) {
        const course::CourseCheck check = course::CheckCourse(id, course::CourseFolder(id));
        // The streamed message is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(check.problems.empty()) << id << ": " << check.problems.front();
        EXPECT_GT(check.checkpoints, 0) << id;
        EXPECT_GT(check.lapLength, 0) << id;
        std::printf("%s\n", course::CheckSummary(check).c_str());
    }
    const course::CourseCheck desert =
        course::CheckCourse("desert", course::CourseFolder("desert"));
    // rfind with position 0 can match only at the very start, which makes this a prefix test for
    // "Desert Loop: ".
    EXPECT_EQ(course::CheckSummary(desert).rfind(desert.info.name + ": ", 0), 0u);
}

TEST(Checker, MissingFolderIsOneProblem) {
    const course::CourseCheck check = course::CheckCourse("nothing", "/nonexistent/nothing");
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0], "/nonexistent/nothing/course.ini: missing or unreadable");
}

// Asks the cache until it has both checks, taking what its worker hands over between asks
// (a bounded number of short sleeps, no clock).
bool BothChecked(course::CheckCache& cache, const course::CourseEntry& a,
                 const course::CourseEntry& b) {
    // At most 2000 sleeps of 5 ms, about ten seconds, before giving up.
    for (int i = 0; i < 2000; ++i) {
        cache.Collect();
        // The second course is asked for only once the first is there, so a caller that needs both
        // queued early must have asked for both itself.
        if (cache.Find(a) != nullptr && cache.Find(b) != nullptr) {
            return true;
        }
        usleep(5000);
    }
    return false;
}

// A check is made once on the worker and then kept; a file changed since makes it new.
TEST(CheckCache, ChecksOnTheWorkerKeepsThemAndChecksAgainWhatChanged) {
    const Course good("good");
    const Course broken("broken");
    broken.Erase(kCyan);
    // Declared before the cache, whose callback holds a reference to it, so it is destroyed after
    // the cache.
    int keys = 0;
    course::CheckCache cache([&keys](const course::CourseInfo& info) {
        ++keys;  // on the worker, one at a time
        return "key of " + info.name;
    });
    const course::CourseEntry goodEntry{"good", good.folder.string(), false};
    const course::CourseEntry brokenEntry{"broken", broken.folder.string(), false};
    EXPECT_EQ(cache.Find(goodEntry), nullptr);
    EXPECT_EQ(cache.Find(brokenEntry), nullptr);
    EXPECT_EQ(cache.Find(goodEntry), nullptr);  // queued once
    ASSERT_TRUE(BothChecked(cache, goodEntry, brokenEntry));
    const course::CheckCache::Done* done = cache.Find(goodEntry);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->check.problems.empty());
    EXPECT_EQ(done->key, "key of Desert Loop");
    const course::CheckCache::Done* refused = cache.Find(brokenEntry);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->check.problems.empty());
    EXPECT_EQ(refused->key, "");
    // Two courses were checked but one key was made: the callback is not run for a refused course,
    // whose key stays empty.
    EXPECT_EQ(keys, 1);

    // Kept: asked again, nothing is checked.
    EXPECT_EQ(cache.Find(goodEntry), done);
    // A file written since: checked again, now refused.
    good.Erase(kCyan);
    // Erase rewrites the map at the same length, whereas this makes course.ini longer. A line
    // starting with # adds no problem of its own.
    good.EditIni([](std::string text) { return text + "# changed\n"; });
    // The old result is not handed out while the new check is pending, so the earlier pointer is
    // not used from here on.
    EXPECT_EQ(cache.Find(goodEntry), nullptr);
    ASSERT_TRUE(BothChecked(cache, goodEntry, brokenEntry));
    EXPECT_FALSE(cache.Find(goodEntry)->check.problems.empty());
    // The second check refused the course, so no further key was made.
    EXPECT_EQ(keys, 1);
    // Stopped while the counter and both scratch folders still exist.
    cache.Stop();
}

}  // namespace
