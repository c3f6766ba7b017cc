// Tests of the real backend on an offscreen window: quad batching and painter's order (the
// grouped drawing gives the picture of drawing every quad in order), colour keys, blending,
// perspective-correct texturing, filtering, screen grabs, the key latch, sound on the null
// device and bad input. Pixels are read back through GrabScreen after a flip. The suite runs
// once per drawer (SABULOR_RENDERER set by CMake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scripted_keys.h"
#include "platform/sdl/sdl_internal.h"

namespace {

using namespace platform;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kGrabId = 900;
constexpr int kRed = 0x0000FF;
constexpr int kGreen = 0x00FF00;
constexpr int kBlue = 0xFF0000;
constexpr int kMissingQuad = 77;

int R(int c) {
    return c & 255;
}
int G(int c) {
    return (c >> 8) & 255;
}
int B(int c) {
    return (c >> 16) & 255;
}

class PlatformSdl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        opened = OpenDisplay(kWidth, kHeight, "Sabulor test");
        if (opened) {
            OpenKeyboard();
        }
    }
    static void TearDownTestSuite() {
        CloseAll();
    }

    void SetUp() override {
        if (!opened) {
            FAIL() << "no display: " << LastError();
        }
        SetQuadFiltering(0);
        ClearScreen(0);
    }

    // A texture of one row whose pixels have the given colours.
    static void MakeRow(int id, const std::vector<int>& colours) {
        ASSERT_TRUE(CreateTexture(id, static_cast<int>(colours.size()), 1));
        BeginDrawing(id);
        for (size_t i = 0; i < colours.size(); ++i) {
            FillBox(static_cast<int>(i), 0, 1, 1, static_cast<uint32_t>(colours[i]));
        }
        EndDrawing();
    }

    // Draws one frame of quads over a cleared screen and flips it.
    static void Frame(int background, const std::function<void()>& draw) {
        ClearScreen(background);
        BeginQuads();
        draw();
        EndQuads();
        FlipBuffers();
    }

    // RGB of a pixel of the last flipped frame.
    static int Pixel(int x, int y) {
        EXPECT_TRUE(GrabScreen(kGrabId, x, y, 1, 1));
        BeginDrawing(kGrabId);
        const int colour = ReadPixel(0, 0);
        EndDrawing();
        return colour;
    }

    static bool opened;
};
bool PlatformSdl::opened = false;

TEST_F(PlatformSdl, QuadsAreDrawnWithADrawCallPerTextureUnlessOverlapsForbid) {
    // Draw calls are the OpenGL drawer's: the CPU drawer's run leaves this test out.
    ASSERT_EQ(RendererName(), "OpenGL");
    MakeRow(101, {kRed});
    MakeRow(102, {kBlue});
    MakeRow(105, {kRed, 0x000000});  // keyed texel: blended
    MakeRow(106, {kBlue, 0x000000});
    ASSERT_TRUE(CreateQuad(1, 101));
    ASSERT_TRUE(CreateQuad(2, 102));
    ASSERT_TRUE(CreateQuad(5, 105));
    ASSERT_TRUE(CreateQuad(6, 106));
    for (int quad : {1, 2, 5, 6}) {
        SetQuadSize(quad, 10, 10);
    }
    struct Step {
        int quad;
        int filtering;
        int alpha;
        int x = -1;  // default: side by side
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int drawCalls;
    };
    const Case cases[] = {
        {"nothing drawn", {}, 0},
        {"one texture", {{1, 0, 255}, {1, 0, 255}, {1, 0, 255}}, 1},
        {"opaque quads are grouped by texture", {{1, 0, 255}, {2, 0, 255}, {1, 0, 255}}, 2},
        {"filtering change splits", {{1, 0, 255}, {1, 1, 255}}, 2},
        {"missing, invisible and off-screen quads send nothing",
         {{1, 0, 255}, {kMissingQuad, 0, 255}, {1, 0, 0}, {1, 0, 255}, {2, 0, 255, 2000}},
         1},
        {"blended quads apart are grouped", {{5, 0, 255}, {6, 0, 255}, {5, 0, 255}}, 2},
        {"blended quads on top of each other keep their order",
         {{5, 0, 255, 0}, {6, 0, 255, 5}, {5, 0, 255, 0}},
         3},
        {"alpha below 255 blends", {{1, 0, 255}, {1, 0, 128}}, 2},
    };
    for (const Case& c : cases) {
        Frame(0, [&] {
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                SetQuadFiltering(step.filtering);
                DrawQuad(step.quad, step.x >= 0 ? step.x : static_cast<int>(i) * 14, 0, step.alpha);
            }
        });
        EXPECT_EQ(DrawCallsLastFrame(), c.drawCalls) << c.name;
    }
}

