// Tests of the CPU drawer: the SSE2 and portable bilinear and nearest paths give the same bytes
// and the right ones, perspective texturing stays within 1/8 texel (or 1/8 of a pixel's step
// where a pixel steps more than a texel), the banded threads draw the picture of drawing every
// quad in order, and the CPU path (chosen or picked by "auto" on a software OpenGL) never maps
// OpenGL or LLVM into the game's process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/raster.h"
#include "platform/drawer.h"
#include "platform/platform.h"

namespace {

using platform::Vertex;
using platform::cpu::TexelView;

uint32_t Lcg(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// Channel c (0 b, 1 g, 2 r, 3 a) of a 0xAARRGGBB pixel.
int Channel(uint32_t p, int c) {
    return static_cast<int>((p >> (8 * c)) & 255);
}

TEST(CpuRaster, BilinearPathsAgreeAndMatchTheExactWeights) {
    struct Case {
        const char* name;
        int width, height;
        float lo, hi;  // coordinate range in texels
    };
    const Case cases[] = {
        {"inside a big texture", 64, 64, 0.0f, 64.0f},
        {"repeating, negative and far", 5, 3, -1000.0f, 1000.0f},
        {"one texel", 1, 1, -3.0f, 3.0f},
        {"one row", 256, 1, -10.0f, 300.0f},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(platform::cpu::TiledSize(c.width, c.height));
        for (uint32_t& t : texels) {
            t = Lcg(seed) | (Lcg(seed) << 24);
        }
        const TexelView view{texels.data(), c.width, c.height};
        float s[platform::cpu::kRun];
        float t[platform::cpu::kRun];
        for (int round = 0; round < 50; ++round) {
            for (int k = 0; k < platform::cpu::kRun; ++k) {
                const float range = c.hi - c.lo;
                s[k] = c.lo + range * static_cast<float>(Lcg(seed) % 100000) / 100000.0f;
                t[k] = c.lo + range * static_cast<float>(Lcg(seed) % 100000) / 100000.0f;
                if (k % 8 == 0) {
                    s[k] = std::floor(s[k]) + 0.5f;  // texel centres give the texel itself
                    t[k] = std::floor(t[k]) + 0.5f;
                }
            }
            uint32_t fast[platform::cpu::kRun];
            uint32_t portable[platform::cpu::kRun];
            platform::cpu::SampleBilinear(view, s, t, platform::cpu::kRun, fast);
            platform::cpu::SampleBilinearScalar(view, s, t, platform::cpu::kRun, portable);
            for (int k = 0; k < platform::cpu::kRun; ++k) {
                ASSERT_EQ(fast[k], portable[k]) << c.name << " at " << s[k] << ", " << t[k];
                // The exact bilinear value, repeating at the edges.
                const double fs = static_cast<double>(s[k]) - 0.5;
                const double ft = static_cast<double>(t[k]) - 0.5;
                const double x0 = std::floor(fs);
                const double y0 = std::floor(ft);
                const double ax = fs - x0;
                const double ay = ft - y0;
                auto texel = [&](double x, double y) {
                    const int ix = ((static_cast<int>(x) % c.width) + c.width) % c.width;
                    const int iy = ((static_cast<int>(y) % c.height) + c.height) % c.height;
                    return texels[platform::cpu::TexelIndex(c.width, ix, iy)];
                };
                for (int ch = 0; ch < 4; ++ch) {
                    const double exact = (1 - ax) * (1 - ay) * Channel(texel(x0, y0), ch) +
                                         ax * (1 - ay) * Channel(texel(x0 + 1, y0), ch) +
                                         (1 - ax) * ay * Channel(texel(x0, y0 + 1), ch) +
                                         ax * ay * Channel(texel(x0 + 1, y0 + 1), ch);
                    EXPECT_NEAR(Channel(fast[k], ch), exact, 3.0) << c.name << " channel " << ch;
                }
            }
        }
    }
}

// Stepped segments on a texture: along a texel row, across the texture inside it, and
// repeating off it in both directions, on wide and packed storage.
struct SteppedCase {
    const char* name;
    int width, height;
    bool packed;
    bool upright;       // dt 0
    int32_t lo, hi;     // start coordinates, fixed point
    int32_t stepLimit;  // |ds|, |dt| below this
};

constexpr int32_t kOne = platform::cpu::kFixedOne;
const SteppedCase kSteppedCases[] = {
    {"upright, power of two, repeating", 64, 32, false, true, -200 * kOne, 200 * kOne, 3 * kOne},
    {"upright, odd width, inside", 37, 5, false, true, kOne, 6 * kOne, kOne / 3},
    {"upright, odd width, repeating", 37, 5, true, true, -90 * kOne, 90 * kOne, 2 * kOne},
    {"turned, inside", 40, 24, false, false, 8 * kOne, 16 * kOne, kOne / 8},
    {"turned, inside, packed", 256, 128, true, false, 40 * kOne, 80 * kOne, kOne},
    {"turned, repeating, odd", 13, 7, true, false, -70 * kOne, 70 * kOne, 5 * kOne},
    {"one texel", 1, 1, false, false, -3 * kOne, 3 * kOne, kOne},
};

// A case's texture: random texels (wide, the reference) and, for a packed case, their packed
// copy, which the view reads.
struct SteppedTexture {
    std::vector<uint32_t> wide;
    std::vector<uint32_t> packed;
    TexelView view;

    SteppedTexture(const SteppedCase& c, uint32_t& seed)
        : wide(platform::cpu::TiledSize(c.width, c.height)),
          packed((platform::cpu::PackedBytes(c.width, c.height) + 3) / 4) {
        for (uint32_t& t : wide) {
            t = Lcg(seed) | (c.packed ? 0xFF000000u : (Lcg(seed) << 24));
        }
        auto* bytes = reinterpret_cast<uint8_t*>(packed.data());
        for (size_t i = 0; i < wide.size(); ++i) {
            bytes[i * 3] = static_cast<uint8_t>(wide[i]);
            bytes[i * 3 + 1] = static_cast<uint8_t>(wide[i] >> 8);
            bytes[i * 3 + 2] = static_cast<uint8_t>(wide[i] >> 16);
        }
        view = TexelView{c.packed ? packed.data() : wide.data(), c.width, c.height, c.packed};
    }
};

// Fills segments with random ones of the case; returns their pixels.
int SteppedSegments(const SteppedCase& c, uint32_t& seed, platform::cpu::Segment* segments,
                    int count) {
    auto step = [&] {
        return static_cast<int32_t>(Lcg(seed) % static_cast<uint32_t>(2 * c.stepLimit)) -
               c.stepLimit;
    };
    int total = 0;
    for (int g = 0; g < count; ++g) {
        platform::cpu::Segment& seg = segments[g];
        seg.n = 1 + static_cast<int>(Lcg(seed) % 11);  // tails and whole fours
        seg.s = c.lo + static_cast<int32_t>(Lcg(seed) % static_cast<uint32_t>(c.hi - c.lo));
        seg.t = c.lo + static_cast<int32_t>(Lcg(seed) % static_cast<uint32_t>(c.hi - c.lo));
        seg.ds = step();
        seg.dt = c.upright ? 0 : step();
        if (c.lo >= 0) {
            // Inside the texture: the last pixel must stay in it too.
            const int64_t s1 = int64_t{seg.s} + int64_t{seg.n - 1} * seg.ds;
            const int64_t t1 = int64_t{seg.t} + int64_t{seg.n - 1} * seg.dt;
            if (s1 < kOne || s1 >= int64_t{c.width - 1} * kOne) {
                seg.ds = 0;
            }
            if (t1 < kOne || t1 >= int64_t{c.height - 1} * kOne) {
                seg.dt = 0;
            }
        }
        total += seg.n;
    }
    return total;
}

TEST(CpuRaster, NearestPathsPickTheTexelUnderEachPixel) {
    uint32_t seed = 5;
    for (const SteppedCase& c : kSteppedCases) {
        const SteppedTexture texture(c, seed);
        for (int round = 0; round < 40; ++round) {
            platform::cpu::Segment segments[6];
            const int total = SteppedSegments(c, seed, segments, 6);
            std::vector<uint32_t> fast(static_cast<size_t>(total));
            std::vector<uint32_t> portable(static_cast<size_t>(total));
            platform::cpu::SampleNearest(texture.view, segments, 6, fast.data());
            platform::cpu::SampleNearestScalar(texture.view, segments, 6, portable.data());
            int at = 0;
            for (const platform::cpu::Segment& seg : segments) {
                for (int k = 0; k < seg.n; ++k, ++at) {
                    const int64_t s = int64_t{seg.s} + int64_t{k} * seg.ds;
                    const int64_t t = int64_t{seg.t} + int64_t{k} * seg.dt;
                    const int64_t x = ((s >> 16) % c.width + c.width) % c.width;
                    const int64_t y = ((t >> 16) % c.height + c.height) % c.height;
                    const uint32_t texel = texture.wide[platform::cpu::TexelIndex(
                        c.width, static_cast<int>(x), static_cast<int>(y))];
                    ASSERT_EQ(fast[static_cast<size_t>(at)], texel)
                        << c.name << ", pixel " << k << " at " << s << ", " << t;
                    ASSERT_EQ(portable[static_cast<size_t>(at)], texel) << c.name;
                }
            }
        }
    }
}

TEST(CpuRaster, BilinearPathsAgreeOnSteppedSegments) {
    // The portable path is held to the exact weights above; here the SSE2 path's runs of
    // stepped pixels (two and four at a time, inside the texture or repeating) must give its
    // bytes.
    uint32_t seed = 9;
    for (const SteppedCase& c : kSteppedCases) {
        const SteppedTexture texture(c, seed);
        for (int round = 0; round < 40; ++round) {
            platform::cpu::Segment segments[6];
            const int total = SteppedSegments(c, seed, segments, 6);
            std::vector<uint32_t> fast(static_cast<size_t>(total));
            std::vector<uint32_t> portable(static_cast<size_t>(total));
            platform::cpu::SampleBilinear(texture.view, segments, 6, fast.data());
            platform::cpu::SampleBilinearScalar(texture.view, segments, 6, portable.data());
            for (int k = 0; k < total; ++k) {
                ASSERT_EQ(fast[static_cast<size_t>(k)], portable[static_cast<size_t>(k)])
                    << c.name << ", pixel " << k;
            }
        }
    }
}

TEST(CpuRaster, BlendPathsAgreeWithTheExactMix) {
    uint32_t seed = 11;
    std::vector<uint32_t> src(1000), dst(1000), fast(1000), portable(1000);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = Lcg(seed) | (Lcg(seed) << 24);
        dst[i] = Lcg(seed) | 0xFF000000u;
    }
    src[0] = (src[0] & 0xFFFFFFu) | 0xFF000000u;  // opaque and clear texels
    src[1] &= 0xFFFFFFu;
    platform::cpu::BlendOver(src.data(), dst.data(), fast.data(), 999);  // an odd count
    platform::cpu::BlendOverScalar(src.data(), dst.data(), portable.data(), 999);
    for (int i = 0; i < 999; ++i) {
        ASSERT_EQ(fast[i], portable[i]) << i;
        const double a = Channel(src[i], 3) / 255.0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(Channel(fast[i], c), Channel(src[i], c) * a + Channel(dst[i], c) * (1 - a),
                        0.51);
        }
    }
    EXPECT_EQ(fast[0], src[0]);
    EXPECT_EQ(fast[1], dst[1]);
}

