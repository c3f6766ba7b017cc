// The platform layer: window, frame pacing, sprites, textured quads, 2D drawing, keyboard,
// sound and the millisecond clock, as plain operations shaped the way the game uses them.
// Two backends implement it, chosen at link time: the real one (SDL2, OpenGL, OpenAL) and a
// headless recording one for tests (recorder.h). No SDL, GL or AL type appears here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Services and the window

// Event codes returned by PumpWindowEvents.
constexpr int kEventNone = 0;
constexpr int kEventDeactivated = 1;     // the window lost the keyboard focus
constexpr int kEventClose = 2;           // the close box was clicked (see QuitRequested)
constexpr int kEventActivated = 3;       // the window got the focus back
constexpr int kEventOther = 4;           // any other window event
constexpr int kEventControllerLost = 5;  // a game controller was unplugged

// Starts the sprite and quad services and opens the window at desktop (0, 0) with a close box,
// the given title and a client area of width x height: the game's screen. The window can be
// resized and made fullscreen; the game keeps drawing its width x height screen, which the
// platform scales uniformly to the largest size that fits, centred with black bars, drawn at
// the window's real pixels. False on failure; the reason is in LastError(). Call once, before
// every other operation but the clock.
bool OpenDisplay(int width, int height, const std::string& title);

// Borderless fullscreen on the window's desktop (no video mode change) or back to a window.
// Fullscreen() is the current state, for remembering the player's choice.
void SetFullscreen(bool on);
bool Fullscreen();

// Chooses how the real backend draws, for the next OpenDisplay: "gl" (OpenGL 3.3), "cpu" (the
// game's own rasteriser, no OpenGL loaded) or "auto" (the CPU when OpenGL is a software
// renderer or cannot give 3.3, else OpenGL; decided by a probe in a child process, so a
// software OpenGL is never loaded into the game). Unknown names count as "auto". Under "auto"
// (or without a call) the environment variable SABULOR_RENDERER, when it says "gl" or "cpu",
// decides. The recorder ignores the choice.
void SetRendererChoice(const std::string& name);

// Name of the drawer in use ("OpenGL", "CPU"; "none" before OpenDisplay), for the debug
// overlay.
std::string RendererName();

// Starts the sound service. False when no sound device can be opened: every sound operation
// then does nothing and LoadSound returns kNoSound.
bool OpenSound();

// Starts the keyboard (and mouse) service. False when it cannot be started.
bool OpenKeyboard();

// A short text naming what the last failing Open* call could not do.
const std::string& LastError();

// Starts decoding these pictures (game paths, in the order the loading will ask for them) in
// the background, so that reading the files overlaps opening the window and building the
// world. The loads then take the decoded pictures; a picture asked for out of this order, or
// not listed, is read as usual. Results and warnings are those of a plain load.
void PrefetchPictures(const std::vector<std::string>& gamePaths);

// Releases sounds, keyboard, screen, sprites, quads and the window, in this order. Safe to
// call more than once and after a failed OpenDisplay.
void CloseAll();

// Handles pending window messages without blocking; returns one event code (kEventNone if
// none was pending). Keyboard state is sampled by PollKeyboard, not here.
int PumpWindowEvents();

// True from the moment the game was asked to end from outside: the window's close box (the
// window manager's close request) or SIGTERM, SIGINT or SIGHUP (caught from OpenDisplay on;
// the handler only notes them). The game then ends as from the menu, at once, without the fade.
bool QuitRequested();
// The signal that asked the game to end; 0 for none or the close box.
int QuitSignal();

// Caps FlipBuffers at fps frames per second (0: no cap). Pacing sleeps; it does not spin.
void SetFrameRate(int fps);

// Presents the frame drawn since the last flip, waiting for the frame cap first.
void FlipBuffers();

// Fills the back buffer with the colour.
void ClearScreen(int rgb);

// Sleeps about ms milliseconds, for loops that wait without drawing (the start screen).
void Delay(int ms);

// The millisecond counter. Wraps like a 32-bit tick count; the game subtracts ticks.
int32_t Ticks();

