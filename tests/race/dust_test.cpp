// The dust trail: emission interval and conditions, ring order, a puff's life and parking,
// and the frozen trail while paused or in the menu.
#include <cmath>

#include "race_harness.h"
#include "support/session.h"

namespace {

using racetest::RaceTest;
namespace rec = platform::recorder;
race::CarState& car = game::Race().car;

class DustTest : public RaceTest {
protected:
    static race::DustTrail& Trail() {
        return shell::PlayerDust(game::Session());
    }

    // Puffs born so far: live particles that are not the start-up ones.
    static int LiveParticles() {
        int live = 0;
        for (const race::DustParticle& p : Trail().particles) {
            live += p.transparency < 255.0f ? 1 : 0;
        }
        return live;
    }

    // One dust update at a tick with the car at a given speed and throttle.
    static void DustAt(int32_t tick, float speed, float throttle) {
        rec::SetTicks(tick);
        car.speed = speed;
        car.throttle = throttle;
        racetest::UpdateDustTrail();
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
        Trail().lastTick = 5000;
        int puffs = 0;
        int32_t firstTick = -1;
        for (int32_t t = 5000; t <= 5000 + 61000; t += 1) {
            const int before = Trail().ringIndex;
            DustAt(t, c.speed, c.throttle);
            if (Trail().ringIndex != before) {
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
            EXPECT_EQ(Trail().lastTick - firstTick, c.interval);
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
        EXPECT_EQ(Trail().ringIndex, slot);
    }
    // Born at the car, 100 above the ground, then moved once in the same update.
    const race::DustParticle& first = Trail().particles[1];
    EXPECT_EQ(first.x, 3030.0f);
    EXPECT_EQ(first.z, 4030.0f);
    EXPECT_EQ(first.y, 100.0f + 6.25f * 3.0f);
    EXPECT_FLOAT_EQ(first.size, 400.0f + 33.0f * 3.0f);
    EXPECT_EQ(Trail().particles[0].transparency, 255.0f);  // slot 0 is still parked
    for (int i = 4; i <= 51; ++i) {
        tick += 1000;
        DustAt(tick, 40.0f, 0.0f);
    }
    EXPECT_EQ(Trail().ringIndex, 0);
    EXPECT_EQ(Trail().particles[0].x, 3010.0f);
}

TEST_F(DustTest, AtMostOnePuffPerUpdate) {
    // Long after the last emission and very fast: still one puff.
    DustAt(200000, 109.0f, 100.0f);
    EXPECT_EQ(Trail().ringIndex, 1);
    EXPECT_EQ(LiveParticles(), 1);
}

TEST_F(DustTest, PuffFadesOutAndIsParkedTheFrameAfter) {
    DustAt(50000, -30.0f, 0.0f);
    ASSERT_EQ(Trail().ringIndex, 1);
    // Born reversing: size -300 grows through 0 on the tenth update.
    int updates = 1;
    while (Trail().particles[1].size < 0.0f) {
        DustAt(50001, 0.0f, 0.0f);
        ++updates;
    }
    EXPECT_EQ(updates, 10);
    while (Trail().particles[1].transparency < 255.0f) {
        DustAt(50001, 0.0f, 0.0f);
        ++updates;
    }
    EXPECT_EQ(updates, 478);
    EXPECT_GT(Trail().particles[1].y, 0.0f);  // still in the air in its last visible update
    DustAt(50001, 0.0f, 0.0f);
    EXPECT_EQ(Trail().particles[1].transparency, 255.0f);
    EXPECT_EQ(Trail().particles[1].y, -10000.0f);
}

TEST_F(DustTest, NothingMovesOrIsBornWhilePausedOrInTheMenu) {
    DustAt(50000, 60.0f, 0.0f);
    const race::DustParticle before = Trail().particles[1];
    for (int mode = 0; mode < 2; ++mode) {
        game::Race().play.paused = mode == 0 ? 1 : 0;
        game::Race().play.menuOpen = mode == 1 ? 1 : 0;
        DustAt(90000, 60.0f, 100.0f);
        EXPECT_EQ(Trail().ringIndex, 1);
        EXPECT_EQ(Trail().particles[1].x, before.x);
        EXPECT_EQ(Trail().particles[1].transparency, before.transparency);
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
    EXPECT_GE(Trail().ringIndex, 5);
    EXPECT_LE(Trail().ringIndex, 7);
}

// The trail's mover holds one billboard per slot: it shows the particle while it lives (the
// size and transparency rounded), and keeps what it showed last once the particle is parked
// or the race restarts, as the billboards in the world did.
TEST_F(DustTest, BillboardsShowTheLivingParticlesAndKeepTheirLastPictureWhenParked) {
    const scene::Mover& mover = Trail().mover;
    ASSERT_EQ(mover.vertices.size(), static_cast<size_t>(race::kDustCount));
    ASSERT_EQ(mover.faces.size(), static_cast<size_t>(race::kDustCount));
    for (int i = 0; i < race::kDustCount; ++i) {
        const scene::SceneFace& face = mover.faces[static_cast<size_t>(i)];
        EXPECT_EQ(face.faceType, scene::BillboardFace);
        EXPECT_EQ(face.corner1, i);
        EXPECT_EQ(face.transparency, 255.0f);  // nothing shown before the first puff
    }
    car.x = 3000.0f;
    car.z = 4000.0f;
    DustAt(50000, 40.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
        DustAt(50001, 0.0f, 0.0f);
    }
    const race::DustParticle& puff = Trail().particles[1];
    const scene::SceneFace& face = mover.faces[1];
    EXPECT_EQ(mover.vertices[1].x, puff.x);
    EXPECT_EQ(mover.vertices[1].y, puff.y);
    EXPECT_EQ(mover.vertices[1].z, puff.z);
    EXPECT_EQ(face.corner2, 532);  // 400 + 4 * 33
    EXPECT_EQ(face.corner3, 532);
    EXPECT_EQ(face.transparency, 66.0f);  // 64 + 4 * 0.4, rounded
    EXPECT_EQ(mover.faces[2].transparency, 255.0f);

    while (Trail().particles[1].transparency < 255.0f) {
        DustAt(50001, 0.0f, 0.0f);
    }
    const scene::SceneVertex last = mover.vertices[1];
    const scene::SceneFace lastFace = mover.faces[1];
    DustAt(50001, 0.0f, 0.0f);  // parked now
    race::RestartDustTrail(Trail());
    EXPECT_EQ(Trail().particles[1].y, -10000.0f);
    EXPECT_EQ(Trail().particles[1].transparency, 0.0f);  // under the ground, moving again
    EXPECT_EQ(Trail().ringIndex, 0);
    EXPECT_EQ(mover.vertices[1].y, last.y);
    EXPECT_EQ(mover.faces[1].corner2, lastFace.corner2);
    EXPECT_EQ(mover.faces[1].transparency, lastFace.transparency);
}

}  // namespace
