// Drawing kit of the asset generator: canvas, shapes, text, noise and file writers.
// All output is a pure function of the calls made: fixed seeds, no clock.
#include "art.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace assetgen {

namespace {

// Drawing happens on a canvas of float pixels, four values each on a 0 to 255 scale with straight
// alpha, and rounding to bytes waits until a writer or key comparison needs it. Shapes and text
// compute a coverage from 0 to 1 per pixel and hand it to Blend, which also drops what falls
// outside. Text needs InitText first and shares a font cache that ShutdownText empties. For
// colour-keyed pictures AvoidKey has to run before FlattenOnKey, while alpha still tells drawn
// pixels from background. The noise depends only on position and seed, the Rng on its seed and the
// number of draws.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Open fonts by point size, owned here until ShutdownText closes them.
std::map<int, TTF_Font*> gFonts;

TTF_Font* FontOfSize(int pointSize) {
    auto it = gFonts.find(pointSize);
    if (it != gFonts.end()) {
        return it->second;
    }
    TTF_Font* font = TTF_OpenFont(kFontPath, pointSize);
    if (font != nullptr) {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    }
    // A failed open is stored too, as nullptr, so later calls for that size return it without
    // trying the file again.
    gFonts[pointSize] = font;
    return font;
}

// The clamp comes before the cast, because converting a float outside the range of uint8_t is
// undefined. 254.6 gives 255, and so does 300.
uint8_t ToByte(float v) {
    float r = std::round(v);
    return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

// Low byte first, the order BMP and WAV files use: 0x1234 is written as 34 12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

bool WriteBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its own result
    // counts because buffered bytes may reach the disk only then.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// All arithmetic is unsigned, so overflow wraps in a defined way and negative coordinates hash the
// same on every platform.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float Lattice(int32_t x, int32_t y, uint32_t seed) {
    // The low 24 bits fit a float exactly. 0 maps to -1 and 0xFFFFFF, divided by 8388607.5, to 2 -
    // 1 = 1.
    return static_cast<float>(Hash(x, y, seed) & 0xFFFFFF) / 8388607.5f - 1.0f;
}

// Runs from 0 to 1 with slope and curvature zero at both ends, so neighbouring noise cells meet
// without a crease. 0.5 stays 0.5.
float Quintic(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Text rendered into an alpha mask at the final size (after the horizontal stretch).
struct Mask {
    // A width of 0 marks text that could not be rendered; DrawText then draws nothing.
    int w = 0;
    int h = 0;
    // Coverage from 0 to 1, row by row from the top.
    std::vector<float> a;
};

Mask RenderMask(TTF_Font* font, const std::string& text, float xStretch) {
    Mask m;
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (s == nullptr) {
        return m;
    }
    // RGBA32 fixes the byte order in memory, so alpha is the fourth byte of a pixel whatever
    // format the renderer chose.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (rgba == nullptr) {
        return m;
    }
    int srcW = rgba->w;
    m.w = std::max(1, static_cast<int>(std::lround(srcW * xStretch)));
    m.h = rgba->h;
    m.a.assign(static_cast<size_t>(m.w) * m.h, 0.0f);
    SDL_LockSurface(rgba);
    const auto* base = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < m.h; ++y) {
        const uint8_t* row = base + static_cast<size_t>(y) * rgba->pitch;
        for (int x = 0; x < m.w; ++x) {
            // Linear resample along x for the stretch.
            float sx = (x + 0.5f) / xStretch - 0.5f;
            // floor and not a plain cast, because sx can be negative. With a stretch of 2, pixel 0
            // gives sx = -0.25, so x0 = -1 and t = 0.75: three quarters of column 0 and a quarter
            // of the empty column before it.
            int x0 = static_cast<int>(std::floor(sx));
            float t = sx - x0;
            // Columns outside the source count as transparent, so the text fades out at its sides
            // and no read leaves the row.
            auto at = [&](int xx) {
                if (xx < 0 || xx >= srcW) {
                    return 0.0f;
                }
                return row[xx * 4 + 3] / 255.0f;
            };
            m.a[static_cast<size_t>(y) * m.w + x] = at(x0) * (1.0f - t) + at(x0 + 1) * t;
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return m;
}

// Dilates a mask by radius r (max filter over a disc).
Mask Dilate(const Mask& m, float r) {
    // The result grows by this many pixels on each side to make room for the rim. DrawText
    // recovers the margin from the two widths to line the masks up.
    int ir = static_cast<int>(std::ceil(r));
    Mask out;
    out.w = m.w + 2 * ir;
    out.h = m.h + 2 * ir;
    out.a.assign(static_cast<size_t>(out.w) * out.h, 0.0f);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            float best = 0.0f;
            // Coverage does not go above 1, so once a row has reached it the remaining rows can
            // add nothing.
            for (int dy = -ir; dy <= ir && best < 1.0f; ++dy) {
                for (int dx = -ir; dx <= ir; ++dx) {
                    float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    // The disc has a soft edge: for r = 2 a distance of 1.5 counts fully, 2 by
                    // half and 2.5 not at all.
                    float w = Clamp01(r + 0.5f - d);
                    if (w <= 0.0f) {
                        continue;
                    }
                    int sx = x - ir + dx;
                    int sy = y - ir + dy;
                    if (sx < 0 || sy < 0 || sx >= m.w || sy >= m.h) {
                        continue;
                    }
                    best = std::max(best, m.a[static_cast<size_t>(sy) * m.w + sx] * w);
                }
            }
            out.a[static_cast<size_t>(y) * out.w + x] = best;
        }
    }
    return out;
}

}  // namespace

