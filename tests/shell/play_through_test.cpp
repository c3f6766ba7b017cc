// The play-through digest: the whole game on the recording backend, from the start picture to
// quitting, played by a fixed script of keys, one set of held keys per frame
// (play_through.txt beside this file). Every drawn quad, 2D operation, sound call and rumble,
// and the car's, play and lap state of each frame are hashed; the digest of each frame and of
// the whole run must match the file. Pictures and sounds are named by their file names, not
// by ids, so how they are numbered does not count, what is drawn and heard does.
//
// The script: start screen, the menu (volume and view range changed up and down), a lap driven
// through every checkpoint with F10, F12 and C on the way, a crash into an obstacle, pause and
// resume, the menu and a restart, the menu and quit.
//
// SABULOR_WRITE_PLAY_THROUGH=1 plays the driving parts with the lap driver instead of the
// file's keys and writes the file anew: only when a change to what the game shows is meant.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../race/lap_driver.h"
#include "frame/frame.h"
#include "hud/hud.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "race/race.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;
namespace rec = platform::recorder;
using platform::Key;

const std::string kScriptPath = std::string(SABULOR_SOURCE_DIR) + "/tests/shell/play_through.txt";

// 64-bit FNV-1a over the values fed to it.
struct Hash {
    uint64_t value = 14695981039346656037ull;

    void Bytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            value = (value ^ bytes[i]) * 1099511628211ull;
        }
    }
    void Int(int64_t v) {
        Bytes(&v, sizeof v);
    }
    void Float(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        Int(bits);
    }
    void Text(const std::string& text) {
        Int(static_cast<int64_t>(text.size()));
        Bytes(text.data(), text.size());
    }
};

// What the frame drew and played since the last ClearLog, the state the race left and the
// frame's requests.
void HashFrame(Hash& h, const hud::FrameRequests& requests = {}) {
    const rec::Log& log = rec::GetLog();
    h.Int(static_cast<int64_t>(log.quads.size()));
    for (const rec::DrawnQuad& q : log.quads) {
        h.Text(rec::SpriteName(q.textureId));
        for (const rec::Corner& c : q.corners) {
            h.Float(c.x);
            h.Float(c.y);
            h.Float(c.z);
            h.Float(c.u);
            h.Float(c.v);
        }
        h.Int(q.alpha);
        h.Int(q.filtering);
    }
    h.Int(static_cast<int64_t>(log.drawing.size()));
    for (const rec::Drawn2D& d : log.drawing) {
        h.Int(d.kind);
        h.Text(d.target == platform::kScreen ? std::string("screen") : rec::SpriteName(d.target));
        h.Int(d.x);
        h.Int(d.y);
        h.Int(d.w);
        h.Int(d.h);
        h.Int(d.colour);
        h.Text(d.text);
        h.Text(d.kind == rec::Drawn2D::Sprite ? rec::SpriteName(d.spriteId) : std::string());
    }
    h.Int(static_cast<int64_t>(log.sounds.size()));
    for (const rec::SoundCall& s : log.sounds) {
        h.Int(s.kind);
        h.Text(rec::SoundName(s.sound));
        if (s.kind == rec::SoundCall::Queue) {
            h.Text(rec::SoundName(s.value));
        } else {
            h.Int(s.value);
        }
    }
    h.Int(static_cast<int64_t>(log.rumbles.size()));
    for (const rec::RumbleCall& r : log.rumbles) {
        h.Float(r.strength);
        h.Int(r.ms);
    }
    h.Int(log.flips);
    h.Int(log.clears);
    h.Int(log.beginQuads);
    h.Int(log.endQuads);
    h.Int(log.batches);

    const race::CarState& car = game::Race().car;
    for (float v :
         {car.x, car.z, car.speed, car.throttle, car.brake, car.steer, car.heading, car.slideAngle,
          car.yawRate, car.prevSpeed, car.shakePhase, car.grip, car.slopeAngle, car.sideSlope,
          car.terrainPitch, car.pitch, car.roll, car.bounce}) {
        h.Float(v);
    }
    for (int32_t v : {car.workX, car.workZ, car.airborne, car.lowSpeed, car.engineFrequency}) {
        h.Int(v);
    }
    const race::PlayState& play = game::Race().play;
    for (int32_t v : {play.paused, play.menuOpen, play.menuSelection,
                      static_cast<int32_t>(requests.quit), static_cast<int32_t>(requests.restart),
                      play.debugOverlay, static_cast<int32_t>(requests.screenshot),
                      play.masterVolume, play.viewRange, play.coDriver}) {
        h.Int(v);
    }
    h.Float(play.orbitAngle);
    const race::LapTimer& lap = game::Race().lapTimer;
    for (int32_t v : {lap.raceStarted, lap.lapStartTick, lap.lastLapMs, lap.bestLapMs,
                      lap.pauseStartTick, lap.pausedMs}) {
        h.Int(v);
    }
}

