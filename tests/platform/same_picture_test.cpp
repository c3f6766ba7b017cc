// The CPU drawer and the OpenGL drawer give the same picture: the real game runs on an
// offscreen window with both drawers fed the same calls (a drawer that hands every call to
// both), and chosen frames of both are compared: the start picture, the menu over the orbit
// view, the cockpit while driving (dust, near and far palms, the sky), the debug text, a fade
// half-way, a sweep of views all round the course (faces reaching behind the camera, whose
// corners land millions of pixels away) and the cockpit over a crest, at the top of a jump and
// against a wall. Mean absolute difference at most 1 per channel, at least 99.5 % of pixels
// within 16 (the drawers' rounding differs by a step here and there). Single quads with extreme
// corners are drawn by both and must cover the same pixels. With SABULOR_SAME_PICTURE_DIR set,
// both pictures of each frame are written there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "course/course.h"
#include "hud/hud.h"
#include "platform/drawer.h"
#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/scripted_keys.h"
#include "platform/sdl/sdl_internal.h"
#include "race/race.h"
#include "race/world.h"
#include "render/render.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "support/numbered_cameras.h"
#include "support/session.h"
#include "view/view.h"

namespace {

using platform::Drawer;
using platform::Key;
using platform::TextureHandle;
using platform::Vertex;

// Hands every call to the OpenGL drawer (which shows the window) and to a CPU drawer.
class BothDrawers final : public Drawer {
public:
    std::unique_ptr<Drawer> gl;
    std::unique_ptr<Drawer> cpu;

    const char* Name() const override {
        return "both";
    }
    int Width() const override {
        return gl->Width();
    }
    int Height() const override {
        return gl->Height();
    }
    void SetLayout(const platform::OutputLayout& layout) override {
        gl->SetLayout(layout);
        cpu->SetLayout(layout);
    }
    void Clear(int rgb) override {
        gl->Clear(rgb);
        cpu->Clear(rgb);
    }
    void PushQuad(TextureHandle texture, int filtering, bool blend,
                  const Vertex corners[4]) override {
        gl->PushQuad(texture, filtering, blend, corners);
        cpu->PushQuad(Cpu(texture), filtering, blend, corners);
    }
    void Flush() override {
        gl->Flush();
        cpu->Flush();
    }
    bool FrameChanged() override {
        const bool a = gl->FrameChanged();
        const bool b = cpu->FrameChanged();
        return a || b;
    }
    void FinishFrame() override {
        gl->FinishFrame();
        cpu->FinishFrame();
    }
    void Present() override {
        gl->Present();
    }
    void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) override {
        gl->ReadFrame(lastCompleted, x, y, w, h, rgba);
    }
    void EndFrameCounters() override {
        gl->EndFrameCounters();
        cpu->EndFrameCounters();
    }
    int DrawCallsLastFrame() const override {
        return gl->DrawCallsLastFrame();
    }
    void SetReferenceDrawing(bool on) override {
        gl->SetReferenceDrawing(on);
        cpu->SetReferenceDrawing(on);
    }
    TextureHandle NewTexture() override {
        const TextureHandle handle = gl->NewTexture();
        if (handle >= toCpu_.size()) {
            toCpu_.resize(handle + 1, 0);
        }
        toCpu_[handle] = cpu->NewTexture();
        return handle;
    }
    TextureHandle WhiteTexture() override {
        const TextureHandle handle = gl->WhiteTexture();
        if (handle >= toCpu_.size()) {
            toCpu_.resize(handle + 1, 0);
        }
        toCpu_[handle] = cpu->WhiteTexture();
        return handle;
    }
    void UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) override {
        gl->UploadTexture(texture, w, h, rgba);
        cpu->UploadTexture(Cpu(texture), w, h, rgba);
    }
    void AllocateTexture(TextureHandle texture, int w, int h) override {
        gl->AllocateTexture(texture, w, h);
        cpu->AllocateTexture(Cpu(texture), w, h);
    }
    void UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                           const uint8_t* rgba) override {
        gl->UploadTextureRows(texture, firstRow, w, rows, rgba);
        cpu->UploadTextureRows(Cpu(texture), firstRow, w, rows, rgba);
    }
    void ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) override {
        gl->ReadTexture(texture, w, h, rgba);
    }
    void DeleteTexture(TextureHandle texture) override {
        gl->DeleteTexture(texture);
        cpu->DeleteTexture(Cpu(texture));
        if (texture < toCpu_.size()) {
            toCpu_[texture] = 0;
        }
    }

