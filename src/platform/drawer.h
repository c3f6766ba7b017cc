// What a drawing backend of the real backend owes: a frame that quads are queued on and drawn
// into, texture storage, read-back and presenting the finished frame in the window. One drawer
// is chosen when the display opens (OpenGL or the CPU rasteriser); the window, sprites, text and
// quad records above it are shared. Quad positions are in the game's screen coordinates (the
// size given to OpenDisplay); the drawer maps them onto a frame of real pixels as the layout
// says, so that a big window gets a sharp picture, not a small one blown up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

// One corner of a queued quad: screen pixels, depth (> 0; only makes texturing
// perspective-correct), texture coordinates and a colour that multiplies the texel.
struct Vertex {
    float x = 0.0f, y = 0.0f, w = 1.0f;
    float u = 0.0f, v = 0.0f;
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Where the game's screen lands in the window, in real pixels (the drawable size, which is
// larger than the window's size on high-DPI displays). The picture keeps the game's aspect: it
// is the largest rectangle that fits the drawable area, centred, with black bars around it.
// The drawer draws its frame at frameWidth x frameHeight: the game's point (x, y) lands at
// (x * frameScale, y * frameScale) in the frame. Present shows the frame stretched over the
// picture rectangle; the two sizes are the same unless the drawer's frame is capped (a CPU
// drawer may draw fewer pixels and let the window scale them up).
struct OutputLayout {
    int gameWidth = 0;  // the game's screen (1024 x 768)
    int gameHeight = 0;
    int outputWidth = 0;  // the window's drawable area; 0 x 0 while minimised
    int outputHeight = 0;
    int pictureX = 0;  // the picture's rectangle in the drawable area, top-left origin
    int pictureY = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int frameWidth = 0;  // the drawn frame, at least 1 x 1
    int frameHeight = 0;
    float frameScale = 1.0f;  // frame pixels per game pixel (frameWidth / gameWidth)
};

// The layout of a game screen in a drawable area of output pixels. maxFramePixels caps the
// frame's area (0: no cap): a frame over it is drawn smaller and scaled up at Present. An
// empty output gives an empty picture and the game's own size as the frame.
OutputLayout FitOutput(int gameWidth, int gameHeight, int outputWidth, int outputHeight,
                       long long maxFramePixels);

// Texture handle of a drawer; 0 is no texture.
using TextureHandle = unsigned;

class Drawer {
public:
    virtual ~Drawer() = default;

    // Short name for the debug overlay ("OpenGL", "CPU").
    virtual const char* Name() const = 0;
    // The game's screen size: the coordinate space of PushQuad.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // ---- output
    // The largest frame area the drawer wants to draw (0: no cap); the window layer passes it
    // to FitOutput. A CPU drawer caps it to hold the frame rate on big screens.
    virtual long long MaxFramePixels() const {
        return 0;
    }
    // Takes a new layout (at the start, and when the window's drawable size changes). Queued
    // quads are drawn first; the frames are remade at the new frame size and the last flipped
    // frame is carried over scaled, so the window shows it until the next flip; textures stay.
    virtual void SetLayout(const OutputLayout& layout) = 0;
    // Asks presenting to wait for the display's vertical blank every interval-th refresh
    // (adaptive where the driver can: a late frame is shown at once instead of a refresh
    // later). True when the driver took it; false leaves presenting unsynchronised.
    virtual bool SetSwapInterval(int interval) {
        (void)interval;
        return false;
    }

