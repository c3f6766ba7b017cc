// Sprites and textures of the real backend: CPU pixels of sprites and small textures, a GL
// texture uploaded at the first draw (again after 2D drawing on it or a new colour key), screen
// grabs, JPEG saving and the 2D drawing operations on the screen or on a sprite. A big picture
// keeps no CPU copy after its upload; its file is read again should its pixels be needed.
// Quads read textures through TextureForDraw.
#ifdef SABULOR_WEB
// The web build shares this file; it decodes every picture through image_io, so a big
// texture's decoded file never stays as an SDL surface there.
struct SDL_Surface;
#else
#include <SDL.h>
#include <SDL_image.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

constexpr int kNoTarget = -2;                 // no 2D drawing open
constexpr int kTextBackground = 0xFFFFFF;     // box behind text outside mode 1
constexpr long long kKeepTexels = 512 * 512;  // bigger textures keep no CPU copy
constexpr int kStripBytes = 1 << 20;          // pixels converted per upload step

// One sprite. Written by the sprite and drawing operations of this file.
struct Sprite {
    bool used = false;
    bool isTexture = false;  // loaded or created as a texture
    int width = 0;
    int height = 0;
    Image image;                     // the CPU pixels, never keyed; empty while dropped
    bool dropped = false;            // the CPU pixels were let go; path holds them
    std::string path;                // the file, while the pixels are still the file's own
    SDL_Surface* decoded = nullptr;  // a big picture's decoded file, until its upload
    int colorKey = 0;                // RGB of transparent texels
    TextureView view;                // GL copy; view.texture 0 until uploaded
    bool glCurrent = false;          // the GL copy shows the CPU pixels and the key
};

// Sprites by id, grown on demand, and the 2D drawing state.
struct SpriteStore {
    std::vector<Sprite> sprites;
    std::vector<uint8_t> strip;  // scratch for uploads
    int target = kNoTarget;      // kScreen, a sprite id or kNoTarget
    int mode = 0;                // 1: text without background
    int textColour = 0;          // RGB
};
SpriteStore sprites;

Sprite* FindSprite(int id) {
    if (id < 0 || id >= static_cast<int>(sprites.sprites.size())) {
        return nullptr;
    }
    Sprite& sprite = sprites.sprites[static_cast<size_t>(id)];
    return sprite.used ? &sprite : nullptr;
}

void ReleaseSprite(Sprite& sprite) {
    DeleteTexture(sprite.view.texture);
#ifndef SABULOR_WEB
    if (sprite.decoded != nullptr) {
        SDL_FreeSurface(sprite.decoded);
    }
#endif
    sprite = Sprite{};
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
    ReleaseSprite(sprite);
    return &sprite;
}

// Decodes a big sprite's or texture's file into a surface kept until the upload, skipping the
// RGBA copy of the common path (the start picture reaches the screen sooner). False when the
// file is not a big picture this path can take.
bool DecodeBigPicture(const std::string& gamePath, Sprite& sprite) {
#ifdef SABULOR_WEB
    (void)gamePath;
    (void)sprite;
    return false;
#else
    const std::string path = NativePath(gamePath);
    long long w = 0;
    long long h = 0;
    if (!PeekImageSize(path, &w, &h) || !ImageSizeAllowed(w, h) || w * h <= kKeepTexels) {
        return false;
    }
    SDL_Surface* loaded = LoadSurface(path);
    if (loaded == nullptr) {
        return false;
    }
    // Pictures with a palette or a transparent colour of their own take the common path, which
    // converts them with those.
    if (loaded->w != w || loaded->h != h || SDL_ISPIXELFORMAT_INDEXED(loaded->format->format) ||
        SDL_MUSTLOCK(loaded) || SDL_HasColorKey(loaded)) {
        SDL_FreeSurface(loaded);
        return false;
    }
    sprite.decoded = loaded;
    sprite.width = loaded->w;
    sprite.height = loaded->h;
    sprite.dropped = true;
    return true;
#endif
}