private:
    TextureHandle Cpu(TextureHandle texture) const {
        return texture < toCpu_.size() ? toCpu_[texture] : 0;
    }
    std::vector<TextureHandle> toCpu_;
};

BothDrawers* both = nullptr;

std::unique_ptr<Drawer> MakeBoth(SDL_Window* window, int width, int height, std::string& error) {
    auto drawers = std::make_unique<BothDrawers>();
    drawers->gl = platform::OpenGlDrawer(window, width, height, error);
    drawers->cpu = platform::OpenCpuDrawer(nullptr, width, height, error);
    if (!drawers->gl || !drawers->cpu) {
        return nullptr;
    }
    both = drawers.get();
    return drawers;
}

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// How far apart the two pictures of a frame are.
struct Difference {
    double mean = 0.0;    // mean absolute difference of the worst channel
    double within = 1.0;  // share of pixels with every channel within 16
};

// Compares the last flipped frame of both drawers.
Difference ExpectSamePicture(const std::string& name) {
    Difference result;
    if (both == nullptr) {
        ADD_FAILURE() << "no drawers";
        return result;
    }
    platform::Image gl{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 4)};
    platform::Image cpu{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 4)};
    both->gl->ReadFrame(true, 0, 0, kWidth, kHeight, gl.rgba.data());
    both->cpu->ReadFrame(true, 0, 0, kWidth, kHeight, cpu.rgba.data());
    if (const char* dir = std::getenv("SABULOR_SAME_PICTURE_DIR")) {
        platform::EncodeJpegFile(gl, std::string(dir) + "/" + name + "_gl.jpg", 95);
        platform::EncodeJpegFile(cpu, std::string(dir) + "/" + name + "_cpu.jpg", 95);
    }
    double sum[3] = {0.0, 0.0, 0.0};
    long close = 0;
    const long pixels = static_cast<long>(kWidth) * kHeight;
    for (long i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(gl.rgba[i * 4 + c] - cpu.rgba[i * 4 + c]);
            sum[c] += d;
            worst = std::max(worst, d);
        }
        close += worst <= 16 ? 1 : 0;
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(sum[c] / pixels, 1.0) << name << ": mean difference of channel " << c;
        result.mean = std::max(result.mean, sum[c] / pixels);
    }
    result.within = static_cast<double>(close) / pixels;
    EXPECT_GE(result.within, 0.995) << name << ": pixels within 16";
    std::printf("%-24s mean |d| %.3f %.3f %.3f, within 16: %.3f %%\n", name.c_str(),
                sum[0] / pixels, sum[1] / pixels, sum[2] / pixels, 100.0 * close / pixels);
    return result;
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) {
        shell::RunFrame(game::Session());
    }
}

void Tap(Key key) {
    platform::scripted::SetKeyDown(key, true);
    shell::RunFrame(game::Session());
    platform::scripted::SetKeyDown(key, false);
    shell::RunFrame(game::Session());
}

