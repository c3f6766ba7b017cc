// The CPU drawer and the OpenGL drawer give the same picture: the real game runs on an
// offscreen window with both drawers fed the same calls (a drawer that hands every call to
// both), and chosen frames of both are compared: the start picture, the menu over the orbit
// view, the cockpit while driving (dust, near and far palms, the sky), the debug text and a
// fade half-way. Mean absolute difference at most 1 per channel, at least 99.5 % of pixels
// within 16 (the drawers' rounding differs by a step here and there). With SABULOR_SAME_PICTURE_DIR set, both pictures of each frame are written there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawer.h"
#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/scripted_keys.h"
#include "platform/sdl/sdl_internal.h"
#include "shell/shell.h"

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

// Compares the last flipped frame of both drawers.
void ExpectSamePicture(const std::string& name) {
    ASSERT_NE(both, nullptr);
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
    }
    EXPECT_GE(static_cast<double>(close) / pixels, 0.995) << name << ": pixels within 16";
    std::printf("%-24s mean |d| %.3f %.3f %.3f, within 16: %.3f %%\n", name.c_str(),
                sum[0] / pixels, sum[1] / pixels, sum[2] / pixels, 100.0 * close / pixels);
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) {
        shell::RunFrame();
    }
}

void Tap(Key key) {
    platform::scripted::SetKeyDown(key, true);
    shell::RunFrame();
    platform::scripted::SetKeyDown(key, false);
    shell::RunFrame();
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

    shell::BuildGame();
    platform::scripted::Enable(true);
    shell::RestartRace();
    Frames(30);
    ExpectSamePicture("menu_over_orbit");

    Tap(Key::Return);  // the first menu entry starts the race
    platform::scripted::SetKeyDown(Key::Up, true);
    Frames(120);
    ExpectSamePicture("cockpit_driving");
    platform::scripted::SetKeyDown(Key::Left, true);
    Frames(40);
    platform::scripted::SetKeyDown(Key::Left, false);
    ExpectSamePicture("cockpit_turning");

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
    shell::Shutdown();
    platform::sdl::SetDrawerMakerForTests(nullptr, false);
}

}  // namespace