// Local date and time, for screenshot names.
struct DateTime {
    int year = 0;    // four digits
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
};
DateTime LocalDateTime();

// Size in bytes of a file; negative for a missing file or a folder. Game paths are written
// "files\x" and name files/x here (every backslash is a folder separator).
long long FileSize(const std::string& path);

// The folder that holds the game's files/ folder: game paths "files\x" then name <root>/files/x.
// Empty (the start value) reads them from the working directory. Other paths, such as
// screenshots, are not affected.
void SetDataRoot(const std::string& root);

// A picture's pixels, read without a display (the course checker).
struct Picture {
    int width = 0;
    int height = 0;
    std::string format;  // "bmp", "png", "jpeg", "tga", "tiff" or "other", from the header
    std::vector<uint32_t> pixels;  // red + green * 256 + blue * 65536, rows from the top
};
// Reads a picture quietly. False, with the reason in why, when it is missing or not a picture.
bool ReadPicture(const std::string& gamePath, Picture* out, std::string* why);
// Names of the folders inside a folder (a game path or a native one), sorted; empty when it is
// missing or unreadable.
std::vector<std::string> ListFolders(const std::string& path);

// The names, sizes and modification times of the files in a folder (a game path or a native
// one) and in its folders one level down, as one text: while it stays the same, nothing there
// has changed as far as the file system tells. Empty when the folder cannot be read.
std::string FolderStamp(const std::string& path);
// Frees what the platform keeps for a thread the game started (the picture library's error
// text); called last on such a thread before it ends. The picture and text readers may be used
// from one such thread besides the main one.
void EndWorkerThread();

// Reads a whole text file of the game's data (a game path, found like the pictures and sounds).
// False when it is missing, unreadable or over 4 MB, with the loaders' one warning line.
bool ReadTextFile(const std::string& gamePath, std::string& text);

// Reads a whole file of the game's data (a game path, found like the pictures and sounds).
// False when it is missing, unreadable, not a regular file (a FIFO or a device is never
// opened for reading) or over maxBytes, with the loaders' one warning line.
bool ReadDataFile(const std::string& gamePath, long long maxBytes, std::string& bytes);

// A picture or sound that cannot be loaded prints one warning line on stderr naming the file
// and the reason, once per file however often it is asked for. On at start; turned off when no data
// folder was found at all, which one line has already said.
void SetAssetWarnings(bool on);

// ---------------------------------------------------------------------------------------------
// Sprites and textures. Ids are small caller-chosen integers; a sprite and a texture share one
// id space (a texture is a sprite that quads can draw). Loading into a used id replaces it.

// Loads a BMP, JPEG, PNG, TGA or TIFF file. False when the file is missing or unreadable, or
// the picture is larger than 16384 pixels on a side; the id is then free.
bool LoadSprite(int id, const std::string& path);
bool LoadTexture(int id, const std::string& path);

// A blank (black) texture of w x h pixels. False when the size is not positive or too large.
bool CreateTexture(int id, int w, int h);

// Releases the sprite or texture; nothing for an unknown id. The id is free for a new load.
void FreeSprite(int id);
// The same for a texture (a texture is a sprite that quads can draw). Quads bound to it draw
// nothing until it is loaded again.
inline void FreeTexture(int id) {
    FreeSprite(id);
}

// Handed-out ids: the platform picks an id that holds nothing, from a range of its own that no
// caller-chosen id uses; it is free again once the sprite or texture is freed (FreeSprite,
// FreeTexture). kNoTexture when nothing could be loaded or every id of the range is in use.
constexpr int kNoTexture = -1;
constexpr int kFirstHandedId = 3000;
constexpr int kHandedIds = 1000;
// An id holding nothing now, to load or grab into at once.
int UnusedSpriteId();
// Loads a texture (as LoadTexture) into an id of its own and returns it.
int LoadTextureHandle(const std::string& path);
// Loads a sprite (as LoadSprite) into an id of its own and returns it.
int LoadSpriteHandle(const std::string& path);

// Width and height in pixels; 0 for an unknown id.
int SpriteWidth(int id);
int SpriteHeight(int id);

