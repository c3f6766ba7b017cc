// The dust trail: emission interval and conditions, ring order, a puff's life and parking,
// and the frozen trail while paused or in the menu.
#include <cmath>

#include "race_harness.h"

namespace {

using racetest::RaceTest;
namespace rec = platform::recorder;
using race::car;
using race::dust;

class DustTest : public RaceTest {
protected:
    // Puffs born so far: live particles that are not the start-up ones.
    static int LiveParticles() {
        int live = 0;
        for (const race::DustParticle& p : dust) {
            live += p.transparency < 255.0f ? 1 : 0;
        }
        return live;
    }

    // One dust update at a tick with the car at a given speed and throttle.
    static void DustAt(int32_t tick, float speed, float throttle) {
        rec::SetTicks(tick);
        car.speed = speed;
        car.throttle = throttle;
        race::UpdateDustTrail(racetest::World().scene);
    }
};

TEST_F(DustTest, EmissionIntervalShrinksWithSpeed) {
    struct Case {
        float speed;
        float throttle;
        int32_t interval;  // ms; 0: never emits
    };
    for (Case c : {Case{25.0f, 0.0f, 0},  // not above 25
                   Case{25.5f, 0.0f, 1132}, Case{100.0f, 0.0f, 297}, Case{-40.0f, 0.0f, 732},
                   Case{0.0f, 71.0f, 30000}, Case{10.0f, 50.0f, 0}}) {
        SCOPED_TRACE(c.speed);
        SetUp();
        race::lastDustTick = 5000;
        int puffs = 0;
        int32_t firstTick = -1;
        for (int32_t t = 5000; t <= 5000 + 61000; t += 1) {
            const int before = race::dustRingIndex;
            DustAt(t, c.speed, c.throttle);
            if (race::dustRingIndex != before) {
                ++puffs;
                if (firstTick < 0) {
                    firstTick = t;
                }
            }
            if (puffs == 2) {
                break;
            }
        }
        if (c.interval == 0) {
            EXPECT_EQ(puffs, 0);
        } else {
            EXPECT_EQ(firstTick, 5000 + c.interval);
            EXPECT_EQ(race::lastDustTick - firstTick, c.interval);
        }
    }
}

TEST_F(DustTest, RingFillsFromSlotOneAndWrapsAfterFifty) {
    car.x = 3000.0f;
    car.z = 4000.0f;
    int32_t tick = 10000;
    const int expected[] = {1, 2, 3};
    for (int slot : expected) {
        tick += 1000;
        DustAt(tick, 40.0f, 0.0f);
        EXPECT_EQ(race::dustRingIndex, slot);
    }
    // Born at the car, 100 above the ground, then moved once in the same update.
    const race::DustParticle& first = dust[1];
    EXPECT_EQ(first.x, 3030.0f);
    EXPECT_EQ(first.z, 4030.0f);
    EXPECT_EQ(first.y, 100.0f + 6.25f * 3.0f);
    EXPECT_FLOAT_EQ(first.size, 400.0f + 33.0f * 3.0f);
    EXPECT_EQ(dust[0].transparency, 255.0f);  // slot 0 is still parked
    for (int i = 4; i <= 51; ++i) {
        tick += 1000;
        DustAt(tick, 40.0f, 0.0f);
    }
    EXPECT_EQ(race::dustRingIndex, 0);
    EXPECT_EQ(dust[0].x, 3010.0f);
}

TEST_F(DustTest, AtMostOnePuffPerUpdate) {
    // Long after the last emission and very fast: still one puff.
    DustAt(200000, 109.0f, 100.0f);
    EXPECT_EQ(race::dustRingIndex, 1);
    EXPECT_EQ(LiveParticles(), 1);
}

TEST_F(DustTest, PuffFadesOutAndIsParkedTheFrameAfter) {
    DustAt(50000, -30.0f, 0.0f);
    ASSERT_EQ(race::dustRingIndex, 1);
    // Born reversing: size -300 grows through 0 on the tenth update.
    int updates = 1;
    while (dust[1].size < 0.0f) {
        DustAt(50001, 0.0f, 0.0f);
        ++updates;
    }
    EXPECT_EQ(updates, 10);
    while (dust[1].transparency < 255.0f) {
        DustAt(50001, 0.0f, 0.0f);
        ++updates;
    }
    EXPECT_EQ(updates, 478);
    EXPECT_GT(dust[1].y, 0.0f);  // still in the air in its last visible update
    DustAt(50001, 0.0f, 0.0f);
    EXPECT_EQ(dust[1].transparency, 255.0f);
    EXPECT_EQ(dust[1].y, -10000.0f);
}

TEST_F(DustTest, NothingMovesOrIsBornWhilePausedOrInTheMenu) {
    DustAt(50000, 60.0f, 0.0f);
    const race::DustParticle before = dust[1];
    for (int mode = 0; mode < 2; ++mode) {
        race::play.paused = mode == 0 ? 1 : 0;
        race::play.menuOpen = mode == 1 ? 1 : 0;
        DustAt(90000, 60.0f, 100.0f);
        EXPECT_EQ(race::dustRingIndex, 1);
        EXPECT_EQ(dust[1].x, before.x);
        EXPECT_EQ(dust[1].transparency, before.transparency);
    }
}

TEST_F(DustTest, WholeFramesAtSpeedRaiseDustBehindTheCar) {
    car.speed = 60.0f;
    Hold(racetest::Key::Up);
    for (int i = 0; i < 120; ++i) {
        car.x = 25600.0f;
        RunFrame();
    }
    // One puff at once, then about 2 s at intervals of 492 ms down to about 370 ms.
    EXPECT_GE(race::dustRingIndex, 5);
    EXPECT_LE(race::dustRingIndex, 7);
}

}  // namespace