// t is not clamped, so values outside 0 to 1 run past the two colours.
Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The edges must differ, as their difference is the divisor. With edge0 above edge1 the ramp falls
// instead of rising.
float SmoothStep(float edge0, float edge1, float v) {
    float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

Canvas::Canvas(int w, int h, Rgb fill, float alpha) : width(w), height(h) {
    // The cast makes the product size_t from the start, so a large canvas does not overflow int.
    px.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = fill.r;
        px[i + 1] = fill.g;
        px[i + 2] = fill.b;
        px[i + 3] = alpha;
    }
}

// Unlike Set and Blend, this does not check the bounds; the caller keeps x and y on the canvas.
Rgb Canvas::Get(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}

float Canvas::Alpha(int x, int y) const {
    return px[(static_cast<size_t>(y) * width + x) * 4 + 3];
}

void Canvas::Set(int x, int y, Rgb c, float alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    size_t i = (static_cast<size_t>(y) * width + x) * 4;
    px[i] = c.r;
    px[i + 1] = c.g;
    px[i + 2] = c.b;
    px[i + 3] = alpha;
}

void Canvas::Blend(int x, int y, Rgb c, float a) {
    // Leaving at zero opacity also keeps outA above 0, which the two divisions below need.
    if (x < 0 || y < 0 || x >= width || y >= height || a <= 0.0f) {
        return;
    }
    a = std::min(a, 1.0f);
    size_t i = (static_cast<size_t>(y) * width + x) * 4;
    // Source-over with straight (not premultiplied) colours.
    float dstA = px[i + 3] / 255.0f;
    float outA = a + dstA * (1.0f - a);
    // The share of the old colour in the result. Half opacity over an opaque pixel gives keep =
    // add = 0.5; over a fully transparent one keep is 0 and add is 1, so the hidden colour does
    // not bleed in.
    float keep = dstA * (1.0f - a) / outA;
    float add = a / outA;
    px[i] = c.r * add + px[i] * keep;
    px[i + 1] = c.g * add + px[i + 1] * keep;
    px[i + 2] = c.b * add + px[i + 2] * keep;
    px[i + 3] = outA * 255.0f;
}

void FillCircle(Canvas& c, float cx, float cy, float radius, Rgb colour, float opacity) {
    int x0 = static_cast<int>(std::floor(cx - radius - 1));
    int x1 = static_cast<int>(std::ceil(cx + radius + 1));
    int y0 = static_cast<int>(std::floor(cy - radius - 1));
    int y1 = static_cast<int>(std::ceil(cy + radius + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Distance is taken from the pixel's centre. Coverage falls from 1 to 0 over one pixel
            // around the edge: for radius 3 it is 1 at 2.5, one half at 3 and 0 at 3.5.
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            c.Blend(x, y, colour, Clamp01(radius - d + 0.5f) * opacity);
        }
    }
}

