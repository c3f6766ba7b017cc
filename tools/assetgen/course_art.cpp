// The course folders of the canyon and the dusk flats: course.ini, the heightmap, the placement
// map, the terrain texture with the road and baked light, the HUD map, the dusk sky box, and
// the pace notes derived from the written folder (as `sabulor_assetgen notes DIR` does).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "art.h"
#include "assetgen.h"
#include "course_design.h"
#include "course_folder.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kTextureSize = 2048;  // 25 world units a texel, 16 texels a cell
constexpr float kTexel = kWorldSize / kTextureSize;
constexpr int kSkySize = 1024;

SunDirection SunOf(const CourseDesign& design) {
    // The canyon shares the desert's afternoon sun; the flats have the sun low in the west.
    if (!design.dusk) {
        return Sun();
    }
    constexpr float kAzimuth = 262.0f * kPi / 180.0f;
    constexpr float kElevation = 9.0f * kPi / 180.0f;
    return {std::sin(kAzimuth) * std::cos(kElevation), std::sin(kElevation),
            std::cos(kAzimuth) * std::cos(kElevation)};
}

float Hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// Ground colour of a course at a world point, sunlight included.
Rgb GroundColour(const CourseModel& m, float x, float z, int px, int py) {
    const CourseDesign& design = *m.design;
    const int ix = static_cast<int>(std::lround(x));
    const int iz = static_cast<int>(std::lround(z));
    const float h = m.TerrainHeight(ix, iz);
    const float gx = (m.TerrainHeight(ix + 200, iz) - m.TerrainHeight(ix - 200, iz)) / 400.0f;
    const float gz = (m.TerrainHeight(ix, iz + 200) - m.TerrainHeight(ix, iz - 200)) / 400.0f;
    const float len = std::sqrt(gx * gx + gz * gz + 1.0f);
    const SunDirection sun = SunOf(design);
    const float lambert = (-gx * sun.x + sun.y - gz * sun.z) / len;
    const float steep = Clamp01((std::sqrt(gx * gx + gz * gz) - 0.25f) / 0.6f);
    const Nearest road = m.Road(x, z);
    const float grain = Hash01(px, py, 3u) - 0.5f;
    const float blotch = Fbm(x / 5000.0f, z / 5000.0f, 3, 101u);

    Rgb colour;
    float light = 0.0f;
    if (design.ground == Ground::Canyon) {
        // Banded red rock on the walls, dusty orange on the plateau, pale sand in the gorge.
        const Rgb floorSand{214.0f, 168.0f, 118.0f};
        const Rgb plateau{178.0f, 104.0f, 66.0f};
        const float band =
            0.5f + 0.5f * std::sin(h / 70.0f + 1.3f * Fbm(x / 2500.0f, z / 2500.0f, 2, 131u));
        const Rgb rock = Mix(Rgb{150.0f, 70.0f, 44.0f}, Rgb{196.0f, 120.0f, 78.0f}, band);
        const float up = SmoothStep(road.roadHeight + 150.0f, road.roadHeight + 700.0f, h);
        colour = Mix(floorSand, plateau, up);
        colour = Mix(colour, rock, steep);
        colour = Scale(colour, 1.0f + 0.08f * blotch + 0.07f * grain);
        light = 0.5f + 0.65f * std::max(lambert, 0.0f);
    } else {
        const Rgb sandLight{230.0f, 196.0f, 146.0f};
        const Rgb sandDeep{200.0f, 150.0f, 100.0f};
        const float ripple = std::sin((x * 0.8f + z * 0.6f) / 60.0f +
                                      2.2f * ValueNoise(x / 900.0f, z / 900.0f, 7u) * 3.0f);
        colour = Mix(sandLight, sandDeep, Clamp01(0.5f + 0.5f * blotch));
        colour = Scale(colour, 1.0f + 0.03f * ripple + 0.06f * grain);
        // Low sun: strong relief, warm light, cool shade.
        light = 0.55f + 0.9f * std::max(lambert, 0.0f);
    }

    // The road: packed sand with tyre ruts and a loose berm at its edges.
    const float edgeNoise = 70.0f * ValueNoise(x / 500.0f, z / 500.0f, 19u);
    const float roadMask =
        SmoothStep(kRoadHalfWidth + 40.0f, kRoadHalfWidth - 90.0f, road.distance + edgeNoise);
    if (roadMask > 0.0f) {
        const Rgb roadSand = design.ground == Ground::Canyon ? Rgb{176.0f, 132.0f, 96.0f}
                                                             : Rgb{160.0f, 126.0f, 90.0f};
        Rgb packed =
            Scale(roadSand, 1.0f + 0.06f * Fbm(x / 700.0f, z / 700.0f, 2, 29u) + 0.08f * grain);
        const float lat = road.lateral + 35.0f * ValueNoise(x / 1300.0f, z / 1300.0f, 41u);
        float rut = 0.0f;
        for (float centre : {-300.0f, -120.0f, 120.0f, 300.0f}) {
            rut = std::max(rut, SmoothStep(34.0f, 12.0f, std::fabs(lat - centre)));
        }
        const float tread = 0.75f + 0.25f * Hash01(px / 2, py / 2, 5u);
        packed = Mix(packed, Scale(roadSand, 0.74f), rut * 0.6f * tread);
        colour = Mix(colour, packed, roadMask);
        light = light + (std::max(light, 0.9f) - light) * roadMask * 0.5f;
    }
    const float berm = SmoothStep(120.0f, 0.0f, std::fabs(road.distance + edgeNoise - 800.0f));
    colour = Mix(colour, Scale(colour, 1.12f), berm * 0.5f);
    Rgb lit = Scale(colour, light);
    if (design.dusk) {
        // Sundown: everything warmer, shade tinted violet.
        const float shade = Clamp01(1.0f - std::max(lambert, 0.0f) * 2.5f);
        lit = {lit.r * 1.04f, lit.g * 0.9f, lit.b * 0.8f};
        lit = Mix(lit, Scale(Rgb{120.0f, 96.0f, 140.0f}, light), shade * 0.35f);
    }
    return lit;
}

