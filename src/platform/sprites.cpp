// Sprites and textures of the real backend: CPU pixels kept for every sprite, a GL texture
// uploaded once (again after 2D drawing on it or a new colour key), screen grabs, JPEG saving
// and the 2D drawing operations on the screen or on a sprite. Quads read textures through
// TextureForDraw.
#include <vector>

#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace platform::sdl {
namespace {

// FindSprite refuses negative ids, so an operation called with this target finds no sprite and
// returns without drawing.
constexpr int kNoTarget = -2;              // no 2D drawing open
constexpr int kTextBackground = 0xFFFFFF;  // box behind text outside mode 1

// One sprite. Written by the sprite and drawing operations of this file.
struct Sprite {
    bool used = false;
    bool isTexture = false;  // loaded or created as a texture
    Image image;             // the CPU pixels, never keyed
    int colorKey = 0;        // RGB of transparent texels
    TextureView view;        // GL copy; view.texture 0 until uploaded
    bool glCurrent = false;  // the GL copy shows the CPU pixels and the key
};

// Sprites by id, grown on demand, and the 2D drawing state.
struct SpriteStore {
    std::vector<Sprite> sprites;
    // Kept between uploads so that its memory is reused; each Upload overwrites it whole.
    std::vector<uint8_t> keyed;  // scratch for keyed uploads
    int target = kNoTarget;      // kScreen, a sprite id or kNoTarget
    int mode = 0;                // 1: text without background
    int textColour = 0;          // RGB
};
SpriteStore sprites;

// The pointer leads into the vector, so it holds only until ResetSlot grows the table. A slot that
// exists but is unused counts as no sprite.
Sprite* FindSprite(int id) {
    if (id < 0 || id >= static_cast<int>(sprites.sprites.size())) {
        return nullptr;
    }
    Sprite& sprite = sprites.sprites[static_cast<size_t>(id)];
    return sprite.used ? &sprite : nullptr;
}

// A cleared slot for id, releasing what it held; null for an id out of range.
Sprite* ResetSlot(int id) {
    if (id < 0 || id > kMaxId) {
        return nullptr;
    }
    if (id >= static_cast<int>(sprites.sprites.size())) {
        sprites.sprites.resize(static_cast<size_t>(id) + 1);
    }
    Sprite& sprite = sprites.sprites[static_cast<size_t>(id)];
    // The texture has to go before the slot is overwritten, as the slot holds the only record of
    // its name.
    DeleteTexture(sprite.view.texture);
    sprite = Sprite{};
    return &sprite;
}

// Sends the CPU pixels to the GPU; texels of the key colour become transparent black.
void Upload(Sprite& sprite) {
    // glCurrent stays false here, so a later TextureForDraw tries the upload again.
    if (!RendererReady()) {
        return;
    }
    if (sprite.view.texture == 0) {
        sprite.view.texture = NewTexture();
    }
    const Image& image = sprite.image;
    // The key is applied to a copy: the CPU pixels keep their colours, so another key can be set
    // later and ReadPixel still sees what was drawn.
    sprites.keyed.assign(image.rgba.begin(), image.rgba.end());
    // Red sits in the low byte: key 0x0000FF matches pure red. The default key 0 matches pure
    // black, so black texels turn transparent until another key is set.
    const uint8_t kr = static_cast<uint8_t>(sprite.colorKey & 255);
    const uint8_t kg = static_cast<uint8_t>((sprite.colorKey >> 8) & 255);
    const uint8_t kb = static_cast<uint8_t>((sprite.colorKey >> 16) & 255);
    bool transparent = false;
    for (size_t i = 0; i + 3 < sprites.keyed.size(); i += 4) {
        uint8_t* p = &sprites.keyed[i];
        if (p[0] == kr && p[1] == kg && p[2] == kb) {
            p[0] = 0;
            p[1] = 0;
            p[2] = 0;
            p[3] = 0;
        }
        // Alpha that came with the picture counts too, not just keyed texels; a single texel below
        // 255 is enough to set the flag.
        transparent = transparent || p[3] != 255;
    }
    UploadTexture(sprite.view.texture, image.width, image.height, sprites.keyed.data());
    sprite.view.width = image.width;
    sprite.view.height = image.height;
    sprite.view.hasTransparent = transparent;
    sprite.glCurrent = true;
}

// The slot is emptied before the file is decoded, so a failed load loses the picture the id held
// and leaves the id unused. Only a texture is uploaded at once; a plain sprite waits for its first
// TextureForDraw.
bool Load(int id, const std::string& path, bool isTexture) {
    Sprite* sprite = ResetSlot(id);
    if (sprite == nullptr) {
        return false;
    }
    Image image;
    if (!DecodeImageFile(path, image)) {
        return false;
    }
    sprite->used = true;
    sprite->isTexture = isTexture;
    sprite->image = std::move(image);
    sprite->view.width = sprite->image.width;
    sprite->view.height = sprite->image.height;
    if (isTexture) {
        Upload(*sprite);
    }
    return true;
}

// Weighted mean of two channel values, rounded to nearest by the 127. For src 200, dst 100 and
// alpha 128: (25600 + 12700 + 127) / 255 = 150. Alpha 0 gives dst back exactly and 255 gives src.
uint8_t Mix(int src, int dst, int alpha) {
    return static_cast<uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

// Blends a colour into one CPU pixel with opacity alpha (0..255).
void BlendPixel(uint8_t* p, int r, int g, int b, int alpha) {
    p[0] = Mix(r, p[0], alpha);
    p[1] = Mix(g, p[1], alpha);
    p[2] = Mix(b, p[2], alpha);
    // Opacity adds up instead of being mixed, so an opaque pixel stays opaque: alpha 128 over 255
    // gives 128 + 127 = 255.
    p[3] = static_cast<uint8_t>(alpha + (p[3] * (255 - alpha) + 127) / 255);
}

// A rectangle clipped to 0..limitW x 0..limitH; false when nothing is left.
bool Clip(int x, int y, int w, int h, int limitW, int limitH, int* x0, int* y0, int* x1, int* y1) {
    if (w <= 0 || h <= 0) {
        return false;
    }
    // The sums are made in 64 bits, since x + w can exceed an int. For x = -5, w = 20 and limitW =
    // 10 the span 0..15 is cut to 0..10; the right and bottom ends are exclusive.
    long long left = x < 0 ? 0 : x;
    long long top = y < 0 ? 0 : y;
    long long right = static_cast<long long>(x) + w;
    long long bottom = static_cast<long long>(y) + h;
    right = right > limitW ? limitW : right;
    bottom = bottom > limitH ? limitH : bottom;
    if (right <= left || bottom <= top) {
        return false;
    }
    *x0 = static_cast<int>(left);
    *y0 = static_cast<int>(top);
    *x1 = static_cast<int>(right);
    *y1 = static_cast<int>(bottom);
    return true;
}

// Corners run clockwise from the top left, and v is 0 at the top, so the first row of the texture
// lands on the upper edge. No clipping happens here; Fill clips before it calls.
void PushScreenRect(unsigned texture, bool blend, int x, int y, int w, int h, int rgb, int alpha) {
    Vertex corners[4];
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float right = static_cast<float>(x) + static_cast<float>(w);
    const float bottom = static_cast<float>(y) + static_cast<float>(h);
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        corners[i].x = xs[i];
        corners[i].y = ys[i];
        corners[i].u = us[i];
        corners[i].v = vs[i];
        corners[i].r = static_cast<uint8_t>(rgb & 255);
        corners[i].g = static_cast<uint8_t>((rgb >> 8) & 255);
        corners[i].b = static_cast<uint8_t>((rgb >> 16) & 255);
        corners[i].a = static_cast<uint8_t>(alpha);
    }
    PushQuad(texture, 0, blend, corners);
}

// Fills on the screen or on the open sprite; alpha 255 is opaque.
void Fill(int x, int y, int w, int h, int rgb, int alpha) {
    if (sprites.target == kScreen) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (Clip(x, y, w, h, ScreenWidth(), ScreenHeight(), &x0, &y0, &x1, &y1)) {
            // An opaque fill is pushed without blending. The clipped rectangle can be drawn as it
            // is because the fill has a single colour.
            PushScreenRect(WhiteTexture(), alpha != 255, x0, y0, x1 - x0, y1 - y0, rgb, alpha);
        }
        return;
    }
    Sprite* sprite = FindSprite(sprites.target);
    if (sprite == nullptr) {
        return;
    }
    Image& image = sprite->image;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!Clip(x, y, w, h, image.width, image.height, &x0, &y0, &x1, &y1)) {
        return;
    }
    const int r = rgb & 255;
    const int g = (rgb >> 8) & 255;
    const int b = (rgb >> 16) & 255;
    for (int row = y0; row < y1; ++row) {
        // Clip has put x0 and y0 inside the image, so the row pointer and the col steps stay
        // within rgba.
        uint8_t* p = &image.rgba[(static_cast<size_t>(row) * image.width + x0) * 4];
        for (int col = x0; col < x1; ++col, p += 4) {
            BlendPixel(p, r, g, b, alpha);
        }
    }
    // The GL copy is only marked stale, so many fills cost one upload, made by EndDrawing or by
    // the next TextureForDraw.
    sprite->glCurrent = false;
}

}  // namespace

