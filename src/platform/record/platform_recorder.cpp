// The headless recording backend: keeps sprites as CPU pixels, quads as corner records, and
// logs every quad drawn, every 2D operation, every sound call and every flip. Keys, the clock,
// the date and window events are scripted by tests through recorder.h.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>

#include "platform/image_io.h"
#include "platform/key_state.h"
#include "platform/platform.h"
#include "platform/recorder.h"

namespace platform {
namespace {

// Stands in for a real display, sound and input device by keeping their state in memory and
// writing down what the game asks of them. One State object, reached through S(), holds the
// sprites, quads, sounds, scripted input and log, and the functions here work on it. Loading fills
// tables indexed by the game's own ids or by sound handles; draw and sound calls look entries up
// there and append to the log, and calls on a missing entry mostly do nothing. Quads are logged
// between BeginQuads and EndQuads, and 2D fills and text between BeginDrawing and EndDrawing. The
// recorder functions at the end script the input, register pictures and sounds held in memory, and
// read back the results.
struct Sprite {
    Image image;
    std::string name;  // file name without its folders; empty for made pictures
    // Red in the low byte, then green, then blue. The default 0 makes pure black count as
    // transparent.
    int colorKey = 0;
    // True while hasTransparent matches the pixels and the colour key. Whatever changes either of
    // them must set this to false, or DrawQuad would judge blending from an old answer.
    bool transparentKnown = false;
    bool hasTransparent = false;
};

struct Quad {
    int textureId = 0;
    // The size the quad is drawn at. It starts as the texture's size and parts from it after
    // SetQuadSize.
    int width = 0, height = 0;
    float rotation = 0.0f;
    recorder::Corner corners[4];
};

struct Sound {
    bool used = true;  // false: freed, the handle free for the next load
    std::string name;  // file name without its folders
    int rate = 0;
    int volume = 100;
    // Set to the file's rate on loading and changed by SetSoundFrequency, while rate keeps the
    // loaded value.
    int frequency = 0;
    bool playing = false;
    bool looping = false;
};

struct State {
    bool displayOpen = false;
    // What FailOpen asked for. The sound and keyboard flags are copied to soundOff and keyboardOff
    // only when the matching Open function runs.
    bool failDisplay = false, failSound = false, failKeyboard = false;
    bool soundOff = false;
    bool keyboardOff = false;
    bool tapWaiting = false;  // a scripted tap for the next PollKeyboard, at (tapX, tapY)
    int tapX = 0;
    int tapY = 0;
    std::string lastError;
    std::unordered_map<int, Sprite> sprites;
    std::unordered_map<int, Quad> quads;
    std::vector<Sound> sounds;
    // Registered pictures, keyed by NativePath of the game path, so lookups must convert their
    // path the same way.
    std::map<std::string, Image> images;
    // Sample rate of each registered sound, under the same kind of key as images.
    std::map<std::string, int> soundFiles;
    bool keysDown[int(Key::Count)] = {};
    float axesSet[int(Axis::Count)] = {};          // scripted controller axes
    bool buttonsDown[int(PadButton::Count)] = {};  // scripted controller buttons
    bool fullscreen = false;
    int32_t ticks = 0;
    DateTime dateTime{2024, 3, 5, 9, 7, 3};
    // Scripted window codes, oldest first.
    std::vector<int> events;
    int filtering = 1;
    bool passOpen = false;
    int drawTarget = -2;  // none
    int textColor = 0;
    int drawingMode = 0;
    // Batch tracking: state of the last drawn quad in the open pass.
    bool batchOpen = false;
    int batchTexture = 0, batchFilter = 0;
    bool batchBlend = false;
    // Counted apart from log.batches, so clearing the log in mid-frame does not disturb
    // DrawCallsLastFrame.
    int batchesThisFrame = 0;
    int batchesLastFrame = 0;
    recorder::Log log;
};

// Built on first use, so no static initialisation order matters. There is no locking around the
// state it returns.
State& S() {
    static State state;
    return state;
}

// The pointer stays good while other ids are added, because the map does not move its elements,
// but it dangles once this id is freed.
Sprite* FindSprite(int id) {
    auto it = S().sprites.find(id);
    return it == S().sprites.end() ? nullptr : &it->second;
}

Quad* FindQuad(int id) {
    auto it = S().quads.find(id);
    return it == S().quads.end() ? nullptr : &it->second;
}

// Scans the pixels once and keeps the answer until transparentKnown is cleared. A texel counts if
// its alpha is below 255 or its colour equals the key. With key 255 the parts are red 255, green
// 0, blue 0, so one pure red texel is enough.
bool HasTransparentTexel(Sprite& sprite) {
    if (!sprite.transparentKnown) {
        sprite.hasTransparent = false;
        const auto& px = sprite.image.rgba;
        const int kr = sprite.colorKey & 255, kg = (sprite.colorKey >> 8) & 255,
                  kb = (sprite.colorKey >> 16) & 255;
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            if (px[i + 3] < 255 || (px[i] == kr && px[i + 1] == kg && px[i + 2] == kb)) {
                sprite.hasTransparent = true;
                break;
            }
        }
        sprite.transparentKnown = true;
    }
    return sprite.hasTransparent;
}

// Places the corners clockwise from the top left and turns them about the quad's centre. Only x, y
// and z are written, so texture coordinates survive. For a 4 by 2 quad at 90 degrees the centre is
// (2, 1), and the first corner has dx -2 and dy -1, which gives (3, -1).
void ResetDefaultCorners(Quad& quad) {
    const float w = float(quad.width), h = float(quad.height);
    const float xs[4] = {0.0f, w, w, 0.0f};
    const float ys[4] = {0.0f, 0.0f, h, h};
    const float cx = w / 2.0f, cy = h / 2.0f;
    const double rad = double(quad.rotation) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(rad)), s = float(std::sin(rad));
    for (int i = 0; i < 4; ++i) {
        const float dx = xs[i] - cx, dy = ys[i] - cy;
        // Positive degrees turn clockwise on a screen whose y grows downwards.
        quad.corners[i].x = cx + dx * c - dy * s;
        quad.corners[i].y = cy + dx * s + dy * c;
        quad.corners[i].z = 1.0f;
    }
}