void FillRing(Canvas& c, float cx, float cy, float r0, float r1, Rgb colour) {
    int x0 = static_cast<int>(std::floor(cx - r1 - 1));
    int x1 = static_cast<int>(std::ceil(cx + r1 + 1));
    int y0 = static_cast<int>(std::floor(cy - r1 - 1));
    int y1 = static_cast<int>(std::ceil(cy + r1 + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The outer disc and the outside of the inner one each give a coverage, and the
            // smaller wins, so both edges are smoothed.
            float a = std::min(Clamp01(r1 - d + 0.5f), Clamp01(d - r0 + 0.5f));
            c.Blend(x, y, colour, a);
        }
    }
}

// x1 and y1 are exclusive, so rectangles sharing an edge do not overlap. Pixels are replaced, not
// blended.
void FillRect(Canvas& c, int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            c.Set(x, y, colour);
        }
    }
}

void ThickLine(Canvas& c, float x0, float y0, float x1, float y1, float width, Rgb colour,
               float opacity) {
    float hw = width * 0.5f;
    int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - hw - 1));
    int bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + hw + 1));
    int by0 = static_cast<int>(std::floor(std::min(y0, y1) - hw - 1));
    int by1 = static_cast<int>(std::ceil(std::max(y0, y1) + hw + 1));
    float dx = x1 - x0;
    float dy = y1 - y0;
    // Keeps the division below defined when both ends coincide; the line then becomes a round dot.
    float len2 = std::max(dx * dx + dy * dy, 1e-6f);
    for (int y = by0; y <= by1; ++y) {
        for (int x = bx0; x <= bx1; ++x) {
            float px = x + 0.5f - x0;
            float py = y + 0.5f - y0;
            // The nearest point of the segment, as a fraction of its length. Clamping it to the
            // ends gives the line round caps.
            float t = std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f);
            float d = std::hypot(px - t * dx, py - t * dy);
            c.Blend(x, y, colour, Clamp01(hw - d + 0.5f) * opacity);
        }
    }
}

// xy holds x and y alternately, and the last corner joins the first without being repeated. An odd
// value at the end is ignored.
void FillPolygon(Canvas& c, const std::vector<float>& xy, Rgb colour, float opacity) {
    size_t n = xy.size() / 2;
    if (n < 3) {
        return;
    }
    float minX = xy[0];
    float maxX = xy[0];
    float minY = xy[1];
    float maxY = xy[1];
    for (size_t i = 0; i < n; ++i) {
        minX = std::min(minX, xy[2 * i]);
        maxX = std::max(maxX, xy[2 * i]);
        minY = std::min(minY, xy[2 * i + 1]);
        maxY = std::max(maxY, xy[2 * i + 1]);
    }
    // Even-odd rule: each edge crossed to the right of the point flips the answer, so areas a
    // polygon covers twice count as outside.
    auto inside = [&](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i];
            float yi = xy[2 * i + 1];
            float xj = xy[2 * j];
            float yj = xy[2 * j + 1];
            // The first test holds only when the edge's ends lie on different sides of py, so yj -
            // yi is not zero in the division. Its strict comparison puts a corner at exactly py on
            // one side, so a line passing through it is not counted twice.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) {
                in = !in;
            }
        }
        return in;
    };
    for (int y = static_cast<int>(std::floor(minY)); y <= static_cast<int>(std::ceil(maxY)); ++y) {
        for (int x = static_cast<int>(std::floor(minX)); x <= static_cast<int>(std::ceil(maxX));
             ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Sixteen samples a pixel, at 0.125, 0.375, 0.625 and 0.875 on both axes.
                    // Eight of them inside give a coverage of one half.
                    hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
                }
            }
            c.Blend(x, y, colour, hits / 16.0f * opacity);
        }
    }
}

bool InitText() {
    // TTF_Init counts its calls, so it is skipped when the library is already up; the single
    // TTF_Quit in ShutdownText then matches it.
    return TTF_WasInit() != 0 || TTF_Init() == 0;
}

