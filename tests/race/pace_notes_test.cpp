// The co-driver on the real course: the world built from the game's files with its notes, the
// car driven round the route by a simple driver that follows the notes' centre line (and, for
// the top-speed check, carried along it at top speed). Calls are read from the recording
// backend's queued clips and from the world's co-driver.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hud/hud.h"
#include "race_harness.h"
#include "support/session.h"

namespace {

using racetest::Key;
namespace rec = platform::recorder;
race::CarState& car = game::Race().car;

// The co-driver of the course the test drives on.
race::CoDriverNotes& Notes() {
    return racetest::World().notes;
}

constexpr int kIconQuad = 195;
constexpr float kTopSpeed = 109.5f;  // full throttle on the flat
constexpr float kUnitsPerFramePerSpeed = 1.0f / 1.5553f;

struct RoutePoint {
    float s = 0.0f, x = 0.0f, z = 0.0f;
};

// The route as the notes file gives it (the test's own reading, not the game's).
std::vector<RoutePoint> ReadRoute() {
    std::vector<RoutePoint> route;
    std::ifstream in("files/courses/desert/notes.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        RoutePoint p;
        if (fields >> kind && kind == "route" && fields >> p.s >> p.x >> p.z) {
            route.push_back(p);
        }
    }
    return route;
}

// A place on the route, wrapping round the lap; heading along the route.
struct Place {
    float x = 0.0f, z = 0.0f, heading = 0.0f;
};

Place PlaceAt(const std::vector<RoutePoint>& route, float length, double s) {
    const float w = static_cast<float>(s - std::floor(s / length) * length);
    size_t i = 0;
    while (i + 1 < route.size() && route[i + 1].s <= w) {
        ++i;
    }
    const RoutePoint& a = route[i];
    const RoutePoint& b = route[(i + 1) % route.size()];
    const float span = (i + 1 < route.size() ? b.s : length) - a.s;
    const float t = (w - a.s) / span;
    return Place{a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t,
                 std::atan2(b.x - a.x, b.z - a.z) * 57.29578f};
}

float AngleDiff(float a, float b) {
    float d = std::fmod(a - b + 540.0f, 360.0f) - 180.0f;
    return d;
}

// Queued clips of the voice channel in this frame's log.
int QueuedClips() {
    int count = 0;
    for (const rec::SoundCall& call : rec::GetLog().sounds) {
        count += call.kind == rec::SoundCall::Queue ? 1 : 0;
    }
    return count;
}

// The calls made since the call count was `before`, oldest first, with the tick at which each
// one's last word ends (calls are queued back to back, each followed by a 120 ms breath).
struct NewCall {
    int note = 0;
    int32_t endTick = 0;
};
std::vector<NewCall> NewCalls(int before) {
    std::vector<NewCall> out(static_cast<size_t>(Notes().coDriver.callCount - before));
    int note = Notes().coDriver.lastCalled;
    int32_t end = Notes().coDriver.voiceFreeTick - 120;
    for (size_t i = out.size(); i-- > 0;) {
        out[i] = NewCall{note, end};
        end -= Notes().paceNotes[static_cast<size_t>(note)].spokenMs + 120;
        note = note == 0 ? static_cast<int>(Notes().paceNotes.size()) - 1 : note - 1;
    }
    return out;
}

// Draws of the icon sheet in this frame's log.
std::vector<rec::DrawnQuad> IconDraws() {
    std::vector<rec::DrawnQuad> out;
    for (const rec::DrawnQuad& q : rec::GetLog().quads) {
        if (q.quadId == kIconQuad) {
            out.push_back(q);
        }
    }
    return out;
}

class PaceNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!racetest::StartOnRealCourse(
                {"files\\courses\\desert\\notes.txt", "files\\courses\\desert\\trees.bmp"})) {
            FAIL() << "the game's files are not there yet";
        }
        route = ReadRoute();
        ASSERT_TRUE(Notes().coDriver.loaded == 1);
        ASSERT_GT(route.size(), 100u);
        ASSERT_GE(Notes().paceNotes.size(), 10u);
    }

    // One main-loop frame for the car and the HUD at 60 frames per second.
    void Frame() {
        rec::ClearLog();
        racetest::WindowEvent() = platform::PumpWindowEvents();
        car.workX = view::Round(car.x);
        car.workZ = view::Round(car.z);
        racetest::UpdateCar();
        game::DrawHud(racetest::World(), platform::Ticks());
        rec::AdvanceTicks(frameIndex++ % 3 == 0 ? 16 : 17);
    }

    // The driver: steers at a point ahead on the route and keeps to a speed the bends ahead
    // allow. Its own place on the route is the nearest point a little ahead of the last one.
    void Drive() {
        size_t best = nearest;
        auto d2 = [&](const RoutePoint& p) {
            return (p.x - car.x) * (p.x - car.x) + (p.z - car.z) * (p.z - car.z);
        };
        for (size_t k = 0; k < 30; ++k) {
            const size_t i = (nearest + k) % route.size();
            if (d2(route[i]) < d2(route[best])) {
                best = i;
            }
        }
        nearest = best;
        const float length = Notes().coDriver.routeLength;
        const float here = route[nearest].s;
        const Place aim = PlaceAt(route, length, here + 900.0f + std::fabs(car.speed) * 10.0f);
        const float error =
            AngleDiff(std::atan2(aim.x - car.x, aim.z - car.z) * 57.29578f, car.heading);
        // The sharpest change of direction within the braking reach decides the speed.
        float sharpest = 0.0f;
        const float reach = 2000.0f + car.speed * car.speed * 0.5f;
        for (float ahead = 0.0f; ahead < reach; ahead += 400.0f) {
            const Place p = PlaceAt(route, length, here + ahead);
            const Place q = PlaceAt(route, length, here + ahead + 1200.0f);
            sharpest = std::max(sharpest, std::fabs(AngleDiff(q.heading, p.heading)));
        }
        const float wanted = sharpest < 6.0f    ? 200.0f
                             : sharpest < 12.0f ? 80.0f
                             : sharpest < 20.0f ? 62.0f
                             : sharpest < 30.0f ? 48.0f
                                                : 38.0f;
        rec::SetKeyDown(Key::Up, car.speed < wanted);
        rec::SetKeyDown(Key::Down, car.speed > wanted + 6.0f);
        const float steerWanted = std::clamp(error * 1.2f, -45.0f, 45.0f);
        rec::SetKeyDown(Key::Right, car.steer < steerWanted - 0.5f);
        rec::SetKeyDown(Key::Left, car.steer > steerWanted + 0.5f);
    }

    // Drives until the co-driver has made `calls` calls in all (or the frames run out).
    void DriveUntilCalls(int calls, int maxFrames = 60 * 120) {
        for (int i = 0; i < maxFrames && Notes().coDriver.callCount < calls; ++i) {
            Drive();
            Frame();
        }
    }

    std::vector<RoutePoint> route;
    size_t nearest = 0;
    int frameIndex = 0;
};