Canvas PaintTerrain(const CourseModel& m) {
    Canvas tex(kTextureSize, kTextureSize, Rgb{});
    auto paint = [&](int rowBegin, int rowEnd) {
        for (int py = rowBegin; py < rowEnd; ++py) {
            const float z = kWorldSize - (static_cast<float>(py) + 0.5f) * kTexel;
            for (int px = 0; px < kTextureSize; ++px) {
                const float x = (static_cast<float>(px) + 0.5f) * kTexel;
                tex.Set(px, py, GroundColour(m, x, z, px, py));
            }
        }
    };
    std::thread helper(paint, 0, kTextureSize / 2);
    paint(kTextureSize / 2, kTextureSize);
    helper.join();
    LiftBlacks(tex, 10.0f);
    return tex;
}

bool WriteMap(const CourseModel& m, const Canvas& terrain, const std::string& path) {
    constexpr int kMap = 128;
    constexpr int kBox = kTextureSize / kMap;
    Canvas map(kMap, kMap, Rgb{});
    for (int j = 0; j < kMap; ++j) {
        for (int i = 0; i < kMap; ++i) {
            Rgb sum{};
            float roadCover = 0.0f;
            for (int y = 0; y < kBox; ++y) {
                for (int x = 0; x < kBox; ++x) {
                    const Rgb c = terrain.Get(i * kBox + x, j * kBox + y);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    const float wx = (static_cast<float>(i * kBox + x) + 0.5f) * kTexel;
                    const float wz =
                        kWorldSize - (static_cast<float>(j * kBox + y) + 0.5f) * kTexel;
                    roadCover += SmoothStep(620.0f, 380.0f, m.Road(wx, wz).distance);
                }
            }
            Rgb c = Scale(sum, 1.0f / (kBox * kBox));
            c = Mix(c, Rgb{72.0f, 50.0f, 38.0f}, Clamp01(roadCover / (kBox * kBox) * 1.6f));
            map.Set(i, j, c);
        }
    }
    const float sx = m.course.startLine.x / (kWorldSize / kMap);
    const float sy = kMap - m.course.startLine.z / (kWorldSize / kMap);
    ThickLine(map, sx, sy - 2.5f, sx, sy + 2.5f, 1.6f, Rgb{250.0f, 250.0f, 245.0f});
    for (int k = 0; k < kMap; ++k) {
        for (auto [x, y] :
             {std::pair{k, 0}, std::pair{k, kMap - 1}, std::pair{0, k}, std::pair{kMap - 1, k}}) {
            map.Set(x, y, Rgb{60.0f, 44.0f, 30.0f});
        }
    }
    LiftBlacks(map, 10.0f);
    return WriteJpeg(map, path, 92);
}