// The whole screen of the last flipped frame, RGB per pixel.
std::vector<int> GrabFrame() {
    std::vector<int> pixels;
    if (!GrabScreen(kGrabId, 0, 0, kWidth, kHeight)) {
        return pixels;
    }
    BeginDrawing(kGrabId);
    pixels.reserve(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            pixels.push_back(ReadPixel(x, y));
        }
    }
    EndDrawing();
    return pixels;
}

// A texture of w x h pixels in bands of the colours, some of them the colour key.
void MakeBands(int id, int w, int h, const std::vector<uint32_t>& colours, bool vertical) {
    ASSERT_TRUE(CreateTexture(id, w, h));
    BeginDrawing(id);
    const int n = static_cast<int>(colours.size());
    for (int i = 0; i < n; ++i) {
        if (vertical) {
            FillBox(i * w / n, 0, (i + 1) * w / n - i * w / n, h, colours[i]);
        } else {
            FillBox(0, i * h / n, w, (i + 1) * h / n - i * h / n, colours[i]);
        }
    }
    EndDrawing();
}

TEST_F(PlatformSdl, GroupedDrawingGivesThePictureOfDrawingEveryQuadInOrder) {
    const uint32_t kMagenta = 0xFF00FF;
    MakeBands(150, 64, 64, {kRed, kGreen, kBlue, 0x808080, 0x20C0F0}, true);        // opaque
    MakeBands(151, 32, 32, {0x000000, kRed, 0x000000, 0x3060A0, 0x000000}, false);  // keyed
    MakeBands(152, 16, 8, {kBlue, 0xFFFFFF}, true);
    // Cockpit-like: a magenta-keyed top, an opaque bottom with a keyed hole, drawn 1:1.
    MakeBands(153, 256, 256, {kMagenta, kMagenta, 0x405060, 0x506070}, false);
    BeginDrawing(153);
    FillBox(100, 200, 40, 20, kMagenta);
    FillBox(30, 10, 20, 20, 0x224466);
    EndDrawing();
    SetColorKey(153, static_cast<int>(kMagenta));
    const int textures[] = {150, 151, 152, 153};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(CreateQuad(60 + i, textures[i]));
    }
    // A fixed scene of many overlapping quads: upright, turned, bent, in perspective, partly
    // off the screen, every alpha kind and both filterings, drawn on screen and sprite draws.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    auto scene = [&] {
        seed = 12345;
        for (int i = 0; i < 400; ++i) {
            const int quad = 60 + next(4);
            const int kind = next(6);
            SetQuadFiltering(next(2));
            if (quad == 63 && kind < 2) {
                SetQuadSize(63, 256, 256);  // one texel per pixel
                RotateQuad(63, 0.0f);
                SetQuadTexCoords(63, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
                SetQuadFiltering(0);
                DrawQuad(63, next(1100) - 100, next(850) - 100, kind == 0 ? 255 : 200);
                continue;
            }
            const float x = static_cast<float>(next(1200) - 100);
            const float y = static_cast<float>(next(900) - 100);
            const float w = static_cast<float>(20 + next(400));
            const float h = static_cast<float>(20 + next(300));
            const float bend = kind == 4 ? static_cast<float>(next(300)) : 0.0f;
            const float far = kind >= 3 ? 1.0f + static_cast<float>(next(8)) : 1.0f;
            if (kind == 5) {
                // Twisted: its two triangles overlap, and the second one must stay on top.
                SetQuadCorners3D(quad, x, y, 1.0f, x + w, y + h, far, x + w, y, far, x, y + h,
                                 1.0f);
            } else {
                SetQuadCorners3D(quad, x, y, 1.0f, x + w + bend, y, far, x + w, y + h, far,
                                 x - bend, y + h - bend, 1.0f);
            }
            const float u = static_cast<float>(next(3));
            SetQuadTexCoords(quad, 0.0f, 0.0f, u + 1.0f, 0.0f, u + 1.0f, 1.0f, 0.0f, 1.0f);
            const int alphas[] = {255, 255, 128, 30, 0};
            DrawQuad(quad, 0, 0, alphas[next(5)]);
        }
        EndQuads();
        BeginDrawing(kScreen);
        FillBox(10, 10, 300, 40, 0x80FFFF00u);
        SetDrawingMode(1);
        SetTextColor(kBlue);
        DrawText(20, 20, "Grouped drawing");
        DrawSprite(150, 500, 20);
        EndDrawing();
        BeginQuads();
    };
    sdl::SetReferenceDrawing(true);
    Frame(0x102030, scene);
    const int inOrderCalls = DrawCallsLastFrame();
    const std::vector<int> inOrder = GrabFrame();
    sdl::SetReferenceDrawing(false);
    Frame(0x102030, scene);
    const int groupedCalls = DrawCallsLastFrame();
    const std::vector<int> grouped = GrabFrame();
    ASSERT_EQ(inOrder.size(), grouped.size());
    int differing = 0;
    int first = -1;
    for (size_t i = 0; i < inOrder.size(); ++i) {
        if (inOrder[i] != grouped[i]) {
            first = differing == 0 ? static_cast<int>(i) : first;
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "first at x " << first % kWidth << ", y " << first / kWidth;
    if (RendererName() == "OpenGL") {
        EXPECT_LT(groupedCalls * 2, inOrderCalls);
    }
}

TEST_F(PlatformSdl, BigTexturesKeepNoCopyButTheirPixelsComeBackWhenNeeded) {
    // A picture file bigger than the textures that keep their pixels on the CPU.
    MakeBands(160, 640, 640, {kRed, kGreen, kBlue, 0x808080, 0x20C0F0, 0x102030}, true);
    const std::string path = ::testing::TempDir() + "sabulor_big.jpg";
    ASSERT_TRUE(SaveSpriteJpeg(160, path, 9));
    ASSERT_TRUE(LoadSprite(161, path));  // read the common way, as the reference
    ASSERT_TRUE(LoadTexture(162, path));
    EXPECT_EQ(SpriteWidth(162), 640);
    ASSERT_TRUE(CreateQuad(70, 162));
    const int xs[] = {5, 120, 250, 333, 470, 600, 639};
    auto reference = [&](int x, int y) {
        BeginDrawing(161);
        const int colour = ReadPixel(x, y);
        EndDrawing();
        return colour;
    };
    Frame(0, [] { DrawQuad(70, 0, 0); });
    for (int x : xs) {
        EXPECT_EQ(Pixel(x, 300), reference(x, 300)) << x;
    }
    // Its pixels are read again for 2D drawing, which is then drawn.
    const int expected = reference(333, 10);
    BeginDrawing(162);
    EXPECT_EQ(ReadPixel(333, 10), expected);
    FillBox(0, 0, 10, 10, 0x00FFFF);
    EndDrawing();
    // A new key applies to the file's pixels and to what was drawn on them.
    const int key = reference(250, 300);
    SetColorKey(162, key);
    Frame(kGreen, [] { DrawQuad(70, 0, 0); });
    EXPECT_EQ(Pixel(5, 5), 0x00FFFF);
    EXPECT_EQ(Pixel(250, 300), kGreen);
    EXPECT_EQ(Pixel(600, 300), reference(600, 300));
    std::remove(path.c_str());
}

TEST_F(PlatformSdl, LaterQuadsCoverEarlierOnesInsideOneBatch) {
    MakeRow(103, {kRed, kBlue});
    ASSERT_TRUE(CreateQuad(3, 103));
    ASSERT_TRUE(CreateQuad(4, 103));
    for (int quad : {3, 4}) {
        SetQuadSize(quad, 100, 100);
    }
    SetQuadTexCoords(3, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f);  // red half
    SetQuadTexCoords(4, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f);  // blue half
    Frame(0, [] {
        DrawQuad(3, 100, 100);
        DrawQuad(4, 150, 150);
    });
    EXPECT_EQ(DrawCallsLastFrame(), 1);
    EXPECT_EQ(Pixel(120, 120), kRed);
    EXPECT_EQ(Pixel(175, 175), kBlue);
    Frame(0, [] {
        DrawQuad(4, 150, 150);
        DrawQuad(3, 100, 100);
    });
    EXPECT_EQ(Pixel(175, 175), kRed);
    EXPECT_EQ(Pixel(225, 225), kBlue);
}

TEST_F(PlatformSdl, ColourKeyMakesExactTexelsTransparentAndMayChangeAfterLoading) {
    MakeRow(110, {0x000000, kRed, 0x010000});
    ASSERT_TRUE(CreateQuad(10, 110));
    SetQuadSize(10, 300, 100);
    Frame(kGreen, [] { DrawQuad(10, 100, 100); });
    EXPECT_EQ(Pixel(150, 150), kGreen);  // black: the default key
    EXPECT_EQ(Pixel(250, 150), kRed);
    EXPECT_EQ(Pixel(350, 150), 0x010000);  // nearly black stays
    SetColorKey(110, kRed);
    Frame(kGreen, [] { DrawQuad(10, 100, 100); });
    EXPECT_EQ(Pixel(150, 150), 0x000000);
    EXPECT_EQ(Pixel(250, 150), kGreen);

    // A black overlay keyed on magenta, as the fade makes it, is opaque black.
    ASSERT_TRUE(CreateTexture(111, 16, 16));
    SetColorKey(111, 0xFF00FF);
    ASSERT_TRUE(CreateQuad(11, 111));
    Frame(kGreen, [] { DrawQuad(11, 0, 0); });
    EXPECT_EQ(Pixel(8, 8), 0x000000);
}

TEST_F(PlatformSdl, AlphaScalesTheTextureOverWhatIsBehind) {
    MakeRow(112, {kRed, 0x000000});
    ASSERT_TRUE(CreateQuad(12, 112));
    SetQuadSize(12, 200, 100);
    Frame(kBlue, [] { DrawQuad(12, 0, 0, 128); });
    const int half = Pixel(50, 50);
    EXPECT_NEAR(R(half), 128, 2);
    EXPECT_NEAR(B(half), 127, 2);
    EXPECT_EQ(G(half), 0);
    EXPECT_EQ(Pixel(150, 50), kBlue);  // a keyed texel stays clear at any alpha

    // FillBox: alpha byte 0 is opaque, any other blends.
    ClearScreen(0xFFFFFF);
    BeginDrawing(kScreen);
    FillBox(0, 0, 10, 10, 0x000000FFu);
    FillBox(20, 0, 10, 10, 0x80000000u);
    EndDrawing();
    FlipBuffers();
    EXPECT_EQ(Pixel(5, 5), kRed);
    EXPECT_NEAR(R(Pixel(25, 5)), 127, 2);
    EXPECT_EQ(Pixel(35, 5), 0xFFFFFF);
}

TEST_F(PlatformSdl, DepthMakesTexturingPerspectiveCorrect) {
    MakeRow(120, {kRed, kBlue});
    ASSERT_TRUE(CreateQuad(20, 120));
    // Flat: the texture's middle is at the quad's middle, x = 500.
    SetQuadCorners(20, 0.0f, 0.0f, 1000.0f, 0.0f, 1000.0f, 100.0f, 0.0f, 100.0f);
    Frame(0, [] { DrawQuad(20, 0, 0); });
    EXPECT_EQ(Pixel(480, 50), kRed);
    EXPECT_EQ(Pixel(520, 50), kBlue);
    // Right edge four times as far: u = 0.5 where (s / 4) / ((1 - s) + s / 4) = 0.5, s = 0.8.
    SetQuadCorners3D(20, 0.0f, 0.0f, 1.0f, 1000.0f, 0.0f, 4.0f, 1000.0f, 100.0f, 4.0f, 0.0f, 100.0f,
                     1.0f);
    Frame(0, [] { DrawQuad(20, 0, 0); });
    EXPECT_EQ(Pixel(520, 50), kRed);
    EXPECT_EQ(Pixel(780, 50), kRed);
    EXPECT_EQ(Pixel(820, 50), kBlue);
}

TEST_F(PlatformSdl, FilteringIsNearestOrBilinearUntilChanged) {
    MakeRow(121, {kRed, kBlue});
    ASSERT_TRUE(CreateQuad(21, 121));
    SetQuadSize(21, 200, 100);
    Frame(0, [] {
        SetQuadFiltering(0);
        DrawQuad(21, 0, 0);
        SetQuadFiltering(1);
        DrawQuad(21, 0, 200);
        DrawQuad(21, 0, 400);  // still bilinear
    });
    EXPECT_EQ(Pixel(95, 50), kRed);
    for (int y : {250, 450}) {
        const int mixed = Pixel(95, y);  // 0.45 of the way from the red texel to the blue one
        EXPECT_NEAR(R(mixed), 140, 6) << y;
        EXPECT_NEAR(B(mixed), 115, 6) << y;
    }
}

TEST_F(PlatformSdl, RotationTurnsDefaultCornersClockwiseAboutTheCentre) {
    MakeRow(122, {kRed, kBlue});
    ASSERT_TRUE(CreateQuad(22, 122));
    SetQuadSize(22, 100, 20);
    RotateQuad(22, 90.0f);  // the red left half turns to the top
    Frame(0, [] { DrawQuad(22, 200, 200); });
    EXPECT_EQ(Pixel(250, 175), kRed);
    EXPECT_EQ(Pixel(250, 245), kBlue);
    EXPECT_EQ(Pixel(215, 210), 0);
    SetQuadSize(22, 100, 40);  // keeps the rotation
    Frame(0, [] { DrawQuad(22, 200, 200); });
    EXPECT_EQ(Pixel(232, 175), kRed);
    SetQuadCorners(22, 0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 10.0f, 0.0f, 10.0f);
    RotateQuad(22, 0.0f);  // back to the default corners, 100 x 40
    Frame(0, [] { DrawQuad(22, 0, 0); });
    EXPECT_EQ(Pixel(95, 35), kBlue);
}

TEST_F(PlatformSdl, GrabScreenReadsTheLastFlippedFrame) {
    ClearScreen(kRed);
    FlipBuffers();
    ClearScreen(kBlue);  // drawn, not flipped
    EXPECT_EQ(Pixel(10, 10), kRed);

    ASSERT_TRUE(GrabScreen(901, -2, -2, 4, 4));  // partly off the screen: black there
    BeginDrawing(901);
    EXPECT_EQ(ReadPixel(0, 0), 0);
    EXPECT_EQ(ReadPixel(3, 3), kRed);
    EndDrawing();

    const std::string path = ::testing::TempDir() + "sabulor_grab.jpg";
    ASSERT_TRUE(SaveSpriteJpeg(901, path, 10));
    EXPECT_GT(FileSize(path), 0);
    ASSERT_TRUE(LoadSprite(902, path));
    EXPECT_EQ(SpriteWidth(902), 4);
    BeginDrawing(902);
    const int loaded = ReadPixel(3, 3);
    EndDrawing();
    EXPECT_GT(R(loaded), 150);
    EXPECT_LT(B(loaded), 100);
    std::remove(path.c_str());
}

TEST_F(PlatformSdl, SpritesAndTextDrawOnTheScreen) {
    MakeRow(130, {kGreen, kRed});
    DrawSprite(130, 10, 10);
    BeginDrawing(kScreen);
    SetDrawingMode(1);
    SetTextColor(kBlue);
    DrawText(100, 100, "Txtrs: 123");
    EndDrawing();
    FlipBuffers();
    EXPECT_EQ(Pixel(10, 10), kGreen);
    EXPECT_EQ(Pixel(11, 10), kRed);
    ASSERT_TRUE(GrabScreen(903, 100, 100, 80, 20));
    BeginDrawing(903);
    int inked = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int c = ReadPixel(x, y);
            EXPECT_EQ(R(c), 0);  // only the text colour over black
            inked += B(c) > 200 ? 1 : 0;
        }
    }
    EndDrawing();
    EXPECT_GT(inked, 30);
}

