// The desktop icons: the game's own palm (files/palme2.bmp) and steering wheel (files/lenkrad.bmp)
// over a desert sunset on a rounded tile, drawn once at 512 x 512 and scaled down by area
// averaging to the hicolor sizes, written as PNG files sabulor-<size>.png.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "art.h"
#include "assetgen.h"

namespace assetgen {
namespace {

// The drawing positions in DrawIcon are plain pixel numbers laid out for a side of 512, and
// WriteIcons puts 512 in a file name, so a new side needs changes there as well.
constexpr int kSide = 512;
constexpr float kCorner = 92.0f;

// A keyed BMP of the game as a canvas whose key-coloured pixels are clear.
bool ReadKeyedBmp(const std::string& path, Rgb key, Canvas& out) {
    // On failure out keeps its old contents, and the caller has to go by the return value.
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (loaded == nullptr) {
        std::fprintf(stderr, "icons: cannot read %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    // RGBA32 fixes the byte order in memory as red, green, blue, alpha on either endianness, which
    // is what the row[x * 4 + n] reads below depend on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) {
        return false;
    }
    out = Canvas(rgba->w, rgba->h, Rgb{}, 0.0f);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are found through pitch, as SDL may pad a row beyond w * 4 bytes.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            Rgb p{float(row[x * 4]), float(row[x * 4 + 1]), float(row[x * 4 + 2])};
            // The distance is the sum of the three channel differences. With a black key, (8, 8,
            // 8) gives 24 and stays clear, while (9, 8, 8) gives 25 and is copied.
            const float distance =
                std::fabs(p.r - key.r) + std::fabs(p.g - key.g) + std::fabs(p.b - key.b);
            if (distance > 24.0f) {
                out.Set(x, y, p);
            }
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

// Draws src scaled into dst with its top-left corner at (x0, y0), averaging the source pixels
// under each destination pixel.
void Paste(Canvas& dst, const Canvas& src, float x0, float y0, float scale) {
    const int w = static_cast<int>(src.width * scale);
    const int h = static_cast<int>(src.height * scale);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            // The range takes in each source pixel the destination pixel touches, all with equal
            // weight. At scale 1.62, x = 1 reads columns 0 and 1; at 250/600 it reads columns 2 to
            // 4. The +1 keeps at least one column when enlarging, and std::min stops at the image
            // edge.
            for (int sy = int(y / scale); sy < std::min(src.height, int((y + 1) / scale) + 1);
                 ++sy) {
                for (int sx = int(x / scale); sx < std::min(src.width, int((x + 1) / scale) + 1);
                     ++sx) {
                    // Colours are weighted by alpha so that the black stored under clear pixels
                    // does not darken the edges of the picture.
                    const float alpha = src.Alpha(sx, sy) / 255.0f;
                    const Rgb p = src.Get(sx, sy);
                    r += p.r * alpha;
                    g += p.g * alpha;
                    b += p.b * alpha;
                    a += alpha;
                    ++n;
                }
            }
            // Dividing by a undoes the alpha weighting, and a / n is the coverage. Three opaque
            // pixels and one clear one give the mean colour of the three at 0.75. With a at zero
            // there is no colour to recover, so the pixel is skipped.
            if (n > 0 && a > 0.0f) {
                dst.Blend(int(x0) + x, int(y0) + y, Rgb{r / a, g / a, b / a}, a / n);
            }
        }
    }
}

// Coverage of the rounded tile at pixel (x, y).
float TileCover(int x, int y) {
    const float px = x + 0.5f;
    const float py = y + 0.5f;
    // Clamping finds the nearest point of the inner square from 92 to 420, so only the corners are
    // rounded. A pixel in the middle of the left edge is 91.5 away and fully covered; pixel (0, 0)
    // is about 129 away and gets 0. The half pixel added below softens the edge.
    const float cx = std::clamp(px, kCorner, kSide - kCorner);
    const float cy = std::clamp(py, kCorner, kSide - kCorner);
    return Clamp01(kCorner + 0.5f - std::hypot(px - cx, py - cy));
}

// Paints back to front, since each layer blends over the one before: sky and sun, dunes, road,
// palm, wheel. The tile outline is applied last, because Paste knows nothing of it.
Canvas DrawIcon(const Canvas& palm, const Canvas& wheel) {
    Canvas c(kSide, kSide, Rgb{}, 0.0f);
    constexpr float kHorizon = 300.0f;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float t = y / kHorizon;
            // The power holds the blue longer and gathers the warm tone near the horizon: halfway
            // down, at y = 150, the mix is only about 0.29. Below the horizon the clamp keeps it
            // at 1.
            Rgb colour = Mix(Rgb{48, 92, 170}, Rgb{240, 196, 140}, std::pow(Clamp01(t), 1.8f));
            const float sun = std::hypot(x - 330.0f, y - 210.0f);
            colour = Mix(colour, Rgb{255, 236, 190}, Clamp01(std::exp(-sun / 70.0f)));
            colour = Mix(colour, Rgb{255, 250, 232}, SmoothStep(46.0f, 42.0f, sun));
            c.Set(x, y, colour, 255.0f * TileCover(x, y));
        }
    }
    // Two dune ridges and the road running off between them.
    for (int layer = 0; layer < 2; ++layer) {
        for (int x = 0; x < kSide; ++x) {
            // The far ridge swings 34 pixels around y = 290, the near one 26 pixels around y = 360
            // with longer waves and a shifted phase. The near one is drawn second and so covers
            // the foot of the far one.
            const float ridge =
                kHorizon - 10.0f + layer * 70.0f -
                (34.0f - layer * 8.0f) * std::sin(x / (90.0f + layer * 40.0f) + layer * 2.1f);
            for (int y = std::max(0, int(ridge)); y < kSide; ++y) {
                const float depth = (y - ridge) / 160.0f;
                const Rgb sand = Mix(layer == 0 ? Rgb{226, 186, 128} : Rgb{236, 196, 136},
                                     Rgb{176, 124, 72}, Clamp01(depth));
                // The first term softens the ridge line: with the ridge at 290.3, row 290 is
                // covered by 0.7 and the rows below it fully.
                c.Blend(x, y, sand, Clamp01(y + 1.0f - ridge) * TileCover(x, y));
            }
        }
    }
    for (int y = 340; y < kSide; ++y) {
        // t runs from 0 at row 340 to nearly 1 at the bottom, widening the road from 8 to about
        // 267 pixels while its centre drifts from 300 to about 260.
        const float t = (y - 340.0f) / (kSide - 340.0f);
        const float centre = 300.0f - 40.0f * t;
        const float half = 4.0f + 130.0f * t;
        for (int x = int(centre - half - 2); x <= int(centre + half + 2); ++x) {
            const float cover = Clamp01(half + 0.5f - std::fabs(x + 0.5f - centre));
            c.Blend(x, y, Rgb{150, 112, 78}, cover * TileCover(x, y));
        }
    }
    Canvas framed(kSide, kSide, Rgb{}, 0.0f);
    // The palm starts 50 pixels left of the canvas, so Paste hands Blend negative x values for its
    // first columns.
    Paste(c, palm, -50.0f, 100.0f, 1.62f);
    // The longer side of the wheel is fitted to 250 pixels whatever the size of its bitmap; one of
    // 600 x 600 gets a scale of about 0.417.
    Paste(c, wheel, 250.0f, 270.0f, 250.0f / std::max(wheel.width, wheel.height));
    // Clip everything pasted to the tile.
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            framed.Set(x, y, c.Get(x, y), c.Alpha(x, y) * TileCover(x, y));
        }
    }
    return framed;
}