// The file name without its folders (either separator): what names a picture or sound in a
// recording independently of the id it was loaded under and of the folder it came from.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The old sprite goes first, so a failed load leaves the id empty instead of showing the previous
// picture. Quads refer to textures by id, so those made on this id pick up the new picture but
// keep their own size.
bool LoadImageInto(int id, const std::string& path) {
    FreeSprite(id);
    Image image;
    auto it = S().images.find(NativePath(path));
    if (it != S().images.end()) {
        // A copy, so that later FillBox calls on the sprite leave the registered picture as it was
        // for the next load.
        image = it->second;
    } else if (!DecodeImageFile(path, image)) {
        return false;
    }
    Sprite sprite;
    sprite.image = std::move(image);
    sprite.name = BaseName(path);
    S().sprites[id] = std::move(sprite);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool OpenDisplay(int width, int height, const std::string& title) {
    (void)title;
    if (S().failDisplay || width <= 0 || height <= 0) {
        S().lastError = "recorder: display refused";
        return false;
    }
    S().displayOpen = true;
    return true;
}

void SetRendererChoice(const std::string& name) {
    (void)name;
}

std::string RendererName() {
    return S().displayOpen ? "recorder" : "none";
}

// Fixes the outcome for later calls: after a refusal LoadSound returns kNoSound until OpenSound
// succeeds or the recorder is reset.
bool OpenSound() {
    S().soundOff = S().failSound;
    if (S().failSound) {
        S().lastError = "recorder: sound refused";
    }
    return !S().failSound;
}

// A refused keyboard also silences controller buttons, axes and taps, since PollKeyboard checks
// keyboardOff for all of them.
bool OpenKeyboard() {
    S().keyboardOff = S().failKeyboard;
    keys::SetReadable(!S().keyboardOff);
    if (S().failKeyboard) {
        S().lastError = "recorder: keyboard refused";
    }
    return !S().failKeyboard;
}

// Holds the latest refusal. A later successful open does not clear it.
const std::string& LastError() {
    return S().lastError;
}

// Drops what was loaded but keeps the log, the scripted input and the registered pictures and
// sounds, so a test can still read the recording afterwards. Old sound handles become invalid, and
// numbering starts again from 0.
void CloseAll() {
    StopPrefetch();
    S().sounds.clear();
    S().sprites.clear();
    S().quads.clear();
    S().displayOpen = false;
}

// Hands out one scripted code per call, in the order queued. A close event is also noted as a quit
// request, which stays set after the event itself is gone.
int PumpWindowEvents() {
    if (S().events.empty()) {
        return kEventNone;
    }
    const int code = S().events.front();
    S().events.erase(S().events.begin());
    if (code == kEventClose) {
        NoteCloseRequest();
    }
    return code;
}

void SetFrameRate(int fps) {
    (void)fps;
}

// Ends the frame: its batch count becomes what DrawCallsLastFrame reports. Closing the batch makes
// the first visible quad of the next frame start a new one, even with the same texture.
void FlipBuffers() {
    S().log.flips++;
    S().batchesLastFrame = S().batchesThisFrame;
    S().batchesThisFrame = 0;
    S().batchOpen = false;
}

void ClearScreen(int rgb) {
    (void)rgb;
    S().log.clears++;
}

// Moves the scripted clock instead of waiting. Adding as unsigned lets it wrap without signed
// overflow: 2147483647 plus 1 becomes -2147483648.
void Delay(int ms) {
    if (ms > 0) {
        S().ticks = int32_t(uint32_t(S().ticks) + uint32_t(ms));
    }
}

int32_t Ticks() {
    return S().ticks;
}

DateTime LocalDateTime() {
    return S().dateTime;
}

// Registered pictures and sounds report 1, which says only that they exist. On disk, a missing
// path or anything but a regular file, such as a folder, gives -1, and an empty file gives 0.
long long FileSize(const std::string& path) {
    if (S().images.count(NativePath(path)) != 0 || S().soundFiles.count(NativePath(path)) != 0) {
        return 1;
    }
    struct stat info {};
    const std::string native = NativePath(path);
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

bool LoadSprite(int id, const std::string& path) {
    return LoadImageInto(id, path);
}

bool LoadTexture(int id, const std::string& path) {
    return LoadImageInto(id, path);
}

bool CreateTexture(int id, int w, int h) {
    FreeSprite(id);
    // Checked before the pixels are allocated, which bounds the memory one call can take. The old
    // sprite is already gone by then, so a refusal leaves the id empty.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        return false;
    }
    Sprite sprite;
    sprite.image.width = w;
    sprite.image.height = h;
    sprite.image.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    // Makes the zeroed pixels opaque black by setting each alpha byte. A 2 by 2 texture has 16
    // bytes, and those at 3, 7, 11 and 15 become 255.
    for (size_t i = 3; i < sprite.image.rgba.size(); i += 4) {
        sprite.image.rgba[i] = 255;
    }
    S().sprites[id] = std::move(sprite);
    return true;
}

// Quads made on this id stay in the table. QuadExists reports false for them, and DrawQuad skips
// them, until the id holds a picture again.
void FreeSprite(int id) {
    S().sprites.erase(id);
}

int SpriteWidth(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite ? sprite->image.width : 0;
}

int SpriteHeight(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite ? sprite->image.height : 0;
}

// The pixels stay untouched. Only the cached transparency answer is dropped, because a new key can
// change it.
void SetColorKey(int id, int rgb) {
    if (Sprite* sprite = FindSprite(id)) {
        sprite->colorKey = rgb;
        sprite->transparentKnown = false;
    }
}

void DrawSprite(int id, int x, int y) {
    if (FindSprite(id) == nullptr) {
        return;
    }
    recorder::Drawn2D op;
    op.kind = recorder::Drawn2D::Sprite;
    op.x = x;
    op.y = y;
    op.spriteId = id;
    op.w = SpriteWidth(id);
    op.h = SpriteHeight(id);
    S().log.drawing.push_back(op);
}

// There are no screen pixels to copy, so the result is an opaque black texture of the requested
// size, with the same size limits as CreateTexture.
bool GrabScreen(int id, int x, int y, int w, int h) {
    (void)x;
    (void)y;
    return CreateTexture(id, w, h);
}

bool SaveSpriteJpeg(int id, const std::string& path, int q) {
    const Sprite* sprite = FindSprite(id);
    if (sprite == nullptr) {
        return false;
    }
    // Scales the caller's quality by ten for the encoder, so 9 becomes 90.
    return EncodeJpegFile(sprite->image, path, q * 10);
}

// Needs a loaded texture, whose size becomes the quad's size. Reusing a quad id replaces the old
// quad whole, including its rotation and corners.
bool CreateQuad(int quadId, int textureId) {
    const Sprite* sprite = FindSprite(textureId);
    if (sprite == nullptr) {
        return false;
    }
    Quad quad;
    quad.textureId = textureId;
    quad.width = sprite->image.width;
    quad.height = sprite->image.height;
    ResetDefaultCorners(quad);
    // Corners run top left, top right, bottom right, bottom left, matching ResetDefaultCorners, so
    // the whole texture shows upright.
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].u = us[i];
        quad.corners[i].v = vs[i];
    }
    S().quads[quadId] = quad;
    return true;
}