TEST_F(PlatformSdl, KeyReleasedCountsAPressOnceAfterItsRelease) {
    const int space = static_cast<int>(Key::Space);
    auto poll = [](std::initializer_list<std::pair<int, bool>> events) {
        for (const auto& [key, down] : events) {
            sdl::InjectKeyEvent(key, down);
        }
        PollKeyboard();
    };
    poll({{space, true}});
    EXPECT_TRUE(KeyDown(Key::Space));
    EXPECT_FALSE(KeyReleased(Key::Space));
    poll({{space, false}});
    EXPECT_FALSE(KeyDown(Key::Space));
    EXPECT_TRUE(KeyReleased(Key::Space));
    EXPECT_FALSE(KeyReleased(Key::Space));  // a second test of the same release

    // A press never tested while down does not count.
    poll({{space, true}});
    poll({{space, false}});
    EXPECT_FALSE(KeyReleased(Key::Space));

    // A tap between two snapshots shows as down once, then counts.
    poll({{space, true}, {space, false}});
    EXPECT_TRUE(KeyDown(Key::Space));
    EXPECT_FALSE(KeyReleased(Key::Space));
    poll({});
    EXPECT_TRUE(KeyReleased(Key::Space));
    EXPECT_FALSE(KeyReleased(Key::Escape));

    // Scripted keys replace the keyboard while enabled.
    scripted::Enable(true);
    scripted::SetKeyDown(Key::Up, true);
    poll({{space, true}});
    EXPECT_TRUE(KeyDown(Key::Up));
    EXPECT_FALSE(KeyReleased(Key::Up));
    EXPECT_FALSE(KeyDown(Key::Space));
    scripted::SetKeyDown(Key::Up, false);
    poll({});
    EXPECT_TRUE(KeyReleased(Key::Up));
    scripted::Enable(false);
    poll({{space, false}});
}

