// Pause menu: its entries, every key rule, the quit fade, the start entry and the bars.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "hud/hud.h"
#include "hud_test_setup.h"
#include "input/input.h"
#include "race/race.h"
#include "shell/shell.h"
#include "support/session.h"
#include "view/view.h"

namespace {

using platform::Key;
using platform::recorder::DrawnQuad;
using platform::recorder::GetLog;

// Drives the pause menu through the recording backend and checks the play state, quit fade, sounds
// and logged quads it leaves behind. Tests set a starting state, then run frames: each frame
// clears the log, samples input, steps the menus, draws them and finishes with the requests the
// step returned. Key tests go through Release, which runs a frame with the keys down and one with
// them up; tap tests run frames directly. Play state, fade, requests and frame factor outlive a
// test, so SetUp restores what the tests change, and some loops call it again for each case.
class PauseMenuTest : public ::testing::Test {
protected:
    // The recorder is reset before the quads are made, so that they belong to the fresh backend.
    // The tests identify draws by quad id: 188 is the menu entries, 133 the setting bars. Both
    // textures are 512 x 512 because the expected texture coordinates further down are texels
    // divided by 512.
    void SetUp() override {
        hudtest::ResetScreen();
        hudtest::MakeQuad(188, 512, 512);
        hudtest::MakeQuad(133, 512, 512);
        game::Race().play = race::PlayState{};
        game::Race().play.menuOpen = 1;
        game::Race().sounds = race::SoundSet{};
        game::Session().renderer.fade = frame::ScreenFade{};
        // Static, so the 2.0 set by the fade speed test would otherwise carry over into whichever
        // test runs next.
        frameFactor = 1.0f;
    }

    // The frame factor the menu's frames are drawn with.
    static inline float frameFactor = 1.0f;

    // The requests of the last menu frame.
    static inline hud::FrameRequests requests;

    // The menus stepped and drawn, the requests carried out as the main loop does.
    static void MenuFrame() {
        // Cleared at the start of the frame, so after a call the log holds the draws and sounds of
        // that frame alone. A test that needs something from an earlier frame must read it before
        // the next call.
        platform::recorder::ClearLog();
        // Stepping comes before drawing, so a value changed by a key is already in the quads of
        // this frame. The fade state is passed in as it stands before the step, which is how the
        // menu knows that a quit is already under way.
        requests = hud::StepMenus(game::Race().play, game::Session().screens,
                                  game::Session().settings.renderer,
                                  input::SampleFrame(platform::Ticks(), platform::kEventNone),
                                  frame::FadeState(game::Session().renderer.fade));
        platform::BeginQuads();
        hud::DrawPauseMenu(game::Frame());
        platform::EndQuads();
        // The quit fade gets its speed from the factor given here: a factor of 1 gives 1.5 percent
        // of 255.
        shell::FinishFrame(game::Session(), requests, frameFactor);
    }