constexpr Key kScriptKeys[] = {Key::Escape, Key::Return, Key::Space, Key::P,     Key::F10, Key::F12,
                               Key::Up,     Key::Down,   Key::Left,  Key::Right, Key::C};

int Bit(Key key) {
    for (int i = 0; i < static_cast<int>(std::size(kScriptKeys)); ++i) {
        if (kScriptKeys[i] == key) {
            return 1 << i;
        }
    }
    return 0;
}

// The run: frame 0 is everything up to the race start, then one entry per main-loop frame.
struct PlayRecord {
    std::vector<int> masks;         // keys held in each frame
    std::vector<uint64_t> digests;  // of each frame
    Hash whole;                     // of the whole run
    bool ended = false;             // the main loop ended (quit)
};

class PlayThroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        // F12 writes into the working directory; the data is found through the data root.
        scratch = fs::temp_directory_path() / ("sabulor_play_through_" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::current_path(scratch);
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(scratch);
    }

    // Start-up as RunGame does it, the start screen left with Return.
    void Start() {
        rec::Reset();
        shell::DataPlaces places;
        places.commandLine = SABULOR_SOURCE_DIR;
        shell::UseDataRoot(places);
        // Return was pressed during the loading and is let go on the start screen.
        rec::SetKeyDown(Key::Return, true);
        platform::PollKeyboard();
        platform::KeyReleased(Key::Return);
        rec::SetKeyDown(Key::Return, false);
        ASSERT_EQ(shell::StartGame(game::Session()), 0);
        EndFrame(0);
    }

    void EndFrame(int mask, const hud::FrameRequests& requests = {}) {
        Hash frameHash;
        HashFrame(frameHash, requests);
        soundsOfLastFrame = rec::GetLog().sounds;
        rec::ClearLog();
        run.masks.push_back(mask);
        run.digests.push_back(frameHash.value);
        run.whole.Int(static_cast<int64_t>(frameHash.value));
    }

    // One main-loop frame with these keys held; false once the loop has ended.
    bool Play(int mask) {
        if (run.ended) {
            return false;
        }
        for (Key key : kScriptKeys) {
            rec::SetKeyDown(key, (mask & Bit(key)) != 0);
        }
        const size_t index = run.masks.size();
        hud::FrameRequests requests;
        run.ended = !shell::RunFrame(game::Session(), &requests);
        EndFrame(mask, requests);
        rec::AdvanceTicks(index % 3 == 0 ? 16 : 17);
        return !run.ended;
    }

    void Tap(Key key, int held = 0) {
        Play(Bit(key) | held);
        Play(held);
    }
    void Wait(int frames, int held = 0) {
        for (int i = 0; i < frames; ++i) {
            Play(held);
        }
    }

    int DriverMask(const lapdriver::Driver& driver) {
        int mask = 0;
        for (int i = 0; i < 4; ++i) {
            mask |= driver.keys[i] ? Bit(lapdriver::Driver::kKeys[i]) : 0;
        }
        return mask;
    }

    // The script, its driving played by the lap driver.
    void PlayAndRecord() {
        Start();
        Wait(40);        // the race scene fades in under the menu
        Tap(Key::Down);  // volume
        Tap(Key::Right);
        Tap(Key::Right);
        Tap(Key::Left);
        Tap(Key::Return);
        Tap(Key::Down);  // view range
        Tap(Key::Right);
        Tap(Key::Left);
        Tap(Key::Left);
        Tap(Key::Return);
        Tap(Key::Up);
        Tap(Key::Up);
        Tap(Key::Return);  // start the race
        Wait(10);

        lapdriver::Driver driver(lapdriver::PlanLap(shell::CurrentWorld(game::Session())), 1);
        for (int frame = 0; frame < 60 * 60 * 6 && game::Race().lapTimer.lastLapMs < 0; ++frame) {
            driver.Steer();
            int mask = DriverMask(driver);
            for (auto [at, key] :
                 {std::pair{300, Key::F10}, std::pair{600, Key::F12}, std::pair{900, Key::C},
                  std::pair{1300, Key::C}, std::pair{1700, Key::F10}}) {
                mask |= frame == at ? Bit(key) : 0;
            }
            ASSERT_TRUE(Play(mask));
        }
        ASSERT_GE(game::Race().lapTimer.lastLapMs, 0) << "the driver did not finish the lap";

        // Into the nearest obstacle ahead until it is hit.
        const lapdriver::Point here{game::Race().car.x, game::Race().car.z};
        const race::Obstacle* target = nullptr;
        for (const race::Obstacle& o : shell::CurrentWorld(game::Session()).track.obstacles) {
            const lapdriver::Point at{o.x, o.z};
            const float turn = std::fabs(
                lapdriver::AngleDiff(lapdriver::Bearing(here, at), game::Race().car.heading));
            if (turn < 60.0f &&
                (target == nullptr || lapdriver::Distance(here, at) <
                                          lapdriver::Distance(here, {target->x, target->z}))) {
                target = &o;
            }
        }
        ASSERT_NE(target, nullptr);
        bool crashed = false;
        for (int frame = 0; frame < 60 * 30 && !crashed; ++frame) {
            const float error =
                lapdriver::AngleDiff(lapdriver::Bearing({game::Race().car.x, game::Race().car.z},
                                                        {target->x, target->z}),
                                     game::Race().car.heading);
            const float steerWanted = std::clamp(error, -45.0f, 45.0f);
            int mask = Bit(Key::Up);
            mask |= game::Race().car.steer > steerWanted + 0.5f ? Bit(Key::Left) : 0;
            mask |= game::Race().car.steer < steerWanted - 0.5f ? Bit(Key::Right) : 0;
            ASSERT_TRUE(Play(mask));
            for (const rec::SoundCall& call : lastSounds()) {
                crashed = crashed || (call.kind == rec::SoundCall::Play &&
                                      rec::SoundName(call.sound) == "crs.wav");
            }
        }
        ASSERT_TRUE(crashed) << "no crash";
        Wait(30);

        Tap(Key::P);  // pause
        Wait(60);
        Tap(Key::P);  // and on
        Wait(40, Bit(Key::Up));
        Tap(Key::Escape, Bit(Key::Up));  // the menu opens with the throttle held
        Wait(5);
        Tap(Key::Down);
        Tap(Key::Up);
        Tap(Key::Return);  // restart
        Wait(60, Bit(Key::Up) | Bit(Key::Right));
        Tap(Key::Escape);
        Tap(Key::Up);  // quit is the last entry
        Tap(Key::Return);
        for (int i = 0; i < 600 && Play(0); ++i) {
        }
        ASSERT_TRUE(run.ended) << "the game did not quit";
    }

    // The sounds of the frame just played (kept aside before the log was cleared).
    std::vector<rec::SoundCall> lastSounds() const {
        return soundsOfLastFrame;
    }

    fs::path home;
    fs::path scratch;
    PlayRecord run;
    std::vector<rec::SoundCall> soundsOfLastFrame;
};