// Texels of exactly this RGB colour are transparent. Black until set; may be set at any time
// and takes effect for the following draws.
void SetColorKey(int id, int rgb);

// Draws the sprite opaque at screen (x, y), outside any quad pass.
void DrawSprite(int id, int x, int y);

// Copies the screen rectangle of the last completed frame into a new sprite id, at the
// resolution it was drawn at: w x h times the output scale (w x h in a window of the game's
// size; 1440 x 1080 for the whole screen fullscreen on a 1920 x 1080 display). The bars
// around the picture are never part of it.
bool GrabScreen(int id, int x, int y, int w, int h);

// Writes the sprite as a JPEG file at quality q x 10 (q 0..10). False on any failure.
bool SaveSpriteJpeg(int id, const std::string& path, int q);

// ---------------------------------------------------------------------------------------------
// Quads: a textured four-corner shape bound to one texture. Corners 1 top-left, 2 top-right,
// 3 bottom-right, 4 bottom-left, each with a screen position, a depth (> 0) and texture
// coordinates (default (0,0), (1,0), (1,1), (0,1)).

// Creates (or rebinds) the quad on a loaded texture; its default corners span the texture's
// size from (0, 0). False when the texture does not exist.
bool CreateQuad(int quadId, int textureId);
bool QuadExists(int quadId);
// Forgets the quad: it no longer exists (its texture stays). Nothing for an unknown quad.
void FreeQuad(int quadId);
// Pixel size of the quad's texture; (0, 0) for a missing quad.
void QuadTextureSize(int quadId, int* width, int* height);

// Quads are drawn between BeginQuads and EndQuads; a second BeginQuads keeps the pass open.
void BeginQuads();
void EndQuads();

// Resets the default corners to w x h from (0, 0), turned by the quad's rotation.
void SetQuadSize(int quadId, int w, int h);
// Turns the default corners about the quad's centre by degrees (clockwise on screen).
void RotateQuad(int quadId, float degrees);
// Sets the corners (screen pixels) in corner order, depth 1.
void SetQuadCorners(int quadId, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4);
// Sets the corners with depths; the depth only makes texturing perspective-correct.
void SetQuadCorners3D(int quadId, float x1, float y1, float z1, float x2, float y2, float z2,
                      float x3, float y3, float z3, float x4, float y4, float z4);
// Texture coordinates of corners 1..4, kept until changed.
void SetQuadTexCoords(int quadId, float u1, float v1, float u2, float v2, float u3, float v3,
                      float u4, float v4);
// Draws the quad with its corners moved by (x, y). alpha 0..255 scales the texture's alpha
// (source-alpha blending). Nothing for a missing quad or outside a quad pass. No depth test:
// later quads cover earlier ones.
void DrawQuad(int quadId, int x, int y, int alpha = 255);
// 0: nearest texel, 1: bilinear. Stays until changed.
void SetQuadFiltering(int on);
// Draw calls sent to the GPU for the last flipped frame (quads are batched), for benchmarks
// and the debug counters.
int DrawCallsLastFrame();

// ---------------------------------------------------------------------------------------------
// 2D drawing on the screen or on a sprite's CPU pixels.

constexpr int kScreen = -1;

// Starts 2D drawing on the screen (kScreen) or on sprite id. Drawing on a texture uploads it
// again at EndDrawing.
void BeginDrawing(int target);
void EndDrawing();
// Mode 1: text is drawn without a background box.
void SetDrawingMode(int mode);
// Fills a rectangle. colour is r + g*256 + b*65536 + a*2^24 where a = 0 means opaque and any
// other a blends with opacity a / 255.
void FillBox(int x, int y, int w, int h, uint32_t colour);
// RGB colour of a pixel of the drawing target; 0 outside it or when no target is open.
int ReadPixel(int x, int y);
void SetTextColor(int rgb);
// System-font text with its top-left corner at (x, y).
void DrawText(int x, int y, const std::string& text);

// ---------------------------------------------------------------------------------------------
// Keyboard and game controllers. The platform reports physical keys, pad buttons and pad axes;
// what they mean is the game's bindings. Of several controllers, a button is down when it is
// down on any, and an axis reads the one deflected most. The keyboard always works alongside;
// controllers may be plugged in and out at any time.