// Makes the CPU pixels available again after they were dropped: from the decoded file, the
// file, or at worst the GL copy (where keyed texels read as clear black).
void EnsurePixels(Sprite& sprite) {
    if (!sprite.dropped) {
        return;
    }
    sprite.dropped = false;
    Image& image = sprite.image;
    image.width = sprite.width;
    image.height = sprite.height;
#ifndef SABULOR_WEB
    if (sprite.decoded != nullptr) {
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        SDL_ConvertPixels(image.width, image.height, sprite.decoded->format->format,
                          sprite.decoded->pixels, sprite.decoded->pitch, SDL_PIXELFORMAT_RGBA32,
                          image.rgba.data(), image.width * 4);
        SDL_FreeSurface(sprite.decoded);
        sprite.decoded = nullptr;
        return;
    }
#endif
    Image fresh;
    if (!sprite.path.empty() && DecodeImageFile(sprite.path, fresh) &&
        fresh.width == sprite.width && fresh.height == sprite.height) {
        image = std::move(fresh);
        return;
    }
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    ReadTexture(sprite.view.texture, image.width, image.height, image.rgba.data());
    sprite.path.clear();
}

// Classification of the blocks of kCoverBlock x kCoverBlock texels, built row by row: bit 0 of
// a block is set by a texel that is not clear, bit 1 by one that is not opaque.
void StartCover(TextureView& view) {
    view.coverColumns = (view.width + kCoverBlock - 1) / kCoverBlock;
    view.coverRows = (view.height + kCoverBlock - 1) / kCoverBlock;
    view.cover.assign(static_cast<size_t>(view.coverColumns) * view.coverRows, 0);
}

void AddCoverRows(TextureView& view, const uint8_t* rgba, int firstRow, int rows) {
    for (int y = firstRow; y < firstRow + rows; ++y) {
        uint8_t* rowCover = &view.cover[static_cast<size_t>(y / kCoverBlock) * view.coverColumns];
        const uint8_t* p = rgba + static_cast<size_t>(y - firstRow) * view.width * 4 + 3;
        for (int x = 0; x < view.width; ++x, p += 4) {
            rowCover[x / kCoverBlock] |=
                static_cast<uint8_t>((*p != 0 ? 1 : 0) | (*p != 255 ? 2 : 0));
        }
    }
}

void FinishCover(TextureView& view) {
    for (uint8_t& block : view.cover) {
        block = block == 1 ? kCoverOpaque : (block == 2 ? kCoverClear : kCoverMixed);
    }
}

// Sends the pixels to the GPU in strips; texels of the key colour become transparent black.
void Upload(Sprite& sprite) {
    if (!RendererReady()) {
        return;
    }
    if (sprite.view.texture == 0) {
        sprite.view.texture = NewTexture();
    }
    const int width = sprite.width;
    const int height = sprite.height;
    const SDL_Surface* decoded = sprite.decoded;
    if (decoded == nullptr) {
        EnsurePixels(sprite);
    }
    TextureView& view = sprite.view;
    view.width = width;
    view.height = height;
    StartCover(view);
    AllocateTexture(view.texture, width, height);
    const uint8_t kr = static_cast<uint8_t>(sprite.colorKey & 255);
    const uint8_t kg = static_cast<uint8_t>((sprite.colorKey >> 8) & 255);
    const uint8_t kb = static_cast<uint8_t>((sprite.colorKey >> 16) & 255);
    const int stripRows = std::max(1, kStripBytes / (width * 4));
    sprites.strip.resize(static_cast<size_t>(stripRows) * width * 4);
    bool transparent = false;
    for (int y = 0; y < height; y += stripRows) {
        const int rows = std::min(stripRows, height - y);
        uint8_t* strip = sprites.strip.data();
#ifndef SABULOR_WEB
        if (decoded != nullptr) {
            SDL_ConvertPixels(width, rows, decoded->format->format,
                              static_cast<const uint8_t*>(decoded->pixels) +
                                  static_cast<size_t>(y) * decoded->pitch,
                              decoded->pitch, SDL_PIXELFORMAT_RGBA32, strip, width * 4);
        }
#endif
        if (decoded == nullptr) {
            std::memcpy(strip, &sprite.image.rgba[static_cast<size_t>(y) * width * 4],
                        static_cast<size_t>(rows) * width * 4);
        }
        const size_t bytes = static_cast<size_t>(rows) * width * 4;
        for (size_t i = 0; i < bytes; i += 4) {
            uint8_t* p = strip + i;
            if (p[0] == kr && p[1] == kg && p[2] == kb) {
                p[0] = 0;
                p[1] = 0;
                p[2] = 0;
                p[3] = 0;
            }
            transparent = transparent || p[3] != 255;
        }
        AddCoverRows(view, strip, y, rows);
        UploadTextureRows(view.texture, y, width, rows, strip);
    }
    FinishCover(view);
    view.hasTransparent = transparent;
    if (!transparent) {
        view.cover.clear();
    }
#ifndef SABULOR_WEB
    if (sprite.decoded != nullptr) {
        SDL_FreeSurface(sprite.decoded);
        sprite.decoded = nullptr;
    }
#endif
    // A big texture that still shows its file lets its CPU copy go.
    if (static_cast<long long>(width) * height > kKeepTexels && !sprite.path.empty()) {
        sprite.image = Image{};
        sprite.dropped = true;
    }
    if (sprites.strip.size() > static_cast<size_t>(kStripBytes)) {
        sprites.strip = std::vector<uint8_t>();
    }
    sprite.glCurrent = true;
}

