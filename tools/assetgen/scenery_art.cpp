// Scenery textures: the palms, the village house, the gate posts, the boundary wall, the dust
// puff, and the start picture shown while the game loads.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

// Paints the scenery pictures in code and writes them as image files into a given folder. Each
// writer fills its own Canvas with per-pixel formulas and simple shapes, then hands it to an
// encoder, and WriteScenery runs them one after another and combines their results. Random detail
// comes from generators and noise with fixed seeds, so the order of random draws is part of how a
// picture looks. DrawPalm has two uses: its palms are saved as keyed bitmaps and are also pasted
// into the start picture, where Composite depends on black meaning empty.
constexpr float kPi = std::numbers::pi_v<float>;
const Rgb kBlack{};

// ---------------------------------------------------------------------------------------
// Palms: 256 x 256, crown above, trunk below, the axis at column 128 (the game splits the
// picture there onto fins left and right of the trunk). Black is transparent.

void DrawFrond(Canvas& c, Rng& rng, float bx, float by, float angleDeg, float length, float droop,
               Rgb green) {
    // Quadratic curve from the crown out to the tip, bent down by the frond's weight.
    float a = angleDeg * kPi / 180.0f;
    // Picture rows grow downwards, so the sine is subtracted and the droop added. The control
    // point sits at 55 percent of the reach and is lifted by part of the droop, which makes the
    // frond rise before it falls. At angle 0 with length 100 and droop 40, the tip is 100 right
    // and 40 down, the control point 55 right and 14 up.
    float tipX = bx + std::cos(a) * length;
    float tipY = by - std::sin(a) * length + droop;
    float ctrlX = bx + std::cos(a) * length * 0.55f;
    float ctrlY = by - std::sin(a) * length * 0.55f - droop * 0.35f;
    // Each step draws two random shades, so one frond takes 56 numbers from the generator it
    // shares with DrawPalm. Changing this count alters the angle, length and droop of the fronds
    // that follow it in the same palm.
    constexpr int kSteps = 28;
    float px = bx;
    float py = by;
    for (int i = 1; i <= kSteps; ++i) {
        float t = static_cast<float>(i) / kSteps;
        float x = (1 - t) * (1 - t) * bx + 2 * (1 - t) * t * ctrlX + t * t * tipX;
        float y = (1 - t) * (1 - t) * by + 2 * (1 - t) * t * ctrlY + t * t * tipY;
        float dx = x - px;
        float dy = y - py;
        // The floor keeps the divisions below defined if two curve points fall together.
        float len = std::max(std::hypot(dx, dy), 1e-3f);
        float nx = -dy / len;
        float ny = dx / len;
        // Leaflets on both sides, sweeping towards the tip and hanging a little.
        float leaf = (1.0f - t * 0.75f) * length * 0.2f;
        // The leaflet direction mixes 0.85 of the normal, flipped by side, with 0.5 of the
        // direction of travel. For a length of 100, leaf shrinks from nearly 20 at the crown to 5
        // at the tip.
        for (float side : {-1.0f, 1.0f}) {
            float lx = x + (nx * side * 0.85f + dx / len * 0.5f) * leaf;
            float ly = y + (ny * side * 0.85f + dy / len * 0.5f) * leaf + leaf * 0.35f;
            float shade = 0.8f + 0.35f * rng.Uniform();
            Rgb leafColour = Scale(green, side > 0.0f ? shade : shade * 0.82f);
            ThickLine(c, x, y, lx, ly, 2.2f, leafColour);
        }
        // The rib is drawn after this step's leaflets so that it covers their roots. It thins from
        // about 3.2 to 1.76 at the tip.
        ThickLine(c, px, py, x, y, 2.4f * (1.0f - t * 0.6f) + 0.8f, Scale(green, 0.75f));
        px = x;
        py = y;
    }
}

