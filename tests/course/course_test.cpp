// A course folder's course.ini: the keys read, the defaults, what is refused, and today's
// course as it ships.
#include <gtest/gtest.h>

#include <string>

#include "course/course.h"
#include "platform/platform.h"
#include "platform/recorder.h"

namespace {

// Written with backslashes, as the parser joins folder and file name with one.
const std::string kFolder = "files\\courses\\test";

// The text mixes the spellings a hand-written file may have: a comment, a Windows line end, no
// spaces round the equals sign, and padding. The unknown key "future" is accepted here, though the
// course checker lists unknown keys as problems.
TEST(CourseInfoTest, ReadsTheKeysAndDefaultsTheOptionalOnes) {
    course::CourseInfo info;
    std::string why;
    ASSERT_TRUE(course::ParseCourseInfo("test", kFolder,
                                        "# a comment\n"
                                        "name = Test Loop\r\n"
                                        "author=Someone\n"
                                        "  description =  Round and round.  \n"
                                        "placement = p.bmp\n"
                                        "heightmap = h.bmp\n"
                                        "future = kept for a later game\n",
                                        &info, &why))
        << why;
    EXPECT_EQ(info.id, "test");
    EXPECT_EQ(info.name, "Test Loop");
    EXPECT_EQ(info.author, "Someone");
    // Only the ends are trimmed; the spaces between words stay.
    EXPECT_EQ(info.description, "Round and round.");
    EXPECT_EQ(info.placement, kFolder + "\\p.bmp");
    EXPECT_EQ(info.heightmap, kFolder + "\\h.bmp");
    // A default is used as it stands, without the course folder in front, unlike a file named in
    // course.ini. Map and notes have no default and stay empty.
    EXPECT_EQ(info.terrain, course::kDefaultTerrain);
    EXPECT_EQ(info.sky, course::kDefaultSky);
    EXPECT_TRUE(info.map.empty());
    EXPECT_TRUE(info.notes.empty());

    ASSERT_TRUE(course::ParseCourseInfo(
        "test", kFolder,
        "name=a\nauthor=b\ndescription=c\nplacement=p.bmp\nheightmap=h.bmp\n"
        "terrain=t.jpg\nmap=m.jpg\nnotes=n.txt\nsky=sky\n",
        &info, &why));
    // The same info is filled a second time, so this also shows that named files replace the
    // defaults of the first parse.
    EXPECT_EQ(info.terrain, kFolder + "\\t.jpg");
    EXPECT_EQ(info.map, kFolder + "\\m.jpg");
    EXPECT_EQ(info.notes, kFolder + "\\n.txt");
    EXPECT_EQ(info.sky, kFolder + "\\sky");
}

TEST(CourseInfoTest, RefusesMissingKeysAndNamesOutsideTheFolder) {
    // Holds just the five required keys, so a case that adds a line to it can be refused only for
    // that line.
    const std::string whole = "name=a\nauthor=b\ndescription=c\nplacement=p.bmp\nheightmap=h.bmp\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no name", "author=b\ndescription=c\nplacement=p.bmp\nheightmap=h.bmp\n"},
        {"empty heightmap", "name=a\nauthor=b\ndescription=c\nplacement=p.bmp\nheightmap=\n"},
        {"no placement", "name=a\nauthor=b\ndescription=c\nheightmap=h.bmp\n"},
        {"parent folder", whole + "notes=../../../etc/passwd\n"},
        {"a folder inside", whole + "map=sub/m.jpg\n"},
        {"backslash", whole + "terrain=..\\t.jpg\n"},
        {"absolute", "name=a\nauthor=b\ndescription=c\nplacement=/etc/p.bmp\nheightmap=h.bmp\n"},
        {"hidden", whole + "sky=.sky\n"},
        {"not key = value", whole + "just words\n"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        course::CourseInfo info;
        // Most cases contain a good name before or after the fault. The marker shows that a
        // refused text leaves the caller's info alone instead of half filled.
        info.name = "untouched";
        std::string why;
        EXPECT_FALSE(course::ParseCourseInfo("test", kFolder, c.text, &info, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(info.name, "untouched") << c.what;
    }
}

TEST(CourseInfoTest, CourseIdsAreFolderNamesOfLettersDigitsDashAndUnderscore) {
    for (const char* id : {"desert", "dunes-2", "night_run", "a"}) {
        EXPECT_TRUE(course::ValidCourseId(id)) << id;
    }
    // The last id uses only allowed characters, so its length alone rules it out.
    for (const char* id : {"", "Desert", "../desert", "a/b", "a b", ".", "..",
                           "x12345678901234567890123456789012345678901234567890123456789012345"}) {
        EXPECT_FALSE(course::ValidCourseId(id)) << id;
        course::CourseInfo info;
        std::string why;
        // The reader must refuse these ids by itself, as "../desert" would otherwise lead out of
        // its place among the courses.
        EXPECT_FALSE(course::ReadCourseInfo(id, &info, &why)) << id;
    }
}

// Today's course as it ships: its course.ini names the files of its folder, and they are there.
TEST(CourseInfoTest, TodaysCourseNamesItsOwnFiles) {
    platform::recorder::Reset();
    // Paths such as files\courses\desert are relative, so the root must point at the source tree
    // before anything is read.
    platform::SetDataRoot(SABULOR_SOURCE_DIR);
    course::CourseInfo info;
    std::string why;
    ASSERT_TRUE(course::ReadCourseInfo(course::kDefaultCourse, &info, &why)) << why;
    EXPECT_EQ(info.name, "Desert Loop");
    EXPECT_EQ(info.folder, "files\\courses\\desert");
    // Sky is left out because the desert names none and gets the default, checked below.
    for (const std::string& file : {info.placement, info.heightmap, info.terrain, info.map,
                                    info.notes}) {
        // Zero is not enough: an empty file fails as well as a missing one.
        EXPECT_GT(platform::FileSize(file), 0) << file;
    }
    EXPECT_EQ(info.sky, course::kDefaultSky);
    // The root outlives this test, so it isn't left pointing at the source tree.
    platform::SetDataRoot("");
}

}  // namespace