bool Load(int id, const std::string& path, bool isTexture) {
    Sprite* sprite = ResetSlot(id);
    if (sprite == nullptr) {
        return false;
    }
    if (!DecodeBigPicture(path, *sprite)) {
        Image image;
        if (!DecodeImageFile(path, image)) {
            WarnAssetFailed(path, LastLoadFailure());
            return false;
        }
        sprite->width = image.width;
        sprite->height = image.height;
        sprite->image = std::move(image);
    }
    sprite->used = true;
    sprite->isTexture = isTexture;
    sprite->path = path;
    sprite->view.width = sprite->width;
    sprite->view.height = sprite->height;
    return true;
}

uint8_t Mix(int src, int dst, int alpha) {
    return static_cast<uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

// Blends a colour into one CPU pixel with opacity alpha (0..255).
void BlendPixel(uint8_t* p, int r, int g, int b, int alpha) {
    p[0] = Mix(r, p[0], alpha);
    p[1] = Mix(g, p[1], alpha);
    p[2] = Mix(b, p[2], alpha);
    p[3] = static_cast<uint8_t>(alpha + (p[3] * (255 - alpha) + 127) / 255);
}

// A rectangle clipped to 0..limitW x 0..limitH; false when nothing is left.
bool Clip(int x, int y, int w, int h, int limitW, int limitH, int* x0, int* y0, int* x1, int* y1) {
    if (w <= 0 || h <= 0) {
        return false;
    }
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

// w and h are in game pixels; text drawn at the output's scale covers a fraction of one.
void PushScreenRect(unsigned texture, bool blend, int x, int y, float w, float h, int rgb,
                    int alpha) {
    Vertex corners[4];
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float right = static_cast<float>(x) + w;
    const float bottom = static_cast<float>(y) + h;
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
            PushScreenRect(WhiteTexture(), alpha != 255, x0, y0, static_cast<float>(x1 - x0),
                           static_cast<float>(y1 - y0), rgb, alpha);
        }
        return;
    }
    Sprite* sprite = FindSprite(sprites.target);
    if (sprite == nullptr) {
        return;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!Clip(x, y, w, h, sprite->width, sprite->height, &x0, &y0, &x1, &y1)) {
        return;
    }
    EnsurePixels(*sprite);
    sprite->path.clear();  // no longer the file's pixels
    Image& image = sprite->image;
    const int r = rgb & 255;
    const int g = (rgb >> 8) & 255;
    const int b = (rgb >> 16) & 255;
    for (int row = y0; row < y1; ++row) {
        uint8_t* p = &image.rgba[(static_cast<size_t>(row) * image.width + x0) * 4];
        for (int col = x0; col < x1; ++col, p += 4) {
            BlendPixel(p, r, g, b, alpha);
        }
    }
    sprite->glCurrent = false;
}

}  // namespace