// Paints row by row, widening linearly from topHalf to bottomHalf. The row at bottomY is left out,
// and bottomY must lie below topY because their difference is a divisor.
void DrawTrunk(Canvas& c, float topY, float bottomY, float topHalf, float bottomHalf) {
    for (int y = static_cast<int>(topY); y < static_cast<int>(bottomY); ++y) {
        float t = (y - topY) / (bottomY - topY);
        float half = topHalf + (bottomHalf - topHalf) * t;
        // Rings of old leaf bases every few pixels.
        float ring = std::fmod(y - topY, 7.0f) < 1.6f ? 0.72f : 1.0f;
        // One extra column on each side leaves room for the soft edge. With half at 9.3, the pixel
        // centred 9.5 from the axis gets a cover of 0.3.
        for (int x = static_cast<int>(128.0f - half - 1.0f);
             x <= static_cast<int>(128.0f + half + 1.0f); ++x) {
            float u = (x + 0.5f - 128.0f) / half;  // -1 .. 1 across the trunk
            float cover = Clamp01(half + 0.5f - std::fabs(x + 0.5f - 128.0f));
            // In the edge columns u can pass 1 in size, so the clamp keeps the square root's
            // argument from going negative. The last term makes the right side of the trunk a
            // little brighter than the left.
            float light = 0.62f + 0.38f * std::sqrt(Clamp01(1.0f - u * u)) + 0.12f * u;
            float grain = 0.92f + 0.08f * ValueNoise(x * 0.9f, y * 0.25f, 211u);
            Rgb bark = Scale(Rgb{134, 100, 66}, light * ring * grain);
            c.Blend(x, y, bark, cover);
        }
    }
}

Canvas DrawPalm(bool young, uint32_t seed) {
    Canvas c(256, 256, kBlack, 0.0f);
    Rng rng(seed);
    const float crownY = young ? 132.0f : 46.0f;
    if (young) {
        DrawTrunk(c, crownY, 255.0f, 9.0f, 13.0f);
    } else {
        DrawTrunk(c, crownY, 256.0f, 7.0f, 11.0f);
    }
    const Rgb greens[3] = {{70, 122, 44}, {92, 140, 52}, {58, 104, 40}};
    int fronds = young ? 13 : 14;
    // The angles run from the right side over the top to the left. With 14 fronds they start near
    // 6.4 degrees and end near 173.6 before the random shift. Droop grows with the square of side,
    // so an upright frond gets only the random part while the outermost gain about 52 more.
    for (int i = 0; i < fronds; ++i) {
        // Spread the fronds round the crown: back ones first, drooping ones at the sides.
        float angle = 180.0f * (i + 0.5f) / fronds + rng.Range(-6.0f, 6.0f);
        float side = std::fabs(angle - 90.0f) / 90.0f;  // 0 upright .. 1 level
        float length = young ? rng.Range(96.0f, 120.0f) : rng.Range(98.0f, 118.0f);
        float droop = (young ? 70.0f : 60.0f) * side * side + rng.Range(8.0f, 22.0f);
        DrawFrond(c, rng, 128.0f, crownY, angle, length, droop, greens[i % 3]);
    }
    // A few fronds hanging straight down on both sides, and coconuts at the crown.
    if (!young) {
        // The two angles mirror each other about the trunk and point 22 degrees below level. Each
        // tip ends about 80 columns out and 62 rows below its start. They come after the fan so
        // that they lie over it and over the top of the trunk.
        for (float angle : {-22.0f, 202.0f}) {
            DrawFrond(c, rng, 128.0f, crownY + 2.0f, angle, 86.0f, 30.0f, greens[2]);
        }
        for (float dx : {-7.0f, 0.0f, 7.0f}) {
            FillCircle(c, 128.0f + dx, crownY + 8.0f, 5.0f, Rgb{112, 78, 34});
            FillCircle(c, 127.0f + dx, crownY + 7.0f, 2.0f, Rgb{150, 112, 56});
        }
    }
    // Both calls must use the same key as the canvas background. Composite later treats a pixel
    // with no channel above 0.5 as empty, so painted parts have to stay distinguishable from
    // black.
    AvoidKey(c, kBlack);
    FlattenOnKey(c, kBlack, false);
    return c;
}

