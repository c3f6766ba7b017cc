// System-font text of the web backend: the browser's canvas renders the glyphs (no font file
// to download), the module keeps the pixels and a small cache of textures for text drawn on
// the screen every frame. Called only by the 2D drawing operations in ../sdl/sprites.cpp.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

constexpr int kFontPixels = 14;  // the size the desktop's TrueType font is drawn at
constexpr int kCacheSize = 16;

struct CachedText {
    std::string text;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
    uint64_t lastUse = 0;  // use counter at the last hit; 0 for a free slot
    int pixels = 0;        // font size it was rendered at
};

struct TextState {
    std::vector<uint8_t> pixels;  // last rendered text
    CachedText cache[kCacheSize];
    uint64_t useCounter = 0;
};
TextState text;

// clang-format off
// Renders the text in white on a transparent canvas kept for the copy below; its size in
// pixels goes to size[0], size[1]. 0 when nothing was drawn.
EM_JS(int, RenderTextInBrowser, (const char* value, int pixels, int* size), {
    const canvas = Module.textCanvas || (Module.textCanvas = document.createElement('canvas'));
    const context = canvas.getContext('2d', {willReadFrequently: true});
    const font = pixels + 'px "DejaVu Sans", Verdana, sans-serif';
    context.font = font;
    const textValue = UTF8ToString(value);
    const width = Math.ceil(context.measureText(textValue).width) + 1;
    const height = Math.ceil(pixels * 1.2);
    if (width <= 1 || height <= 0) {
        return 0;
    }
    canvas.width = width;
    canvas.height = height;
    context.font = font;
    context.textBaseline = 'top';
    context.fillStyle = '#fff';
    context.clearRect(0, 0, width, height);
    context.fillText(textValue, 0, Math.round(pixels * 0.1));
    HEAP32[size >> 2] = width;
    HEAP32[(size >> 2) + 1] = height;
    return 1;
});

EM_JS(void, CopyRenderedText, (uint8_t* rgba, int width, int height), {
    const data = Module.textCanvas.getContext('2d').getImageData(0, 0, width, height).data;
    HEAPU8.set(data, rgba);
});
// clang-format on

bool Render(const std::string& value, int pixels, int* w, int* h, const uint8_t** rgba) {
    int size[2] = {0, 0};
    if (value.empty() || RenderTextInBrowser(value.c_str(), pixels, size) == 0) {
        return false;
    }
    text.pixels.resize(static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]) * 4);
    CopyRenderedText(text.pixels.data(), size[0], size[1]);
    *w = size[0];
    *h = size[1];
    *rgba = text.pixels.data();
    return true;
}

}  // namespace

bool RenderText(const std::string& value, int* w, int* h, const uint8_t** rgba) {
    return Render(value, kFontPixels, w, h, rgba);
}

unsigned TextTexture(const std::string& value, float scale, int* w, int* h) {
    if (value.empty()) {
        return 0;
    }
    const int pixels = std::max(1, static_cast<int>(std::lround(kFontPixels * scale)));
    ++text.useCounter;
    CachedText* oldest = &text.cache[0];
    for (CachedText& entry : text.cache) {
        if (entry.lastUse != 0 && entry.pixels == pixels && entry.text == value) {
            entry.lastUse = text.useCounter;
            *w = entry.width;
            *h = entry.height;
            return entry.texture;
        }
        if (entry.lastUse < oldest->lastUse) {
            oldest = &entry;
        }
    }
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    if (!Render(value, pixels, &width, &height, &rgba)) {
        return 0;
    }
    if (oldest->texture == 0) {
        oldest->texture = NewTexture();
    }
    UploadTexture(oldest->texture, width, height, rgba);
    oldest->text = value;
    oldest->width = width;
    oldest->height = height;
    oldest->pixels = pixels;
    oldest->lastUse = text.useCounter;
    *w = width;
    *h = height;
    return oldest->texture;
}

void CloseText() {
    for (CachedText& entry : text.cache) {
        DeleteTexture(entry.texture);
        entry = CachedText{};
    }
    text.pixels = std::vector<uint8_t>();
}

}  // namespace platform::sdl