// Brings a stale GL copy up to date on the way, so drawing with a sprite shows its latest pixels
// even while 2D drawing on it is still open. The result points into the sprite table: use it
// before another sprite is loaded, created or grabbed.
const TextureView* TextureForDraw(int id) {
    Sprite* sprite = FindSprite(id);
    if (sprite == nullptr) {
        return nullptr;
    }
    if (!sprite->glCurrent) {
        Upload(*sprite);
    }
    return sprite->view.texture != 0 ? &sprite->view : nullptr;
}

// Textures are deleted first because the new store forgets their names. The open target, text mode
// and text colour return to their defaults as well.
void ResetSprites() {
    for (Sprite& sprite : sprites.sprites) {
        DeleteTexture(sprite.view.texture);
    }
    sprites = SpriteStore{};
}

}  // namespace platform::sdl

namespace platform {

using sdl::FindSprite;
using sdl::Sprite;

bool LoadSprite(int id, const std::string& path) {
    return sdl::Load(id, path, false);
}

bool LoadTexture(int id, const std::string& path) {
    return sdl::Load(id, path, true);
}

bool CreateTexture(int id, int w, int h) {
    // Checked before ResetSlot, so a refused size leaves the picture already held by id untouched.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        return false;
    }
    Sprite* sprite = sdl::ResetSlot(id);
    if (sprite == nullptr) {
        return false;
    }
    sprite->used = true;
    sprite->isTexture = true;
    sprite->image.width = w;
    sprite->image.height = h;
    sprite->image.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    // Makes the CPU pixels opaque black. They match the default key 0, so the first GL copy is
    // fully transparent until something is drawn or another key is set.
    for (size_t i = 3; i < sprite->image.rgba.size(); i += 4) {
        sprite->image.rgba[i] = 255;
    }
    sprite->view.width = w;
    sprite->view.height = h;
    sdl::Upload(*sprite);
    return true;
}