void ShutdownText() {
    for (auto& entry : gFonts) {
        if (entry.second != nullptr) {
            TTF_CloseFont(entry.second);
        }
    }
    // Fonts have to be closed while the library is still up, and the map is emptied so that a
    // later DrawText cannot pick up a closed font.
    gFonts.clear();
    TTF_Quit();
}

// An align of 0 centres the text on x, a negative one ends it there and a positive one starts it
// there. Shadow, rim and letters are blended in that order, each over the one before.
void DrawText(Canvas& c, const std::string& text, float x, float y, int align,
              const TextStyle& style) {
    TTF_Font* font = FontOfSize(style.pointSize);
    if (font == nullptr || text.empty()) {
        return;
    }
    Mask fill = RenderMask(font, text, style.xStretch);
    if (fill.w == 0) {
        return;
    }
    // Centre the capital letters on y.
    int minx = 0;
    int maxx = 0;
    int miny = 0;
    int maxy = 0;
    int advance = 0;
    TTF_GlyphMetrics(font, 'H', &minx, &maxx, &miny, &maxy, &advance);
    // Distance from the top of the rendered text to the middle of a capital. With an ascent of 30
    // and an H 22 high it is 19, so y = 100 puts the top at 81 and the capitals from 89 to 111,
    // centred on 100.
    float capCentre = TTF_FontAscent(font) - maxy * 0.5f;
    float left = x;
    if (align == 0) {
        left = x - fill.w * 0.5f;
    } else if (align < 0) {
        left = x - fill.w;
    }
    int ox = static_cast<int>(std::lround(left));
    int oy = static_cast<int>(std::lround(y - capCentre));
    int capTop = oy + TTF_FontAscent(font) - maxy;
    int capBottom = oy + TTF_FontAscent(font);
    auto gradientAt = [&](int py) {
        // The gradient spans the capitals only: what reaches above them takes the top colour,
        // descenders the bottom one. The divisor is at least 1, so a font without height does not
        // divide by zero.
        float t = Clamp01(static_cast<float>(py - capTop) / std::max(1, capBottom - capTop));
        return Mix(style.fill, style.fillBottom, t);
    };
    if (style.shadow > 0.0f) {
        int s = static_cast<int>(std::lround(style.shadow));
        for (int yy = 0; yy < fill.h; ++yy) {
            for (int xx = 0; xx < fill.w; ++xx) {
                c.Blend(ox + xx + s, oy + yy + s, style.outlineColour,
                        fill.a[static_cast<size_t>(yy) * fill.w + xx] * 0.8f);
            }
        }
    }
    if (style.outline > 0.0f) {
        Mask rim = Dilate(fill, style.outline);
        // Dilate widened the mask equally on both sides, so half the difference is the shift that
        // puts the rim around the letters.
        int ir = (rim.w - fill.w) / 2;
        for (int yy = 0; yy < rim.h; ++yy) {
            for (int xx = 0; xx < rim.w; ++xx) {
                c.Blend(ox + xx - ir, oy + yy - ir, style.outlineColour,
                        rim.a[static_cast<size_t>(yy) * rim.w + xx]);
            }
        }
    }
    for (int yy = 0; yy < fill.h; ++yy) {
        Rgb colour = gradientAt(oy + yy);
        for (int xx = 0; xx < fill.w; ++xx) {
            c.Blend(ox + xx, oy + yy, colour, fill.a[static_cast<size_t>(yy) * fill.w + xx]);
        }
    }
}

void AvoidKey(Canvas& c, Rgb key) {
    for (size_t i = 0; i < c.px.size(); i += 4) {
        // Compared as bytes, because two floats that differ can still round to the same stored
        // colour. Fully transparent pixels are passed over.
        if (c.px[i + 3] > 0.0f && ToByte(c.px[i]) == ToByte(key.r) &&
            ToByte(c.px[i + 1]) == ToByte(key.g) && ToByte(c.px[i + 2]) == ToByte(key.b)) {
            // Nudge one channel by one step: invisible, but no longer the key.
            c.px[i + 1] = key.g > 127.0f ? key.g - 1.0f : key.g + 1.0f;
        }
    }
}

