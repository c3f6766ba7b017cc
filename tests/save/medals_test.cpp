// Medal targets from the author time and course.ini's overrides, the medal a lap earns, and
// the best possible lap from the best sectors: tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "course/course.h"
#include "save/save.h"

namespace {

// Each row feeds an author time and overrides to TargetsFor and compares all four targets. By the
// rule 83417 ms gives 90090.36, 104271.25 and 125125.5, rounded up to 90100, 104300 and 125200.
// Overrides of 80000 and 70000 under an author time of 90000 are both raised to 90000, so the
// targets never get stricter on the way down to bronze.
TEST(MedalsTest, TargetsFollowTheAuthorTimeUnlessOverridden) {
    struct Case {
        const char* name;
        // -1 means that there is no author time; the rule then has nothing to start from and
        // targets without an override stay -1.
        int32_t authorMs;
        // In the order gold, silver, bronze. -1 leaves that target to the rule, and {} does the
        // same for all three.
        save::MedalOverrides overrides;
        save::MedalTargets want;
    };
    const Case cases[] = {
        // 108 %, 125 %, 150 %, each rounded up to a tenth.
        {"rule", 90000, {}, {90000, 97200, 112500, 135000}},
        {"rounded up to a tenth", 83417, {}, {83417, 90100, 104300, 125200}},
        {"a target exactly on a tenth stays", 100000, {}, {100000, 108000, 125000, 150000}},
        {"overrides", 90000, {95000, 110000, 180000}, {90000, 95000, 110000, 180000}},
        {"one override, the rest by the rule",
         90000,
         {-1, 100000, -1},
         {90000, 97200, 100000, 135000}},
        {"no target faster than the one above",
         90000,
         {80000, 70000, -1},
         {90000, 90000, 90000, 135000}},
        {"no author: only the overrides", -1, {-1, 120000, -1}, {-1, -1, 120000, -1}},
        {"nothing at all", -1, {}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        const save::MedalTargets got = save::TargetsFor(c.authorMs, c.overrides);
        EXPECT_EQ(got.authorMs, c.want.authorMs) << c.name;
        EXPECT_EQ(got.goldMs, c.want.goldMs) << c.name;
        EXPECT_EQ(got.silverMs, c.want.silverMs) << c.name;
        EXPECT_EQ(got.bronzeMs, c.want.bronzeMs) << c.name;
    }
}

TEST(MedalsTest, ALapEarnsTheBestTargetItIsAtOrUnder) {
    // By the rule these are 90000, 97200, 112500 and 135000. The rows below sit on these limits
    // and one millisecond past them, since a lap equal to a target still earns it.
    const save::MedalTargets targets = save::TargetsFor(90000, {});
    struct Case {
        int32_t lapMs;
        save::Medal want;
    };
    // A lap of -1 is numerically under every target, so MedalFor must refuse it rather than merely
    // compare.
    const Case cases[] = {
        {89999, save::Medal::Author},  {90000, save::Medal::Author}, {90001, save::Medal::Gold},
        {97200, save::Medal::Gold},    {97201, save::Medal::Silver}, {112500, save::Medal::Silver},
        {135000, save::Medal::Bronze}, {135001, save::Medal::None},  {-1, save::Medal::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(save::MedalFor(c.lapMs, targets), c.want) << c.lapMs;
    }
    // Without targets no lap earns anything; with only a bronze target, that one.
    EXPECT_EQ(save::MedalFor(1000, save::MedalTargets{}), save::Medal::None);
    EXPECT_EQ(save::MedalFor(1000, save::TargetsFor(-1, {-1, -1, 2000})), save::Medal::Bronze);
    EXPECT_STREQ(save::MedalName(save::Medal::Gold), "GOLD");
    // No medal gives an empty string and not a null pointer: EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(save::MedalName(save::Medal::None), "");
}

// Sector k ends at checkpoint k and begins at whichever checkpoint was passed just before it in
// time; sector 0 runs from the last one passed to the line. With splits 40000, 10000, 25000 and a
// lap of 50000, checkpoint 1 comes last: its sector is 40000 - 25000 = 15000 and the line's is
// 50000 - 40000 = 10000. One missing split makes every sector -1.
TEST(MedalsTest, SectorsAndTheBestPossibleLap) {
    struct Case {
        const char* name;
        std::vector<int32_t> splitMs;  // entry 0 unused
        int32_t lapMs;
        std::vector<int32_t> want;  // the line's sector first
    };
    const Case cases[] = {
        {"in index order", {-1, 10000, 25000, 40000}, 50000, {10000, 10000, 15000, 15000}},
        {"passed in another order", {-1, 40000, 10000, 25000}, 50000, {10000, 15000, 10000, 15000}},
        {"one passed before the clock started",
         {-1, 0, 20000, 30000},
         45000,
         {15000, 0, 20000, 10000}},
        {"a checkpoint not passed", {-1, 10000, -1, 40000}, 50000, {-1, -1, -1, -1}},
        {"no lap", {-1, 10000, 20000, 30000}, -1, {-1, -1, -1, -1}},
        {"no checkpoints", {-1}, 30000, {30000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(save::SectorTimes(c.splitMs, c.lapMs), c.want) << c.name;
    }

    // The best of each sector over several laps adds up to a lap faster than any of them.
    std::vector<int32_t> best;
    // No sectors at all means no possible lap, -1, and not a sum of 0.
    EXPECT_EQ(save::BestPossibleMs(best), -1);
    EXPECT_TRUE(save::KeepBestSectors(&best, {10000, 10000, 15000, 15000}));
    EXPECT_EQ(save::BestPossibleMs(best), 50000);
    // Only the second sector improves, 10000 to 9000, and that is enough for true; the three
    // slower ones are not taken over.
    EXPECT_TRUE(save::KeepBestSectors(&best, {12000, 9000, 16000, 16000}));
    // The same lap again improves nothing, because an equal sector does not count as better.
    EXPECT_FALSE(save::KeepBestSectors(&best, {12000, 9000, 16000, 16000}));
    EXPECT_EQ(best, (std::vector<int32_t>{10000, 9000, 15000, 15000}));
    EXPECT_EQ(save::BestPossibleMs(best), 49000);
    // A lap without whole sectors changes nothing; another course's sectors start afresh.
    EXPECT_FALSE(save::KeepBestSectors(&best, {-1, -1, -1, -1}));
    EXPECT_EQ(save::BestPossibleMs(best), 49000);
    // Two sectors against the four kept: the different length marks another course, so the list is
    // replaced whole, its -1 included.
    save::KeepBestSectors(&best, {5000, -1});
    EXPECT_EQ(best, (std::vector<int32_t>{5000, -1}));
    // A single sector without a time leaves the sum unknown.
    EXPECT_EQ(save::BestPossibleMs(best), -1);
}

TEST(MedalsTest, CourseIniLapTimes) {
    struct Case {
        const char* text;
        int32_t want;  // -1: refused
    };
    // After a colon the seconds need two digits below 60; without one they may pass 59, as in
    // 95.5. A fraction has one to three digits and is scaled, so .25 is 250 ms. Zero, a sign, a
    // trailing space and an overlong time are refused.
    const Case cases[] = {
        {"1:35.0", 95000},     {"1:35", 95000}, {"0:59.25", 59250}, {"95.5", 95500},
        {"12:00.123", 720123}, {"1:5.0", -1},   {"1:60.0", -1},     {"1:35.", -1},
        {"1:35.1234", -1},     {"0", -1},       {"", -1},           {"-1:00", -1},
        {"1:00 ", -1},         {"a", -1},       {"9999:00", -1},
    };
    for (const Case& c : cases) {
        int32_t ms = -1;
        const bool read = course::ParseLapTime(c.text, &ms);
        // ms counts only when the parser returned true, so the table does not depend on what a
        // refused text leaves in it.
        EXPECT_EQ(read ? ms : -1, c.want) << c.text;
    }
    // In a course.ini: the targets are read, a bad one is named.
    const course::CourseIni ini = course::ReadCourseIni(
        "x", "files\\courses\\x",
        "name = X\nauthor = A\ndescription = D\nplacement = p.bmp\nheightmap = h.bmp\n"
        "gold = 1:40.0\nbronze = fast\n");
    EXPECT_EQ(ini.info.goldMs, 100000);
    // The text has no silver line; a missing target stays -1 and is not reported as a problem.
    EXPECT_EQ(ini.info.silverMs, -1);
    // ASSERT, because the next line reads problems[0].
    ASSERT_EQ(ini.problems.size(), 1u);
    EXPECT_EQ(ini.problems[0].what, "bronze \"fast\" is no lap time (m:ss.t)");
}

}  // namespace