void FreeSprite(int id) {
    if (FindSprite(id) != nullptr) {
        sdl::ResetSlot(id);
    }
    // Closes drawing on the freed id, so that later operations cannot reach a new sprite loaded
    // under the same number.
    if (sdl::sprites.target == id) {
        sdl::sprites.target = sdl::kNoTarget;
    }
}

// Returns 0 for an id without a sprite; UnusedSpriteId relies on that to find free ids.
int SpriteWidth(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite != nullptr ? sprite->image.width : 0;
}

int SpriteHeight(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite != nullptr ? sprite->image.height : 0;
}

void SetColorKey(int id, int rgb) {
    Sprite* sprite = FindSprite(id);
    if (sprite == nullptr) {
        return;
    }
    rgb &= 0xFFFFFF;
    // Setting the same key again is common enough to matter: without this return each call would
    // send the whole picture again.
    if (rgb == sprite->colorKey) {
        return;
    }
    sprite->colorKey = rgb;
    sprite->glCurrent = false;
    // A sprite never uploaded gets its key at the first TextureForDraw; one with a texture is
    // refreshed now, which also covers pending 2D drawing.
    if (sprite->view.texture != 0) {
        sdl::Upload(*sprite);
    }
}

// Keyed texels show as black: the GL copy of a sprite carries its key.
void DrawSprite(int id, int x, int y) {
    const sdl::TextureView* texture = sdl::TextureForDraw(id);
    if (texture == nullptr) {
        return;
    }
    sdl::PushScreenRect(texture->texture, false, x, y, texture->width, texture->height, 0xFFFFFF,
                        255);
}

bool GrabScreen(int id, int x, int y, int w, int h) {
    // All refusals except a bad id come before ResetSlot, so the old picture survives them.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || !sdl::RendererReady()) {
        return false;
    }
    Sprite* sprite = sdl::ResetSlot(id);
    if (sprite == nullptr) {
        return false;
    }
    sprite->used = true;
    sprite->image.width = w;
    sprite->image.height = h;
    // The buffer must have its full w * h * 4 bytes before ReadFrame writes into it. The new slot
    // has glCurrent false, so the grab is uploaded when it is first drawn.
    sprite->image.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    sprite->view.width = w;
    sprite->view.height = h;
    sdl::ReadFrame(true, x, y, w, h, sprite->image.rgba.data());
    return true;
}

bool SaveSpriteJpeg(int id, const std::string& path, int q) {
    const Sprite* sprite = FindSprite(id);
    if (sprite == nullptr) {
        return false;
    }
    // The scale 0..10 becomes 0..100 for the encoder: 7 gives 70, and 12 is first held to 10 and
    // gives 100.
    q = q < 0 ? 0 : (q > 10 ? 10 : q);
    return EncodeJpegFile(sprite->image, NativePath(path), q * 10);
}