// A WAV file of 8-bit mono samples.
void WriteWav(const std::string& path, int rate, int samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + static_cast<uint32_t>(samples));
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate));
    u16(1);
    u16(8);
    out.write("data", 4);
    u32(static_cast<uint32_t>(samples));
    for (int i = 0; i < samples; ++i) {
        out.put(static_cast<char>(128 + ((i / 10) % 2 == 0 ? 40 : -40)));
    }
}

TEST_F(PlatformSdl, SoundsPlayOnTheNullDeviceAndBadHandlesDoNothing) {
    if (!OpenSound()) {
        FAIL() << "no sound device: " << LastError();
    }
    const std::string path = ::testing::TempDir() + "sabulor_tone.wav";
    WriteWav(path, 11025, 2205);
    const int sound = LoadSound(path);
    std::remove(path.c_str());
    ASSERT_NE(sound, kNoSound);
    EXPECT_EQ(LoadSound("files\\no_such.wav"), kNoSound);
    for (int handle : {sound, kNoSound, sound + 100}) {
        PlaySound(handle, true);
        SetSoundVolume(handle, 50);
        SetSoundVolume(handle, -5);
        SetSoundFrequency(handle, 22050);
        SetSoundFrequency(handle, 0);
        PlaySound(handle, false);
        StopSound(handle);
    }
    StopAllSounds();
}