TEST(SamePicture, CpuAndOpenGlDrawTheGameAlike) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    platform::sdl::SetDrawerMakerForTests(MakeBoth, true);
    if (shell::OpenGameScreen(kWidth, kHeight, 32, "Sabulor") != 0 || both == nullptr) {
        FAIL() << "no display: " << platform::LastError();
    }
    ASSERT_TRUE(platform::LoadSprite(98, "files\\start.jpg"));
    platform::DrawSprite(98, 0, 0);
    platform::FlipBuffers();
    ExpectSamePicture("start_picture");

    shell::BuildGame(game::Session());
    platform::scripted::Enable(true);
    shell::RestartRace(game::Session());
    Frames(30);
    ExpectSamePicture("menu_over_orbit");

    // The scene alone from views all round the course: every 15 degrees of yaw from the orbit
    // (looking at the centre), from the cockpit's height looking up a slope, and from high
    // looking steeply down; then straight up into the sky box and straight down.
    {
        const int centre = course::kWorldSize / 2;
        const int orbitHeight = course::kTerrainHeightScale + 500;
        Difference worst;
        auto view = [&](const std::string& name, int x, int y, int z, float yaw, float pitch) {
            testcam::PlaceCamera(0, x, y, z);
            testcam::SetCameraYaw(0, yaw, 1);
            testcam::SetCameraPitch(0, pitch, 1);
            testcam::SetCameraRoll(0, 0.0f);
            render::RenderFrame(game::Session().renderer, testcam::CurrentCamera(),
                                render::DrawList{shell::CurrentWorld(game::Session()).scene});
            platform::FlipBuffers();
            const Difference d = ExpectSamePicture(name);
            worst.mean = std::max(worst.mean, d.mean);
            worst.within = std::min(worst.within, d.within);
        };
        int views = 0;
        for (int yaw = 0; yaw < 360; yaw += 15) {
            const float s = std::sin(static_cast<float>(yaw) * 3.14159265f / 180.0f);
            const float c = std::cos(static_cast<float>(yaw) * 3.14159265f / 180.0f);
            // On the orbit's circle, looking in towards the centre and down at it.
            const int ox = centre - static_cast<int>(static_cast<float>(centre / 2) * s);
            const int oz = centre - static_cast<int>(static_cast<float>(centre / 2) * c);
            view("orbit_" + std::to_string(yaw), ox, orbitHeight, oz, static_cast<float>(yaw),
                 12.0f);
            // At the cockpit's height over the sand, looking up a slope past the dune tops.
            const int lx = centre + static_cast<int>(4000.0f * s);
            const int lz = centre + static_cast<int>(4000.0f * c);
            const int ground = static_cast<int>(
                scene::TerrainHeightAt(shell::CurrentWorld(game::Session()).scene.terrain, lx, lz));
            view("low_" + std::to_string(yaw), lx, ground + 170, lz, static_cast<float>(yaw),
                 -10.0f);
            // High above, looking steeply down.
            view("high_" + std::to_string(yaw), centre, orbitHeight + 12000, centre,
                 static_cast<float>(yaw), 60.0f);
            views += 3;
        }
        for (int yaw = 0; yaw < 360; yaw += 90) {
            const float pitch = yaw % 180 == 0 ? -90.0f : 90.0f;
            view("straight_" + std::to_string(yaw), centre, orbitHeight, centre,
                 static_cast<float>(yaw), pitch);
            ++views;
        }
        std::printf("sweep of %d views: worst mean |d| %.3f, least within 16: %.3f %%\n", views,
                    worst.mean, 100.0 * worst.within);
    }

    // The cockpit (with its dashboard drawn over the scene) at the highest point of the
    // terrain looking over the crest, high in the air as at the top of a jump, and with its
    // nose against the boundary wall.
    {
        game::Race().play.menuOpen = 0;
        const scene::TerrainGrid& grid = shell::CurrentWorld(game::Session()).scene.terrain;
        int bestX = 0, bestZ = 0;
        float bestY = -1.0e9f;
        for (int x = 2000; x < course::kWorldSize - 2000; x += 250) {
            for (int z = 2000; z < course::kWorldSize - 2000; z += 250) {
                const float y = scene::TerrainHeightAt(
                    shell::CurrentWorld(game::Session()).scene.terrain, x, z);
                if (y > bestY) {
                    bestY = y;
                    bestX = x;
                    bestZ = z;
                }
            }
        }
        ASSERT_EQ(grid.loaded, 1);
        auto cockpit = [&](const std::string& name, int x, int y, int z, float yaw, float pitch) {
            testcam::PlaceCamera(0, x, y, z);
            testcam::SetCameraYaw(0, yaw, 1);
            testcam::SetCameraPitch(0, pitch, 1);
            testcam::SetCameraRoll(0, 0.0f);
            render::RenderFrame(game::Session().renderer, testcam::CurrentCamera(),
                                render::DrawList{shell::CurrentWorld(game::Session()).scene});
            game::DrawHud(shell::CurrentWorld(game::Session()), platform::Ticks());
            platform::FlipBuffers();
            ExpectSamePicture(name);
        };
        for (int yaw = 0; yaw < 360; yaw += 90) {
            cockpit("crest_" + std::to_string(yaw), bestX, static_cast<int>(bestY) + 170, bestZ,
                    static_cast<float>(yaw), 6.0f);
        }
        cockpit("jump_top", bestX, static_cast<int>(bestY) + 1500, bestZ, 45.0f, 15.0f);
        const int middle = course::kWorldSize / 2;
        const int ground = static_cast<int>(scene::TerrainHeightAt(
            shell::CurrentWorld(game::Session()).scene.terrain, 300, middle));
        cockpit("nose_to_wall", 300, ground + 170, middle, -90.0f, 0.0f);
        game::Race().play.menuOpen = 1;
    }

    Tap(Key::Return);  // the first menu entry starts the race
    platform::scripted::SetKeyDown(Key::Up, true);
    Frames(120);
    ExpectSamePicture("cockpit_driving");
    platform::scripted::SetKeyDown(Key::Left, true);
    Frames(40);
    platform::scripted::SetKeyDown(Key::Left, false);
    ExpectSamePicture("cockpit_turning");

    // From behind the car (the car model and the small gauges), with the record lap's ghost
    // standing translucent on the road ahead of it.
    {
        Tap(Key::V);
        Frames(30);
        ASSERT_EQ(game::Race().play.cameraView, race::CameraView::Chase);
        const race::CarState& car = game::Race().car;
        save::CourseRecord& record = game::Race().recording.record;
        record.lapMs = 600000;
        record.intervalMs = race::kPathIntervalMs;
        record.splitMs.assign(shell::CurrentWorld(game::Session()).track.checkpoints.size(), 1);
        record.path.assign(
            static_cast<size_t>(record.lapMs / record.intervalMs) + 1,
            save::PathSample{car.x + view::SinDeg(car.heading) * 1500.0f,
                             car.z + view::CosDeg(car.heading) * 1500.0f, car.heading + 30.0f});
        Frames(2);
        ExpectSamePicture("chase_with_ghost");
        Tap(Key::V);
        Tap(Key::V);
        ASSERT_EQ(game::Race().play.cameraView, race::CameraView::Cockpit);
    }

    Tap(Key::F10);
    Frames(5);
    ExpectSamePicture("debug_text");

    // The fade half-way: the screen-sized black overlay at alpha 128 over the start picture.
    ASSERT_TRUE(platform::CreateTexture(990, 16, 16));
    ASSERT_TRUE(platform::CreateQuad(990, 990));
    platform::SetQuadSize(990, kWidth, kHeight);
    platform::DrawSprite(98, 0, 0);
    platform::BeginQuads();
    platform::DrawQuad(990, 0, 0, 128);
    platform::EndQuads();
    platform::FlipBuffers();
    ExpectSamePicture("fade_half_way");

    platform::scripted::Enable(false);
    shell::Shutdown(game::Session());
    platform::sdl::SetDrawerMakerForTests(nullptr, false);
}

