// What a drawing backend of the real backend owes: a frame of the game's screen size that
// quads are queued on and drawn into, texture storage, read-back and presenting the finished
// frame in the window. One drawer is chosen when the display opens (OpenGL or the CPU
// rasteriser); the window, sprites, text and quad records above it are shared. Positions are
// screen pixels of the game's screen (the size given to OpenDisplay).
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

// Texture handle of a drawer; 0 is no texture.
using TextureHandle = unsigned;

class Drawer {
public:
    virtual ~Drawer() = default;

    // Short name for the debug overlay ("OpenGL", "CPU").
    virtual const char* Name() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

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
    // Shows the last flipped frame in the window.
    virtual void Present() = 0;
    // Reads pixels of the frame being drawn (lastCompleted false) or of the last flipped one
    // into rgba rows from the top; pixels off the screen read black, alpha reads 255.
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
// context. Null with the reason in error.
std::unique_ptr<Drawer> OpenGlDrawer(SDL_Window* window, int width, int height, std::string& error);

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

}  // namespace platform
