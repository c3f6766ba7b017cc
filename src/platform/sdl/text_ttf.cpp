// System-font text of the real backend through SDL2_ttf (DejaVu Sans): glyph pixels for 2D
// drawing on sprites, and a small cache of GL textures for text drawn on the screen every
// frame. Called only by the 2D drawing operations in sprites.cpp.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontPixels = 14;
constexpr int kCacheSize = 16;

struct CachedText {
    std::string text;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
    uint64_t lastUse = 0;  // use counter at the last hit; 0 for a free slot
};

// The font, opened on first use, the last rendered pixels and the texture cache.
struct TextState {
    bool tried = false;  // opening was attempted (it is not retried after a failure)
    TTF_Font* font = nullptr;
    // The font at the output's scale for text on the screen, and that scale's pixel size.
    TTF_Font* screenFont = nullptr;
    int screenPixels = 0;
    std::vector<uint8_t> pixels;  // last RenderText result
    CachedText cache[kCacheSize];
    uint64_t useCounter = 0;
};
TextState text;

bool OpenFont() {
    if (!text.tried) {
        text.tried = true;
        if (TTF_WasInit() == 0 && TTF_Init() != 0) {
            return false;
        }
        text.font = TTF_OpenFont(kFontPath, kFontPixels);
    }
    return text.font != nullptr;
}

void ForgetCachedText() {
    for (CachedText& entry : text.cache) {
        entry.lastUse = 0;
        entry.text.clear();
    }
}

// The font at pixels size for the screen; the game's own font at scale 1. A new size drops
// the cached textures, which were rendered at the old one.
TTF_Font* ScreenFont(int pixels) {
    if (!OpenFont()) {
        return nullptr;
    }
    if (pixels == kFontPixels) {
        if (text.screenPixels != kFontPixels) {
            ForgetCachedText();
            text.screenPixels = kFontPixels;
        }
        return text.font;
    }
    if (pixels != text.screenPixels) {
        if (text.screenFont != nullptr) {
            TTF_CloseFont(text.screenFont);
        }
        text.screenFont = TTF_OpenFont(kFontPath, pixels);
        text.screenPixels = pixels;
        ForgetCachedText();
    }
    return text.screenFont != nullptr ? text.screenFont : text.font;
}

bool Render(TTF_Font* font, const std::string& value, int* w, int* h, const uint8_t** rgba);

}  // namespace

bool RenderText(const std::string& value, int* w, int* h, const uint8_t** rgba) {
    if (value.empty() || !OpenFont()) {
        return false;
    }
    return Render(text.font, value, w, h, rgba);
}

namespace {

bool Render(TTF_Font* font, const std::string& value, int* w, int* h, const uint8_t** rgba) {
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, value.c_str(), white);
    if (rendered == nullptr) {
        return false;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (converted == nullptr) {
        return false;
    }
    const int width = converted->w;
    const int height = converted->h;
    text.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    SDL_LockSurface(converted);
    for (int row = 0; row < height; ++row) {
        std::memcpy(&text.pixels[static_cast<size_t>(row) * width * 4],
                    static_cast<const uint8_t*>(converted->pixels) +
                        static_cast<size_t>(row) * converted->pitch,
                    static_cast<size_t>(width) * 4);
    }
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    if (width <= 0 || height <= 0) {
        return false;
    }
    *w = width;
    *h = height;
    *rgba = text.pixels.data();
    return true;
}

}  // namespace

unsigned TextTexture(const std::string& value, float scale, int* w, int* h) {
    const int fontPixels = std::max(1, static_cast<int>(std::lround(kFontPixels * scale)));
    TTF_Font* font = value.empty() ? nullptr : ScreenFont(fontPixels);
    if (font == nullptr) {
        return 0;
    }
    ++text.useCounter;
    CachedText* oldest = &text.cache[0];
    for (CachedText& entry : text.cache) {
        if (entry.lastUse != 0 && entry.text == value) {
            entry.lastUse = text.useCounter;
            *w = entry.width;
            *h = entry.height;
            return entry.texture;
        }
        if (entry.lastUse < oldest->lastUse) {
            oldest = &entry;
        }
    }
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    if (!Render(font, value, &width, &height, &pixels)) {
        return 0;
    }
    if (oldest->texture == 0) {
        oldest->texture = NewTexture();
    }
    UploadTexture(oldest->texture, width, height, pixels);
    oldest->text = value;
    oldest->width = width;
    oldest->height = height;
    oldest->lastUse = text.useCounter;
    *w = width;
    *h = height;
    return oldest->texture;
}

void CloseText() {
    for (CachedText& entry : text.cache) {
        DeleteTexture(entry.texture);
    }
    if (text.font != nullptr) {
        TTF_CloseFont(text.font);
    }
    if (text.screenFont != nullptr) {
        TTF_CloseFont(text.screenFont);
    }
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    text = TextState{};
}

}  // namespace platform::sdl