// ---------------------------------------------------------------------------------------
// House: front wall with door (top-right quarter), side wall (bottom-left quarter), roof
// (u 0.25-0.5, v 0-0.25). A quarter of 256 x 256 covers a wall of 1200 x 800.

Rgb Plaster(int x, int y) {
    // The noise is sampled at canvas coordinates, not wall coordinates, so plaster runs on without
    // a seam between areas filled by separate calls.
    float n = Fbm(x / 40.0f, y / 40.0f, 4, 701u);
    float fine = ValueNoise(x * 0.7f, y * 0.7f, 703u);
    Rgb base = Mix(Rgb{222, 196, 156}, Rgb{196, 164, 120}, 0.5f + 0.5f * n);
    return Scale(base, 0.96f + 0.05f * fine);
}

void FillPlaster(Canvas& c, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            c.Set(x, y, Plaster(x, y));
        }
    }
}

// Wall of a 256 x 256 quarter at (qx, qy): plaster, a dusty plinth and a parapet line.
void DrawWall(Canvas& c, int qx, int qy) {
    FillPlaster(c, qx, qy, qx + 256, qy + 256);
    for (int y = qy; y < qy + 256; ++y) {
        // The dirt starts 200 rows down the wall and grows towards its foot. At row 228 it is half
        // way, which mixes in 30 percent of the dust colour.
        float dirt = SmoothStep(qy + 200.0f, qy + 256.0f, static_cast<float>(y));
        for (int x = qx; x < qx + 256; ++x) {
            c.Set(x, y, Mix(c.Get(x, y), Rgb{170, 130, 90}, dirt * 0.6f));
        }
    }
    FillRect(c, qx, qy, qx + 256, qy + 10, Rgb{236, 214, 178});
    FillRect(c, qx, qy + 10, qx + 256, qy + 13, Rgb{168, 136, 100});
    // A crack or two.
    Rng rng(static_cast<uint64_t>(qx * 7 + qy));
    // The seed comes from the quarter's position, 1792 for the front wall and 256 for the side, so
    // each wall keeps its own crack from run to run. Eight pieces of 6 to 12 rows end it 68 to 116
    // rows below the wall's top. Doors and windows must be drawn after the wall to cover it.
    float x = qx + rng.Range(150.0f, 230.0f);
    float y = qy + 20.0f;
    for (int k = 0; k < 8; ++k) {
        float nx = x + rng.Range(-9.0f, 9.0f);
        float ny = y + rng.Range(6.0f, 12.0f);
        ThickLine(c, x, y, nx, ny, 1.3f, Rgb{140, 110, 80});
        x = nx;
        y = ny;
    }
}

// x0, y0, w and h describe the dark opening alone. The frame adds 4 pixels all round and each
// shutter another w / 2 at the sides, so a window 44 wide takes up 96 columns.
void DrawWindow(Canvas& c, int x0, int y0, int w, int h) {
    FillRect(c, x0 - 4, y0 - 4, x0 + w + 4, y0 + h + 4, Rgb{150, 118, 84});
    FillRect(c, x0, y0, x0 + w, y0 + h, Rgb{44, 34, 30});
    // Blue shutters folded open.
    FillRect(c, x0 - 4 - w / 2, y0, x0 - 4, y0 + h, Rgb{46, 104, 136});
    FillRect(c, x0 + w + 4, y0, x0 + w + 4 + w / 2, y0 + h, Rgb{46, 104, 136});
    for (int k = 1; k < 4; ++k) {
        int yy = y0 + k * h / 4;
        FillRect(c, x0 - 4 - w / 2, yy, x0 - 4, yy + 2, Rgb{30, 76, 100});
        FillRect(c, x0 + w + 4, yy, x0 + w + 4 + w / 2, yy + 2, Rgb{30, 76, 100});
    }
}

