// The game's screen in windows of other sizes on the real backend (offscreen): the layout that
// fits it, the frame drawn at the window's real pixels, grabs at the drawn size, and the keys
// the window layer handles itself (keypad Enter as Return, Alt+Return a key of its own).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drawer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace {

using namespace platform;

constexpr int kGrabId = 900;
constexpr uint32_t kWhite = 0xFFFFFF;

TEST(FitOutput, LargestCentredPictureOfTheGamesAspect) {
    struct Case {
        int outputW, outputH;
        long long cap;
        int x, y, w, h;  // picture
        int frameW, frameH;
    };
    const Case cases[] = {
        {1024, 768, 0, 0, 0, 1024, 768, 1024, 768},                       // the game's own size
        {1920, 1080, 0, 240, 0, 1440, 1080, 1440, 1080},                  // bars left and right
        {1280, 1024, 0, 0, 32, 1280, 960, 1280, 960},                     // bars top and bottom
        {2048, 1536, 0, 0, 0, 2048, 1536, 2048, 1536},                    // high-DPI double
        {640, 400, 0, 53, 0, 533, 400, 533, 400},                         // smaller than the game
        {1, 1, 0, 0, 0, 1, 1, 1, 1},                                      // never empty
        {3840, 2160, 1536LL * 1152, 960, 0, 1920, 2160 - 0, 1535, 1151},  // capped frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.outputW << "x" << c.outputH);
        const OutputLayout l = FitOutput(1024, 768, c.outputW, c.outputH, c.cap);
        if (c.cap != 0) {
            // Capped: the picture still fills the output; the frame keeps the aspect under
            // the cap and is scaled up at presenting.
            EXPECT_EQ(l.pictureWidth, 2880);
            EXPECT_EQ(l.pictureHeight, 2160);
            EXPECT_EQ(l.pictureX, 480);
            EXPECT_LE(static_cast<long long>(l.frameWidth) * l.frameHeight, c.cap);
            EXPECT_GE(l.frameWidth, c.frameW);
            EXPECT_GE(l.frameHeight, c.frameH);
            continue;
        }
        EXPECT_EQ(l.pictureX, c.x);
        EXPECT_EQ(l.pictureY, c.y);
        EXPECT_EQ(l.pictureWidth, c.w);
        EXPECT_EQ(l.pictureHeight, c.h);
        EXPECT_EQ(l.frameWidth, c.frameW);
        EXPECT_EQ(l.frameHeight, c.frameH);
        EXPECT_FLOAT_EQ(l.frameScale, static_cast<float>(c.frameW) / 1024.0f);
    }
    // A minimised window: no output, the frame at the game's size.
    const OutputLayout none = FitOutput(1024, 768, 0, 0, 0);
    EXPECT_EQ(none.outputWidth, 0);
    EXPECT_EQ(none.pictureWidth, 0);
    EXPECT_EQ(none.frameWidth, 1024);
}

class Output : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!OpenDisplay(1024, 768, "Sabulor test") || !OpenKeyboard()) {
            CloseAll();
            FAIL() << "no display: " << LastError();
        }
    }
    void TearDown() override {
        CloseAll();
    }

    // Resizes the game's window as a player would and lets the platform see it.
    static void ResizeWindow(int w, int h) {
        SDL_Window* window = sdl::GameWindow();
        ASSERT_NE(window, nullptr);
        SDL_SetWindowSize(window, w, h);
        while (PumpWindowEvents() != kEventNone) {
        }
    }

    // A frame with a white box of one game pixel at (10, 10) and one of 4 x 2 at (500, 300).
    static void DrawBoxes() {
        ClearScreen(0);
        BeginDrawing(kScreen);
        FillBox(10, 10, 1, 1, kWhite);
        FillBox(500, 300, 4, 2, kWhite);
        EndDrawing();
        FlipBuffers();
    }

    // The whole screen as grabbed; its size in w, h; the colour at frame pixel (x, y).
    static int GrabbedPixel(int x, int y, int* w = nullptr, int* h = nullptr) {
        EXPECT_TRUE(GrabScreen(kGrabId, 0, 0, 1024, 768));
        if (w != nullptr) {
            *w = SpriteWidth(kGrabId);
            *h = SpriteHeight(kGrabId);
        }
        BeginDrawing(kGrabId);
        const int colour = ReadPixel(x, y);
        EndDrawing();
        return colour;
    }
};

