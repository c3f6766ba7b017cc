// What the backends' files share: the window's layout and key injection, the drawer chosen at
// OpenDisplay, the quad records, the sprite store, the text, the controllers and the sound
// service. Included by the SDL backend's files, the web backend's (which keeps the same
// drawer, sprites and sound) and drawer_calls.cpp; the rest of the game sees platform.h alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawer.h"
#include "platform/image_io.h"

union SDL_Event;

namespace platform::sdl {

// Largest sprite or quad id; ids are small caller-chosen integers.
constexpr int kMaxId = 65535;

// Records what the failing Open* call could not do, for LastError (platform_sdl.cpp).
void SetError(const std::string& what);

// Queues a key event as if the window had received it; for the backend's own tests.
void InjectKeyEvent(int keyIndex, bool down);
// The same for any SDL key code with SDL modifier bits (keypad Enter, Alt+Return, F11).
void InjectKeyCode(int sdlKeyCode, int modifiers, bool down);

// Where the game's screen lands in the window (see OutputLayout); the game's own size before
// the display opens.
const OutputLayout& Layout();
// The game's window; null while no display is open (for the backend's own tests).
SDL_Window* GameWindow();

// ---------------------------------------------------------------------------------------------
// The drawer chosen at OpenDisplay. Each call does nothing (or returns 0) while no display is
// open; see drawer.h for the contracts. drawer_calls.cpp forwards them to CurrentDrawer(); the
// backend keeps PushQuad and SetReferenceDrawing.

using platform::Vertex;

// The open display's drawer, null while none is open (defined by each backend).
Drawer* CurrentDrawer();

bool RendererReady();
int ScreenWidth();
int ScreenHeight();
void PushQuad(unsigned texture, int filtering, bool blend, const Vertex corners[4]);
void FlushBatch();
void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba);
unsigned WhiteTexture();
unsigned NewTexture();
void UploadTexture(unsigned texture, int w, int h, const uint8_t* rgba);
void AllocateTexture(unsigned texture, int w, int h);
void UploadTextureRows(unsigned texture, int firstRow, int w, int rows, const uint8_t* rgba);
void ReadTexture(unsigned texture, int w, int h, uint8_t* rgba);
void DeleteTexture(unsigned texture);
int DrawCallsLastFrame();

// For tests: OpenDisplay makes its drawer with maker, on a window made for OpenGL when
// openGl, instead of choosing one; null restores the choice.
using DrawerMaker = std::unique_ptr<Drawer> (*)(SDL_Window* window, int width, int height,
                                                std::string& error);
void SetDrawerMakerForTests(DrawerMaker maker, bool openGl);

// On: every quad is drawn on its own, in order, without the drawer's shortcuts and without
// the cutting of covered quads; the picture must be the same either way (for tests).
void SetReferenceDrawing(bool on);
bool ReferenceDrawing();

// ---------------------------------------------------------------------------------------------
// Quad records (quads.cpp)

// Forgets all quads (at shutdown).
void ResetQuads();

// ---------------------------------------------------------------------------------------------
// Sprite store (sprites.cpp)

// What a quad needs to draw a texture; null for a missing id or one without drawer storage.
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
// The same text as a drawer texture rendered at scale times the font's size (the output's
// scale, for crisp text on the screen), kept in a small cache so that text redrawn every frame
// is rendered once; w and h are the texture's pixels; 0 when nothing can be drawn.
unsigned TextTexture(const std::string& text, float scale, int* w, int* h);
// Releases the font and the cached textures (context still current).
void CloseText();

// ---------------------------------------------------------------------------------------------
// Game controllers (controllers.cpp)

// Starts the controller service; controllers plugged in now or later are opened as their
// events arrive. Without it the keyboard plays alone.
void OpenControllers();
void CloseControllers();
// Takes a controller event (added, removed, buttons, axes); returns kEventControllerLost when
// an open controller was unplugged, else kEventNone, also for events that are not a
// controller's.
int HandleControllerEvent(const SDL_Event& event);
// Fills buttons (one per PadButton) with what is down now or was pressed since the last call,
// and takes the axes' snapshot (PollKeyboard).
void SnapshotControllers(bool buttons[]);
// The axes' last snapshot, raw, one per Axis, for the shared key state.
const float* ControllerAxes();

// ---------------------------------------------------------------------------------------------
// Sound (sound_openal.cpp)

void CloseSound();

// Whether the device folder (normally /dev) has a GPU node: a DRM card or render node, or an
// NVIDIA device. Without one, OpenGL here can only be a software one.
bool AnyGpuDevice(const std::string& deviceFolder);

}  // namespace platform::sdl