// Area-averaged copy of the 512 picture at side size.
Canvas ScaleDown(const Canvas& big, int size) {
    Canvas small(size, size, Rgb{}, 0.0f);
    const float step = float(big.width) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0, weight = 0;
            const float x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
            for (int sy = int(y0); sy < std::min(big.height, int(std::ceil(y1))); ++sy) {
                // Each source pixel counts by the area it shares with the destination pixel, as
                // the step need not be whole. At size 48 the step is 10.67, so x = 1 spans 10.67
                // to 21.33: columns 10 and 21 weigh a third each, 11 to 20 weigh 1.
                const float wy = std::min(y1, sy + 1.0f) - std::max(y0, float(sy));
                for (int sx = int(x0); sx < std::min(big.width, int(std::ceil(x1))); ++sx) {
                    const float w = wy * (std::min(x1, sx + 1.0f) - std::max(x0, float(sx)));
                    const float alpha = big.Alpha(sx, sy) / 255.0f;
                    const Rgb p = big.Get(sx, sy);
                    r += p.r * alpha * w;
                    g += p.g * alpha * w;
                    b += p.b * alpha * w;
                    a += alpha * w;
                    weight += w;
                }
            }
            if (a > 0.0f) {
                // Colour is divided by the summed alpha, but alpha by the whole area, so clear
                // pixels thin the edge without tinting it.
                small.Set(x, y, Rgb{r / a, g / a, b / a}, 255.0f * a / weight);
            }
        }
    }
    return small;
}

bool WritePng(const Canvas& c, const std::string& path) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) {
        return false;
    }
    SDL_LockSurface(s);
    for (int y = 0; y < c.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch;
        for (int x = 0; x < c.width; ++x) {
            const Rgb p = c.Get(x, y);
            // Adding 0.5 rounds to the nearest value, and the clamp comes before the cast because
            // a float outside 0 to 255 does not convert to a byte in a defined way.
            row[x * 4] = uint8_t(std::clamp(p.r + 0.5f, 0.0f, 255.0f));
            row[x * 4 + 1] = uint8_t(std::clamp(p.g + 0.5f, 0.0f, 255.0f));
            row[x * 4 + 2] = uint8_t(std::clamp(p.b + 0.5f, 0.0f, 255.0f));
            row[x * 4 + 3] = uint8_t(std::clamp(c.Alpha(x, y) + 0.5f, 0.0f, 255.0f));
        }
    }
    SDL_UnlockSurface(s);
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    if (!ok) {
        std::fprintf(stderr, "icons: cannot write %s\n", path.c_str());
    }
    return ok;
}

}  // namespace

bool WriteIcons(const std::string& filesFolder, const std::string& iconFolder) {
    Canvas palm(1, 1, Rgb{});
    Canvas wheel(1, 1, Rgb{});
    // Both bitmaps must already be in filesFolder, and each has its own key: black for the palm,
    // magenta for the wheel. If either cannot be read, no icon is written.
    if (!ReadKeyedBmp(filesFolder + "/palme2.bmp", Rgb{}, palm) ||
        !ReadKeyedBmp(filesFolder + "/lenkrad.bmp", Rgb{255, 0, 255}, wheel)) {
        return false;
    }
    const Canvas icon = DrawIcon(palm, wheel);
    bool ok = WritePng(icon, iconFolder + "/sabulor-512.png");
    for (int size : {256, 128, 64, 48}) {
        // Each size is scaled from the 512 picture, not from the next larger icon, so blur does
        // not add up. WritePng stands before ok, so one failed size does not stop the others.
        ok = WritePng(ScaleDown(icon, size),
                      iconFolder + "/sabulor-" + std::to_string(size) + ".png") &&
             ok;
    }
    return ok;
}

}  // namespace assetgen