// A whole lap driven: every note called once in route order, each ending before its spot.
TEST_F(PaceNotesTest, LapCallsEveryNoteOnceInOrderAndInTime) {
    struct Call {
        int note = 0;
        int32_t tick = 0;     // when it was queued
        int32_t endTick = 0;  // when its last word ends
        double ahead = 0.0;   // route distance to its spot then
        float speed = 0.0f;   // units a second then
    };
    std::vector<Call> calls;
    std::vector<int32_t> arrivals(Notes().paceNotes.size(), 0);
    int frames = 0;
    for (;
         frames < 60 * 60 * 5 && (calls.size() < Notes().paceNotes.size() + 1 ||
                                  Notes().coDriver.progress < Notes().coDriver.routeLength + 500.0);
         ++frames) {
        Drive();
        const int before = Notes().coDriver.callCount;
        const int32_t now = platform::Ticks();
        Frame();
        int words = 0;
        for (const NewCall& made : NewCalls(before)) {
            const race::PaceNote& note = Notes().paceNotes[static_cast<size_t>(made.note)];
            words += static_cast<int>(std::count(note.text.begin(), note.text.end(), ' ')) + 2;
            Call call;
            call.note = made.note;
            call.tick = now;
            call.endTick = made.endTick;
            // The calls come in route order, so the n-th call is in lap n / number of notes.
            const double lap = static_cast<double>(calls.size() / Notes().paceNotes.size());
            call.ahead =
                lap * Notes().coDriver.routeLength + note.start - Notes().coDriver.progress;
            call.speed = std::fabs(car.speed) * 60.0f * kUnitsPerFramePerSpeed;
            calls.push_back(call);
        }
        EXPECT_EQ(QueuedClips(), words) << "each call's words and a breath";
        // Arrival at each spot of the first lap.
        for (size_t k = 0; k < Notes().paceNotes.size(); ++k) {
            if (arrivals[k] == 0 && Notes().coDriver.progress >= Notes().paceNotes[k].start) {
                arrivals[k] = now;
            }
        }
    }
    ASSERT_GE(calls.size(), Notes().paceNotes.size())
        << "after " << frames << " frames the car is at (" << car.x << ", " << car.z << ")";
    EXPECT_GE(game::Race().lapTimer.lastLapMs, 0) << "the lap along the route is complete";
    float fastest = 0.0f;
    for (size_t c = 0; c < Notes().paceNotes.size(); ++c) {
        const Call& call = calls[c];
        const race::PaceNote& note = Notes().paceNotes[static_cast<size_t>(call.note)];
        SCOPED_TRACE(note.text);
        EXPECT_EQ(call.note, static_cast<int>(c)) << "route order";
        // Ends before the spot at the speed of the moment, and before the car really got there.
        EXPECT_GE(call.ahead, call.speed * (call.endTick - call.tick) / 1000.0);
        EXPECT_GE(call.ahead, call.speed * note.spokenMs / 1000.0);
        ASSERT_NE(arrivals[c], 0) << "never reached";
        EXPECT_LE(call.endTick, arrivals[c]);
        fastest = std::max(fastest, call.speed);
        std::printf(
            "pace notes: %-48s at %6.0f: called %5.0f ahead at %4.0f u/s, lead %.2f s, "
            "spoken %.2f s\n",
            note.text.c_str(), note.start, call.ahead, call.speed,
            (arrivals[c] - call.tick) / 1000.0, note.spokenMs / 1000.0);
    }
    // The next lap starts at the start note again.
    EXPECT_EQ(calls[Notes().paceNotes.size()].note, 0);
    std::printf("pace notes: %zu notes, lap %d ms, fastest call at %.0f units a second\n",
                Notes().paceNotes.size(), game::Race().lapTimer.lastLapMs, fastest);
}