bool TextureSize(int id, int* width, int* height) {
    const Sprite* sprite = FindSprite(id);
    if (sprite == nullptr || !RendererReady()) {
        return false;
    }
    *width = sprite->width;
    *height = sprite->height;
    return true;
}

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

void ResetSprites() {
    for (Sprite& sprite : sprites.sprites) {
        ReleaseSprite(sprite);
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
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        return false;
    }
    Sprite* sprite = sdl::ResetSlot(id);
    if (sprite == nullptr) {
        return false;
    }
    sprite->used = true;
    sprite->isTexture = true;
    sprite->width = w;
    sprite->height = h;
    sprite->image.width = w;
    sprite->image.height = h;
    sprite->image.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    for (size_t i = 3; i < sprite->image.rgba.size(); i += 4) {
        sprite->image.rgba[i] = 255;
    }
    sprite->view.width = w;
    sprite->view.height = h;
    return true;
}

void FreeSprite(int id) {
    if (FindSprite(id) != nullptr) {
        sdl::ResetSlot(id);
    }
    if (sdl::sprites.target == id) {
        sdl::sprites.target = sdl::kNoTarget;
    }
}

int SpriteWidth(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite != nullptr ? sprite->width : 0;
}

int SpriteHeight(int id) {
    const Sprite* sprite = FindSprite(id);
    return sprite != nullptr ? sprite->height : 0;
}

void SetColorKey(int id, int rgb) {
    Sprite* sprite = FindSprite(id);
    if (sprite == nullptr) {
        return;
    }
    rgb &= 0xFFFFFF;
    if (rgb == sprite->colorKey) {
        return;
    }
    sprite->colorKey = rgb;
    sprite->glCurrent = false;  // uploaded again before its next draw
}

// Keyed texels show as black: the GL copy of a sprite carries its key.
void DrawSprite(int id, int x, int y) {
    const sdl::TextureView* texture = sdl::TextureForDraw(id);
    if (texture == nullptr) {
        return;
    }
    sdl::PushScreenRect(texture->texture, false, x, y, static_cast<float>(texture->width),
                        static_cast<float>(texture->height), 0xFFFFFF, 255);
}

namespace sdl {

// A game x (or y) on the frame: frame pixels per game pixel on that axis, rounded to the
// nearest pixel edge, so that a rectangle's edges land where the drawer's viewport puts them.
long long FrameEdge(long long game, int frameSize, int gameSize) {
    const long long twice = 2 * game * frameSize + gameSize;
    const long long d = 2LL * gameSize;
    return twice >= 0 ? twice / d : -((-twice + d - 1) / d);
}

}  // namespace sdl

bool GrabScreen(int id, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || !sdl::RendererReady()) {
        return false;
    }
    // The rectangle as drawn: frame pixels, so a bigger window gives a bigger, sharper copy.
    const OutputLayout& layout = sdl::Layout();
    const long long fx0 = sdl::FrameEdge(x, layout.frameWidth, layout.gameWidth);
    const long long fy0 = sdl::FrameEdge(y, layout.frameHeight, layout.gameHeight);
    const long long fx1 =
        sdl::FrameEdge(static_cast<long long>(x) + w, layout.frameWidth, layout.gameWidth);
    const long long fy1 =
        sdl::FrameEdge(static_cast<long long>(y) + h, layout.frameHeight, layout.gameHeight);
    const int fw =
        static_cast<int>(std::clamp(fx1 - fx0, 1LL, static_cast<long long>(kMaxImageSide)));
    const int fh =
        static_cast<int>(std::clamp(fy1 - fy0, 1LL, static_cast<long long>(kMaxImageSide)));
    Sprite* sprite = sdl::ResetSlot(id);
    if (sprite == nullptr) {
        return false;
    }
    sprite->used = true;
    sprite->width = fw;
    sprite->height = fh;
    sprite->image.width = fw;
    sprite->image.height = fh;
    sprite->image.rgba.resize(static_cast<size_t>(fw) * static_cast<size_t>(fh) * 4);
    sprite->view.width = fw;
    sprite->view.height = fh;
    sdl::ReadFrame(true, static_cast<int>(fx0), static_cast<int>(fy0), fw, fh,
                   sprite->image.rgba.data());
    return true;
}