// Handed-out ids: each picture gets an id of its own in the handed range, a freed one is handed
// again, and a picture that cannot be loaded takes none. A quad freed no longer draws.
TEST_F(PlatformSdl, HandedTextureIdsAreTheirOwnAndComeBackWhenFreed) {
    MakeRow(160, {kRed, kGreen});
    const std::string path = ::testing::TempDir() + "sabulor_handle.jpg";
    ASSERT_TRUE(SaveSpriteJpeg(160, path, 9));
    FreeSprite(160);
    const int first = LoadTextureHandle(path);
    const int second = LoadTextureHandle(path);
    const int sprite = LoadSpriteHandle(path);
    for (const int id : {first, second, sprite}) {
        EXPECT_GE(id, kFirstHandedId);
        EXPECT_LT(id, kFirstHandedId + kHandedIds);
        EXPECT_EQ(SpriteWidth(id), 2);
    }
    EXPECT_NE(first, second);
    EXPECT_NE(second, sprite);
    EXPECT_NE(first, sprite);
    EXPECT_EQ(LoadTextureHandle("files\\no_such.bmp"), kNoTexture);
    EXPECT_EQ(LoadSpriteHandle("files\\no_such.bmp"), kNoTexture);

    ASSERT_TRUE(CreateQuad(71, second));
    FreeTexture(second);
    const int again = UnusedSpriteId();
    EXPECT_EQ(again, second);  // the lowest free id of the range
    ASSERT_TRUE(CreateTexture(again, 4, 4));
    EXPECT_NE(LoadTextureHandle(path), again);  // taken by the caller's own picture now
    FreeQuad(71);
    EXPECT_FALSE(QuadExists(71));
    FreeQuad(71);  // nothing for a quad that is gone
}

