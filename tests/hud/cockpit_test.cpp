// Cockpit HUD: what each play state draws, the cockpit's positions, needles and wheel, the
// lap texts and their format, the map marker and the debug counters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/frame.h"
#include "hud/hud.h"
#include "hud_test_setup.h"
#include "race/race.h"
#include "race/world.h"
#include "render/render.h"
#include "scene/scene.h"
#include "support/session.h"

namespace {

using platform::recorder::Drawn2D;
using platform::recorder::DrawnQuad;
using platform::recorder::GetLog;

// Colours hold red in the low byte and blue in the third, so 0x00FFFF is red plus green, hence
// yellow. The shadow is black with 0x80 in its top byte.
constexpr uint32_t kShadow = 0x80000000u;
constexpr uint32_t kYellow = 0x00FFFFu;

struct Centre {
    float x = 0.0f, y = 0.0f;
};

// Averages the four corners. Turning a quad about its middle leaves this average in place, so the
// same check serves the upright panels and the turned needles and wheel.
Centre CentreOf(const DrawnQuad& q) {
    Centre c;
    for (const auto& corner : q.corners) {
        c.x += corner.x / 4.0f;
        c.y += corner.y / 4.0f;
    }
    return c;
}

// Turn of the quad's top edge on screen, clockwise positive.
float AngleOf(const DrawnQuad& q) {
    const float dx = q.corners[1].x - q.corners[0].x;
    const float dy = q.corners[1].y - q.corners[0].y;
    // Screen y grows downwards, so a positive dy is a clockwise turn. atan2 gives -180 to 180
    // degrees, which means expected angles have to be written within that range.
    return float(std::atan2(double(dy), double(dx)) * 180.0 / 3.14159265358979323846);
}

// Gives each test a fresh screen, the quads the HUD draws with, and a reset play state, car and
// lap timer. Those three live in the global game::Race(), so without the reset one test's values
// would leak into the next. A test sets the fields it needs, calls DrawFrame and reads the
// recorder's log.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        hudtest::ResetScreen();
        hudtest::MakeQuad(999, 16, 16);
        // The sheet size matters here: the expected u and v values are pixel positions divided by
        // 512.
        hudtest::MakeQuad(188, 512, 512);
        hudtest::MakeQuad(193, 512, 512);
        hudtest::MakeQuad(194, 64, 64);
        hudtest::MakeQuad(192, 256, 256);
        hudtest::MakeQuad(134, 128, 128);
        hudtest::MakeQuad(133, 512, 512);
        game::Race().play = race::PlayState{};
        game::Race().car = race::CarState{};
        // 4000 is the idle value, at which the rev needle rests at -110 degrees.
        game::Race().car.engineFrequency = 4000;
        game::Race().lapTimer = race::LapTimer{};
    }

    void DrawFrame() {
        // The log would otherwise keep the previous frame's quads, and the index and count checks
        // would read stale draws.
        platform::recorder::ClearLog();
        game::DrawHud(world, platform::Ticks());
    }

    race::World world;  // an empty course: no checkpoints, no notes

    // Ids come back in drawing order with repeats kept, so comparing the whole list checks
    // layering as well as content.
    static std::vector<int> DrawnIds() {
        std::vector<int> ids;
        for (const auto& q : GetLog().quads) {
            ids.push_back(q.quadId);
        }
        return ids;
    }

    // Picks one kind of 2D drawing out of the log and keeps its order. The map marker is read back
    // as Fill entries, the debug counters as Text entries.
    static std::vector<Drawn2D> Drawing(Drawn2D::Kind kind) {
        std::vector<Drawn2D> out;
        for (const auto& d : GetLog().drawing) {
            if (d.kind == kind) {
                out.push_back(d);
            }
        }
        return out;
    }
};