// Carried round the route at top speed frame by frame: every call still ends before its spot.
TEST_F(PaceNotesTest, AtTopSpeedEveryCallEndsBeforeItsSpot) {
    const float length = Notes().coDriver.routeLength;
    const float step = kTopSpeed * kUnitsPerFramePerSpeed;  // units a frame at 60 fps
    std::vector<int32_t> endTicks(Notes().paceNotes.size(), 0);
    int called = 0;
    double s = -12000.0;
    car.speed = kTopSpeed;
    int32_t tightest = 1 << 30;
    for (; s < length + 1000.0; s += step) {
        const Place p = PlaceAt(route, length, s);
        car.x = p.x;
        car.z = p.z;
        car.heading = view::WrapDegrees(p.heading);
        const int before = Notes().coDriver.callCount;
        race::UpdatePaceNotes(racetest::World().notes, game::Race().play, game::Race().car,
                              platform::Ticks());
        for (const NewCall& made : NewCalls(before)) {
            if (called >= static_cast<int>(Notes().paceNotes.size())) {
                // The next lap: its start comes right after the finish.
                EXPECT_EQ(made.note, called - static_cast<int>(Notes().paceNotes.size()));
                ++called;
                continue;
            }
            ASSERT_EQ(made.note, called) << "route order";
            endTicks[static_cast<size_t>(called)] = made.endTick;
            ++called;
        }
        // Every note whose spot the car has reached was said in full by now.
        for (size_t k = 0; k < Notes().paceNotes.size(); ++k) {
            if (s >= Notes().paceNotes[k].start && endTicks[k] != -1) {
                ASSERT_NE(endTicks[k], 0)
                    << Notes().paceNotes[k].text << " not called before its spot";
                EXPECT_LE(endTicks[k], platform::Ticks()) << Notes().paceNotes[k].text;
                tightest = std::min(tightest, platform::Ticks() - endTicks[k]);
                endTicks[k] = -1;
            }
        }
        rec::AdvanceTicks(frameIndex++ % 3 == 0 ? 16 : 17);
    }
    EXPECT_GE(called, static_cast<int>(Notes().paceNotes.size()));
    std::printf("pace notes: at top speed every call ends at least %d ms before its spot\n",
                tightest);
}

