// Files drawn from the course: the heightmap, the terrain texture with the road, the oasis and
// baked sunlight, the HUD map of the world and the placement map of the track.
#include <algorithm>
#include <cmath>
#include <thread>

#include "art.h"
#include "assetgen.h"
#include "course.h"

namespace assetgen {

namespace {

// Painted at 4096 pixels (12.5 world units a texel) and written at half that size: 16 texels a
// cell keep the ruts readable while the game loads and samples a quarter of the pixels.
constexpr int kTextureSize = 4096;
constexpr int kWrittenSize = kTextureSize / 2;
constexpr float kTexel = kWorldSize / kTextureSize;

const Rgb kSandLight{226.0f, 190.0f, 136.0f};
const Rgb kSandDeep{196.0f, 146.0f, 92.0f};
const Rgb kRoadSand{158.0f, 124.0f, 88.0f};
const Rgb kRut{118.0f, 92.0f, 66.0f};
const Rgb kGrass{102.0f, 124.0f, 58.0f};
const Rgb kWater{48.0f, 104.0f, 112.0f};
const Rgb kWetSand{150.0f, 122.0f, 84.0f};

// Smooth unit normals at the heightmap samples, from the quantised heights the game uses.
struct NormalGrid {
    std::vector<float> nx;
    std::vector<float> ny;
    std::vector<float> nz;
};

float GridHeight(int xi, int zi) {
    xi = std::clamp(xi, 0, kGridCells);
    zi = std::clamp(zi, 0, kGridCells);
    const auto& red = HeightmapRed();
    float v = red[static_cast<size_t>(kGridCells - zi) * (kGridCells + 1) + xi];
    return std::ceil(v * kHeightScale / 255.0f);
}

const NormalGrid& Normals() {
    static const NormalGrid grid = [] {
        NormalGrid g;
        size_t n = static_cast<size_t>(kGridCells + 1) * (kGridCells + 1);
        g.nx.resize(n);
        g.ny.resize(n);
        g.nz.resize(n);
        for (int zi = 0; zi <= kGridCells; ++zi) {
            for (int xi = 0; xi <= kGridCells; ++xi) {
                float dx = (GridHeight(xi + 1, zi) - GridHeight(xi - 1, zi)) / (2.0f * kCellSize);
                float dz = (GridHeight(xi, zi + 1) - GridHeight(xi, zi - 1)) / (2.0f * kCellSize);
                float len = std::sqrt(dx * dx + dz * dz + 1.0f);
                size_t k = static_cast<size_t>(zi) * (kGridCells + 1) + xi;
                g.nx[k] = -dx / len;
                g.ny[k] = 1.0f / len;
                g.nz[k] = -dz / len;
            }
        }
        return g;
    }();
    return grid;
}

// Sunlight factor at a world point: soft Lambert over an ambient sky term.
float Light(float x, float z) {
    const NormalGrid& g = Normals();
    float fx = std::clamp(x / kCellSize, 0.0f, kGridCells - 0.001f);
    float fz = std::clamp(z / kCellSize, 0.0f, kGridCells - 0.001f);
    int i = static_cast<int>(fx);
    int j = static_cast<int>(fz);
    float tx = fx - i;
    float tz = fz - j;
    auto at = [&](const std::vector<float>& v) {
        size_t k00 = static_cast<size_t>(j) * (kGridCells + 1) + i;
        size_t k01 = k00 + kGridCells + 1;
        float top = v[k00] + (v[k00 + 1] - v[k00]) * tx;
        float bottom = v[k01] + (v[k01 + 1] - v[k01]) * tx;
        return top + (bottom - top) * tz;
    };
    SunDirection sun = Sun();
    float lambert = at(g.nx) * sun.x + at(g.ny) * sun.y + at(g.nz) * sun.z;
    return 0.52f + 0.62f * std::max(lambert, 0.0f);
}

float Hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// Slowly varying inputs of the ground colour, kept on a 50-unit lattice and interpolated.
struct Layer {
    float sandTone = 0.0f;   // 0 pale crest sand .. 1 deep hollow sand
    float warp = 0.0f;       // bends the wind ripples
    float edgeNoise = 0.0f;  // frays the road edge
    float patch = 0.0f;      // blotches on the packed road
    float wobble = 0.0f;     // sways the tyre ruts
    float light = 0.0f;      // baked sunlight
    float distance = 0.0f;   // from the road centre line
    float lateral = 0.0f;
};
constexpr int kLayerSide = RoadField::kSide;
constexpr float kLayerSpacing = RoadField::kSpacing;
constexpr int kLayerFields = 8;

Layer LayerAt(float x, float z) {
    Layer l;
    float height = DesignHeight(x, z);
    float blotch = Fbm(x / 6000.0f, z / 6000.0f, 3, 101u);
    l.sandTone = Clamp01(0.55f - (height - 1800.0f) / 3200.0f + 0.25f * blotch);
    l.warp = 2.2f * ValueNoise(x / 900.0f, z / 900.0f, 7u);
    l.edgeNoise = 70.0f * ValueNoise(x / 500.0f, z / 500.0f, 19u);
    l.patch = 0.06f * Fbm(x / 700.0f, z / 700.0f, 2, 29u);
    l.wobble = 35.0f * ValueNoise(x / 1300.0f, z / 1300.0f, 41u);
    l.light = Light(x, z);
    Nearest road = TheRoadField().Sample(x, z);
    l.distance = road.distance;
    l.lateral = road.lateral;
    return l;
}

const std::vector<float>& Layers() {
    static const std::vector<float> layers = [] {
        std::vector<float> v(static_cast<size_t>(kLayerSide) * kLayerSide * kLayerFields);
        auto fill = [&v](int jBegin, int jEnd) {
            for (int j = jBegin; j < jEnd; ++j) {
                for (int i = 0; i < kLayerSide; ++i) {
                    Layer l = LayerAt(i * kLayerSpacing, j * kLayerSpacing);
                    float* out = &v[(static_cast<size_t>(j) * kLayerSide + i) * kLayerFields];
                    float in[kLayerFields] = {l.sandTone, l.warp,  l.edgeNoise, l.patch,
                                              l.wobble,   l.light, l.distance,  l.lateral};
                    std::copy(in, in + kLayerFields, out);
                }
            }
        };
        std::thread helper(fill, 0, kLayerSide / 2);
        fill(kLayerSide / 2, kLayerSide);
        helper.join();
        return v;
    }();
    return layers;
}

Layer SampleLayer(float x, float z) {
    const std::vector<float>& v = Layers();
    float fx = std::clamp(x / kLayerSpacing, 0.0f, kLayerSide - 1.001f);
    float fz = std::clamp(z / kLayerSpacing, 0.0f, kLayerSide - 1.001f);
    int i = static_cast<int>(fx);
    int j = static_cast<int>(fz);
    float tx = fx - i;
    float tz = fz - j;
    const float* a = &v[(static_cast<size_t>(j) * kLayerSide + i) * kLayerFields];
    const float* b = a + kLayerFields;
    const float* c = a + static_cast<size_t>(kLayerSide) * kLayerFields;
    const float* d = c + kLayerFields;
    float out[kLayerFields];
    for (int k = 0; k < kLayerFields; ++k) {
        float top = a[k] + (b[k] - a[k]) * tx;
        float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = top + (bottom - top) * tz;
    }
    return {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7]};
}

// Colour of the desert floor at a world point, sunlight included.
Rgb GroundColour(float x, float z, int px, int py) {
    Layer l = SampleLayer(x, z);
    Rgb colour = Mix(kSandLight, kSandDeep, l.sandTone);
    // Wind ripples across the dunes.
    float ripple = std::sin((x * 0.8f + z * 0.6f) / 55.0f + l.warp * 3.0f);
    float grain = Hash01(px, py, 3u) - 0.5f;
    colour = Scale(colour, 1.0f + 0.03f * ripple + 0.06f * grain);

    // The road: packed darker sand with tyre ruts and a loose berm at its edges.
    float roadMask =
        SmoothStep(kRoadHalfWidth + 40.0f, kRoadHalfWidth - 90.0f, l.distance + l.edgeNoise);
    if (roadMask > 0.0f) {
        Rgb packed = Scale(kRoadSand, 1.0f + l.patch + 0.08f * grain);
        float lat = l.lateral + l.wobble;
        float rut = 0.0f;
        for (float centre : {-300.0f, -120.0f, 120.0f, 300.0f}) {
            float d = std::fabs(lat - centre);
            rut = std::max(rut, SmoothStep(34.0f, 12.0f, d));
        }
        // Tyre tread: broken marks within the ruts.
        float tread = 0.75f + 0.25f * Hash01(px / 2, py / 2, 5u);
        float fade = 0.35f + 0.3f * (1.0f + std::sin(l.warp * 2.0f + l.wobble * 0.05f));
        packed = Mix(packed, kRut, rut * fade * tread);
        colour = Mix(colour, packed, roadMask);
    }
    float berm = SmoothStep(120.0f, 0.0f, std::fabs(l.distance + l.edgeNoise - 800.0f));
    colour = Mix(colour, Scale(kSandLight, 1.06f), berm * 0.5f);
    // Pebbles scattered along the verges.
    if (l.distance > 650.0f && l.distance < 1300.0f && Hash01(px, py, 77u) > 0.993f) {
        colour = Scale(colour, 0.62f);
    }

    // The oasis: grass round a pond.
    float od = std::hypot(x - kOasisCentre.x, z - kOasisCentre.z);
    bool water = false;
    if (od < kOasisOuterRadius) {
        float shore = od + 160.0f * Fbm(x / 800.0f, z / 800.0f, 2, 61u);
        float grass = SmoothStep(kOasisFlatRadius - 300.0f, kPondRadius + 400.0f, shore);
        grass *= 0.55f + 0.45f * SmoothStep(-0.2f, 0.3f, Fbm(x / 450.0f, z / 450.0f, 3, 67u));
        colour = Mix(colour, Scale(kGrass, 0.9f + 0.25f * grain), grass);
        float wet = SmoothStep(kPondRadius + 220.0f, kPondRadius + 40.0f, shore);
        colour = Mix(colour, kWetSand, wet);
        float pond = SmoothStep(kPondRadius + 20.0f, kPondRadius - 40.0f, shore);
        float glint =
            0.08f * std::sin((x + z) / 40.0f + 3.0f * ValueNoise(x / 300.0f, z / 300.0f, 71u));
        colour = Mix(colour, Scale(kWater, 1.0f + glint), pond);
        water = pond > 0.5f;
    }
    // Water is flat and lit evenly; everything else takes the baked sunlight.
    return Scale(colour, water ? 1.0f : l.light);
}

void PaintTextureRows(Canvas& tex, int rowBegin, int rowEnd) {
    for (int py = rowBegin; py < rowEnd; ++py) {
        float z = kWorldSize - (py + 0.5f) * kTexel;
        for (int px = 0; px < kTextureSize; ++px) {
            float x = (px + 0.5f) * kTexel;
            tex.Set(px, py, GroundColour(x, z, px, py));
        }
    }
}

bool WriteHeightmap(const std::string& folder) {
    const auto& red = HeightmapRed();
    Canvas hm(kGridCells + 1, kGridCells + 1, Rgb{});
    for (int row = 0; row <= kGridCells; ++row) {
        for (int col = 0; col <= kGridCells; ++col) {
            float v = red[static_cast<size_t>(row) * (kGridCells + 1) + col];
            hm.Set(col, row, Rgb{v, v, v});
        }
    }
    return WriteBmp24(hm, folder + "/trrndesert.bmp");
}

bool WriteTerrainTexture(const std::string& folder) {
    Layers();  // built before the painters share it
    Canvas tex(kTextureSize, kTextureSize, Rgb{});
    // Two painters on alternate halves; every pixel depends only on its own position.
    std::thread helper(PaintTextureRows, std::ref(tex), 0, kTextureSize / 2);
    PaintTextureRows(tex, kTextureSize / 2, kTextureSize);
    helper.join();
    Canvas half(kWrittenSize, kWrittenSize, Rgb{});
    for (int y = 0; y < kWrittenSize; ++y) {
        for (int x = 0; x < kWrittenSize; ++x) {
            const Rgb a = tex.Get(2 * x, 2 * y), b = tex.Get(2 * x + 1, 2 * y);
            const Rgb c = tex.Get(2 * x, 2 * y + 1), d = tex.Get(2 * x + 1, 2 * y + 1);
            half.Set(x, y, Rgb{(a.r + b.r + c.r + d.r) / 4.0f, (a.g + b.g + c.g + d.g) / 4.0f,
                               (a.b + b.b + c.b + d.b) / 4.0f});
        }
    }
    LiftBlacks(half, 10.0f);
    return WriteJpeg(half, folder + "/trrndesert.jpg", 90);
}

bool WriteMap(const std::string& folder) {
    constexpr int kMap = 128;
    Canvas map(kMap, kMap, Rgb{});
    const RoadField& field = TheRoadField();
    for (int j = 0; j < kMap; ++j) {
        for (int i = 0; i < kMap; ++i) {
            Rgb sum{};
            float roadCover = 0.0f;
            constexpr int kSub = 4;
            for (int sj = 0; sj < kSub; ++sj) {
                for (int si = 0; si < kSub; ++si) {
                    float x = (i + (si + 0.5f) / kSub) * (kWorldSize / kMap);
                    float z = kWorldSize - (j + (sj + 0.5f) / kSub) * (kWorldSize / kMap);
                    Rgb c = GroundColour(x, z, i * kSub + si, j * kSub + sj);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    roadCover += SmoothStep(620.0f, 380.0f, field.Sample(x, z).distance);
                }
            }
            Rgb c = Scale(sum, 1.0f / (kSub * kSub));
            // The road stands out as a dark line with a light rim.
            c = Mix(c, Rgb{72.0f, 50.0f, 38.0f}, roadCover / (kSub * kSub));
            map.Set(i, j, c);
        }
    }
    // The start line as a short white bar across the road.
    const Course& course = TheCourse();
    float sx = course.startLine.x / (kWorldSize / kMap);
    float sy = kMap - course.startLine.z / (kWorldSize / kMap);
    ThickLine(map, sx, sy - 2.5f, sx, sy + 2.5f, 1.6f, Rgb{250.0f, 250.0f, 245.0f});
    // A thin dark frame so the map reads as a panel over the desert.
    for (int k = 0; k < kMap; ++k) {
        for (auto [x, y] :
             {std::pair{k, 0}, std::pair{k, kMap - 1}, std::pair{0, k}, std::pair{kMap - 1, k}}) {
            map.Set(x, y, Rgb{60.0f, 44.0f, 30.0f});
        }
    }
    LiftBlacks(map, 10.0f);
    return WriteJpeg(map, folder + "/map.jpg", 92);
}

bool WritePlacementMap(const std::string& folder) {
    Canvas trees(kPlacementSize, kPlacementSize, Rgb{});
    for (const PlacementPixel& p : PlacementPixels()) {
        trees.Set(p.c, p.r, MarkerColour(p.marker));
    }
    return WriteBmp24(trees, folder + "/trees.bmp");
}

}  // namespace

Rgb MarkerColour(Marker m) {
    switch (m) {
        case Marker::Start:
            return {255.0f, 255.0f, 255.0f};
        case Marker::Checkpoint:
            return {0.0f, 255.0f, 255.0f};
        case Marker::Banner:
            return {255.0f, 0.0f, 255.0f};
        case Marker::Direction:
            return {255.0f, 255.0f, 0.0f};
        case Marker::Palm:
            return {255.0f, 0.0f, 0.0f};
        case Marker::Post:
            return {0.0f, 0.0f, 255.0f};
        case Marker::House:
            return {0.0f, 255.0f, 0.0f};
        case Marker::None:
            break;
    }
    return {};
}

bool WriteTerrainAssets(const std::string& folder) {
    bool ok = WriteHeightmap(folder);
    ok = WritePlacementMap(folder) && ok;
    ok = WriteMap(folder) && ok;
    ok = WriteTerrainTexture(folder) && ok;
    return ok;
}

}  // namespace assetgen