// True only if the texture is still loaded too, which lets DrawQuad use both lookups without
// further null checks.
bool QuadExists(int quadId) {
    const Quad* quad = FindQuad(quadId);
    return quad != nullptr && FindSprite(quad->textureId) != nullptr;
}

void FreeQuad(int quadId) {
    S().quads.erase(quadId);
}

// Reports the texture's size, not the size given to SetQuadSize. Both results are 0 if the quad or
// its texture is missing.
void QuadTextureSize(int quadId, int* width, int* height) {
    *width = 0;
    *height = 0;
    if (const Quad* quad = FindQuad(quadId)) {
        if (const Sprite* sprite = FindSprite(quad->textureId)) {
            *width = sprite->image.width;
            *height = sprite->image.height;
        }
    }
}

void BeginQuads() {
    S().log.beginQuads++;
    S().passOpen = true;
}

void EndQuads() {
    S().log.endQuads++;
    S().passOpen = false;
    S().batchOpen = false;
}

// Rebuilds the corners from the new size and the stored rotation, so corners set by SetQuadCorners
// are lost. Set the size first and custom corners after it.
void SetQuadSize(int quadId, int w, int h) {
    if (Quad* quad = FindQuad(quadId)) {
        quad->width = w;
        quad->height = h;
        ResetDefaultCorners(*quad);
    }
}