// The options' call timing moves every call earlier or later along the route at the same
// speed; icons only keeps the calls, their icons and their timing without a word queued; the
// captions write the newest call's words under the icons.
TEST_F(PaceNotesTest, CallTimingIconsOnlyAndCaptions) {
    struct Run {
        double aheadSum = 0.0;  // route distance to the spots at the calls, summed
        int calls = 0;
        int queued = 0;
        int captionGlyphs = 0;  // message sheet glyphs in the caption's strip
    };
    struct Case {
        const char* name;
        int timing;
        int voice;
        int captions;
    };
    const Case cases[] = {
        {"early", -1, 1, 0},
        {"normal", 0, 1, 0},
        {"late", 1, 1, 0},
        {"normal, icons only, captions", 0, 0, 1},
    };
    Run runs[4];
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(cases[r].name);
        SetUp();
        game::Race().play.callTiming = cases[r].timing;
        game::Race().play.coDriverVoice = cases[r].voice;
        game::Race().play.captions = cases[r].captions;
        // Carried along the route's first third at a steady speed, the HUD drawn each frame.
        const float speed = 70.0f;
        car.speed = speed;
        const float step = speed * kUnitsPerFramePerSpeed;
        for (double s = -3000.0; s < Notes().coDriver.routeLength / 3.0; s += step) {
            const Place p = PlaceAt(route, Notes().coDriver.routeLength, s);
            car.x = p.x;
            car.z = p.z;
            car.heading = view::WrapDegrees(p.heading);
            const int before = Notes().coDriver.callCount;
            rec::ClearLog();
            race::UpdatePaceNotes(racetest::World().notes, game::Race().play, game::Race().car,
                                  platform::Ticks());
            for (const NewCall& made : NewCalls(before)) {
                runs[r].aheadSum += Notes().paceNotes[static_cast<size_t>(made.note)].start -
                                    Notes().coDriver.progress;
                ++runs[r].calls;
            }
            runs[r].queued += QueuedClips();
            platform::BeginQuads();
            hud::DrawNoteIcons(Notes(), game::Race().play, 1024);
            platform::EndQuads();
            for (const rec::DrawnQuad& q : rec::GetLog().quads) {
                runs[r].captionGlyphs +=
                    q.quadId == hud::kSheetQuad && q.corners[0].y > 120.0f ? 1 : 0;
            }
            rec::AdvanceTicks(frameIndex++ % 3 == 0 ? 16 : 17);
        }
        ASSERT_GT(runs[r].calls, 3);
        EXPECT_EQ(runs[r].queued > 0, cases[r].voice == 1);
        EXPECT_EQ(runs[r].captionGlyphs > 0, cases[r].captions == 1);
    }
    // The same notes called, each earlier (farther from its spot) the earlier the timing.
    EXPECT_EQ(runs[0].calls, runs[1].calls);
    EXPECT_EQ(runs[1].calls, runs[2].calls);
    EXPECT_GT(runs[0].aheadSum, runs[1].aheadSum);
    EXPECT_GT(runs[1].aheadSum, runs[2].aheadSum);
    // Icons only: the same calls at the same places as with the voice.
    EXPECT_EQ(runs[3].calls, runs[1].calls);
    EXPECT_DOUBLE_EQ(runs[3].aheadSum, runs[1].aheadSum);
}