bool WriteHouse(const std::string& folder) {
    Canvas c(512, 512, Rgb{});
    // Plaster goes everywhere first, so parts that get no wall or roof of their own still have a
    // plain surface.
    FillPlaster(c, 0, 0, 512, 512);
    // Front wall with the door.
    DrawWall(c, 256, 0);
    FillRect(c, 256 + 40, 100, 256 + 104, 256, Rgb{120, 86, 56});
    FillRect(c, 256 + 46, 106, 256 + 98, 256, Rgb{52, 112, 140});
    for (int k = 0; k < 4; ++k) {
        int x = 256 + 46 + k * 13;
        FillRect(c, x, 106, x + 2, 256, Rgb{36, 84, 108});
    }
    FillCircle(c, 256 + 88.0f, 186.0f, 3.0f, Rgb{214, 180, 90});
    FillRect(c, 256 + 36, 92, 256 + 108, 100, Rgb{110, 80, 52});
    DrawWindow(c, 256 + 160, 86, 44, 52);
    // Side wall with a small window.
    DrawWall(c, 0, 256);
    DrawWindow(c, 100, 256 + 90, 40, 44);
    // Roof: a flat top with a raised rim and a water tank.
    for (int y = 0; y < 128; ++y) {
        for (int x = 128; x < 256; ++x) {
            c.Set(x, y, Scale(Plaster(x, y), 1.06f));
        }
    }
    // Each pass draws a one-pixel outline one step further in, giving a rim six pixels wide inside
    // the 128 x 128 roof area.
    for (int k = 0; k < 6; ++k) {
        FillRect(c, 128 + k, k, 256 - k, k + 1, Rgb{176, 146, 108});
        FillRect(c, 128 + k, 127 - k, 256 - k, 128 - k, Rgb{176, 146, 108});
        FillRect(c, 128 + k, k, 129 + k, 128 - k, Rgb{176, 146, 108});
        FillRect(c, 255 - k, k, 256 - k, 128 - k, Rgb{176, 146, 108});
    }
    // The smaller, paler disc is shifted up and left, leaving a dark crescent at the lower right
    // that makes the tank look round.
    FillCircle(c, 215.0f, 40.0f, 14.0f, Rgb{90, 92, 96});
    FillCircle(c, 213.0f, 38.0f, 10.0f, Rgb{140, 142, 146});
    LiftBlacks(c, 12.0f);
    return WriteJpeg(c, folder + "/haus.jpg", 90);
}

// ---------------------------------------------------------------------------------------
// Gate posts: left half for the shaded faces, right half for the lit ones; red and white
// bands up a 1000-unit post with a gold cap.

bool WritePost(const std::string& folder) {
    Canvas c(256, 512, Rgb{});
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 256; ++x) {
            bool lit = x >= 128;
            // The 472 rows below the cap divide exactly into eight bands of 59. Band 0, rows 40 to
            // 98, is red and band 7 at the foot is white. Changing the cap height needs a new band
            // height to keep the last band whole.
            int band = (y - 40) / 59;
            Rgb colour = (y < 40)     ? Rgb{226, 180, 60}
                         : (band % 2) ? Rgb{236, 232, 222}
                                      : Rgb{196, 34, 30};
            // u starts again at column 128, so each half gets its own rounding, from 0.9 at the
            // edges to 1.0 in the middle.
            float u = (x % 128) / 127.0f;
            float shade = (lit ? 1.0f : 0.72f) * (0.9f + 0.1f * std::sin(u * kPi));
            shade *= 0.96f + 0.04f * ValueNoise(x / 6.0f, y / 6.0f, 801u);
            c.Set(x, y, Scale(colour, shade));
        }
    }
    // Corner edges.
    for (int x : {0, 1, 126, 127, 128, 129, 254, 255}) {
        for (int y = 0; y < 512; ++y) {
            c.Set(x, y, Scale(c.Get(x, y), 0.7f));
        }
    }
    LiftBlacks(c, 12.0f);
    return WriteJpeg(c, folder + "/pfosten.jpg", 90);
}