// The angle is absolute, not added to the previous one: 30 and then 30 again leaves the quad at
// 30. Custom corner positions are replaced here as well.
void RotateQuad(int quadId, float degrees) {
    if (Quad* quad = FindQuad(quadId)) {
        quad->rotation = degrees;
        ResetDefaultCorners(*quad);
    }
}

void SetQuadCorners(int quadId, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4) {
    SetQuadCorners3D(quadId, x1, y1, 1.0f, x2, y2, 1.0f, x3, y3, 1.0f, x4, y4, 1.0f);
}

void SetQuadCorners3D(int quadId, float x1, float y1, float z1, float x2, float y2, float z2,
                      float x3, float y3, float z3, float x4, float y4, float z4) {
    // Writes the corners alone, leaving the stored size and rotation as they were. The next
    // SetQuadSize or RotateQuad therefore works from those and overwrites these positions.
    if (Quad* quad = FindQuad(quadId)) {
        const float v[4][3] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}};
        for (int i = 0; i < 4; ++i) {
            quad->corners[i].x = v[i][0];
            quad->corners[i].y = v[i][1];
            quad->corners[i].z = v[i][2];
        }
    }
}

void SetQuadTexCoords(int quadId, float u1, float v1, float u2, float v2, float u3, float v3,
                      float u4, float v4) {
    if (Quad* quad = FindQuad(quadId)) {
        const float uv[4][2] = {{u1, v1}, {u2, v2}, {u3, v3}, {u4, v4}};
        for (int i = 0; i < 4; ++i) {
            quad->corners[i].u = uv[i][0];
            quad->corners[i].v = uv[i][1];
        }
    }
}