    // Holds the keys down for one frame and lets them go in the next.
    static void Release(std::initializer_list<Key> keys) {
        // All the keys go down before the frame is run, so the menu sees them together and their
        // order in the list has no effect.
        for (const Key k : keys) {
            platform::recorder::SetKeyDown(k, true);
        }
        platform::PollKeyboard();
        MenuFrame();
        for (const Key k : keys) {
            platform::recorder::SetKeyDown(k, false);
        }
        platform::PollKeyboard();
        // After Release, requests and the log describe this second frame, the one with the keys
        // up. The restart test finds its request here, so the menu acts as a key is let go, not
        // while it is held.
        MenuFrame();
    }
};

TEST_F(PauseMenuTest, KeyRules) {
    // Starting values first, then the values wanted after one key. Volume runs from 0 to 100 in
    // steps of 10 and range from 30 to 100 in steps of 5; Left and Right stop at the ends, while
    // Return steps up and wraps to the bottom.
    struct Case {
        const char* name;
        int selection, volume, range;
        bool fadeRunning;  // a quit fade is already under way
        Key key;
        int wantSelection, wantVolume, wantRange;
        // Means a new fade: it is false for the rows where one was already running, as that one
        // must be left alone.
        bool wantFadeStarted;
    };
    const Case cases[] = {
        {"Up wraps 1 to 4", 1, 75, 50, false, Key::Up, 4, 75, 50, false},
        {"Up", 3, 75, 50, false, Key::Up, 2, 75, 50, false},
        {"Down wraps 4 to 1", 4, 75, 50, false, Key::Down, 1, 75, 50, false},
        {"Down", 2, 75, 50, false, Key::Down, 3, 75, 50, false},
        {"Return volume", 2, 70, 50, false, Key::Return, 2, 80, 50, false},
        {"Return volume wraps", 2, 100, 50, false, Key::Return, 2, 0, 50, false},
        {"Right volume", 2, 70, 50, false, Key::Right, 2, 80, 50, false},
        {"Right volume at top", 2, 100, 50, false, Key::Right, 2, 100, 50, false},
        {"Left volume", 2, 70, 50, false, Key::Left, 2, 60, 50, false},
        {"Left volume at bottom", 2, 0, 50, false, Key::Left, 2, 0, 50, false},
        {"Return range", 3, 75, 50, false, Key::Return, 3, 75, 55, false},
        {"Return range wraps", 3, 75, 100, false, Key::Return, 3, 75, 30, false},
        {"Left range", 3, 75, 50, false, Key::Left, 3, 75, 45, false},
        {"Left range at bottom", 3, 75, 30, false, Key::Left, 3, 75, 30, false},
        {"Right range", 3, 75, 95, false, Key::Right, 3, 75, 100, false},
        {"Right range at top", 3, 75, 100, false, Key::Right, 3, 75, 100, false},
        {"Left on start", 1, 70, 50, false, Key::Left, 1, 70, 50, false},
        {"Right on start", 1, 70, 50, false, Key::Right, 1, 70, 50, false},
        {"Left on quit", 4, 70, 50, false, Key::Left, 4, 70, 50, false},
        {"Right on quit", 4, 70, 50, false, Key::Right, 4, 70, 50, false},
        {"Return on quit", 4, 75, 50, false, Key::Return, 4, 75, 50, true},
        {"Escape on start", 1, 75, 50, false, Key::Escape, 1, 75, 50, true},
        {"Escape on volume", 2, 75, 50, false, Key::Escape, 2, 75, 50, true},
        {"Escape while fading", 3, 75, 50, true, Key::Escape, 3, 75, 50, false},
        {"Return on quit while fading", 4, 75, 50, true, Key::Return, 4, 75, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework runs SetUp once for the whole test. Without this call, a fade started by
        // one row would still be running in the next and block its keys.
        SetUp();
        game::Race().play.menuSelection = c.selection;
        game::Race().play.masterVolume = c.volume;
        game::Race().play.viewRange = c.range;
        if (c.fadeRunning) {
            // Alpha 100 and speed 2 differ from what a new fade would have (0 and 3.825), so a
            // restarted fade would show up in the checks below.
            game::Session().renderer.fade.state = frame::FadingOut;
            game::Session().renderer.fade.alpha = 100.0f;
            game::Session().renderer.fade.speed = 2.0f;
        }
        Release({c.key});
        EXPECT_EQ(game::Race().play.menuSelection, c.wantSelection);
        EXPECT_EQ(game::Race().play.masterVolume, c.wantVolume);
        EXPECT_EQ(game::Race().play.viewRange, c.wantRange);
        // No row presses Return on the start entry, so none may ask for a restart or close the
        // menu.
        EXPECT_FALSE(requests.restart);
        EXPECT_EQ(game::Race().play.menuOpen, 1);
        if (c.wantFadeStarted) {
            EXPECT_EQ(game::Session().renderer.fade.state, frame::FadingOut);
            EXPECT_EQ(game::Session().renderer.fade.alpha, 0.0f);
            // 1.5 / 100 * 255 = 3.825 at a frame factor of 1.
            EXPECT_FLOAT_EQ(game::Session().renderer.fade.speed, 1.5f / 100.0f * 255.0f);
        } else if (c.fadeRunning) {
            // Still exactly 100 after both frames: MenuFrame does not advance a fade, and the key
            // did not start it afresh.
            EXPECT_EQ(game::Session().renderer.fade.alpha, 100.0f);
            EXPECT_EQ(game::Session().renderer.fade.speed, 2.0f);
        } else {
            EXPECT_EQ(game::Session().renderer.fade.state, frame::FadeIdle);
        }
    }
}

TEST_F(PauseMenuTest, QuitFadeSpeedFollowsTheFrameFactor) {
    frameFactor = 2.0f;
    // Starts from a finished fade-in instead of the idle state, so the quit fade has to start from
    // there too.
    game::Session().renderer.fade.state = frame::FadedIn;
    Release({Key::Escape});
    EXPECT_EQ(game::Session().renderer.fade.state, frame::FadingOut);
    EXPECT_FLOAT_EQ(game::Session().renderer.fade.speed, 3.0f / 100.0f * 255.0f);
}

// Once the quit fade has started, the screens' keys do nothing: the game ends under the menu,
// not under a screen opened on the way.
TEST_F(PauseMenuTest, ScreenKeysDoNothingOnceTheQuitFadeHasStarted) {
    for (const Key key : {Key::F1, Key::F2, Key::F3, Key::F4, Key::Return, Key::Down}) {
        SCOPED_TRACE(static_cast<int>(key));
        // Clears the fade of the previous key, so that Escape starts a new one each time round.
        SetUp();
        Release({Key::Escape});
        // Stops the test if no fade began, since the checks below would then say nothing about
        // keys during a fade.
        ASSERT_EQ(game::Session().renderer.fade.state, frame::FadingOut);
        Release({key});
        EXPECT_EQ(game::Race().play.menuScreen, race::MenuScreen::Main);
        // Down would have moved the selection to 2, and Return on entry 1 would have asked for a
        // restart.
        EXPECT_EQ(game::Race().play.menuSelection, 1);
        EXPECT_FALSE(requests.replay);
        EXPECT_FALSE(requests.restart);
        EXPECT_EQ(game::Race().play.menuOpen, 1);
    }
}

TEST_F(PauseMenuTest, ReturnOnStartRestartsAndIgnoresTheOtherKeys) {
    platform::recorder::AddSound("files\\eng.wav", 22050);
    platform::recorder::AddSound("files\\skd.wav", 22050);
    game::Race().sounds.engineSound = platform::LoadSound("files\\eng.wav");
    game::Race().sounds.skidSound = platform::LoadSound("files\\skd.wav");
    // Set so that the check for 0 below proves that starting clears it.
    game::Race().play.paused = 1;

    Release({Key::Return, Key::Escape, Key::Right, Key::Down});

    EXPECT_EQ(game::Race().play.paused, 0);
    EXPECT_EQ(game::Race().play.menuOpen, 0);
    EXPECT_TRUE(requests.restart);
    EXPECT_EQ(game::Race().play.menuSelection, 1);                    // Down not handled
    EXPECT_EQ(game::Session().renderer.fade.state, frame::FadeIdle);  // Escape not handled
    EXPECT_EQ(platform::recorder::SoundLooping(game::Race().sounds.engineSound), true);
    EXPECT_EQ(platform::recorder::SoundLooping(game::Race().sounds.skidSound), true);
    // Just two sounds in the frame that starts the race, engine first and then skid.
    ASSERT_EQ(GetLog().sounds.size(), 2u);
    EXPECT_EQ(GetLog().sounds[0].sound, game::Race().sounds.engineSound);
    EXPECT_EQ(GetLog().sounds[1].sound, game::Race().sounds.skidSound);
    EXPECT_EQ(hudtest::DrawsOf(133).size(), 0u);
}

// A tap (a touch screen's) on an entry chooses it; on the chosen entry it acts as Return; on a
// name of the foot line it opens that screen; elsewhere it does nothing.
TEST_F(PauseMenuTest, TapsChooseEntriesActOnTheChosenOneAndOpenTheFootLinesScreens) {
    struct Case {
        const char* name;
        int selection;
        int x, y;
        int wantSelection, wantVolume;
        bool wantRestart;
        race::MenuScreen wantScreen;
    };
    using race::MenuScreen;
    // The points follow the drawn entries: they begin at x = 100 and are 384 wide when not chosen,
    // so x = 900 lies well to the right of them. The volume entry covers y 324 to 376 and the quit
    // entry 624 to 676; y = 705 is on the foot line.
    const Case cases[] = {
        {"volume entry chosen", 1, 300, 350, 2, 75, false, MenuScreen::Main},
        {"quit entry chosen, not acted on", 1, 200, 640, 4, 75, false, MenuScreen::Main},
        {"chosen volume steps", 2, 300, 340, 2, 85, false, MenuScreen::Main},
        {"chosen start starts", 1, 300, 200, 1, 75, true, MenuScreen::Main},
        {"right of the entries: nothing", 1, 900, 350, 1, 75, false, MenuScreen::Main},
        {"HELP", 1, 120, 705, 1, 75, false, MenuScreen::Help},
        {"COURSE", 1, 330, 705, 1, 75, false, MenuScreen::Course},
        {"OPTIONS", 1, 570, 705, 1, 75, false, MenuScreen::Options},
        {"WATCH REPLAY", 1, 850, 705, 1, 75, false, MenuScreen::Replay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the play state is renewed, which also reopens the menu after the row that starts
        // the race. No row starts a fade, so that needs no reset.
        game::Race().play = race::PlayState{};
        game::Race().play.menuOpen = 1;
        game::Race().play.menuSelection = c.selection;
        game::Race().play.masterVolume = 75;
        platform::recorder::Tap(c.x, c.y);
        MenuFrame();  // samples the tap
        EXPECT_EQ(game::Race().play.menuSelection, c.wantSelection);
        EXPECT_EQ(game::Race().play.masterVolume, c.wantVolume);
        // Read before the second frame, which overwrites the requests.
        EXPECT_EQ(requests.restart, c.wantRestart);
        EXPECT_EQ(game::Race().play.menuScreen, c.wantScreen);
        EXPECT_EQ(game::Session().renderer.fade.state, frame::FadeIdle);
        // A tap counts in its own frame only.
        MenuFrame();
        EXPECT_EQ(game::Race().play.menuSelection, c.wantSelection);
        // A tap counted twice would show here: the chosen volume would go from 75 to 95 instead of
        // 85, and the tap that chose the volume entry would then step it to 85.
        EXPECT_EQ(game::Race().play.masterVolume, c.wantVolume);
    }
}

TEST_F(PauseMenuTest, EntriesGrowWhenSelected) {
    struct Entry {
        float top;
        float width, height;
        float captionY;
    };
    // Selected: 461 x 63 centred on its line (200 - 31.5 rounds to 168); others 384 x 52.
    const Entry entries[] = {
        {168.0f, 461.0f, 63.0f, 198.0f},
        {324.0f, 384.0f, 52.0f, 267.0f},  // 350 - 26.25
        {474.0f, 384.0f, 52.0f, 337.0f},
        {624.0f, 384.0f, 52.0f, 407.0f},
    };
    // Runs on the default play state, in which entry 1 is selected.
    MenuFrame();
    const auto drawn = hudtest::DrawsOf(188);
    ASSERT_EQ(drawn.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        // Corner 0 is the top left and corner 2 the bottom right, so their differences give the
        // width and height.
        const DrawnQuad& q = drawn[size_t(i)];
        EXPECT_EQ(q.corners[0].x, 100.0f);
        EXPECT_EQ(q.corners[0].y, entries[i].top);
        EXPECT_EQ(q.corners[2].x - q.corners[0].x, entries[i].width);
        EXPECT_EQ(q.corners[2].y - q.corners[0].y, entries[i].height);
        EXPECT_EQ(q.corners[0].v, entries[i].captionY / 512.0f);
        EXPECT_EQ(q.corners[2].v, (entries[i].captionY + 70.0f) / 512.0f);
        EXPECT_EQ(q.corners[2].u, 1.0f);
    }
}

TEST_F(PauseMenuTest, BarsShowTheSelectedSetting) {
    struct Case {
        const char* name;
        int selection, volume, range;
        size_t draws;          // background, then the fill if any
        float x1, y1, x3, y3;  // corners of the fill
        int texX, texY, texW, texH;
    };
    // Volume fills from the left at 2.56 pixels a point: 50 gives 128, so the right edge is at
    // 728. Range fills from the bottom at 1.28 a point: 50 gives 64, so the top is at 564 - 64 =
    // 500. The texture rectangle is cut to match: range 30 takes 38 rows ending at texel 298,
    // hence it starts at 260.
    const Case cases[] = {
        {"volume 50", 2, 50, 50, 2, 600.0f, 286.0f, 728.0f, 414.0f, 0, 170, 128, 128},
        {"volume 100", 2, 100, 50, 2, 600.0f, 286.0f, 856.0f, 414.0f, 0, 170, 256, 128},
        {"volume 0", 2, 0, 50, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0},
        {"range 50", 3, 75, 50, 2, 600.0f, 500.0f, 856.0f, 564.0f, 256, 234, 256, 64},
        {"range 100", 3, 75, 100, 2, 600.0f, 436.0f, 856.0f, 564.0f, 256, 170, 256, 128},
        // h = 38.4: the corners keep the fraction, the texture rectangle rounds.
        {"range 30", 3, 75, 30, 2, 600.0f, 564.0f - 30.0f * 1.28f, 856.0f, 564.0f, 256, 260, 256,
         38},
        {"start", 1, 75, 50, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0},
        {"quit", 4, 75, 50, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets all three values and MenuFrame clears the log, so nothing carries over
        // between rows and no SetUp is needed.
        game::Race().play.menuSelection = c.selection;
        game::Race().play.masterVolume = c.volume;
        game::Race().play.viewRange = c.range;
        MenuFrame();
        const auto bars = hudtest::DrawsOf(133);
        ASSERT_EQ(bars.size(), c.draws);
        if (c.draws == 0) {
            continue;
        }
        const bool volume = c.selection == 2;
        const DrawnQuad& back = bars[0];
        EXPECT_EQ(back.alpha, 50);
        EXPECT_EQ(back.corners[0].x, 600.0f);
        EXPECT_EQ(back.corners[0].y, volume ? 286.0f : 436.0f);
        EXPECT_EQ(back.corners[2].x, 856.0f);
        EXPECT_EQ(back.corners[2].y, volume ? 414.0f : 564.0f);
        // The two bar pictures sit side by side in the texture, volume in the left half and range
        // in the right.
        EXPECT_EQ(back.corners[0].u, volume ? 0.0f : 0.5f);
        EXPECT_EQ(back.corners[0].v, 170.0f / 512.0f);
        EXPECT_EQ(back.corners[2].u, volume ? 0.5f : 1.0f);
        // Volume 0 draws the background alone. Range never gets here, as its minimum of 30 still
        // has a fill.
        if (c.draws == 1) {
            continue;
        }
        const DrawnQuad& fill = bars[1];
        EXPECT_EQ(fill.alpha, 255);
        EXPECT_FLOAT_EQ(fill.corners[0].x, c.x1);
        EXPECT_FLOAT_EQ(fill.corners[0].y, c.y1);
        EXPECT_FLOAT_EQ(fill.corners[2].x, c.x3);
        EXPECT_FLOAT_EQ(fill.corners[2].y, c.y3);
        // Compared exactly: whole texels divided by 512, a power of two, have no rounding error,
        // unlike the corners above.
        EXPECT_EQ(fill.corners[0].u, float(c.texX) / 512.0f);
        EXPECT_EQ(fill.corners[0].v, float(c.texY) / 512.0f);
        EXPECT_EQ(fill.corners[2].u, float(c.texX + c.texW) / 512.0f);
        EXPECT_EQ(fill.corners[2].v, float(c.texY + c.texH) / 512.0f);
    }
}

TEST_F(PauseMenuTest, BarShowsANewValueInTheSameFrame) {
    game::Race().play.menuSelection = 2;
    game::Race().play.masterVolume = 70;
    Release({Key::Right});
    const auto bars = hudtest::DrawsOf(133);
    ASSERT_EQ(bars.size(), 2u);
    // The new 80 gives 600 + 204.8 = 804.8; a bar one frame late would still end at 779.2, the
    // edge for 70.
    EXPECT_FLOAT_EQ(bars[1].corners[2].x, 600.0f + 80.0f * 2.56f);
}

}  // namespace