void FlattenOnKey(Canvas& c, Rgb key, bool hardEdges) {
    for (size_t i = 0; i < c.px.size(); i += 4) {
        float a = c.px[i + 3] / 255.0f;
        if (hardEdges) {
            // With hard edges a pixel becomes wholly key or keeps its own colour, with 0.5 already
            // keeping it. The soft branch mixes instead, so an edge at 0.25 ends up three quarters
            // key.
            if (a < 0.5f) {
                c.px[i] = key.r;
                c.px[i + 1] = key.g;
                c.px[i + 2] = key.b;
            }
        } else {
            c.px[i] = c.px[i] * a + key.r * (1.0f - a);
            c.px[i + 1] = c.px[i + 1] * a + key.g * (1.0f - a);
            c.px[i + 2] = c.px[i + 2] * a + key.b * (1.0f - a);
        }
        // The picture is opaque from here on; background is now told only by its colour.
        c.px[i + 3] = 255.0f;
    }
}

void LiftBlacks(Canvas& c, float floor) {
    for (size_t i = 0; i < c.px.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) {
            c.px[i + k] = std::max(c.px[i + k], floor);
        }
    }
}

bool WriteBmp24(const Canvas& c, const std::string& path) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    int rowBytes = (c.width * 3 + 3) & ~3;
    uint32_t dataSize = static_cast<uint32_t>(rowBytes * c.height);
    std::vector<uint8_t> b;
    b.reserve(54 + dataSize);
    b.push_back('B');
    b.push_back('M');
    // The 54 bytes are the 14-byte file header and the 40-byte info header, and the pixels start
    // right behind them.
    Put32(b, 54 + dataSize);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(c.width));
    Put32(b, static_cast<uint32_t>(c.height));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, dataSize);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // A positive height in the header means the bottom row is stored first, so the rows are
    // written in reverse.
    for (int y = c.height - 1; y >= 0; --y) {
        for (int x = 0; x < c.width; ++x) {
            Rgb p = c.Get(x, y);
            b.push_back(ToByte(p.b));
            b.push_back(ToByte(p.g));
            b.push_back(ToByte(p.r));
        }
        for (int pad = c.width * 3; pad < rowBytes; ++pad) {
            b.push_back(0);
        }
    }
    return WriteBytes(b, path);
}

bool WriteBmp32(const Canvas& c, const std::string& path) {
    // BITMAPV4HEADER with explicit channel masks, so readers keep the alpha channel.
    constexpr uint32_t kHeader = 14 + 108;
    // Four bytes a pixel already fill whole 32-bit words, so these rows need no padding.
    uint32_t dataSize = static_cast<uint32_t>(c.width * c.height * 4);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, kHeader + dataSize);
    Put32(b, 0);
    Put32(b, kHeader);
    Put32(b, 108);
    Put32(b, static_cast<uint32_t>(c.width));
    Put32(b, static_cast<uint32_t>(c.height));
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 3);  // BI_BITFIELDS
    Put32(b, dataSize);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // Masks for red, green, blue and alpha in the little-endian word, which is why the bytes below
    // go out as blue, green, red, alpha.
    Put32(b, 0x00FF0000u);
    Put32(b, 0x0000FF00u);
    Put32(b, 0x000000FFu);
    Put32(b, 0xFF000000u);
    Put32(b, 0x73524742u);  // 'sRGB'
    for (int i = 0; i < 12; ++i) {
        Put32(b, 0);  // endpoints and gamma, unused for sRGB
    }
    for (int y = c.height - 1; y >= 0; --y) {
        for (int x = 0; x < c.width; ++x) {
            Rgb p = c.Get(x, y);
            b.push_back(ToByte(p.b));
            b.push_back(ToByte(p.g));
            b.push_back(ToByte(p.r));
            b.push_back(ToByte(c.Alpha(x, y)));
        }
    }
    return WriteBytes(b, path);
}