// ---------------------------------------------------------------------------------------
// Boundary wall: sandstone blocks, tiling along the wall.

Rgb Sandstone(int x, int y, int block) {
    // A fresh generator seeded by the block number gives every pixel of a block the same tone
    // without a table.
    Rng rng(static_cast<uint64_t>(block) * 977u + 5u);
    float tone = rng.Range(-0.08f, 0.08f);
    // The noise periods fit the picture: 256 / 16 is 16 and 256 / 4 is 64, so the grain repeats
    // after 256 pixels and the texture tiles.
    float n = TiledNoise(x / 16.0f, y / 16.0f, 16, 901u) * 0.05f +
              TiledNoise(x / 4.0f, y / 4.0f, 64, 903u) * 0.04f;
    return Scale(Rgb{204, 166, 118}, 1.0f + tone + n);
}

bool WriteWallFace(const std::string& folder) {
    Canvas c(256, 256, Rgb{});
    constexpr int kRowHeight = 64;
    constexpr int kBlockLength = 64;
    for (int y = 0; y < 256; ++y) {
        int row = y / kRowHeight;
        int offset = (row % 2) * kBlockLength / 2;
        for (int x = 0; x < 256; ++x) {
            // Odd rows shift by half a block, and the wrap joins the halves cut by the picture's
            // edges. In row 1, columns 0 and 240 give xs 32 and 16, both block 8, so the two
            // halves share one tone when the texture repeats.
            int xs = (x + offset) % 256;
            int block = row * 8 + xs / kBlockLength;
            bool mortar = (y % kRowHeight) < 3 || (xs % kBlockLength) < 2;
            Rgb colour = mortar ? Rgb{150, 120, 86} : Sandstone(x, y, block);
            // Each block lit from above: a bright top edge and a shaded foot.
            int inRow = y % kRowHeight;
            if (!mortar) {
                // Mortar takes the first three rows, so the bright edge covers rows 3 to 7 of a
                // block and the shaded foot rows 57 to 63.
                colour = Scale(colour, inRow < 8 ? 1.1f : (inRow > kRowHeight - 8 ? 0.86f : 1.0f));
            }
            // Sand blown against the foot of the wall.
            colour = Mix(colour, Rgb{214, 178, 124}, SmoothStep(200.0f, 256.0f, y + 0.0f) * 0.7f);
            c.Set(x, y, colour);
        }
    }
    LiftBlacks(c, 12.0f);
    return WriteJpeg(c, folder + "/mauer2.jpg", 90);
}

bool WriteWallTop(const std::string& folder) {
    Canvas c(256, 256, Rgb{});
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Cap slabs across the wall; the game shows rows 128..255.
            int slab = x / 32;
            bool joint = (x % 32) < 2 || (y % 128) < 3;
            // Adding 50 keeps the slab seeds, 50 to 57, apart from the wall's block numbers, which
            // go up to 27.
            Rgb colour = joint ? Rgb{150, 120, 86} : Scale(Sandstone(x, y, slab + 50), 1.08f);
            c.Set(x, y, colour);
        }
    }
    LiftBlacks(c, 12.0f);
    return WriteJpeg(c, folder + "/mauer.jpg", 90);
}

// ---------------------------------------------------------------------------------------
// Dust puff: soft, sand coloured, with its own alpha.