TEST_F(Output, TheFrameIsDrawnAtTheWindowsRealPixels) {
    struct Case {
        int windowW, windowH;
        int pictureW, pictureH;  // the picture's rectangle in the window
    };
    for (Case c : {Case{2048, 1536, 2048, 1536}, Case{1600, 900, 1200, 900},
                   Case{1024, 768, 1024, 768}, Case{512, 384, 512, 384}}) {
        SCOPED_TRACE(::testing::Message() << c.windowW << "x" << c.windowH);
        ResizeWindow(c.windowW, c.windowH);
        const OutputLayout& layout = sdl::Layout();
        EXPECT_EQ(layout.pictureWidth, c.pictureW);
        EXPECT_EQ(layout.pictureHeight, c.pictureH);
        // The frame is the picture's size, or its aspect under the drawer's cap.
        if (layout.frameWidth != c.pictureW) {
            EXPECT_LT(layout.frameWidth, c.pictureW);
            EXPECT_GE(layout.frameWidth, 1024);
            EXPECT_NEAR(layout.frameHeight * 4, layout.frameWidth * 3, 4);
        }
        DrawBoxes();
        int w = 0;
        int h = 0;
        GrabbedPixel(0, 0, &w, &h);
        EXPECT_EQ(w, layout.frameWidth);
        EXPECT_EQ(h, layout.frameHeight);
        // The box of 4 x 2 game pixels covers its share of frame pixels, edge to edge.
        const double s = static_cast<double>(layout.frameWidth) / 1024.0;
        const int x0 = static_cast<int>(500 * s + 0.5);
        const int x1 = static_cast<int>(504 * s + 0.5);
        const int y0 = static_cast<int>(300 * s + 0.5);
        const int y1 = static_cast<int>(302 * s + 0.5);
        EXPECT_EQ(GrabbedPixel(x0, y0), static_cast<int>(kWhite));
        EXPECT_EQ(GrabbedPixel(x1 - 1, y1 - 1), static_cast<int>(kWhite));
        EXPECT_EQ(GrabbedPixel(x0 - 1, y0), 0);
        EXPECT_EQ(GrabbedPixel(x1, y0), 0);
        EXPECT_EQ(GrabbedPixel(x0, y1), 0);
        // Game coordinates still read the game's pixels.
        BeginDrawing(kScreen);
        EXPECT_EQ(ReadPixel(501, 301), static_cast<int>(kWhite));
        EXPECT_EQ(ReadPixel(499, 301), 0);
        EndDrawing();
        // A grab of part of the screen is that part at the drawn size.
        ASSERT_TRUE(GrabScreen(kGrabId, 512, 384, 256, 192));
        EXPECT_NEAR(SpriteWidth(kGrabId), 256 * s, 1.0);
        EXPECT_NEAR(SpriteHeight(kGrabId), 192 * s, 1.0);
    }
}

TEST_F(Output, TheLastPictureSurvivesAResizeAndTexturesStay) {
    ASSERT_TRUE(CreateTexture(300, 2, 2));
    BeginDrawing(300);
    FillBox(0, 0, 2, 2, 0x0000FF);
    EndDrawing();
    ASSERT_TRUE(CreateQuad(30, 300));
    SetQuadSize(30, 64, 64);
    ClearScreen(0);
    BeginQuads();
    DrawQuad(30, 100, 100);
    EndQuads();
    FlipBuffers();
    ResizeWindow(2048, 1536);
    // Frame pixels of game pixel (x, y) at the new size.
    const double s = static_cast<double>(sdl::Layout().frameWidth) / 1024.0;
    auto at = [s](double game) { return static_cast<int>(game * s); };
    // Until the game draws again the window (and a grab) shows the old picture, scaled.
    EXPECT_EQ(GrabbedPixel(at(130), at(130)), 0x0000FF);
    ClearScreen(0);
    BeginQuads();
    DrawQuad(30, 100, 100);
    EndQuads();
    FlipBuffers();
    EXPECT_EQ(GrabbedPixel(at(100) + 1, at(100) + 1), 0x0000FF);
    EXPECT_EQ(GrabbedPixel(at(164) - 1, at(164) - 1), 0x0000FF);
    EXPECT_EQ(GrabbedPixel(at(164) + 1, at(100) + 1), 0);
}

TEST_F(Output, KeypadEnterIsReturnAndAltReturnIsAKeyOfItsOwn) {
    struct Case {
        const char* name;
        SDL_Keycode code;
        int modifiers;
        Key key;  // the game key it is
    };
    const Case cases[] = {
        {"Return", SDLK_RETURN, KMOD_NONE, Key::Return},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, Key::Return},
        {"Alt+Return", SDLK_RETURN, KMOD_LALT, Key::AltReturn},
        {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_RALT, Key::AltReturn},
        {"F11", SDLK_F11, KMOD_NONE, Key::F11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = Fullscreen();
        sdl::InjectKeyCode(c.code, c.modifiers, true);
        PollKeyboard();
        EXPECT_TRUE(KeyDown(c.key));
        EXPECT_EQ(KeyDown(Key::Return), c.key == Key::Return);
        EXPECT_FALSE(KeyReleased(c.key));
        sdl::InjectKeyCode(c.code, c.modifiers, false);
        PollKeyboard();
        EXPECT_FALSE(KeyDown(c.key));
        EXPECT_TRUE(KeyReleased(c.key));
        EXPECT_FALSE(KeyReleased(Key::Return) && c.key != Key::Return);
        // What they do is the game's bindings: the window layer toggles nothing itself.
        EXPECT_EQ(Fullscreen(), before);
    }
    // Both Returns held: letting go of one leaves Return down.
    sdl::InjectKeyCode(SDLK_RETURN, KMOD_NONE, true);
    sdl::InjectKeyCode(SDLK_KP_ENTER, KMOD_NONE, true);
    sdl::InjectKeyCode(SDLK_KP_ENTER, KMOD_NONE, false);
    PollKeyboard();
    PollKeyboard();
    EXPECT_TRUE(KeyDown(Key::Return));
}