bool WriteJpeg(const Canvas& c, const std::string& path, int quality) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 24, SDL_PIXELFORMAT_RGB24);
    if (s == nullptr) {
        return false;
    }
    SDL_LockSurface(s);
    auto* base = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < c.height; ++y) {
        // Rows are found by pitch, since SDL may pad them beyond width * 3 bytes.
        uint8_t* row = base + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < c.width; ++x) {
            Rgb p = c.Get(x, y);
            row[x * 3] = ToByte(p.r);
            row[x * 3 + 1] = ToByte(p.g);
            row[x * 3 + 2] = ToByte(p.b);
        }
    }
    SDL_UnlockSurface(s);
    bool ok = IMG_SaveJPG(s, path.c_str(), quality) == 0;
    SDL_FreeSurface(s);
    return ok;
}

bool WriteWav16(const std::vector<float>& samples, int sampleRate, const std::string& path) {
    uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first eight bytes of the file: 44 bytes of header less 8, plus
    // the samples.
    Put32(b, 36 + dataSize);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, static_cast<uint32_t>(sampleRate));
    // Bytes per second: one channel of two bytes a sample.
    Put32(b, static_cast<uint32_t>(sampleRate * 2));
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataSize);
    for (float s : samples) {
        // The clamp keeps the conversion to int16_t in range. Both ends scale alike, so -1 becomes
        // -32767, and 0.5 becomes 16384.
        float v = std::round(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        auto i = static_cast<int16_t>(v);
        Put16(b, static_cast<uint16_t>(i));
    }
    return WriteBytes(b, path);
}

Rng::Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    // A state of 0 would stay 0 through all the shifts and give nothing but zeros.
    if (state_ == 0) {
        state_ = 1;
    }
}

uint32_t Rng::Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

float Rng::Uniform() {
    // Dropping eight bits leaves 24, which a float holds exactly, so the largest result stays
    // below 1. With all 32 bits the conversion could round up to 1.
    return static_cast<float>(Next() >> 8) / 16777216.0f;
}

float Rng::Range(float lo, float hi) {
    return lo + (hi - lo) * Uniform();
}

float ValueNoise(float x, float y, uint32_t seed) {
    float fx = std::floor(x);
    float fy = std::floor(y);
    // Taken from the floor, so negative positions also fall in the cell to their left: -0.25 lies
    // in cell -1 at 0.75.
    auto ix = static_cast<int32_t>(fx);
    auto iy = static_cast<int32_t>(fy);
    float tx = Quintic(x - fx);
    float ty = Quintic(y - fy);
    float a = Lattice(ix, iy, seed);
    float b = Lattice(ix + 1, iy, seed);
    float c = Lattice(ix, iy + 1, seed);
    float d = Lattice(ix + 1, iy + 1, seed);
    float top = a + (b - a) * tx;
    float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float Fbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float amp = 0.5f;
    float freq = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed, so the layers do not repeat one lattice at different
        // scales.
        sum += amp * ValueNoise(x * freq, y * freq, seed + static_cast<uint32_t>(i) * 101u);
        freq *= 2.0f;
        amp *= 0.5f;
    }
    // The weights 0.5, 0.25 and so on add up to less than 1, so the result stays within 1.6 either
    // way but can pass 1: three octaves reach at most 0.875 * 1.6 = 1.4.
    return sum * 1.6f;
}

float TiledNoise(float x, float y, int period, uint32_t seed) {
    float fx = std::floor(x);
    float fy = std::floor(y);
    auto ix = static_cast<int32_t>(fx);
    auto iy = static_cast<int32_t>(fy);
    // % keeps the sign of a negative number, so the period is added and the remainder taken again:
    // with period 4, -1 becomes 3. The period must be above 0.
    auto wrap = [period](int32_t v) { return ((v % period) + period) % period; };
    float tx = Quintic(x - fx);
    float ty = Quintic(y - fy);
    float a = Lattice(wrap(ix), wrap(iy), seed);
    // The neighbour is wrapped after adding 1, so the last cell blends back into the first: with
    // period 4, x = 3.5 lies between lattice columns 3 and 0.
    float b = Lattice(wrap(ix + 1), wrap(iy), seed);
    float c = Lattice(wrap(ix), wrap(iy + 1), seed);
    float d = Lattice(wrap(ix + 1), wrap(iy + 1), seed);
    float top = a + (b - a) * tx;
    float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

}  // namespace assetgen