    // ---- the frame being drawn
    // Fills the frame; whatever is queued would be covered and is dropped.
    virtual void Clear(int rgb) = 0;
    // Queues one quad (corners 1..4). Later quads cover earlier ones (painter's order); blend
    // means source-alpha blending, else the texel (times the colour) is written as it is.
    // Queued quads are drawn when something must see their pixels (a read, a flip, a change
    // of a texture they use) or earlier, at the drawer's choice.
    virtual void PushQuad(TextureHandle texture, int filtering, bool blend,
                          const Vertex corners[4]) = 0;
    // A pass of quads ended: the drawer may draw the queue now or keep it for later.
    virtual void Flush() = 0;
    // True when something was drawn since the last FinishFrame.
    virtual bool FrameChanged() = 0;
    // Keeps the finished frame as the last flipped one (read by grabs, shown by Present); the
    // next frame starts as a copy of it until cleared.
    virtual void FinishFrame() = 0;
    // Shows the last flipped frame in the window, over the layout's picture rectangle, with
    // black bars around it.
    virtual void Present() = 0;
    // Reads pixels of the frame being drawn (lastCompleted false) or of the last flipped one
    // into rgba rows from the top; x, y, w, h are frame pixels (see OutputLayout); pixels off
    // the frame read black, alpha reads 255.
    virtual void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) = 0;
    // Counts and resets the draw calls (OpenGL) or flushes (CPU) of the frame just finished;
    // the last count.
    virtual void EndFrameCounters() = 0;
    virtual int DrawCallsLastFrame() const = 0;
    // On: every quad drawn on its own, in order, without any of the drawer's shortcuts; the
    // picture must be the same either way (for tests).
    virtual void SetReferenceDrawing(bool on) = 0;

    // ---- textures (RGBA8, rows from the top, repeating at the edges)
    virtual TextureHandle NewTexture() = 0;
    // A 1 x 1 white texture for filled boxes.
    virtual TextureHandle WhiteTexture() = 0;
    virtual void UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) = 0;
    // Gives the texture w x h texels to be filled by UploadTextureRows.
    virtual void AllocateTexture(TextureHandle texture, int w, int h) = 0;
    // Replaces rows firstRow .. firstRow + rows - 1 of a texture w texels wide.
    virtual void UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                                   const uint8_t* rgba) = 0;
    // Reads a whole w x h texture back.
    virtual void ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) = 0;
    virtual void DeleteTexture(TextureHandle texture) = 0;
};

// The OpenGL 3.3 drawer (gl/), on a window made with SDL_WINDOW_OPENGL; creates its own
// context. Draws at the game's size until the first SetLayout. Null with the reason in error.
std::unique_ptr<Drawer> OpenGlDrawer(SDL_Window* window, int width, int height, std::string& error);

// The same drawer on the WebGL 2 context of a canvas (the web build; canvas is its CSS
// selector). Null with the reason in error.
std::unique_ptr<Drawer> OpenWebGlDrawer(const char* canvas, int width, int height,
                                        std::string& error);

// Sets the SDL attributes of a window for the OpenGL drawer (before SDL_CreateWindow).
void SetOpenGlWindowAttributes();

// In a process that may load OpenGL (a child made for the purpose): true when an OpenGL 3.3
// context can be made and its renderer is not a software one (llvmpipe, softpipe, swrast).
// Starts and ends SDL's video itself.
bool ProbeOpenGlInThisProcess();

// The CPU drawer (cpu/): draws in memory and shows the frame through the window's surface;
// window may be null (nothing is shown; for tests). Null with the reason in error.
std::unique_ptr<Drawer> OpenCpuDrawer(SDL_Window* window, int width, int height,
                                      std::string& error);
// Window data (SDL_SetWindowData) the backend sets, non-null, when the window system lost
// what the window showed (exposed, shown again, resized): the CPU drawer then sends the whole
// window at its next Present, and only the picture inside the bars otherwise.
constexpr char kWholeWindowData[] = "sabulor-whole-window";
// The same as OpenCpuDrawer, made before its window (on any thread, SDL need not be started):
// it shows its frames in *window, which the caller sets before the first Present and keeps
// while the drawer lives.
std::unique_ptr<Drawer> OpenCpuDrawerFor(SDL_Window* const* window, int width, int height,
                                         std::string& error);

// The CPU drawer in the browser, showing its frames on a canvas (its CSS selector) through
// WebGL or a 2D context; threads: how many draw (1 where the page cannot share memory).
std::unique_ptr<Drawer> OpenCanvasCpuDrawer(const char* canvas, int width, int height,
                                            int threads, std::string& error);

}  // namespace platform