// Paused, in the menu or far off the route the co-driver says nothing; a restart begins again
// at the first note; C silences voice and icons and changes nothing else.
TEST_F(PaceNotesTest, SilentWhenPausedInTheMenuOrOffTheRoute) {
    // The start call comes within a few seconds of driving off; pause just before.
    for (int i = 0; i < 40; ++i) {
        Drive();
        Frame();
    }
    ASSERT_EQ(Notes().coDriver.callCount, 0);
    rec::SetKeyDown(Key::Up, true);
    rec::SetKeyDown(Key::P, true);
    Frame();
    rec::SetKeyDown(Key::P, false);
    Frame();
    ASSERT_EQ(game::Race().play.paused, 1);
    int queued = 0;
    for (int i = 0; i < 600; ++i) {
        Frame();
        queued += QueuedClips();
    }
    EXPECT_EQ(queued, 0) << "paused";
    EXPECT_EQ(Notes().coDriver.callCount, 0);

    game::Race().play.paused = 0;
    game::Race().play.menuOpen = 1;
    for (int i = 0; i < 600; ++i) {
        Frame();
        queued += QueuedClips();
    }
    EXPECT_EQ(queued, 0) << "menu";
    game::Race().play.menuOpen = 0;

    // Far off the route (the open desert south of the start straight), driving fast.
    car.x = 20000.0f;
    car.z = 1500.0f;
    car.heading = 90.0f;
    car.speed = 80.0f;
    for (int i = 0; i < 300; ++i) {
        rec::SetKeyDown(Key::Up, true);
        Frame();
        queued += QueuedClips();
        EXPECT_EQ(Notes().coDriver.onRoute, 0) << "at (" << car.x << ", " << car.z << ")";
    }
    EXPECT_EQ(queued, 0) << "off the route";
}

// Reversing, a short cut and coming back far behind: progress along the route only moves
// forward with the car, and the calls go on in route order from where the car drives.
TEST_F(PaceNotesTest, ProgressSurvivesReversingShortCutsAndComingBack) {
    const float length = Notes().coDriver.routeLength;
    // Carries the car along the route from `from` by `by` units in steps of 60, facing along the
    // route, at `speed` (negative: reversing), running the co-driver each frame.
    auto carry = [&](double from, double by, float speed) {
        const double step = by > 0.0 ? 60.0 : -60.0;
        for (double s = from; (by > 0.0) ? s < from + by : s > from + by; s += step) {
            const Place p = PlaceAt(route, length, s);
            car.x = p.x;
            car.z = p.z;
            car.heading = view::WrapDegrees(p.heading);
            car.speed = speed;
            race::UpdatePaceNotes(racetest::World().notes, game::Race().play, game::Race().car,
                                  platform::Ticks());
            rec::AdvanceTicks(17);
        }
    };
    carry(-2500.0, 30000.0, 60.0);
    const int calls = Notes().coDriver.callCount;
    const int last = Notes().coDriver.lastCalled;
    const double reached = Notes().coDriver.progress;
    ASSERT_GE(calls, 3);
    EXPECT_NEAR(reached, 27500.0, 200.0);

    // Backwards along the road for 3000 units and forward again: no progress lost, nothing
    // said twice, and the next call is the next note.
    carry(reached, -3000.0, -20.0);
    EXPECT_EQ(Notes().coDriver.progress, reached);
    EXPECT_EQ(Notes().coDriver.callCount, calls);
    carry(reached - 3000.0, 30000.0, 60.0);
    ASSERT_GT(Notes().coDriver.callCount, calls);
    EXPECT_EQ(NewCalls(calls).front().note, last + 1);

    // A short cut 40000 ahead: the notes in between are left out, the next one is called.
    const double here = Notes().coDriver.progress;
    carry(here + 40000.0, 15000.0, 60.0);
    const int afterCut = Notes().coDriver.callCount;
    int expected = 0;
    while (expected < static_cast<int>(Notes().paceNotes.size()) &&
           Notes().paceNotes[static_cast<size_t>(expected)].start < here + 40000.0) {
        ++expected;
    }
    ASSERT_GT(afterCut, 0);
    EXPECT_GE(Notes().coDriver.lastCalled, expected);
    EXPECT_GT(Notes().coDriver.progress, here + 50000.0);

    // Back on the route far behind (another way round): the notes start again from there.
    const double back = Notes().coDriver.progress - 30000.0;
    const int before = Notes().coDriver.callCount;
    carry(back, 12000.0, 60.0);
    ASSERT_GT(Notes().coDriver.callCount, before);
    const int first = NewCalls(before).front().note;
    EXPECT_GE(Notes().paceNotes[static_cast<size_t>(first)].start, back - 1.0);
    EXPECT_LT(Notes().coDriver.progress, back + 13000.0);
}

