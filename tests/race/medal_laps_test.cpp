// The lap's end with medals: a lap that earns a better medal says so with the target it beat,
// a slower one keeps the medal held, every lap's sectors are kept for the best possible lap,
// and on a course without an author run the first full lap becomes it and sets the targets.
#include <gtest/gtest.h>

#include <vector>

#include "race/race.h"
#include "save/save.h"

namespace {

struct Lap {
    const char* name;
    int32_t lapMs;
    std::vector<int32_t> splitMs;  // entry 0 unused
    race::MessageKind message;
    int32_t messageLapMs;  // the target beaten, or the author time set
    save::Medal held;      // the record's medal after the lap
    int32_t bestPossibleMs;
};

// Ends each lap in turn on a course of two checkpoints, in memory only (no course key).
void DriveLaps(race::LapRecording& rec, const std::vector<Lap>& laps) {
    race::Track track;
    track.checkpoints.resize(3);
    track.checkpointCount = 2;
    int32_t now = 1000;
    for (const Lap& lap : laps) {
        rec.splitMs = lap.splitMs;
        rec.run.commands.assign(10, save::RunCommand{10000, 0, 0});
        rec.run.lapEndTick = 10;
        rec.run.lapMs = lap.lapMs;  // as the lap clock hands it over
        race::RecordLapEnd(rec, track, lap.lapMs, now += 1000);
        EXPECT_EQ(rec.message.kind, lap.message) << lap.name;
        if (lap.message == race::MessageKind::Medal ||
            lap.message == race::MessageKind::Validated) {
            EXPECT_EQ(rec.message.lapMs, lap.messageLapMs) << lap.name;
        }
        EXPECT_EQ(rec.record.medal, lap.held) << lap.name;
        EXPECT_EQ(save::BestPossibleMs(rec.record.bestSectorMs), lap.bestPossibleMs) << lap.name;
    }
}

TEST(MedalLapsTest, LapsEarnMedalsAndKeepTheirBestSectors) {
    race::LapRecording rec;
    race::SetCourseTargets(rec, 90000, {}, false);  // gold 97200, silver 112500, bronze 135000
    using K = race::MessageKind;
    using M = save::Medal;
    DriveLaps(
        rec,
        {
            {"a first lap, bronze",
             130000,
             {-1, 40000, 90000},
             K::Medal,
             135000,
             M::Bronze,
             130000},
            {"slower: no medal message", 140000, {-1, 30000, 100000}, K::Lap, 0, M::Bronze, 120000},
            {"gold, beating silver too",
             96000,
             {-1, 30000, 65000},
             K::Medal,
             97200,
             M::Gold,
             96000},
            {"silver after gold: the record's message",
             110000,
             {-1, 20000, 80000},
             K::Lap,
             0,
             M::Gold,
             85000},
        });
    EXPECT_EQ(rec.record.lapMs, 96000);
}

TEST(MedalLapsTest, TheFirstFullLapValidatesACourseWithoutAnAuthorRun) {
    race::LapRecording rec;
    race::SetCourseTargets(rec, -1, {-1, -1, 200000}, true);
    EXPECT_EQ(rec.targets.goldMs, -1);
    using K = race::MessageKind;
    using M = save::Medal;
    DriveLaps(rec, {
                       {"the first lap: the author time",
                        100000,
                        {-1, 40000, 70000},
                        K::Validated,
                        100000,
                        M::Author,
                        100000},
                       {"a slower lap: gold by the new targets",
                        105000,
                        {-1, 40000, 70000},
                        K::Lap,
                        0,
                        M::Author,
                        100000},
                   });
    EXPECT_EQ(rec.targets.authorMs, 100000);
    EXPECT_EQ(rec.targets.goldMs, 108000);
    EXPECT_EQ(rec.targets.bronzeMs, 200000);  // course.ini's
    EXPECT_EQ(rec.authorLap.lapMs, 100000);
    EXPECT_EQ(rec.authorLap.commands.size(), 10u);
    EXPECT_EQ(rec.validating, 0);
}

}  // namespace
