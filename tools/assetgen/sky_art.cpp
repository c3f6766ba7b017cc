// The sky box "dunes": six pictures of one desert sky, each pixel computed from its direction
// on the cube so that every seam lines up. Sky with haze and thin cirrus, a low sun, and the
// distant desert below the horizon with far mesas on the skyline.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kSkySize = 1024;

struct Dir {
    float x;
    float y;
    float z;
};

Dir Normalise(Dir d) {
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / len, d.y / len, d.z / len};
}

// Skyline above the horizon, as a sine of the elevation, at compass angle `az` (radians):
// low dunes all round and a few flat-topped mesas far away.
float DuneSkyline(float az) {
    float cx = std::cos(az) * 6.0f;
    float sz = std::sin(az) * 6.0f;
    return 0.006f + 0.007f * (0.5f + 0.5f * Fbm(cx, sz, 4, 301u));
}

float MesaSkyline(float az) {
    float cx = std::cos(az) * 2.2f;
    float sz = std::sin(az) * 2.2f;
    float n = Fbm(cx, sz, 3, 307u);
    float mesa = SmoothStep(0.05f, 0.12f, n);  // steep sides, flat tops
    return 0.004f + 0.034f * mesa + 0.005f * Fbm(cx * 6.0f, sz * 6.0f, 2, 311u) * mesa;
}

// Both skylines tabulated round the compass (they depend on the azimuth alone).
constexpr int kSkylineSteps = 16384;

struct Skylines {
    std::vector<float> dune;
    std::vector<float> mesa;
};

const Skylines& SkylineTable() {
    static const Skylines table = [] {
        Skylines t;
        t.dune.resize(kSkylineSteps + 1);
        t.mesa.resize(kSkylineSteps + 1);
        for (int i = 0; i <= kSkylineSteps; ++i) {
            float az = -kPi + 2.0f * kPi * i / kSkylineSteps;
            t.dune[static_cast<size_t>(i)] = DuneSkyline(az);
            t.mesa[static_cast<size_t>(i)] = MesaSkyline(az);
        }
        return t;
    }();
    return table;
}