// ---------------------------------------------------------------------------------------
// The dusk sky: the sun just above the western skyline, an orange band along the horizon
// under violet and deep blue, streaks of cloud lit from below, and dark dunes.

struct Dir {
    float x;
    float y;
    float z;
};

Rgb DuskColour(Dir d, SunDirection sun) {
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    const float elevation = d.y / std::max(horizontal, 1e-4f);
    const float az = std::atan2(d.x, d.z);
    const float cosSun = d.x * sun.x + d.y * sun.y + d.z * sun.z;
    const float sunSide = 0.5f + 0.5f * (d.x * sun.x + d.z * sun.z) / std::max(horizontal, 1e-4f);
    const float skyline =
        0.008f + 0.012f * (0.5f + 0.5f * Fbm(std::cos(az) * 5.0f, std::sin(az) * 5.0f, 4, 701u));
    if (elevation > skyline) {
        const float up = std::max(d.y, 0.0f);
        const Rgb zenith{34.0f, 40.0f, 92.0f};
        const Rgb violet{118.0f, 84.0f, 138.0f};
        const Rgb glow = Mix(Rgb{214.0f, 120.0f, 96.0f}, Rgb{255.0f, 150.0f, 70.0f}, sunSide);
        Rgb c = Mix(violet, zenith, std::pow(up, 0.6f));
        c = Mix(c, glow, std::pow(1.0f - up, 9.0f + 6.0f * (1.0f - sunSide)));
        if (d.y > 0.02f) {
            const float px = d.x / d.y * 0.5f, pz = d.z / d.y * 0.5f;
            const float n = Fbm(px * 0.6f + 0.2f * pz, pz * 1.6f, 4, 709u);
            const float cloud = SmoothStep(0.18f, 0.6f, n) * SmoothStep(0.04f, 0.25f, d.y);
            const Rgb lit = Mix(Rgb{150.0f, 86.0f, 110.0f}, Rgb{255.0f, 170.0f, 110.0f}, sunSide);
            c = Mix(c, lit, cloud * 0.7f);
        }
        const float halo = std::pow(std::max(cosSun, 0.0f), 12.0f) * 0.45f +
                           std::pow(std::max(cosSun, 0.0f), 300.0f) * 0.7f;
        c = Mix(c, Rgb{255.0f, 206.0f, 140.0f}, Clamp01(halo));
        c = Mix(c, Rgb{255.0f, 236.0f, 190.0f}, SmoothStep(0.9993f, 0.9996f, cosSun));
        return c;
    }
    // Dunes against the light: dark, warm towards the sun, hazy near the skyline.
    const float depth = std::max(skyline - elevation, 0.0f);
    const Rgb near = Mix(Rgb{70.0f, 50.0f, 62.0f}, Rgb{120.0f, 74.0f, 56.0f}, sunSide);
    const Rgb haze = Mix(Rgb{140.0f, 96.0f, 120.0f}, Rgb{220.0f, 130.0f, 90.0f}, sunSide);
    return Mix(haze, near, SmoothStep(0.0f, 0.2f, depth));
}