// The first eleven keep their order (recorded key scripts hold them as bits from 0). AltReturn
// is Return pressed with Alt held (then Return itself is not down).
// clang-format off
enum class Key {
    Escape, Return, Space, P, F10, F12, Up, Down, Left, Right, C, F2,
    F1, F3, F4, F5, F6, F7, F8, F9, F11,
    A, B, D, E, F, G, H, I, J, K, L, M, N, O, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Tab, Backspace, LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Insert, Delete, Home, End, PageUp, PageDown, AltReturn,
    Count
};
// clang-format on

// A controller's buttons by their place on a standard pad (A the bottom face button).
enum class PadButton {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

// A controller's axes: the sticks (-1 left / up .. 1 right / down) and the triggers (0..1).
enum class Axis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// Takes the snapshot of all keys, buttons and axes that the questions below read.
void PollKeyboard();
// The key is down in the snapshot.
bool KeyDown(Key key);
// A test while the key is down arms its latch and is false; the first test while it is up and
// armed is true and disarms it.
bool KeyReleased(Key key);
// When the key is down in the snapshot, its coming release does not count: KeyReleased stays
// false until the key has been seen up once (a key held into a new screen does not act in it).
void IgnoreUntilReleased(Key key);
// The same for the controllers' buttons.
bool PadButtonDown(PadButton button);
bool PadButtonReleased(PadButton button);
void IgnoreUntilReleased(PadButton button);

// The axis with its dead zone applied: exactly 0 inside the dead zone around rest and exactly
// +-1 near full deflection, proportional between; 0 without a controller.
float AxisValue(Axis axis);
// The axis as the controller reports it, -1..1 (triggers 0..1), before the dead zone.
float AxisRaw(Axis axis);
// The fraction of the range around rest that AxisValue reads as 0.
float AxisDeadZone(Axis axis);
// Down while AxisValue is at least half out in the direction (sign 1 or -1); its release
// latch and ignoring as for keys.
bool AxisDown(Axis axis, int sign);
bool AxisReleased(Axis axis, int sign);
void IgnoreUntilReleased(Axis axis, int sign);

// A tap on the screen since the previous snapshot (a touch let go where it began, on none of
// the page's touch controls), at (x, y) in the game's screen pixels. False when there was none;
// backends without a touch screen never report one.
bool ScreenTap(int* x, int* y);

// Adds controller mappings from a file in SDL's gamecontrollerdb.txt format, on top of the
// built-in database and SDL_GAMECONTROLLERCONFIG. False when the file cannot be read.
bool AddControllerMappings(const std::string& path);

// A rumble pulse on every controller that can rumble: strength 0..1 for ms milliseconds.
void Rumble(float strength, int ms);

// ---------------------------------------------------------------------------------------------
// Sound

constexpr int kNoSound = -1;

// Loads a WAV file; kNoSound when it cannot be read. Every operation on kNoSound does nothing.
// The handle is the lowest one free (a freed handle is handed out again).
int LoadSound(const std::string& path);
// Stops the sound and releases it; its handle then names nothing until a load hands it out
// again. A clip still queued on a voice must be freed after that voice. Nothing for kNoSound or
// an unknown handle.
void FreeSound(int sound);
// (Re)starts the sound from its beginning, looping until stopped or once.
void PlaySound(int sound, bool loop);
// Stops and rewinds.
void StopSound(int sound);
void StopAllSounds();
// 0 (silent) .. 100 (full); applies at once.
void SetSoundVolume(int sound, int volume);
// Playback rate in samples per second: pitch = hz / the file's own rate.
void SetSoundFrequency(int sound, int hz);
// Appends clip's samples to voice's queue: voice plays its queued clips one after another
// without a gap, at voice's own volume and frequency, and starts when it was stopped. Every clip
// queued on one voice must have the voice's channel count and rate. StopSound(voice) (and
// StopAllSounds) drops the whole queue. voice is a sound loaded for this use only: PlaySound on
// it afterwards is not supported. Nothing when either handle is kNoSound.
void QueueSound(int voice, int clip);

}  // namespace platform