void DrawQuad(int quadId, int x, int y, int alpha) {
    if (!S().passOpen || !QuadExists(quadId)) {
        return;
    }
    Quad& quad = *FindQuad(quadId);
    recorder::DrawnQuad drawn;
    drawn.quadId = quadId;
    drawn.textureId = quad.textureId;
    drawn.alpha = alpha;
    drawn.filtering = S().filtering;
    // The offset goes into the logged copy, so the quad keeps its own corners and repeated draws
    // do not drift.
    for (int i = 0; i < 4; ++i) {
        drawn.corners[i] = quad.corners[i];
        drawn.corners[i].x += float(x);
        drawn.corners[i].y += float(y);
    }
    S().log.quads.push_back(drawn);
    // Tested after logging: an invisible quad appears in log.quads but neither starts a batch nor
    // breaks the open one.
    if (alpha <= 0) {
        return;  // nothing reaches the GPU
    }
    // A quad blends if it is faded or its texture has a transparent texel. The alpha test comes
    // first and spares the pixel scan for faded quads.
    const bool blend = alpha < 255 || HasTransparentTexel(*FindSprite(quad.textureId));
    // A batch goes on while texture, filtering and blending all match the last visible quad.
    // Drawing textures 1, 1, 2, 1 with the rest equal makes three batches, since returning to
    // texture 1 does not rejoin the first.
    if (!S().batchOpen || S().batchTexture != quad.textureId || S().batchFilter != S().filtering ||
        S().batchBlend != blend) {
        S().log.batches++;
        S().batchesThisFrame++;
        S().batchOpen = true;
        S().batchTexture = quad.textureId;
        S().batchFilter = S().filtering;
        S().batchBlend = blend;
    }
}

void SetQuadFiltering(int on) {
    S().filtering = on != 0 ? 1 : 0;
}

int DrawCallsLastFrame() {
    return S().batchesLastFrame;
}

// Closes the batch, so a quad drawn after a change of target is counted as a new one.
void BeginDrawing(int target) {
    S().drawTarget = target;
    S().batchOpen = false;
}

void EndDrawing() {
    // Fills may have added or covered transparent texels, so the cached answer is dropped. This
    // must come before the target is reset, as the lookup needs it.
    if (Sprite* sprite = FindSprite(S().drawTarget)) {
        sprite->transparentKnown = false;
    }
    S().drawTarget = -2;
}

void SetDrawingMode(int mode) {
    S().drawingMode = mode;
}

void FillBox(int x, int y, int w, int h, uint32_t colour) {
    if (S().drawTarget == -2) {
        return;
    }
    recorder::Drawn2D op;
    op.kind = recorder::Drawn2D::Fill;
    op.target = S().drawTarget;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.colour = colour;
    S().log.drawing.push_back(op);
    // The call is logged as given, before clipping. A target that names no sprite is logged too,
    // but has no pixels to paint.
    Sprite* sprite = FindSprite(S().drawTarget);
    if (sprite == nullptr) {
        return;
    }
    Image& img = sprite->image;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // Clips to the picture, using 64 bits so that x + w cannot overflow. With x = -3 and w = 10,
    // columns 0 to 6 are painted. A negative width or height leaves the loops empty.
    const long long x1 = std::min<long long>(img.width, (long long)x + w);
    const long long y1 = std::min<long long>(img.height, (long long)y + h);
    for (long long py = y0; py < y1; ++py) {
        for (long long px = x0; px < x1; ++px) {
            uint8_t* p = &img.rgba[(size_t(py) * size_t(img.width) + size_t(px)) * 4];
            p[0] = colour & 255;
            p[1] = (colour >> 8) & 255;
            p[2] = (colour >> 16) & 255;
            // A fill is written opaque whatever the top byte of colour holds. It can still count
            // as transparent if it matches the colour key.
            p[3] = 255;
        }
    }
}