Dir FaceDirection(int face, int i, int j) {
    const float a = 2.0f * (static_cast<float>(i) + 0.5f) / kSkySize - 1.0f;
    const float b = 1.0f - 2.0f * (static_cast<float>(j) + 0.5f) / kSkySize;
    switch (face) {
        case 0:
            return {a, b, 1.0f};
        case 1:
            return {1.0f, b, -a};
        case 2:
            return {-a, b, -1.0f};
        case 3:
            return {-1.0f, b, a};
        case 4:
            return {a, 1.0f, -b};
        default:
            return {a, -1.0f, b};
    }
}

bool WriteDuskSky(const std::string& folder, SunDirection sun) {
    const char* names[6] = {"front", "right", "back", "left", "top", "bottom"};
    bool ok = true;
    for (int face = 0; face < 6; ++face) {
        Canvas canvas(kSkySize, kSkySize, Rgb{});
        auto paint = [&](int rowBegin, int rowEnd) {
            for (int j = rowBegin; j < rowEnd; ++j) {
                for (int i = 0; i < kSkySize; ++i) {
                    Dir d = FaceDirection(face, i, j);
                    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    canvas.Set(i, j, DuskColour({d.x / len, d.y / len, d.z / len}, sun));
                }
            }
        };
        std::thread helper(paint, 0, kSkySize / 2);
        paint(kSkySize / 2, kSkySize);
        helper.join();
        LiftBlacks(canvas, 10.0f);
        ok = WriteJpeg(canvas, folder + "/" + names[face] + ".jpg", 90) && ok;
    }
    return ok;
}

bool WriteCourse(const std::string& filesFolder, size_t index) {
    const CourseModel& m = TheCourseModel(index);
    const CourseDesign& design = *m.design;
    const std::string dir = filesFolder + "/courses/" + design.id;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (design.dusk) {
        std::filesystem::create_directories(dir + "/sky", ec);
    }
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return false;
    }
    bool ok = true;
    {
        std::ofstream ini(dir + "/course.ini", std::ios::binary | std::ios::trunc);
        ini << "# A built-in course of Sabulor. Written by sabulor_assetgen; do not edit by hand.\n"
            << "name = " << design.name << "\n"
            << "author = " << design.author << "\n"
            << "description = " << design.description << "\n"
            << "placement = placement.bmp\n"
            << "heightmap = heightmap.bmp\n"
            << "terrain = terrain.jpg\n"
            << "map = map.jpg\n"
            << "notes = notes.txt\n";
        if (design.dusk) {
            ini << "sky = sky\n";
        }
        ok = static_cast<bool>(ini.flush()) && ok;
    }
    Canvas hm(kGridCells + 1, kGridCells + 1, Rgb{});
    for (int row = 0; row <= kGridCells; ++row) {
        for (int col = 0; col <= kGridCells; ++col) {
            const float v = m.heightRed[static_cast<size_t>(row) * (kGridCells + 1) + col];
            hm.Set(col, row, Rgb{v, v, v});
        }
    }
    ok = WriteBmp24(hm, dir + "/heightmap.bmp") && ok;
    Canvas placement(kPlacementSize, kPlacementSize, Rgb{});
    for (const PlacementPixel& p : m.pixels) {
        placement.Set(p.c, p.r, MarkerColour(p.marker));
    }
    ok = WriteBmp24(placement, dir + "/placement.bmp") && ok;
    const Canvas terrain = PaintTerrain(m);
    ok = WriteJpeg(terrain, dir + "/terrain.jpg", 90) && ok;
    ok = WriteMap(m, terrain, dir + "/map.jpg") && ok;
    if (design.dusk) {
        ok = WriteDuskSky(dir + "/sky", SunOf(design)) && ok;
    }
    // The notes come from the folder as written, with the shared word clips.
    std::string error;
    if (!WriteFolderNotes(dir, filesFolder + "/notes", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace

bool WriteCourses(const std::string& folder) {
    bool ok = true;
    for (size_t i = 0; i < CourseDesigns().size(); ++i) {
        ok = WriteCourse(folder, i) && ok;
    }
    return ok;
}

}  // namespace assetgen