// What the window's surface (the CPU drawer's output) holds at (x, y), as 0xRRGGBB.
int WindowPixel(int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl::GameWindow());
    EXPECT_NE(surface, nullptr);
    if (surface == nullptr) {
        return -1;
    }
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return r << 16 | g << 8 | b;
}

// Paints the window's surface outside the picture, as pixels the window system lost.
void SpoilTheBars(int colour) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl::GameWindow());
    ASSERT_NE(surface, nullptr);
    const OutputLayout& layout = sdl::Layout();
    const Uint32 spoilt = SDL_MapRGB(surface->format, colour >> 16, (colour >> 8) & 255, colour & 255);
    SDL_Rect left{0, 0, layout.pictureX, surface->h};
    SDL_Rect right{layout.pictureX + layout.pictureWidth, 0,
                   surface->w - layout.pictureX - layout.pictureWidth, surface->h};
    SDL_FillRect(surface, &left, spoilt);
    SDL_FillRect(surface, &right, spoilt);
}

// The bars beside the picture are black whenever the whole window has to be shown again: a
// window of another size, a new surface, an exposed window. Frames in between send only the
// picture, which must still be the frame's.
class CpuOutput : public Output {
protected:
    void SetUp() override {
        sdl::SetDrawerMakerForTests(&OpenCpuDrawer, false);
        Output::SetUp();
    }
    void TearDown() override {
        Output::TearDown();
        sdl::SetDrawerMakerForTests(nullptr, false);
    }
};

TEST_F(CpuOutput, BarsAreBlackAgainWheneverTheWholeWindowIsShown) {
    // Colours alike in red and blue, which the game's colours and the surface's name apart.
    const int red = 0xFF0000;
    const int blue = 0x336633;
    ResizeWindow(1600, 900);  // picture 1200 x 900 at x 200
    const OutputLayout& layout = sdl::Layout();
    ASSERT_EQ(layout.pictureX, 200);
    const int inPicture = layout.pictureX + 10;
    ClearScreen(blue);
    FlipBuffers();
    EXPECT_EQ(WindowPixel(5, 5), 0);
    EXPECT_EQ(WindowPixel(1595, 895), 0);
    EXPECT_EQ(WindowPixel(inPicture, 5), blue);

    struct Case {
        const char* what;
        void (*event)();
    };
    const Case cases[] = {
        {"exposed", [] {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.event = SDL_WINDOWEVENT_EXPOSED;
             event.window.windowID = SDL_GetWindowID(sdl::GameWindow());
             SDL_PushEvent(&event);
             while (PumpWindowEvents() != kEventNone) {
             }
         }},
        {"resized", [] { ResizeWindow(1500, 900); }},
    };
    int colour = 0x99CC99;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpoilTheBars(red);
        c.event();
        colour ^= 0x110011;
        ClearScreen(colour);
        FlipBuffers();
        const OutputLayout& now = sdl::Layout();
        SDL_Surface* surface = SDL_GetWindowSurface(sdl::GameWindow());
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(WindowPixel(now.pictureX / 2, 5), 0);
        EXPECT_EQ(WindowPixel(surface->w - 1 - now.pictureX / 2, surface->h - 1), 0);
        EXPECT_EQ(WindowPixel(now.pictureX + 10, 5), colour);
        EXPECT_EQ(WindowPixel(now.pictureX + now.pictureWidth - 1, surface->h - 1), colour);
    }
}

TEST_F(Output, FullscreenFillsTheDesktopAndBackToTheWindow) {
    SetFullscreen(true);
    while (PumpWindowEvents() != kEventNone) {
    }
    EXPECT_TRUE(Fullscreen());
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    const OutputLayout& layout = sdl::Layout();
    EXPECT_EQ(layout.outputWidth, desktop.w);
    EXPECT_EQ(layout.outputHeight, desktop.h);
    SetFullscreen(false);
    while (PumpWindowEvents() != kEventNone) {
    }
    EXPECT_FALSE(Fullscreen());
    EXPECT_EQ(sdl::Layout().outputWidth, 1024);
    EXPECT_EQ(sdl::Layout().outputHeight, 768);
}

}  // namespace