TEST_F(PaceNotesTest, RestartStartsAgainFromTheFirstNote) {
    DriveUntilCalls(3);
    ASSERT_EQ(Notes().coDriver.callCount, 3);
    EXPECT_EQ(Notes().coDriver.lastCalled, 2);
    shell::RestartRace(game::Session());
    nearest = 0;
    EXPECT_EQ(Notes().coDriver.nextNote, 0);
    DriveUntilCalls(1);
    EXPECT_EQ(Notes().coDriver.lastCalled, 0);
    EXPECT_EQ(Notes().paceNotes[0].text.rfind("start", 0), 0u);
}

TEST_F(PaceNotesTest, ToggleSilencesVoiceAndIconsOnly) {
    DriveUntilCalls(2);
    ASSERT_EQ(Notes().coDriver.callCount, 2);
    ASSERT_FALSE(IconDraws().empty()) << "icons shown after a call";
    for (const rec::DrawnQuad& q : IconDraws()) {
        for (const rec::Corner& c : q.corners) {
            EXPECT_GE(c.y, 8.0f);
            EXPECT_LE(c.y, 76.0f);
            EXPECT_GT(c.x, 148.0f) << "clear of the map";
            EXPECT_LT(c.x, 1024.0f - 320.0f) << "clear of the lap panel";
        }
    }
    // C while driving: the car's controls go on as before.
    rec::SetKeyDown(Key::Up, false);
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    const float throttle = car.throttle;
    rec::SetKeyDown(Key::Up, true);
    rec::SetKeyDown(Key::C, true);
    Frame();
    rec::SetKeyDown(Key::C, false);
    Frame();
    EXPECT_EQ(game::Race().play.coDriver, 0);
    EXPECT_GT(car.throttle, throttle);
    int queued = 0;
    for (int i = 0; i < 60 * 30; ++i) {
        Drive();
        Frame();
        queued += QueuedClips();
        ASSERT_TRUE(IconDraws().empty()) << "icon drawn while off";
    }
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(Notes().coDriver.callCount, 2);
    EXPECT_GT(Notes().coDriver.nextNote, 2) << "notes passed while off are not said later";
    // On again: the next note that comes due is called.
    const int next = Notes().coDriver.nextNote;
    rec::SetKeyDown(Key::C, true);
    Frame();
    rec::SetKeyDown(Key::C, false);
    DriveUntilCalls(3);
    ASSERT_GE(Notes().coDriver.callCount, 3);
    EXPECT_EQ(NewCalls(2).front().note, next);
}

// A notes file that is missing or unreadable: one warning line naming the file with forward
// slashes and the line at fault, and the race runs exactly as without a co-driver (no voice,
// no icons, no sound calls of its own).
class MissingNotesTest : public racetest::RaceTest {};