bool SaveSpriteJpeg(int id, const std::string& path, int q) {
    Sprite* sprite = FindSprite(id);
    if (sprite == nullptr) {
        return false;
    }
    sdl::EnsurePixels(*sprite);
    q = q < 0 ? 0 : (q > 10 ? 10 : q);
    return EncodeJpegFile(sprite->image, NativePath(path), q * 10);
}

// ---------------------------------------------------------------------------------------------
// 2D drawing

void BeginDrawing(int target) {
    EndDrawing();
    if (target == kScreen) {
        sdl::sprites.target = sdl::RendererReady() ? kScreen : sdl::kNoTarget;
    } else {
        sdl::sprites.target = FindSprite(target) != nullptr ? target : sdl::kNoTarget;
    }
}

// A texture drawn on is uploaded again before its next draw.
void EndDrawing() {
    sdl::sprites.target = sdl::kNoTarget;
}

void SetDrawingMode(int mode) {
    sdl::sprites.mode = mode;
}

void FillBox(int x, int y, int w, int h, uint32_t colour) {
    const int alpha = static_cast<int>(colour >> 24);
    sdl::Fill(x, y, w, h, static_cast<int>(colour & 0xFFFFFF), alpha == 0 ? 255 : alpha);
}

int ReadPixel(int x, int y) {
    if (sdl::sprites.target == kScreen) {
        uint8_t p[4] = {};
        if (x < 0 || y < 0 || x >= sdl::ScreenWidth() || y >= sdl::ScreenHeight()) {
            return 0;
        }
        // The frame pixel under the game pixel's centre.
        const OutputLayout& layout = sdl::Layout();
        const int fx =
            static_cast<int>((2LL * x + 1) * layout.frameWidth / (2LL * layout.gameWidth));
        const int fy =
            static_cast<int>((2LL * y + 1) * layout.frameHeight / (2LL * layout.gameHeight));
        sdl::ReadFrame(false, fx, fy, 1, 1, p);
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    Sprite* sprite = FindSprite(sdl::sprites.target);
    if (sprite == nullptr || x < 0 || y < 0 || x >= sprite->width || y >= sprite->height) {
        return 0;
    }
    sdl::EnsurePixels(*sprite);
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
        // Text on the screen is rendered at the output's scale, so it stays crisp in a big
        // window; its size in game pixels is the same as at scale 1, give or take rounding.
        const float scale = sdl::Layout().frameScale;
        int w = 0;
        int h = 0;
        unsigned texture = sdl::TextTexture(text, scale, &w, &h);
        if (texture == 0) {
            return;
        }
        const float gameW = static_cast<float>(w) / scale;
        const float gameH = static_cast<float>(h) / scale;
        if (background) {
            sdl::Fill(x, y, static_cast<int>(std::ceil(gameW)), static_cast<int>(std::ceil(gameH)),
                      sdl::kTextBackground, 255);
        }
        sdl::PushScreenRect(texture, true, x, y, gameW, gameH, rgb, 255);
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
    sdl::EnsurePixels(*sprite);
    sprite->path.clear();  // no longer the file's pixels
    Image& image = sprite->image;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!sdl::Clip(x, y, w, h, image.width, image.height, &x0, &y0, &x1, &y1)) {
        return;
    }
    for (int row = y0; row < y1; ++row) {
        for (int col = x0; col < x1; ++col) {
            const uint8_t* src = &glyphs[(static_cast<size_t>(row - y) * w + (col - x)) * 4];
            uint8_t* dst = &image.rgba[(static_cast<size_t>(row) * image.width + col) * 4];
            if (src[3] != 0) {
                sdl::BlendPixel(dst, rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255, src[3]);
            }
        }
    }
    sprite->glCurrent = false;
}

}  // namespace platform