// Reads the current drawing target. Outside its bounds, or with no sprite there, the result is 0,
// the same value as black.
int ReadPixel(int x, int y) {
    const Sprite* sprite = FindSprite(S().drawTarget);
    if (sprite == nullptr || x < 0 || y < 0 || x >= sprite->image.width ||
        y >= sprite->image.height) {
        return 0;
    }
    const uint8_t* p =
        &sprite->image.rgba[(size_t(y) * size_t(sprite->image.width) + size_t(x)) * 4];
    // Packs the bytes in the order FillBox and the colour key use, without alpha: red 255, green
    // 128, blue 0 gives 33023.
    return p[0] | p[1] << 8 | p[2] << 16;
}

void SetTextColor(int rgb) {
    S().textColor = rgb;
}

void DrawText(int x, int y, const std::string& text) {
    if (S().drawTarget == -2) {
        return;
    }
    recorder::Drawn2D op;
    op.kind = recorder::Drawn2D::Text;
    op.target = S().drawTarget;
    op.x = x;
    op.y = y;
    op.colour = uint32_t(S().textColor);
    op.text = text;
    S().log.drawing.push_back(op);
}

// Copies the scripted state into the shared key code, so changes made by SetKeyDown, SetAxis or
// SetPadButton reach the game only here. With the keyboard refused, everything is passed as
// released or zero.
void PollKeyboard() {
    bool down[keys::kKeyCount] = {};
    bool buttons[keys::kButtonCount] = {};
    float axes[keys::kAxisCount] = {};
    for (int i = 0; i < keys::kKeyCount; ++i) {
        down[i] = !S().keyboardOff && S().keysDown[i];
    }
    for (int i = 0; i < keys::kButtonCount; ++i) {
        buttons[i] = !S().keyboardOff && S().buttonsDown[i];
    }
    for (int i = 0; i < keys::kAxisCount; ++i) {
        axes[i] = S().keyboardOff ? 0.0f : S().axesSet[i];
    }
    // The same array serves for both axis arguments, because scripted values stand for axes with
    // dead zones already applied.
    keys::TakeSnapshot(down, buttons, axes, axes);
    if (S().tapWaiting && !S().keyboardOff) {
        keys::SetTap(S().tapX, S().tapY);
    }
    // Cleared even when the keyboard is off, so a tap lasts for one poll and cannot turn up later.
    S().tapWaiting = false;
}

// Records the path whether or not the file exists. The result tells only that it exists, not that
// its content is usable.
bool AddControllerMappings(const std::string& path) {
    S().log.mappingFiles.push_back(path);
    return FileSize(path) >= 0;
}

void Rumble(float strength, int ms) {
    S().log.rumbles.push_back(recorder::RumbleCall{strength, ms});
}

void SetFullscreen(bool on) {
    S().fullscreen = on;
}

bool Fullscreen() {
    return S().fullscreen;
}