std::string Hex(uint64_t v, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return std::string(text + 16 - digits);
}

TEST_F(PlayThroughTest, EveryFrameMatchesTheRecordedDigest) {
    if (std::getenv("SABULOR_WRITE_PLAY_THROUGH") != nullptr) {
        PlayAndRecord();
        std::ofstream out(kScriptPath);
        out << "# Play-through script and digests: keys held (bits: Escape Return Space P F10 F12 "
               "Up Down Left Right C from bit 0) and the digest of each frame\n";
        out << "digest " << Hex(run.whole.value, 16) << "\n";
        for (size_t i = 0; i < run.masks.size(); ++i) {
            out << run.masks[i] << " " << Hex(run.digests[i], 8) << "\n";
        }
        std::printf("play-through: wrote %zu frames, digest %s\n", run.masks.size(),
                    Hex(run.whole.value, 16).c_str());
        return;
    }

    std::ifstream in(kScriptPath);
    ASSERT_TRUE(in) << kScriptPath;
    std::string line;
    std::string wantDigest;
    std::vector<int> masks;
    std::vector<std::string> wantFrames;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        if (line.rfind("digest ", 0) == 0) {
            std::string word;
            fields >> word >> wantDigest;
            continue;
        }
        int mask = 0;
        std::string digest;
        fields >> mask >> digest;
        masks.push_back(mask);
        wantFrames.push_back(digest);
    }
    ASSERT_GT(masks.size(), 1000u);

    Start();
    for (size_t i = 1; i < masks.size(); ++i) {
        const bool running = Play(masks[i]);
        ASSERT_EQ(running, i + 1 < masks.size()) << "the main loop ended at frame " << i;
    }
    size_t shown = 0;
    for (size_t i = 0; i < wantFrames.size() && shown < 10; ++i) {
        if (Hex(run.digests[i], 8) != wantFrames[i]) {
            ADD_FAILURE() << "frame " << i << " differs: " << Hex(run.digests[i], 8)
                          << ", recorded " << wantFrames[i];
            ++shown;
        }
    }
    EXPECT_EQ(Hex(run.whole.value, 16), wantDigest);
    std::printf("play-through: %zu frames, digest %s\n", masks.size(),
                Hex(run.whole.value, 16).c_str());
}

}  // namespace