Vertex Corner(float x, float y, float w, float u, float v) {
    Vertex corner;
    corner.x = x;
    corner.y = y;
    corner.w = w;
    corner.u = u;
    corner.v = v;
    return corner;
}

// Pixels covered (not the black it was cleared to) in a frame read from a drawer.
std::vector<bool> Covered(Drawer& drawer) {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    drawer.ReadFrame(true, 0, 0, kWidth, kHeight, rgba.data());
    std::vector<bool> covered(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < covered.size(); ++i) {
        covered[i] = rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] > 24;
    }
    return covered;
}

// Pixel centres inside the quad's triangles 1-2-3 and 1-3-4 as projected, in double precision:
// what a quad whose corners all lie in front of the camera covers.
std::vector<bool> ExactlyCovered(const Vertex corners[4]) {
    std::vector<bool> covered(static_cast<size_t>(kWidth) * kHeight);
    for (const int* tri : {(const int[]){0, 1, 2}, (const int[]){0, 2, 3}}) {
        const double ax = corners[tri[0]].x, ay = corners[tri[0]].y;
        const double bx = corners[tri[1]].x, by = corners[tri[1]].y;
        const double cx = corners[tri[2]].x, cy = corners[tri[2]].y;
        const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        if (area == 0.0) {
            continue;
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double e0 = ((bx - ax) * (py - ay) - (px - ax) * (by - ay)) / area;
                const double e1 = ((cx - bx) * (py - by) - (px - bx) * (cy - by)) / area;
                const double e2 = ((ax - cx) * (py - cy) - (px - cx) * (ay - cy)) / area;
                if (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) {
                    covered[static_cast<size_t>(y) * kWidth + x] = true;
                }
            }
        }
    }
    return covered;
}

long Differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    long n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

long Count(const std::vector<bool>& a) {
    return static_cast<long>(std::count(a.begin(), a.end(), true));
}

TEST(SamePicture, QuadsWithExtremeCornersCoverWhatOpenGlCovers) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::sdl::SetDrawerMakerForTests(MakeBoth, true);
    ASSERT_TRUE(platform::OpenDisplay(kWidth, kHeight, "Sabulor test")) << platform::LastError();
    ASSERT_NE(both, nullptr);
    // A bright texture (never black), so that coverage reads as not black.
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
        rgba[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(80 + (i % 64) * 2);
        rgba[static_cast<size_t>(i) * 4 + 1] = static_cast<uint8_t>(80 + (i / 64) * 2);
        rgba[static_cast<size_t>(i) * 4 + 2] = 200;
        rgba[static_cast<size_t>(i) * 4 + 3] = 255;
    }
    const TextureHandle texture = both->NewTexture();
    both->UploadTexture(texture, 64, 64, rgba.data());
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    struct Case {
        const char* name;
        Vertex corners[4];
        // What the CPU drawer must cover: OpenGL's pixels; the exact ones where OpenGL's
        // single-precision clipping loses the edges (corners 1e12 pixels away); none: only
        // that nothing crashes or hangs (OpenGL's answer is its own).
        enum { kOpenGl, kExact, kNone } reference;
    };
    const Case cases[] = {
        {"corners 1e6 px around the screen",
         {Corner(-1e6f, -1e6f, 1, 0, 0), Corner(1e6f, -1e6f, 1, 1, 0), Corner(1e6f, 1e6f, 1, 1, 1),
          Corner(-1e6f, 1e6f, 1, 0, 1)},
         Case::kOpenGl},
        {"corners 1e12 px, a diagonal edge",
         {Corner(-1e12f, -1e12f, 1, 0, 0), Corner(1e12f, 1e12f, 1, 1, 1),
          Corner(1e12f, -1e12f, 1, 1, 0), Corner(0, -1e12f, 1, 0.5f, 0)},
         Case::kExact},
        {"one corner behind: far away at a tiny depth",
         {Corner(100, 600, 1, 0, 1), Corner(900, 600, 1, 1, 1), Corner(3e6f, -2e6f, 1e-6f, 1, 0),
          Corner(200, 100, 1, 0, 0)},
         Case::kOpenGl},
        {"three corners behind",
         {Corner(512, 700, 1, 0, 1), Corner(-5e7f, -3e7f, 1e-8f, 1, 1),
          Corner(6e7f, -1e7f, 1e-8f, 1, 0), Corner(2e7f, 4e7f, 1e-9f, 0, 0)},
         Case::kOpenGl},
        {"depth 1e-12 at a corner on the screen",
         {Corner(100, 100, 1e-12f, 0, 0), Corner(900, 150, 1, 1, 0), Corner(800, 700, 1, 1, 1),
          Corner(150, 650, 1, 0, 1)},
         Case::kOpenGl},
        {"corners on both sides, far",
         {Corner(-1e9f, 300, 1, 0, 0), Corner(1e9f, 320, 1, 1, 0), Corner(1e9f, 500, 1e-3f, 1, 1),
          Corner(-1e9f, 480, 1e-3f, 0, 1)},
         Case::kOpenGl},
        {"corners on both sides, 1e12 and depths 1e-12",
         {Corner(-1e12f, 200, 1e-12f, 0, 0), Corner(1e12f, 200, 1e-12f, 1, 0),
          Corner(1e12f, 600, 1, 1, 1), Corner(-1e12f, 600, 1, 0, 1)},
         Case::kExact},
        {"degenerate: one point",
         {Corner(500, 400, 1, 0, 0), Corner(500, 400, 1, 1, 0), Corner(500, 400, 1, 1, 1),
          Corner(500, 400, 1, 0, 1)},
         Case::kOpenGl},
        {"degenerate: a line through the screen",
         {Corner(-1e6f, 100, 1, 0, 0), Corner(1e6f, 700, 1, 1, 0), Corner(1e6f, 700, 1, 1, 1),
          Corner(-1e6f, 100, 1, 0, 1)},
         Case::kOpenGl},
        {"a corner at a negative depth",
         {Corner(100, 100, 1, 0, 0), Corner(900, 100, 1, 1, 0), Corner(900, 700, 1, 1, 1),
          Corner(100, 700, -1, 0, 1)},
         Case::kOpenGl},
        {"every corner at a negative depth",
         {Corner(100, 100, -1, 0, 0), Corner(900, 100, -1, 1, 0), Corner(900, 700, -1, 1, 1),
          Corner(100, 700, -1, 0, 1)},
         Case::kOpenGl},
        {"a corner at depth 0",
         {Corner(100, 100, 0, 0, 0), Corner(900, 100, 1, 1, 0), Corner(900, 700, 1, 1, 1),
          Corner(100, 700, 1, 0, 1)},
         Case::kNone},
        {"a corner not a number",
         {Corner(100, 100, 1, 0, 0), Corner(nan, 100, 1, 1, 0), Corner(900, 700, nan, 1, 1),
          Corner(100, 700, 1, nan, 1)},
         Case::kNone},
        {"infinite corners",
         {Corner(-inf, 100, 1, 0, 0), Corner(inf, 100, 1, 1, 0), Corner(900, inf, 1, 1, 1),
          Corner(100, 700, inf, 0, 1)},
         Case::kNone},
    };
    for (const Case& c : cases) {
        for (int filtering = 0; filtering < 2; ++filtering) {
            both->Clear(0);
            both->PushQuad(texture, filtering, false, c.corners);
            both->Flush();
            both->FinishFrame();
            if (c.reference == Case::kNone) {
                continue;
            }
            const std::vector<bool> gl = Covered(*both->gl);
            const std::vector<bool> cpu = Covered(*both->cpu);
            bool inFront = true;
            for (const Vertex& v : c.corners) {
                inFront = inFront && v.w > 0.0f;
            }
            const std::vector<bool> exact =
                inFront ? ExactlyCovered(c.corners) : std::vector<bool>(cpu.size());
            // An edge's pixel centres may fall either way by a rounding: a line of pixels.
            const long fromGl = Differing(cpu, gl);
            const long fromExact = Differing(cpu, exact);
            if (c.reference == Case::kOpenGl) {
                EXPECT_LE(fromGl, 1024) << c.name << ": differs from OpenGL";
            }
            if (inFront) {
                EXPECT_LE(fromExact, 1024) << c.name << ": differs from the exact coverage";
            }
            std::printf(
                "%-46s exact %6ld, OpenGL %6ld, CPU %6ld: CPU differs from OpenGL %ld, "
                "from exact %ld\n",
                c.name, inFront ? Count(exact) : -1L, Count(gl), Count(cpu), fromGl,
                inFront ? fromExact : -1L);
        }
    }
    platform::CloseAll();
    platform::sdl::SetDrawerMakerForTests(nullptr, false);
    both = nullptr;
}

}  // namespace