TEST_F(MissingNotesTest, WarnsOnceAndStaysSilent) {
    struct Case {
        const char* name;
        const char* text;       // nullptr: no file at all
        const char* says = "";  // in the warning
    };
    const char* const kGood =
        "length 10000\nword left 300\nroute 0 0 0\nroute 4000 4000 0\nroute 8000 8000 0\n";
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"no route", "length 10000\nword left 300\nnote 100 200 left\n"},
        {"unknown word",
         "length 10000\nword left 300\nroute 0 0 0\nroute 4000 4000 0\n"
         "route 8000 8000 0\nnote 100 200 right\n",
         "line 6"},
        // Lengths whose sum overflows an int, a name that would reach outside the notes folder.
        {"word lengths past any clip",
         "length 10000\nword a 2000000000\nword b 2000000000\nroute 0 0 0\n"
         "route 4000 4000 0\nroute 8000 8000 0\nnote 100 200 a b\n",
         "line 2"},
        {"a path as a word", "+word ../../../../tmp/evil 300\nnote 100 200 ../../../../tmp/evil\n",
         "line 6"},
        {"an upper-case word", "+word Left 300\nnote 100 200 Left\n", "line 6"},
        {"notes out of order", "+note 500 600 left\nnote 100 200 left\n"},
        {"route going back", "+route 7000 1 1\nnote 100 200 left\n"},
        {"end before start", "+note 300 200 left\n"},
        {"not a number", "+note 1x0 200 left\n"},
        {"unknown line", "+turn 100 left\n"},
        {"note beyond the route", "+note 20000 20000 left\n", "line 6"},
    };
    // Loaded as the game does, by a game path below a data root.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sabulor_notes_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "files");
    platform::SetDataRoot(dir.string());
    const std::string gamePath = "files\\notes.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "files/notes.txt").string();
        std::filesystem::remove(path);
        if (c.text != nullptr) {
            std::ofstream out(path);
            out << (c.text[0] == '+' ? std::string(kGood) + (c.text + 1) : std::string(c.text));
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(race::LoadPaceNotes(racetest::World().notes, gamePath));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("files/notes.txt"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find("line 0"), std::string::npos) << err;
        EXPECT_EQ(Notes().coDriver.loaded, 0);
        EXPECT_TRUE(Notes().paceNotes.empty());

        rec::ClearLog();
        PlaceCar(25600.0f, 25600.0f, 90.0f);
        Hold(Key::Up);
        Tap(Key::C);
        RunFrames(120);
        Hold(Key::Up, false);
        race::RestartPaceNotes(racetest::World().notes, platform::Ticks());
        for (const rec::SoundCall& call : rec::GetLog().sounds) {
            EXPECT_NE(call.kind, rec::SoundCall::Queue);
            EXPECT_TRUE(call.sound == game::Race().sounds.engineSound ||
                        call.sound == game::Race().sounds.skidSound ||
                        call.sound == game::Race().sounds.crashSound ||
                        call.sound == platform::kNoSound);
        }
        race::NoteIcon icons[race::kMaxNoteIcons];
        EXPECT_EQ(race::PaceNoteIcons(racetest::World().notes, game::Race().play, icons), 0);
    }
    // A good file of the same shape loads, also with Windows line ends and a blank line.
    {
        std::ofstream out((dir / "files/notes.txt").string(), std::ios::binary);
        for (const char c : std::string(kGood) + "\nnote 100 200 left\n") {
            out << (c == '\n' ? "\r\n" : std::string(1, c));
        }
    }
    testing::internal::CaptureStderr();
    EXPECT_TRUE(race::LoadPaceNotes(racetest::World().notes, gamePath));
    platform::SetDataRoot("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(Notes().paceNotes.size(), 1u);
    EXPECT_EQ(Notes().paceNotes[0].spokenMs, 300);
    std::filesystem::remove_all(dir);
}

}  // namespace