TEST_F(PlatformSdl, BadInputIsRefusedWithoutHarm) {
    EXPECT_FALSE(LoadSprite(140, "files\\no_such.bmp"));
    EXPECT_FALSE(LoadTexture(-5, "files\\no_such.bmp"));
    EXPECT_FALSE(CreateTexture(141, 0, 5));
    EXPECT_FALSE(CreateTexture(141, 5, -1));
    EXPECT_FALSE(CreateTexture(141, 100000, 1));
    EXPECT_FALSE(CreateTexture(-1, 4, 4));
    EXPECT_FALSE(CreateTexture(1 << 30, 4, 4));
    EXPECT_EQ(SpriteWidth(141), 0);
    EXPECT_EQ(SpriteHeight(-1), 0);
    EXPECT_FALSE(CreateQuad(40, 141));
    EXPECT_FALSE(QuadExists(40));
    int w = -1;
    int h = -1;
    QuadTextureSize(40, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(GrabScreen(142, 0, 0, 0, 10));
    EXPECT_FALSE(GrabScreen(142, 0, 0, 10, 1 << 30));
    EXPECT_FALSE(SaveSpriteJpeg(142, ::testing::TempDir() + "never.jpg", 5));
    EXPECT_LT(FileSize("files\\no_such.bmp"), 0);
    EXPECT_LT(FileSize(::testing::TempDir()), 0);  // a folder
    FreeSprite(142);
    FreeSprite(-3);
    SetColorKey(142, 0);
    DrawSprite(142, 0, 0);

    // Quad operations on missing quads, huge and broken corners, drawing outside a pass.
    MakeRow(143, {kRed});
    ASSERT_TRUE(CreateQuad(43, 143));
    DrawQuad(43, 0, 0);  // no pass open: nothing
    SetQuadSize(40, 10, 10);
    RotateQuad(40, 45.0f);
    SetQuadCorners3D(43, 0.0f, 0.0f, 0.0f, 1e30f, 0.0f, -1.0f, 5.0f, 5.0f, 1.0f, 0.0f, 5.0f, 1.0f);
    BeginQuads();
    BeginQuads();
    DrawQuad(40, 0, 0);
    DrawQuad(43, 0, 0);
    SetQuadSize(43, 1 << 30, -5);
    DrawQuad(43, 2000000000, -2000000000, 999);
    EndQuads();
    EndQuads();

    // 2D drawing with no target, on a freed target, and far off the sprite.
    FillBox(0, 0, 10, 10, 0);
    EXPECT_EQ(ReadPixel(0, 0), 0);
    BeginDrawing(143);
    FreeSprite(143);
    FillBox(0, 0, 10, 10, 0);
    EndDrawing();
    MakeRow(144, {kRed});
    BeginDrawing(144);
    FillBox(-2000000000, -2000000000, 2000000000, 2000000000, 0xFFFFFF);
    FillBox(0, 0, 1 << 30, 1 << 30, kGreen);
    EXPECT_EQ(ReadPixel(0, 0), kGreen);
    EXPECT_EQ(ReadPixel(1, 0), 0);
    DrawText(-50, -50, "");
    DrawText(0, 0, "clipped text");
    EndDrawing();
    BeginDrawing(kScreen);
    FillBox(2000000000, 2000000000, 2000000000, 2000000000, 0);
    DrawSprite(144, 2000000000, -2000000000);
    EXPECT_EQ(ReadPixel(-1, 5000), 0);
    EndDrawing();
    FlipBuffers();
    EXPECT_FALSE(KeyReleased(Key::Count));
    EXPECT_FALSE(KeyDown(static_cast<Key>(-1)));
}

}  // namespace

// "auto" takes the CPU drawer without starting OpenGL where no GPU device exists.
TEST(GpuDevice, FoundByItsDeviceNodesOnly) {
    struct Case {
        std::vector<std::string> nodes;
        bool gpu;
    };
    const Case cases[] = {
        {{}, false},
        {{"dri/"}, false},
        {{"dri/by-path/"}, false},
        {{"dri/card0"}, true},
        {{"dri/renderD128"}, true},
        {{"nvidia0"}, true},
        {{"null", "tty0"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dev =
            ::testing::TempDir() + "dev" + std::to_string(getpid()) + "-" + std::to_string(n++);
        std::filesystem::create_directories(dev);
        for (const std::string& node : c.nodes) {
            const std::string path = dev + "/" + node;
            if (node.back() == '/') {
                std::filesystem::create_directories(path);
            } else {
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                std::ofstream{path};
            }
        }
        EXPECT_EQ(platform::sdl::AnyGpuDevice(dev), c.gpu) << (c.nodes.empty() ? "" : c.nodes[0]);
        std::filesystem::remove_all(dev);
    }
}