int LoadSound(const std::string& path) {
    if (S().soundOff) {
        return kNoSound;
    }
    Sound sound;
    auto it = S().soundFiles.find(NativePath(path));
    if (it != S().soundFiles.end()) {
        sound.rate = it->second;
    } else {
        std::ifstream in(NativePath(path), std::ios::binary);
        char head[28] = {};
        // Twenty-eight bytes reach just past the sample rate at byte 24 of a WAV header whose
        // format chunk comes first. A shorter file, or one without the RIFF and WAVE marks, is
        // refused.
        if (!in.read(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, "WAVE", 4) != 0) {
            return kNoSound;
        }
        uint32_t rate = 0;
        // Copied byte for byte, which suits a little-endian machine, as WAV is little-endian: 44
        // AC 00 00 in hex reads as 44100.
        std::memcpy(&rate, head + 24, 4);
        sound.rate = int(rate);
    }
    sound.frequency = sound.rate;
    sound.name = BaseName(path);
    // A handle is an index into sounds, so freed slots are refilled, lowest first, and live
    // handles keep their numbers. A stale handle may therefore come to name another sound.
    for (size_t i = 0; i < S().sounds.size(); ++i) {
        if (!S().sounds[i].used) {
            S().sounds[i] = sound;
            return int(i);
        }
    }
    S().sounds.push_back(sound);
    return int(S().sounds.size()) - 1;
}

namespace {
// Gives null for negative, too large and freed handles, including kNoSound after a failed load.
// The pointer goes into a vector, so do not keep it across LoadSound, which may move the elements.
Sound* FindSound(int h) {
    if (h < 0 || h >= int(S().sounds.size()) || !S().sounds[size_t(h)].used) {
        return nullptr;
    }
    return &S().sounds[size_t(h)];
}
void LogSound(recorder::SoundCall::Kind kind, int sound, int value) {
    recorder::SoundCall call;
    call.kind = kind;
    call.sound = sound;
    call.value = value;
    S().log.sounds.push_back(call);
}
}  // namespace

void PlaySound(int sound, bool loop) {
    if (Sound* s = FindSound(sound)) {
        s->playing = true;
        s->looping = loop;
        LogSound(recorder::SoundCall::Play, sound, loop ? 1 : 0);
    }
}

void StopSound(int sound) {
    if (Sound* s = FindSound(sound)) {
        s->playing = false;
        LogSound(recorder::SoundCall::Stop, sound, 0);
    }
}

// Clears the slot but leaves it in place, since erasing it would shift the handles after it.
// Freeing twice does nothing, and no sound call is logged.
void FreeSound(int sound) {
    if (Sound* found = FindSound(sound)) {
        *found = Sound{};
        found->used = false;
    }
}

// Logs a single entry with no handle, however many sounds were playing, even none.
void StopAllSounds() {
    for (Sound& s : S().sounds) {
        s.playing = false;
    }
    LogSound(recorder::SoundCall::StopAll, kNoSound, 0);
}

void SetSoundVolume(int sound, int volume) {
    if (Sound* s = FindSound(sound)) {
        s->volume = volume;
        LogSound(recorder::SoundCall::Volume, sound, volume);
    }
}

void SetSoundFrequency(int sound, int hz) {
    if (Sound* s = FindSound(sound)) {
        s->frequency = hz;
        LogSound(recorder::SoundCall::Frequency, sound, hz);
    }
}

// Both handles must be live, or nothing is changed or logged. Queueing ends the voice's loop
// state, and the clip's own state is left alone.
void QueueSound(int voice, int clip) {
    Sound* v = FindSound(voice);
    if (v != nullptr && FindSound(clip) != nullptr) {
        v->playing = true;
        v->looping = false;
        LogSound(recorder::SoundCall::Queue, voice, clip);
    }
}

// ---------------------------------------------------------------------------------------------
// Test controls