// Pausing takes precedence over the menu: with both flags set, the frame is the same as when only
// paused. The four fills while driving are the boxes of the map marker, which the other states
// leave out.
TEST_F(HudTest, EachPlayStateDrawsItsOwnLayer) {
    struct Case {
        const char* name;
        int paused;
        int menuOpen;
        std::vector<int> ids;
        size_t fills;
    };
    // The order is panel, lap texts, dashboard, two needles, wheel and map, 30 quads in all. A
    // line such as "A 00:00.0" has nine characters, but its space draws no quad, which leaves
    // eight.
    std::vector<int> driving = {999};
    driving.insert(driving.end(), 24, 188);  // three lines of eight glyphs
    driving.insert(driving.end(), {193, 194, 194, 192, 134});
    const Case cases[] = {
        {"driving", 0, 0, driving, 4},
        {"paused", 1, 0, {999, 188}, 0},
        {"menu", 0, 1, {999, 188, 188, 188, 188}, 0},
        {"paused in the menu", 1, 1, {999, 188}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::Race().play.paused = c.paused;
        game::Race().play.menuOpen = c.menuOpen;
        DrawFrame();
        EXPECT_EQ(DrawnIds(), c.ids);
        EXPECT_EQ(Drawing(Drawn2D::Fill).size(), c.fills);
        EXPECT_EQ(GetLog().beginQuads, 1);
        EXPECT_EQ(GetLog().endQuads, 1);

        // The first quad is the dark panel; the overlay quad is left at the screen size.
        const DrawnQuad& panel = GetLog().quads.at(0);
        EXPECT_EQ(panel.alpha, 125);
        // These are the corners stored in the quad after the frame, not the ones it was drawn
        // with. They differ while driving, when the panel covers only 704 to 1024 across and 170
        // down.
        platform::recorder::Corner corners[4];
        platform::recorder::QuadCorners(999, corners);
        EXPECT_EQ(corners[2].x, 1024.0f);
        EXPECT_EQ(corners[2].y, 768.0f);
    }
}

TEST_F(HudTest, PanelsAndPauseCaptionCoverTheirRectangles) {
    DrawFrame();
    const DrawnQuad lapPanel = GetLog().quads.at(0);
    EXPECT_EQ(lapPanel.corners[0].x, 704.0f);
    EXPECT_EQ(lapPanel.corners[0].y, 0.0f);
    EXPECT_EQ(lapPanel.corners[2].x, 1024.0f);
    EXPECT_EQ(lapPanel.corners[2].y, 170.0f);

    game::Race().play.paused = 1;
    DrawFrame();
    const DrawnQuad dim = GetLog().quads.at(0);
    EXPECT_EQ(dim.corners[0].x, 0.0f);
    EXPECT_EQ(dim.corners[2].x, 1024.0f);
    EXPECT_EQ(dim.corners[2].y, 768.0f);
    // The caption is 512 x 90 and centred: 256 + 256 = 512 and 339 + 45 = 384, half of 1024 and
    // 768. It uses rows 108 to 198 of the font sheet, just below the three 36-pixel glyph rows, at
    // one sheet pixel per screen pixel.
    const DrawnQuad caption = GetLog().quads.at(1);
    EXPECT_EQ(caption.corners[0].x, 256.0f);
    EXPECT_EQ(caption.corners[0].y, 339.0f);
    EXPECT_EQ(caption.corners[2].x, 768.0f);
    EXPECT_EQ(caption.corners[2].y, 429.0f);
    EXPECT_EQ(caption.corners[0].v, 108.0f / 512.0f);
    EXPECT_EQ(caption.corners[2].u, 1.0f);
    EXPECT_EQ(caption.corners[2].v, 198.0f / 512.0f);
    EXPECT_EQ(caption.alpha, 255);
}

TEST_F(HudTest, CockpitPartsFollowTheBounceWithTheirFiltering) {
    struct Part {
        int quadId;
        int index;  // which draw of that quad
        float cx, cy;
        // Length of the top edge, measured corner to corner so that it also holds for a turned
        // quad.
        float side;
        int filtering;
        float drop;  // extra y per unit of bounce
    };
    // At rest p = 768 - 300 = 468.
    const Part parts[] = {
        {193, 0, 512.0f, 68.0f + 512.0f, 1024.0f, 0, 100.0f},
        {194, 0, 405.0f + 35.0f, 579.0f + 35.0f, 70.0f, 1, 100.0f},
        {194, 1, 527.0f + 35.0f, 579.0f + 35.0f, 70.0f, 1, 100.0f},
        {192, 0, 212.0f + 300.0f, 468.0f + 300.0f, 600.0f, 0, 120.0f},
        {134, 0, 20.0f + 64.0f, 20.0f + 64.0f, 128.0f, 1, 0.0f},
    };
    // With bounce 1 the dashboard's centre moves from y 580 to 680 and the wheel's from 768 to
    // 888, while the map stays at 84.
    for (const float bounce : {0.0f, 1.0f}) {
        game::Race().car.bounce = bounce;
        DrawFrame();
        for (const Part& part : parts) {
            SCOPED_TRACE(testing::Message() << "quad " << part.quadId << " bounce " << bounce);
            const auto draws = hudtest::DrawsOf(part.quadId);
            // Stops the test before the index below could run past the recorded draws.
            ASSERT_GT(draws.size(), size_t(part.index));
            const DrawnQuad& q = draws[part.index];
            const Centre c = CentreOf(q);
            EXPECT_NEAR(c.x, part.cx, 1e-3);
            EXPECT_NEAR(c.y, part.cy + bounce * part.drop, 1e-3);
            EXPECT_NEAR(
                std::hypot(q.corners[1].x - q.corners[0].x, q.corners[1].y - q.corners[0].y),
                part.side, 1e-3);
            EXPECT_EQ(q.filtering, part.filtering);
        }
    }
}

// All four inputs are set in every case, so no case depends on the one before it.
TEST_F(HudTest, NeedlesAndWheelTurn) {
    struct Case {
        float speed;
        int32_t engineFrequency;
        float steer;
        float sideSlope;
        // Fits -150 + 2.5 x speed, with speeds below zero held at the rest angle: 40 gives -50 and
        // 109.5 gives 123.75.
        float speedAngle;
        // Fits -110 + (engineFrequency - 4000) / 100: 12050 gives -110 + 80.5 = -29.5.
        float revAngle;
        // Half the side slope is taken off the steering before scaling by 5: (-20 + 8 / 2) x 5 =
        // -80.
        float wheelAngle;
    };
    const Case cases[] = {
        {0.0f, 4000, 0.0f, 0.0f, -150.0f, -110.0f, 0.0f},    // at rest, idle
        {-12.0f, 4000, 0.0f, 0.0f, -150.0f, -110.0f, 0.0f},  // reversing keeps the rest
        {109.5f, 22000, 0.0f, 0.0f, 123.75f, 70.0f, 0.0f},   // top speed
        {40.0f, 12050, 10.0f, 4.0f, -50.0f, -29.5f, 40.0f},  // (10 - 4 / 2) x 5
        {40.0f, 12050, -20.0f, -8.0f, -50.0f, -29.5f, -80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " steer " << c.steer);
        game::Race().car.speed = c.speed;
        game::Race().car.engineFrequency = c.engineFrequency;
        game::Race().car.steer = c.steer;
        game::Race().car.sideSlope = c.sideSlope;
        DrawFrame();
        const auto needles = hudtest::DrawsOf(194);
        // Both needles share quad 194 and differ only by draw order: speed first, revs second.
        ASSERT_EQ(needles.size(), 2u);
        EXPECT_NEAR(AngleOf(needles[0]), c.speedAngle, 1e-3);
        EXPECT_NEAR(AngleOf(needles[1]), c.revAngle, 1e-3);
        EXPECT_NEAR(AngleOf(hudtest::DrawsOf(192).at(0)), c.wheelAngle, 1e-3);
    }
}

// Tenths are cut off, not rounded, so 99 ms still shows .0 and 62999 ms shows 01:02.9. The lowest
// int32_t is included because it has no positive counterpart, so negating it would overflow.
TEST_F(HudTest, FormatLapTimeCases) {
    struct Case {
        int32_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00.0"},
        {99, "00:00.0"},
        {100, "00:00.1"},
        {62050, "01:02.0"},
        {62999, "01:02.9"},
        {3599999, "59:59.9"},
        {6000000, "10:00.0"},  // 100 minutes keep their first two digits
        {std::numeric_limits<int32_t>::max(), "35:23.6"},  // 35791 min 23.647 s
        {-1, "00:00.0"},                                   // negative times show as zero
        {-62050, "00:00.0"},
        {std::numeric_limits<int32_t>::min(), "00:00.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hud::FormatLapTime(c.ms), c.text) << c.ms;
    }
}

// In the running case the lap shows 63500 - 1000 = 62500 ms, or 01:02.5. Before the start the
// current lap stays at zero although 90000 ms have passed, and a last or best lap of -1 also shows
// as zero.
TEST_F(HudTest, LapTextsFollowTheTimer) {
    struct Case {
        const char* name;
        int32_t raceStarted;
        int32_t lapStartTick;
        int32_t now;
        int32_t lastLapMs;
        int32_t bestLapMs;
        const char* current;
        const char* last;
        const char* best;
    };
    const Case cases[] = {
        {"before the start", 0, 0, 90000, -1, -1, "A 00:00.0", "L 00:00.0", "B 00:00.0"},
        {"running", 1, 1000, 63500, 62050, 61000, "A 01:02.5", "L 01:02.0", "B 01:01.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::Race().lapTimer.raceStarted = c.raceStarted;
        game::Race().lapTimer.lapStartTick = c.lapStartTick;
        game::Race().lapTimer.lastLapMs = c.lastLapMs;
        game::Race().lapTimer.bestLapMs = c.bestLapMs;
        // Multiplying before dividing keeps the part of a second that dividing first would lose.
        game::Race().lapTimer.ticks =
            c.now * race::kTicksPerSecond / 1000;  // race time, not the clock
        DrawFrame();
        EXPECT_EQ(game::Session().texts.currentLap, c.current);
        EXPECT_EQ(game::Session().texts.lastLap, c.last);
        EXPECT_EQ(game::Session().texts.bestLap, c.best);
    }

    // The three lines start at x 724 on the baselines 56, 101 and 146, from rows 1..3.
    const auto glyphs = hudtest::DrawsOf(188);
    ASSERT_EQ(glyphs.size(), 24u);
    for (int line = 0; line < 3; ++line) {
        // Every eighth glyph is the letter that opens a line. Its cell starts at 432 = 12 x 36,
        // and the sheet row, 36 pixels high, decides which letter appears there.
        const DrawnQuad& label = glyphs[size_t(line) * 8];
        EXPECT_EQ(label.corners[0].x, 721.0f);
        EXPECT_EQ(label.corners[3].y, float(56 + 45 * line));
        EXPECT_EQ(label.corners[0].u, 432.0f / 512.0f);
        EXPECT_EQ(label.corners[0].v, float(36 * line) / 512.0f);
        EXPECT_EQ(label.alpha, 255);
    }
}

// The expected boxes fit mx = 20 + x / 400 and my = 148 - z / 400, so z grows up the map: z 40000
// gives 148 - 100 = 48.
TEST_F(HudTest, MapMarkerIsAYellowPlusOverItsShadow) {
    struct Case {
        float x, z;
        // Both shadow bars come before both yellow ones, so yellow lies on top. Shadows start at
        // (mx, my - 4) and (mx - 4, my), the yellow bars one pixel further left and up.
        Drawn2D boxes[4];
    };
    auto Box = [](int x, int y, int w, int h, uint32_t colour) {
        Drawn2D d;
        d.x = x;
        d.y = y;
        d.w = w;
        d.h = h;
        d.colour = colour;
        return d;
    };
    // Each edge is rounded by itself, with halves going to the even number. In the second case
    // this puts the yellow bars two pixels left of their shadows instead of one: 46 against 44,
    // and 42 against 40.
    const Case cases[] = {
        // Mid-world: mx = my = 84.
        {25600.0f,
         25600.0f,
         {Box(84, 80, 3, 11, kShadow), Box(80, 84, 11, 3, kShadow), Box(83, 79, 3, 11, kYellow),
          Box(79, 83, 11, 3, kYellow)}},
        // mx = 45.5 rounds to 46, 44.5 to 44, 41.5 to 42, 40.5 to 40; my = 48.
        {10200.0f,
         40000.0f,
         {Box(46, 44, 3, 11, kShadow), Box(42, 48, 11, 3, kShadow), Box(44, 43, 3, 11, kYellow),
          Box(40, 47, 11, 3, kYellow)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        game::Race().car.x = c.x;
        game::Race().car.z = c.z;
        DrawFrame();
        const auto fills = Drawing(Drawn2D::Fill);
        ASSERT_EQ(fills.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(fills[i].target, platform::kScreen);
            EXPECT_EQ(fills[i].x, c.boxes[i].x);
            EXPECT_EQ(fills[i].y, c.boxes[i].y);
            EXPECT_EQ(fills[i].w, c.boxes[i].w);
            EXPECT_EQ(fills[i].h, c.boxes[i].h);
            EXPECT_EQ(fills[i].colour, c.boxes[i].colour);
        }
    }
}

TEST_F(HudTest, DebugCountersShowInEveryState) {
    game::Race().play.debugOverlay = 1;
    // Three faces make the course's share of the "Txtrs" count differ from zero.
    world.scene.store.sceneFaces.resize(3);
    game::Session().renderer.facesDrawn = 7;
    const std::string fps =
        "FPS: " + std::to_string(frame::CurrentFps(game::Session().renderer.clock));
    const std::string shown = "Dspld: " + std::to_string(game::Session().renderer.facesDrawn);
    // State 0 is driving, 1 is paused and 2 is the open menu.
    for (const int state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        game::Race().play.paused = state == 1 ? 1 : 0;
        game::Race().play.menuOpen = state == 2 ? 1 : 0;
        DrawFrame();
        const auto texts = Drawing(Drawn2D::Text);
        ASSERT_EQ(texts.size(), 5u);
        const struct {
            int x, y;
            std::string text;
        } expected[] = {{964, 10, fps},
                        // The dust trail's billboards count with the course's faces.
                        {10, 10, "Txtrs: " + std::to_string(3 + race::kDustCount)},
                        {10, 30, shown},
                        {10, 50, fps},
                        {10, 70, "Renderer: " + platform::RendererName()}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(texts[i].x, expected[i].x);
            EXPECT_EQ(texts[i].y, expected[i].y);
            EXPECT_EQ(texts[i].text, expected[i].text);
            EXPECT_EQ(texts[i].colour, 0u);
        }
    }
    world.scene.store.sceneFaces.clear();

    // The menu is still open from the last pass. Its captions are font quads and not Text entries,
    // so the list must be empty once the counters are off.
    game::Race().play.debugOverlay = 0;
    DrawFrame();
    EXPECT_TRUE(Drawing(Drawn2D::Text).empty());
}

}  // namespace