// A CPU drawer without a window and a texture whose texel (x, y) has red x and green y.
struct Headless {
    std::unique_ptr<platform::Drawer> drawer;
    unsigned coordinates = 0;
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    Headless() {
        std::string error;
        drawer = platform::OpenCpuDrawer(nullptr, kWidth, kHeight, error);
        std::vector<uint8_t> rgba(256 * 256 * 4);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * 256 + x) * 4];
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 0;
                p[3] = 255;
            }
        }
        coordinates = drawer->NewTexture();
        drawer->UploadTexture(coordinates, 256, 256, rgba.data());
    }

    std::vector<uint8_t> Read() {
        std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        drawer->ReadFrame(false, 0, 0, kWidth, kHeight, rgba.data());
        return rgba;
    }
};

Vertex Corner(float x, float y, float w, float u, float v) {
    Vertex corner;
    corner.x = x;
    corner.y = y;
    corner.w = w;
    corner.u = u;
    corner.v = v;
    return corner;
}

TEST(CpuDrawer, PerspectiveTexturingIsWithinAnEighthOfATexelOrOfAPixelsStep) {
    Headless h;
    ASSERT_NE(h.drawer, nullptr);
    // A road going away: the far edge at a quarter of the near edge's depth, and one turned.
    struct Case {
        const char* name;
        Vertex corners[4];
    };
    const Case cases[] = {
        {"trapezoid",
         {Corner(400, 100, 4, 0, 0), Corner(624, 100, 4, 1, 0), Corner(1000, 700, 1, 1, 1),
          Corner(24, 700, 1, 0, 1)}},
        {"turned, depth on one side",
         {Corner(100, 50, 1, 0, 0), Corner(900, 200, 6, 1, 0), Corner(800, 600, 6, 1, 1),
          Corner(150, 740, 1, 0, 1)}},
    };
    for (const Case& c : cases) {
        h.drawer->Clear(0);
        h.drawer->PushQuad(h.coordinates, 0, false, c.corners);
        const std::vector<uint8_t> frame = h.Read();
        int checked = 0;
        for (int y = 0; y < Headless::kHeight; ++y) {
            for (int x = 0; x < Headless::kWidth; ++x) {
                // Barycentric position in the screen triangle 1-2-3 or 1-3-4 holding the
                // pixel centre, well inside it; then the perspective-correct coordinates.
                const double px = x + 0.5, py = y + 0.5;
                for (const int* tri : {(const int[]){0, 1, 2}, (const int[]){0, 2, 3}}) {
                    const Vertex& a = c.corners[tri[0]];
                    const Vertex& b = c.corners[tri[1]];
                    const Vertex& d = c.corners[tri[2]];
                    const double det = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
                    const double l1 = ((px - a.x) * (d.y - a.y) - (d.x - a.x) * (py - a.y)) / det;
                    const double l2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / det;
                    const double l0 = 1.0 - l1 - l2;
                    if (l0 < 0.01 || l1 < 0.01 || l2 < 0.01) {
                        continue;
                    }
                    // The exact coordinates at column px + dx of the row (the same plane).
                    auto exact = [&](double dx, double* s, double* t) {
                        const double m1 = l1 + dx * (d.y - a.y) / det;
                        const double m2 = l2 - dx * (b.y - a.y) / det;
                        const double m0 = 1.0 - m1 - m2;
                        const double iw = m0 / a.w + m1 / b.w + m2 / d.w;
                        *s = 256.0 * (m0 * a.u / a.w + m1 * b.u / b.w + m2 * d.u / d.w) / iw;
                        *t = 256.0 * (m0 * a.v / a.w + m1 * b.v / b.w + m2 * d.v / d.w) / iw;
                    };
                    double s = 0.0, t = 0.0;
                    exact(0.0, &s, &t);
                    // Texels a pixel steps along the row, at most, within a chunk either side.
                    double step = 0.0;
                    for (const double dx : {-16.0, 16.0}) {
                        double s2 = 0.0, t2 = 0.0;
                        exact(dx, &s2, &t2);
                        step = std::max({step, std::fabs(s2 - s) / 16.0, std::fabs(t2 - t) / 16.0});
                    }
                    const uint8_t* p = &frame[(static_cast<size_t>(y) * Headless::kWidth + x) * 4];
                    // The texel drawn holds the exact coordinate, give or take 1/8 texel, or
                    // 1/8 of the step where a pixel steps more than a texel.
                    const double slack = std::max(0.125, 0.125 * step);
                    ASSERT_LT(std::fabs(p[0] + 0.5 - s), 0.5 + slack)
                        << c.name << " " << x << "," << y << " step " << step;
                    ASSERT_LT(std::fabs(p[1] + 0.5 - t), 0.5 + slack)
                        << c.name << " " << x << "," << y << " step " << step;
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 100000) << c.name;
    }
}

TEST(CpuDrawer, BandedDrawingGivesThePictureOfDrawingEveryQuadInOrder) {
    Headless h;
    ASSERT_NE(h.drawer, nullptr);
    // A keyed texture: a clear hole in the middle.
    std::vector<uint8_t> keyed(32 * 32 * 4, 200);
    for (int y = 8; y < 24; ++y) {
        for (int x = 8; x < 24; ++x) {
            std::fill_n(&keyed[(static_cast<size_t>(y) * 32 + x) * 4], 4, uint8_t{0});
        }
    }
    const unsigned holed = h.drawer->NewTexture();
    h.drawer->UploadTexture(holed, 32, 32, keyed.data());
    // A cockpit: clear at the top, a see-through band, then opaque texels of many colours with
    // a clear window and a few texels just short of opaque in them. The parts wholly opaque
    // hide what lies behind (the scene is not drawn there); the rest must still be blended over
    // it.
    constexpr int kSide = 128;
    std::vector<uint8_t> cockpitTexels(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &cockpitTexels[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 2);
            p[2] = static_cast<uint8_t>(x ^ y);
            const bool window = x >= 40 && x < 88 && y >= 80 && y < 100;
            p[3] = y < 40 ? 0 : y < 56 ? 128 : window ? 0 : (x * 7 + y * 3) % 97 == 0 ? 254 : 255;
        }
    }
    const unsigned cockpit = h.drawer->NewTexture();
    h.drawer->UploadTexture(cockpit, kSide, kSide, cockpitTexels.data());
    auto scene = [&](int quads) {
        uint32_t seed = 99;
        h.drawer->Clear(0x203040);
        for (int i = 0; i < quads; ++i) {
            const float x = static_cast<float>(Lcg(seed) % 1200) - 100.0f;
            const float y = static_cast<float>(Lcg(seed) % 900) - 100.0f;
            const float size = 10.0f + static_cast<float>(Lcg(seed) % 300);
            const float far = 1.0f + static_cast<float>(Lcg(seed) % 4);
            const int kind = static_cast<int>(Lcg(seed) % 4);
            Vertex corners[4] = {Corner(x, y, 1, 0, 0), Corner(x + size, y + 5, far, 2, 0),
                                 Corner(x + size, y + size, far, 2, 2),
                                 Corner(x - 7, y + size, 1, 0, 2)};
            for (Vertex& v : corners) {
                v.a = kind == 2 ? 100 : 255;
                v.g = kind == 3 ? 128 : 255;
            }
            h.drawer->PushQuad(kind == 1 ? holed : h.coordinates, static_cast<int>(Lcg(seed) % 2),
                               kind != 0, corners);
            if (i % 500 == 499) {
                // Reading draws the queue: stamps of that drawing must not hide later quads.
                uint8_t pixel[4] = {};
                h.drawer->ReadFrame(false, 0, 0, 1, 1, pixel);
            }
        }
    };
    // Blended quads over the scene, drawn after it as the cockpit and its parts are.
    struct Layer {
        unsigned texture;
        int filtering;
        bool blend;
        uint8_t alpha, green;  // the corners' tint
        Vertex corners[4];
    };
    const Layer cockpitLayers[] = {
        // The cockpit, as wide as the screen, nearest texels.
        {cockpit,
         0,
         true,
         255,
         255,
         {Corner(0, 200, 1, 0, 0), Corner(1024, 200, 1, 1, 0), Corner(1024, 768, 1, 1, 1),
          Corner(0, 768, 1, 0, 1)}},
        // A wheel: turned, bilinear, tinted in colour alone.
        {cockpit,
         1,
         true,
         255,
         160,
         {Corner(300, 350, 1, 0, 0), Corner(700, 420, 1, 1, 0), Corner(640, 760, 1, 1, 1),
          Corner(240, 690, 1, 0, 1)}},
        // The wheel's own art: turned, nearest texels, over the cockpit's window.
        {cockpit,
         0,
         true,
         255,
         255,
         {Corner(420, 150, 1, 0, 0), Corner(760, 230, 1, 1, 0), Corner(690, 560, 1, 1, 1),
          Corner(350, 480, 1, 0, 1)}},
        // An opaque needle over both, then a see-through cockpit that hides nothing.
        {h.coordinates,
         0,
         false,
         255,
         255,
         {Corner(480, 500, 1, 0, 0), Corner(560, 500, 1, 0.2f, 0), Corner(560, 520, 1, 0.2f, 0.1f),
          Corner(480, 520, 1, 0, 0.1f)}},
        {cockpit,
         0,
         true,
         150,
         255,
         {Corner(100, 0, 1, 0, 0), Corner(500, 0, 1, 1, 0), Corner(500, 400, 1, 1, 1),
          Corner(100, 400, 1, 0, 1)}},
        // In perspective, and one reaching far off the screen (clipped first).
        {cockpit,
         1,
         true,
         255,
         255,
         {Corner(600, 50, 3, 0, 0), Corner(1000, 50, 3, 1, 0), Corner(1020, 600, 1, 1, 1),
          Corner(580, 600, 1, 0, 1)}},
        {cockpit,
         0,
         true,
         255,
         255,
         {Corner(-20000, 100, 1, 0, 0), Corner(900, 100, 1, 1, 0), Corner(900, 300, 1, 1, 1),
          Corner(-20000, 300, 1, 0, 1)}},
        // A filled panel of one opaque colour, blended.
        {h.drawer->WhiteTexture(),
         0,
         true,
         255,
         90,
         {Corner(20, 20, 1, 0, 0), Corner(200, 20, 1, 1, 0), Corner(200, 120, 1, 1, 1),
          Corner(20, 120, 1, 0, 1)}},
    };
    auto cockpitScene = [&] {
        scene(400);
        for (const Layer& layer : cockpitLayers) {
            Vertex corners[4];
            for (int i = 0; i < 4; ++i) {
                corners[i] = layer.corners[i];
                corners[i].a = layer.alpha;
                corners[i].g = layer.green;
            }
            h.drawer->PushQuad(layer.texture, layer.filtering, layer.blend, corners);
        }
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"quads of every kind", [&] { scene(1500); }},
        {"a cockpit over the scene", cockpitScene},
    };
    for (const Case& c : cases) {
        h.drawer->SetReferenceDrawing(true);
        c.draw();
        const std::vector<uint8_t> inOrder = h.Read();
        h.drawer->SetReferenceDrawing(false);
        c.draw();
        const std::vector<uint8_t> banded = h.Read();
        size_t differing = 0;
        for (size_t i = 0; i < inOrder.size(); ++i) {
            differing += inOrder[i] != banded[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << c.name;
    }
}

// Libraries of OpenGL or of a software OpenGL mapped into this process.
std::string OpenGlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string found;
    for (const char* name : {"libGL", "libEGL", "libLLVM", "_dri.so", "libgallium"}) {
        maps.clear();
        maps.seekg(0);
        while (std::getline(maps, line)) {
            if (line.find(name) != std::string::npos) {
                found += line.substr(line.rfind(' ') + 1) + " ";
                break;
            }
        }
    }
    return found;
}

TEST(CpuDrawer, TheCpuPathNeverLoadsOpenGl) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(OpenGlMapped(), "");
    for (const char* choice : {"cpu", "auto"}) {
        platform::SetRendererChoice(choice);
        if (!platform::OpenDisplay(320, 200, "Sabulor test")) {
            FAIL() << "no display: " << platform::LastError();
        }
        if (platform::RendererName() != "CPU") {
            // Only a GPU makes "auto" take OpenGL.
            EXPECT_STREQ(choice, "auto");
            platform::CloseAll();
            continue;
        }
        platform::ClearScreen(0x0000FF);
        platform::BeginDrawing(platform::kScreen);
        platform::FillBox(10, 10, 50, 50, 0x00FF00);
        platform::SetTextColor(0xFFFFFF);
        platform::DrawText(10, 80, "CPU");
        platform::EndDrawing();
        platform::FlipBuffers();
        ASSERT_TRUE(platform::GrabScreen(5, 20, 20, 1, 1));
        platform::BeginDrawing(5);
        EXPECT_EQ(platform::ReadPixel(0, 0), 0x00FF00) << choice;
        platform::EndDrawing();
        EXPECT_EQ(OpenGlMapped(), "") << choice;
        platform::CloseAll();
    }
}

}  // namespace