Rgb SkyColour(Dir d) {
    SunDirection sun = Sun();
    float az = std::atan2(d.x, d.z);
    float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    float elevation = d.y / std::max(horizontal, 1e-4f);  // slope above the horizon
    float cosSun = d.x * sun.x + d.y * sun.y + d.z * sun.z;

    const Rgb haze{224.0f, 206.0f, 178.0f};
    const Skylines& table = SkylineTable();
    float f = (az + kPi) / (2.0f * kPi) * kSkylineSteps;
    int i = std::clamp(static_cast<int>(f), 0, kSkylineSteps - 1);
    float t = f - static_cast<float>(i);
    size_t k = static_cast<size_t>(i);
    float mesa = table.mesa[k] + (table.mesa[k + 1] - table.mesa[k]) * t;
    float dune = table.dune[k] + (table.dune[k + 1] - table.dune[k]) * t;
    Rgb c;
    if (elevation > std::max(mesa, dune)) {
        // Sky: deep blue overhead, warm haze low down, brighter towards the sun.
        float up = std::max(d.y, 0.0f);
        const Rgb zenith{58.0f, 104.0f, 182.0f};
        const Rgb mid{128.0f, 168.0f, 214.0f};
        c = Mix(mid, zenith, std::pow(up, 0.8f));
        c = Mix(c, haze, std::pow(1.0f - up, 7.0f));
        // Thin cirrus on a plane high above.
        if (d.y > 0.015f) {
            float px = d.x / d.y * 0.6f;
            float pz = d.z / d.y * 0.6f;
            float n = Fbm(px * 0.8f + 0.3f * pz, pz * 2.6f, 4, 401u);
            float cloud = SmoothStep(0.12f, 0.62f, n) * SmoothStep(0.015f, 0.2f, d.y);
            c = Mix(c, Rgb{246.0f, 242.0f, 236.0f}, cloud * 0.55f);
        }
        float glow = std::pow(std::max(cosSun, 0.0f), 10.0f) * 0.28f +
                     std::pow(std::max(cosSun, 0.0f), 180.0f) * 0.55f;
        c = Mix(c, Rgb{255.0f, 238.0f, 200.0f}, Clamp01(glow));
        float disc = SmoothStep(0.99955f, 0.99975f, cosSun);
        c = Mix(c, Rgb{255.0f, 252.0f, 240.0f}, disc);
    } else if (elevation > dune) {
        // Far mesas, blue-grey with distance.
        c = Mix(Rgb{170.0f, 146.0f, 138.0f}, haze, 0.45f);
        c = Scale(c, 0.97f + 0.03f * Fbm(az * 20.0f, elevation * 300.0f, 2, 503u));
    } else {
        // The desert floor, hazier the farther away it lies.
        float depth = std::max(-elevation, 0.0f);  // 0 at the horizon
        float gx = d.x / std::max(horizontal, 1e-4f) / std::max(depth, 0.002f);
        float gz = d.z / std::max(horizontal, 1e-4f) / std::max(depth, 0.002f);
        float bands = 0.5f + 0.5f * std::sin((gx * 0.8f + gz * 0.6f) * 0.9f +
                                             2.0f * Fbm(gx * 0.2f, gz * 0.2f, 3, 601u));
        Rgb sand = Mix(Rgb{206.0f, 160.0f, 104.0f}, Rgb{232.0f, 196.0f, 142.0f}, bands);
        float fade = SmoothStep(0.0f, 0.25f, depth);
        c = Mix(Mix(haze, Rgb{214.0f, 182.0f, 138.0f}, 0.4f), sand, fade);
        // The ridge just below the skyline catches the light.
        c = Scale(c, 1.0f - 0.06f * SmoothStep(0.0f, 0.02f, dune - elevation) * (1.0f - fade));
    }
    return c;
}

// Direction of pixel (i, j) of a side: 0 front (+z), 1 right (+x), 2 back (-z), 3 left (-x),
// 4 top, 5 bottom; u to the right, v down the picture.
Dir FaceDirection(int face, int i, int j) {
    float a = 2.0f * (i + 0.5f) / kSkySize - 1.0f;  // -1 .. 1 across
    float b = 1.0f - 2.0f * (j + 0.5f) / kSkySize;  // 1 .. -1 down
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

void PaintFace(Canvas& canvas, int face, int rowBegin, int rowEnd) {
    for (int j = rowBegin; j < rowEnd; ++j) {
        for (int i = 0; i < kSkySize; ++i) {
            canvas.Set(i, j, SkyColour(Normalise(FaceDirection(face, i, j))));
        }
    }
}

}  // namespace

SunDirection Sun() {
    constexpr float kAzimuth = 220.0f * kPi / 180.0f;  // compass: south-west
    constexpr float kElevation = 32.0f * kPi / 180.0f;
    return {std::sin(kAzimuth) * std::cos(kElevation), std::sin(kElevation),
            std::cos(kAzimuth) * std::cos(kElevation)};
}

bool WriteSkyBox(const std::string& folder) {
    const char* names[6] = {"front", "right", "back", "left", "top", "bottom"};
    bool ok = true;
    SkylineTable();  // built before the painters share it
    for (int face = 0; face < 6; ++face) {
        Canvas canvas(kSkySize, kSkySize, Rgb{});
        std::thread helper(PaintFace, std::ref(canvas), face, 0, kSkySize / 2);
        PaintFace(canvas, face, kSkySize / 2, kSkySize);
        helper.join();
        LiftBlacks(canvas, 10.0f);
        ok = WriteJpeg(canvas, folder + "/dunes/" + names[face] + ".jpg", 90) && ok;
    }
    return ok;
}

}  // namespace assetgen