namespace {

// Everything built from the course: the scene store, the terrain, the track and the notes.
uint64_t WorldDigest(const race::World& world) {
    const scene::Scene& scene = world.scene;
    Hash h;
    h.Int(static_cast<int64_t>(scene.store.sceneVertices.size()));
    for (const scene::SceneVertex& v : scene.store.sceneVertices) {
        h.Float(v.x);
        h.Float(v.y);
        h.Float(v.z);
    }
    h.Int(static_cast<int64_t>(scene.store.sceneFaces.size()));
    for (const scene::SceneFace& f : scene.store.sceneFaces) {
        for (int32_t v : {f.corner1, f.corner2, f.corner3, f.corner4, f.quadId,
                          static_cast<int32_t>(f.faceType), f.hasTexCoords, f.hasTextureRect}) {
            h.Int(v);
        }
        h.Float(f.transparency);
        for (float t : f.texCoords) {
            h.Float(t);
        }
    }
    h.Int(static_cast<int64_t>(scene.arrays.faces.size()));
    h.Int(static_cast<int64_t>(scene.store.billboards.size()));
    h.Int(static_cast<int64_t>(scene.store.palmObjects.size()));
    for (int32_t height : scene.terrain.heights) {
        h.Int(height);
    }
    for (const race::Checkpoint& c : world.track.checkpoints) {
        h.Float(c.x);
        h.Float(c.z);
    }
    for (const race::Obstacle& o : world.track.obstacles) {
        h.Float(o.x);
        h.Float(o.z);
        h.Float(o.radius);
    }
    h.Float(world.track.startPosition.x);
    h.Float(world.track.startPosition.z);
    h.Int(static_cast<int64_t>(world.notes.paceNotes.size()));
    h.Text(world.course.name);
    return h.value;
}

// A course loaded, dropped and loaded again in one process: nothing is carried over. The
// world built, what the backend holds and the frames then driven are the same both times,
// and the drop leaves the backend holding what it held before the first load.
TEST_F(PlayThroughTest, CourseLoadedDroppedAndLoadedAgainIsTheSame) {
    rec::Reset();
    shell::DataPlaces places;
    places.commandLine = SABULOR_SOURCE_DIR;
    shell::UseDataRoot(places);
    ASSERT_EQ(shell::OpenGameScreen(1024, 768, 32, "Sabulor"), 0);
    struct Loaded {
        uint64_t world = 0;
        rec::Held held;
        std::vector<uint64_t> frames;
    };
    const auto load = [] {
        Loaded loaded;
        rec::SetTicks(100000);
        frame::ResetFrameClock(game::Session().renderer.clock, platform::Ticks());
        shell::BuildGame(game::Session());
        shell::ApplySettings(game::Session());
        shell::RestartRace(game::Session());
        loaded.world = WorldDigest(shell::CurrentWorld(game::Session()));
        loaded.held = rec::HeldNow();
        game::Race().play.menuOpen = 0;
        rec::ClearLog();
        for (int frame = 0; frame < 240; ++frame) {
            rec::SetKeyDown(Key::Up, true);
            rec::SetKeyDown(Key::Right, frame % 60 > 40);
            shell::RunFrame(game::Session());
            Hash h;
            HashFrame(h);
            rec::ClearLog();
            loaded.frames.push_back(h.value);
            rec::AdvanceTicks(frame % 3 == 0 ? 16 : 17);
        }
        rec::SetKeyDown(Key::Up, false);
        rec::SetKeyDown(Key::Right, false);
        return loaded;
    };
    const rec::Held before = rec::HeldNow();
    const Loaded first = load();
    EXPECT_GT(first.held.sprites, 10);
    EXPECT_GT(first.held.sounds, 3);
    EXPECT_GT(game::Race().car.speed, 10.0f);  // it drove

    shell::DropCourse(game::Session());
    EXPECT_EQ(rec::HeldNow(), before);
    EXPECT_TRUE(shell::CurrentCourse(game::Session()).id.empty());  // no world is held any more

    const Loaded second = load();
    EXPECT_EQ(second.world, first.world);
    EXPECT_EQ(second.held, first.held);
    ASSERT_EQ(second.frames.size(), first.frames.size());
    for (size_t i = 0; i < first.frames.size(); ++i) {
        ASSERT_EQ(second.frames[i], first.frames[i]) << "frame " << i << " differs";
    }
}

}  // namespace