bool WriteDust(const std::string& folder) {
    constexpr int kSize = 128;
    Canvas c(kSize, kSize, kBlack, 0.0f);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float dx = (x + 0.5f) / kSize * 2.0f - 1.0f;
            float dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            float n = Fbm(dx * 2.5f + 4.0f, dy * 2.5f + 4.0f, 4, 1001u);
            // The edges are given in falling order, so density is full near the centre and fades
            // to nothing at the rim. Adding noise to the radius makes the outline ragged.
            float density = SmoothStep(1.0f, 0.15f, r + 0.25f * n) * (0.8f + 0.2f * n);
            float alpha = std::round(Clamp01(density) * 190.0f);
            // Skipped pixels keep the canvas's initial black with zero alpha.
            if (alpha < 1.0f) {
                continue;
            }
            float light = 1.0f - 0.12f * dy + 0.06f * n;
            c.Set(x, y, Scale(Rgb{214, 186, 142}, light), alpha);
        }
    }
    return WriteBmp32(c, folder + "/staub.bmp");
}

// ---------------------------------------------------------------------------------------
// Start picture: the desert at the road's edge, the game's name and how to begin.

void Composite(Canvas& dst, const Canvas& src, float x0, float y0, float scale) {
    // Scales by nearest pixel, walking the target and looking back into the source, so enlarging
    // leaves no gaps. A palm of 256 at scale 1.7 becomes 435 wide. The source must be keyed on
    // black, since its own alpha is not read.
    int w = static_cast<int>(src.width * scale);
    int h = static_cast<int>(src.height * scale);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sx = std::min(src.width - 1, static_cast<int>(x / scale));
            int sy = std::min(src.height - 1, static_cast<int>(y / scale));
            Rgb p = src.Get(sx, sy);
            float a = std::max({p.r, p.g, p.b}) > 0.5f ? 1.0f : 0.0f;
            dst.Blend(static_cast<int>(x0) + x, static_cast<int>(y0) + y, p, a);
        }
    }
}