namespace recorder {

// Key state and the quit request live outside State, so they need their own resets, or one test's
// input would leak into the next.
void Reset() {
    S() = State{};
    keys::Reset();
    ClearQuitRequest();
}

void ClearLog() {
    // Keeps the vectors' memory: benchmarks clear the log every frame.
    Log& log = S().log;
    log.quads.clear();
    log.drawing.clear();
    log.rumbles.clear();
    log.mappingFiles.clear();
    log.sounds.clear();
    log.flips = log.clears = log.beginQuads = log.endQuads = log.batches = 0;
}

// The reference is to the live log: later calls add to it, and ClearLog or Reset empties it. Copy
// it to compare two moments.
const Log& GetLog() {
    return S().log;
}

void SetAxis(Axis axis, float value) {
    const int i = int(axis);
    if (i >= 0 && i < int(Axis::Count)) {
        S().axesSet[i] = value;
    }
}

void SetPadButton(PadButton button, bool down) {
    const int i = int(button);
    if (i >= 0 && i < int(PadButton::Count)) {
        S().buttonsDown[i] = down;
    }
}

void SetKeyDown(Key key, bool down) {
    const int i = int(key);
    if (i >= 0 && i < int(Key::Count)) {
        S().keysDown[i] = down;
    }
}

void Tap(int x, int y) {
    S().tapWaiting = true;
    S().tapX = x;
    S().tapY = y;
}

void SetTicks(int32_t ticks) {
    S().ticks = ticks;
}

// Unlike Delay, this accepts negative steps, which move the clock back. It wraps in the same way.
void AdvanceTicks(int32_t ms) {
    S().ticks = int32_t(uint32_t(S().ticks) + uint32_t(ms));
}

void SetDateTime(const DateTime& when) {
    S().dateTime = when;
}

void QueueWindowEvent(int code) {
    S().events.push_back(code);
}

// The three flags replace the earlier ones and hold until the next call or Reset. Anything already
// open stays open.
void FailOpen(bool display, bool sound, bool keyboard) {
    S().failDisplay = display;
    S().failSound = sound;
    S().failKeyboard = keyboard;
}

void AddImage(const std::string& gamePath, int width, int height,
              const std::vector<uint8_t>& rgba) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba = rgba;
    // Makes the buffer fit the stated size, as pixel code relies on four bytes per pixel. Extra
    // bytes are cut, and missing ones become 255, so an empty rgba gives an opaque white picture.
    image.rgba.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4, 255);
    S().images[NativePath(gamePath)] = std::move(image);
}

void AddSound(const std::string& gamePath, int sampleRate) {
    S().soundFiles[NativePath(gamePath)] = sampleRate;
}

int SoundVolume(int sound) {
    const Sound* s = FindSound(sound);
    return s ? s->volume : 0;
}

int SoundFrequency(int sound) {
    const Sound* s = FindSound(sound);
    return s ? s->frequency : 0;
}

bool SoundPlaying(int sound) {
    const Sound* s = FindSound(sound);
    return s != nullptr && s->playing;
}

// The flag from the last play or queue. Stopping a sound does not clear it, so check SoundPlaying
// as well.
bool SoundLooping(int sound) {
    const Sound* s = FindSound(sound);
    return s != nullptr && s->looping;
}

// Counts live entries, skipping freed sound slots, so snapshots before and after a piece of work
// can be compared for leaks. A 2 by 2 sprite adds 16 bytes. Registered pictures are not included.
Held HeldNow() {
    Held held;
    for (const auto& [id, sprite] : S().sprites) {
        held.sprites += 1;
        held.spriteBytes += static_cast<long long>(sprite.image.rgba.size());
    }
    for (const Sound& sound : S().sounds) {
        held.sounds += sound.used ? 1 : 0;
    }
    return held;
}

std::string SpriteName(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite ? sprite->name : std::string();
}

std::string SoundName(int sound) {
    const Sound* found = FindSound(sound);
    return found ? found->name : std::string();
}

int ColorKey(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite ? sprite->colorKey : 0;
}

int Filtering() {
    return S().filtering;
}

int QuadTexture(int quadId) {
    const Quad* quad = FindQuad(quadId);
    return quad ? quad->textureId : 0;
}

// A missing quad fills out with default corners, at 0 with depth 1, so the caller's array is
// written in either case.
void QuadCorners(int quadId, Corner out[4]) {
    const Quad* quad = FindQuad(quadId);
    for (int i = 0; i < 4; ++i) {
        out[i] = quad ? quad->corners[i] : Corner{};
    }
}

}  // namespace recorder
}  // namespace platform
