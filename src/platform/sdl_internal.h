// Shared state of the real backend's files: the GL quad renderer with its batch, the sprite
// store, the TrueType text and the sound service. Included only by the SDL backend's .cpp files;
// the rest of the game sees platform.h alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_io.h"

namespace platform::sdl {

// Largest sprite or quad id; ids are small caller-chosen integers.
constexpr int kMaxId = 65535;

// Records what the failing Open* call could not do, for LastError (platform_sdl.cpp).
void SetError(const std::string& what);

// Queues a key event as if the window had received it; for the backend's own tests.
void InjectKeyEvent(int keyIndex, bool down);

// ---------------------------------------------------------------------------------------------
// GL renderer (gl_quads.cpp)

// One corner sent to the GPU: screen pixels, depth (the clip w), texture coordinates and a
// colour that multiplies the texel.
struct Vertex {
    float x = 0.0f, y = 0.0f, w = 1.0f;
    float u = 0.0f, v = 0.0f;
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Creates the shader, the batch buffers and the offscreen frame of width x height on the
// current GL context. False with the reason in error.
bool InitRenderer(int width, int height, std::string& error);
// Releases every GL object of the renderer (the context must still be current).
void ShutdownRenderer();
bool RendererReady();
int ScreenWidth();
int ScreenHeight();

// Queues one quad (corners 1..4) for the frame being drawn. Queued quads are drawn, in as few
// draw calls as the painter's order allows, at FlushBatch.
void PushQuad(unsigned texture, int filtering, bool blend, const Vertex corners[4]);
// Draws every queued quad.
void FlushBatch();
// Fills the frame being drawn.
void ClearFrame(int rgb);
// True when something was drawn since the last CopyFrameForGrab.
bool FrameChanged();
// Keeps the finished frame for GrabScreen; PresentFrame shows it in the current window.
void CopyFrameForGrab();
void PresentFrame(int drawableWidth, int drawableHeight);
// Counts and resets the draw calls of the frame just finished.
void EndFrameCounters();
// Reads pixels of the frame being drawn (current) or of the last flipped one into rgba rows
// from the top; pixels off the screen read black.
void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba);
// A 1 x 1 white texture for filled boxes.
unsigned WhiteTexture();

// Texture objects (RGBA8, rows from the top).
unsigned NewTexture();
void UploadTexture(unsigned texture, int w, int h, const uint8_t* rgba);
// Gives the texture w x h texels to be filled by UploadTextureRows.
void AllocateTexture(unsigned texture, int w, int h);
// Replaces rows firstRow .. firstRow + rows - 1 of a texture w texels wide.
void UploadTextureRows(unsigned texture, int firstRow, int w, int rows, const uint8_t* rgba);
// Reads a whole w x h texture back.
void ReadTexture(unsigned texture, int w, int h, uint8_t* rgba);
void DeleteTexture(unsigned texture);

// On: every quad is drawn on its own, in order, without the grouping and the cutting of
// covered quads; the picture must be the same either way (for tests).
void SetReferenceDrawing(bool on);
// Forgets all quads (at shutdown).
void ResetQuads();

// ---------------------------------------------------------------------------------------------
// Sprite store (sprites.cpp)

// What a quad needs to draw a texture; null for a missing id or one without GL storage.
struct TextureView {
    unsigned texture = 0;
    int width = 0;
    int height = 0;
    bool hasTransparent = false;  // some texel is keyed out or not opaque
    // With hasTransparent: what the blocks of kCoverBlock x kCoverBlock texels hold, row by row
    // (kCoverClear, kCoverOpaque or kCoverMixed); lets quads skip clear texels and draw opaque
    // ones without blending.
    std::vector<uint8_t> cover;
    int coverColumns = 0;
    int coverRows = 0;
};
constexpr int kCoverBlock = 16;
constexpr uint8_t kCoverClear = 0;   // every texel has alpha 0
constexpr uint8_t kCoverOpaque = 1;  // every texel has alpha 255
constexpr uint8_t kCoverMixed = 2;
const TextureView* TextureForDraw(int id);
// Width and height of a sprite that can be drawn as a texture, without uploading it.
bool TextureSize(int id, int* width, int* height);
// Releases every sprite (at shutdown, context still current).
void ResetSprites();

// ---------------------------------------------------------------------------------------------
// Text (text_ttf.cpp)

// Renders text in white as RGBA rows from the top, alpha carrying the glyph coverage; callers
// tint it. False when the font is missing or the text is empty. The pixels stay valid until
// the next call.
bool RenderText(const std::string& text, int* w, int* h, const uint8_t** rgba);
// The same text as a GL texture, kept in a small cache so that text redrawn every frame is
// rendered once; 0 when nothing can be drawn.
unsigned TextTexture(const std::string& text, int* w, int* h);
// Releases the font and the cached textures (context still current).
void CloseText();

// ---------------------------------------------------------------------------------------------
// Sound (sound_openal.cpp)

void CloseSound();

}  // namespace platform::sdl