// ---------------------------------------------------------------------------------------------
// 2D drawing

void BeginDrawing(int target) {
    // Finishes the drawing still open, so its sprite is uploaded before the target changes. If the
    // new target cannot be used, none is open and drawing calls do nothing.
    EndDrawing();
    if (target == kScreen) {
        sdl::sprites.target = sdl::RendererReady() ? kScreen : sdl::kNoTarget;
    } else {
        sdl::sprites.target = FindSprite(target) != nullptr ? target : sdl::kNoTarget;
    }
}

void EndDrawing() {
    Sprite* sprite = FindSprite(sdl::sprites.target);
    // Sends all changes made since BeginDrawing in one upload. A sprite without a texture is left
    // for TextureForDraw, so one that is never shown costs nothing.
    if (sdl::sprites.target != kScreen && sprite != nullptr && !sprite->glCurrent &&
        sprite->view.texture != 0) {
        sdl::Upload(*sprite);
    }
    sdl::sprites.target = sdl::kNoTarget;
}

void SetDrawingMode(int mode) {
    sdl::sprites.mode = mode;
}

void FillBox(int x, int y, int w, int h, uint32_t colour) {
    // The top byte is the opacity, with 0 read as opaque so that plain RGB colours work:
    // 0x00FF0000 fills solid blue, 0x80FF0000 blends blue at 128.
    const int alpha = static_cast<int>(colour >> 24);
    sdl::Fill(x, y, w, h, static_cast<int>(colour & 0xFFFFFF), alpha == 0 ? 255 : alpha);
}

// Returns red in the low byte, as the colour parameters have it: (255, 128, 0) gives 33023. A
// point outside, or no open target, gives 0, the same as black.
int ReadPixel(int x, int y) {
    if (sdl::sprites.target == kScreen) {
        uint8_t p[4] = {};
        if (x < 0 || y < 0 || x >= sdl::ScreenWidth() || y >= sdl::ScreenHeight()) {
            return 0;
        }
        sdl::ReadFrame(false, x, y, 1, 1, p);
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    const Sprite* sprite = FindSprite(sdl::sprites.target);
    if (sprite == nullptr || x < 0 || y < 0 || x >= sprite->image.width ||
        y >= sprite->image.height) {
        return 0;
    }
    const uint8_t* p = &sprite->image.rgba[(static_cast<size_t>(y) * sprite->image.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

void SetTextColor(int rgb) {
    sdl::sprites.textColour = rgb & 0xFFFFFF;
}

void DrawText(int x, int y, const std::string& text) {
    const int target = sdl::sprites.target;
    const int rgb = sdl::sprites.textColour;
    const bool background = sdl::sprites.mode != 1;
    if (target == kScreen) {
        int w = 0;
        int h = 0;
        unsigned texture = sdl::TextTexture(text, &w, &h);
        if (texture == 0) {
            return;
        }
        // The box goes first so that the blended glyphs land on top of it.
        if (background) {
            sdl::Fill(x, y, w, h, sdl::kTextBackground, 255);
        }
        sdl::PushScreenRect(texture, true, x, y, w, h, rgb, 255);
        return;
    }
    Sprite* sprite = FindSprite(target);
    int w = 0;
    int h = 0;
    const uint8_t* glyphs = nullptr;
    if (sprite == nullptr || !sdl::RenderText(text, &w, &h, &glyphs)) {
        return;
    }
    if (background) {
        sdl::Fill(x, y, w, h, sdl::kTextBackground, 255);
    }
    Image& image = sprite->image;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Nothing of the text is visible then. The box was clipped to the same area, so the sprite is
    // unchanged too.
    if (!sdl::Clip(x, y, w, h, image.width, image.height, &x0, &y0, &x1, &y1)) {
        return;
    }
    for (int row = y0; row < y1; ++row) {
        for (int col = x0; col < x1; ++col) {
            // Glyph positions count from the unclipped corner: with y = -3 the first visible row 0
            // reads glyph row 3.
            const uint8_t* src = &glyphs[(static_cast<size_t>(row - y) * w + (col - x)) * 4];
            uint8_t* dst = &image.rgba[(static_cast<size_t>(row) * image.width + col) * 4];
            if (src[3] != 0) {
                // Only the glyph's alpha is used, as the opacity of the text colour; this keeps
                // the smooth edges.
                sdl::BlendPixel(dst, rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255, src[3]);
            }
        }
    }
    sprite->glCurrent = false;
}

}  // namespace platform