bool WriteStartPicture(const std::string& folder) {
    constexpr int kW = 1024;
    constexpr int kH = 768;
    Canvas c(kW, kH, Rgb{});
    constexpr float kHorizon = 430.0f;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Rgb colour;
            if (y < kHorizon) {
                float t = y / kHorizon;
                // The power holds the blue high up and brings the pale colour in late: half way
                // down to the horizon only about 22 percent is mixed in.
                colour = Mix(Rgb{56, 100, 178}, Rgb{226, 206, 176}, std::pow(t, 2.2f));
                float sun = std::hypot(x - 800.0f, y - 150.0f);
                colour = Mix(colour, Rgb{255, 240, 205}, Clamp01(std::exp(-sun / 90.0f) * 0.9f));
                colour = Mix(colour, Rgb{255, 252, 240}, SmoothStep(34.0f, 30.0f, sun));
            } else {
                colour = Rgb{214, 176, 120};
            }
            c.Set(x, y, colour);
        }
    }
    // Dune ridges, far to near: paler and bluer far away, warm and shaded near.
    for (int layer = 0; layer < 4; ++layer) {
        // Each layer fills from its ridge to the bottom edge, so the far-to-near order lets nearer
        // dunes hide farther ones. The base drops from 404 to 560 while haze falls from 0.6 to
        // 0.06.
        float base = kHorizon - 26.0f + layer * 52.0f;
        float amp = 30.0f + layer * 26.0f;
        float haze = 0.6f - layer * 0.18f;
        for (int x = 0; x < kW; ++x) {
            float ridge =
                base - amp * (0.5f + 0.5f * Fbm(x / (260.0f + layer * 90.0f), layer * 3.7f, 3,
                                                1101u + static_cast<uint32_t>(layer)));
            for (int y = std::max(0, static_cast<int>(ridge)); y < kH; ++y) {
                float depth = (y - ridge) / 140.0f;
                float slope = Fbm(x / 120.0f, y / 60.0f + layer, 2, 1201u);
                Rgb sand =
                    Mix(Rgb{236, 200, 146}, Rgb{186, 136, 84}, Clamp01(depth + 0.3f * slope));
                sand = Mix(sand, Rgb{218, 200, 178}, Clamp01(haze));
                // Softens the ridge line: a ridge at 400.3 gives row 400 a cover of 0.7 and the
                // rows below it full cover.
                float cover = Clamp01(y + 1.0f - ridge);
                c.Blend(x, y, sand, cover);
            }
        }
    }
    // The road running off into the dunes.
    for (int y = 470; y < kH; ++y) {
        // t runs from 0 at the far end to nearly 1 at the bottom row. Half the width grows from 6
        // to about 335 while the centre swings from column 560 to 470, slowing as it comes nearer.
        float t = (y - 470.0f) / (kH - 470.0f);
        float centre = 470.0f + 90.0f * (1.0f - t) * (1.0f - t);
        float half = 6.0f + 330.0f * t;
        for (int x = static_cast<int>(centre - half - 2); x <= static_cast<int>(centre + half + 2);
             ++x) {
            float u = (x + 0.5f - centre) / half;
            float cover = Clamp01(half + 0.5f - std::fabs(x + 0.5f - centre));
            float rut = 0.0f;
            // The ruts sit at fixed fractions of the half width, so they close up with the road in
            // the distance.
            for (float r : {-0.45f, -0.18f, 0.18f, 0.45f}) {
                rut = std::max(rut, SmoothStep(0.05f, 0.015f, std::fabs(u - r)));
            }
            Rgb road = Mix(Rgb{164, 128, 90}, Rgb{120, 92, 66}, rut * 0.7f);
            c.Blend(x, y, road, cover);
        }
    }
    // Palms at the roadside.
    Canvas palm = DrawPalm(false, 41u);
    Canvas small = DrawPalm(true, 43u);
    Composite(c, palm, 70.0f, 230.0f, 1.7f);
    Composite(c, palm, 760.0f, 330.0f, 1.0f);
    Composite(c, small, 640.0f, 420.0f, 0.5f);
    // At this scale the palm is 371 wide and runs past the right edge of the picture.
    Composite(c, palm, 880.0f, 250.0f, 1.45f);

    TextStyle title;
    title.pointSize = 150;
    title.fill = {255, 244, 196};
    title.fillBottom = {236, 140, 36};
    title.outline = 6.0f;
    title.outlineColour = {48, 20, 8};
    title.shadow = 9.0f;
    // The lettering is drawn after the palms so that no frond covers it.
    DrawText(c, "Sabulor", kW / 2.0f, 200.0f, 0, title);
    TextStyle sub;
    sub.pointSize = 30;
    sub.fill = {255, 250, 236};
    sub.fillBottom = {250, 226, 180};
    sub.outline = 3.0f;
    sub.outlineColour = {48, 20, 8};
    DrawText(c, "DESERT RALLY AGAINST THE CLOCK", kW / 2.0f, 305.0f, 0, sub);
    TextStyle press;
    press.pointSize = 40;
    press.fill = {255, 255, 255};
    press.fillBottom = {255, 230, 150};
    press.outline = 3.5f;
    press.outlineColour = {20, 12, 8};
    press.shadow = 4.0f;
    DrawText(c, "Press Space", kW / 2.0f, 700.0f, 0, press);
    LiftBlacks(c, 10.0f);
    return WriteJpeg(c, folder + "/start.jpg", 90);
}

}  // namespace

bool WriteScenery(const std::string& folder) {
    // The palms are stored as bitmaps because lossy JPEG would disturb the exact black that marks
    // transparency.
    bool ok = WriteBmp24(DrawPalm(false, 17u), folder + "/palme.bmp");
    // The call stands before ok in each line, so a failed picture does not stop the remaining ones
    // from being written.
    ok = WriteBmp24(DrawPalm(true, 19u), folder + "/palme2.bmp") && ok;
    ok = WriteHouse(folder) && ok;
    ok = WritePost(folder) && ok;
    ok = WriteWallFace(folder) && ok;
    ok = WriteWallTop(folder) && ok;
    ok = WriteDust(folder) && ok;
    ok = WriteStartPicture(folder) && ok;
    return ok;
}

}  // namespace assetgen
