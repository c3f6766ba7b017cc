// The race course: a closed cubic B-spline road through the desert, its height profile, the
// heightmap built around it and the placement map pixels. Everything is computed once from
// fixed numbers and fixed seeds.
#include "course.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "art.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Placement pixel pitch, as the game computes it (32-bit float).
const float kPixelPitch = kWorldSize / 255.0f;

// Changing the row moves the whole start straight, because ControlPoint derives that z from it.
// The column moves only the start line, which has to stay on the straight part of the road for the
// start row and the road to agree.
constexpr int kStartColumn = 70;
constexpr int kStartRow = 220;

// Control polygon of the road, in thousands of world units, in driving order. The first six
// points lie on the start row so that the road runs exactly along +x through the start line.
constexpr float kStraightZ = -1.0f;  // placeholder: replaced by the start row's z
// A curve segment is exactly straight only when its four control points share a z. Points 0 to 5
// do, so segments 1 to 3 are straight, from x = (7500 + 4 * 10000 + 13000) / 6, about 10083, to x
// = 20000. Taking a point off the start row shortens that stretch.
const Vec2 kControl[] = {
    {7.5f, kStraightZ},  {10.0f, kStraightZ}, {13.0f, kStraightZ}, {16.5f, kStraightZ},
    {20.0f, kStraightZ}, {23.5f, kStraightZ}, {27.0f, 8.0f},       {29.0f, 12.5f},
    {33.0f, 15.5f},      {37.0f, 12.0f},      {39.5f, 5.6f},       {43.5f, 4.6f},
    {46.6f, 8.5f},       {46.0f, 14.5f},      {43.5f, 19.5f},      {38.5f, 21.8f},
    {33.0f, 20.2f},      {27.5f, 20.8f},      {24.2f, 25.0f},      {26.0f, 29.8f},
    {31.5f, 31.2f},      {37.0f, 29.6f},      {42.0f, 30.6f},      {45.6f, 34.6f},
    {46.2f, 40.0f},      {44.0f, 45.2f},      {38.5f, 46.6f},      {34.0f, 43.5f},
    {32.0f, 38.0f},      {27.5f, 35.2f},      {22.5f, 36.5f},      {20.0f, 41.5f},
    {17.0f, 46.2f},      {11.0f, 46.4f},      {6.2f, 43.5f},       {4.6f, 38.0f},
    {6.5f, 32.8f},       {11.5f, 31.8f},      {16.5f, 31.2f},      {20.0f, 27.6f},
    {18.5f, 23.6f},      {13.5f, 22.6f},      {8.0f, 21.4f},       {4.6f, 17.8f},
    {4.0f, 13.5f},       {4.3f, 9.8f},
};

// Accepts indices just outside the table so that the spline closes on itself. The second modulo is
// needed because % keeps the sign in C++: with 46 points, -1 gives -1, then 45, and 47 gives 1.
Vec2 ControlPoint(int i) {
    int n = static_cast<int>(std::size(kControl));
    Vec2 p = kControl[((i % n) + n) % n];
    Vec2 out{p.x * 1000.0f, p.z * 1000.0f};
    if (p.z == kStraightZ) {
        out.z = (254.5f - kStartRow) * kPixelPitch;
    }
    return out;
}

// Uniform cubic B-spline segment i at t in [0, 1].
Vec2 Spline(int i, float t) {
    Vec2 p0 = ControlPoint(i - 1);
    Vec2 p1 = ControlPoint(i);
    Vec2 p2 = ControlPoint(i + 1);
    Vec2 p3 = ControlPoint(i + 2);
    float t2 = t * t;
    float t3 = t2 * t;
    float b0 = (1.0f - 3.0f * t + 3.0f * t2 - t3) / 6.0f;
    float b1 = (4.0f - 6.0f * t2 + 3.0f * t3) / 6.0f;
    float b2 = (1.0f + 3.0f * t + 3.0f * t2 - 3.0f * t3) / 6.0f;
    float b3 = t3 / 6.0f;
    return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
            b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z};
}

// Raised smooth bump: rises over `up` units to `height`, falls over `down` units.
float Kicker(float s, float at, float up, float down, float height) {
    float d = s - at;
    if (d < -up || d > down) {
        return 0.0f;
    }
    // The smoothstep makes the slope zero at both feet and at the crest, so the bump adds no
    // crease to the road. With up 1100, down 650 and height 150, a point 550 before the crest has
    // t = 0.5 and gets 75, as does one 325 after it.
    float t = d < 0.0f ? 1.0f + d / up : 1.0f - d / down;
    return height * t * t * (3.0f - 2.0f * t);
}

Course BuildCourse() {
    // Dense samples of the spline, then resampled by arc length.
    std::vector<Vec2> dense;
    int n = static_cast<int>(std::size(kControl));
    constexpr int kPerSegment = 400;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < kPerSegment; ++k) {
            dense.push_back(Spline(i, static_cast<float>(k) / kPerSegment));
        }
    }
    // Entry i is the road length from the first dense sample to sample i. The extra last entry
    // includes the piece from the last sample back to the first, which makes it the length of the
    // whole loop.
    std::vector<double> cum(dense.size() + 1, 0.0);
    for (size_t i = 0; i < dense.size(); ++i) {
        const Vec2& a = dense[i];
        const Vec2& b = dense[(i + 1) % dense.size()];
        cum[i + 1] = cum[i] + std::hypot(static_cast<double>(b.x - a.x), b.z - a.z);
    }
    double total = cum.back();

    Course course;
    course.startColumn = kStartColumn;
    course.startRow = kStartRow;
    Vec2 white = PixelWorld(kStartColumn, kStartRow);
    course.startLine = {white.x + 1000.0f, white.z};

    // Arc length of the start line on the loop (the straight crosses it exactly).
    double sStart = 0.0;
    float best = 1e30f;
    // Arc length zero is placed on the dense sample closest to the start line, not on a point
    // interpolated between samples. Every later s, including the jump positions in RoadHeight, is
    // counted from there.
    for (size_t i = 0; i < dense.size(); ++i) {
        float d = std::hypot(dense[i].x - course.startLine.x, dense[i].z - course.startLine.z);
        if (d < best) {
            best = d;
            sStart = cum[i];
        }
    }

    constexpr double kStep = 25.0;
    int count = static_cast<int>(std::floor(total / kStep));
    // Stretching the step to fit a whole number of samples keeps the spacing even across the join.
    // A loop of 190010 units would get 7600 samples 25.0013 apart. The last one lies a step short
    // of the first, so no point is stored twice.
    double step = total / count;
    course.length = static_cast<float>(total);
    size_t seg = 0;
    for (int k = 0; k < count; ++k) {
        double target = std::fmod(sStart + k * step, total);
        // Targets only grow until they pass the end of the loop, where fmod brings them back near
        // zero. Restarting the search at that moment lets seg otherwise move only forwards, so the
        // loop is walked about once and not searched for every sample.
        if (target < cum[seg]) {
            seg = 0;
        }
        while (cum[seg + 1] < target) {
            ++seg;
        }
        double f = (target - cum[seg]) / std::max(1e-9, cum[seg + 1] - cum[seg]);
        const Vec2& a = dense[seg];
        const Vec2& b = dense[(seg + 1) % dense.size()];
        RoadPoint p;
        p.x = static_cast<float>(a.x + (b.x - a.x) * f);
        p.z = static_cast<float>(a.z + (b.z - a.z) * f);
        p.s = static_cast<float>(k * step);
        course.line.push_back(p);
    }
    size_t m = course.line.size();
    // Tangents need a second pass because each is taken from the points on both sides, and the
    // first and last points use each other as neighbours. The lower bound on the length avoids a
    // division by zero.
    for (size_t i = 0; i < m; ++i) {
        RoadPoint& p = course.line[i];
        const RoadPoint& prev = course.line[(i + m - 1) % m];
        const RoadPoint& next = course.line[(i + 1) % m];
        float dx = next.x - prev.x;
        float dz = next.z - prev.z;
        float len = std::max(std::hypot(dx, dz), 1e-6f);
        p.tx = dx / len;
        p.tz = dz / len;
    }
    // The height profile needs the length, so it is filled in after the loop is known.
    return course;
}

// RoadHeight needs the loop length, and TheCourse needs RoadHeight to fill in heights. This
// separate static breaks that circle: if RoadHeight called TheCourse, it would re-enter a static
// that is still being initialised. The heights in this copy stay 0.
const Course& CourseWithoutHeights() {
    static const Course course = BuildCourse();
    return course;
}

float DuneHeight(float x, float z) {
    // Long transverse dunes across a wind from the west-south-west: gentle windward backs and
    // steeper slip faces, bent by low-frequency noise.
    constexpr float kWind = 0.45f;
    float along = x * std::cos(kWind) + z * std::sin(kWind);
    float across = -x * std::sin(kWind) + z * std::cos(kWind);
    float warp =
        0.9f * Fbm(x / 11000.0f, z / 11000.0f, 3, 11u) + 0.25f * std::sin(across / 5200.0f);
    float u = along / 4600.0f + warp;
    float t = u - std::floor(u);
    // The windward back takes 72 percent of each 4600 unit wave, about 3312 units before warping,
    // and the slip face the other 1288. Both t = 0.36 and t = 0.86 are halfway up, and the two
    // branches meet at 1 on the crest and at 0 in the trough.
    float profile = t < 0.72f ? t / 0.72f : (1.0f - t) / 0.28f;
    profile = profile * profile * (3.0f - 2.0f * profile);
    float amplitude = 950.0f + 650.0f * Fbm(x / 15000.0f + 3.1f, z / 15000.0f, 3, 23u);
    float base = 1300.0f + 550.0f * Fbm(x / 21000.0f, z / 21000.0f + 7.7f, 2, 37u);
    float small = 120.0f * Fbm(x / 1700.0f, z / 1700.0f, 2, 51u);
    // Lower, rounder dunes round the oasis, so that its palms show from the road.
    float oasisDistance = std::hypot(x - kOasisCentre.x, z - kOasisCentre.z);
    float open = 0.45f + 0.55f * SmoothStep(5000.0f, 13000.0f, oasisDistance);
    return base * (0.7f + 0.3f * open) + (amplitude * profile + small) * open;
}

}  // namespace

// Rows count downwards while z grows upwards, hence the subtraction. The start pixel (70, 220)
// lies 69.5 pitches along x and 34.5 along z. ControlPoint repeats the row formula, so the two
// must change together.
Vec2 PixelWorld(int c, int r) {
    return {(static_cast<float>(c) - 0.5f) * kPixelPitch,
            (254.5f - static_cast<float>(r)) * kPixelPitch};
}

float RoadHeight(float s) {
    const Course& course = CourseWithoutHeights();
    float len = course.length;
    float w = 2.0f * kPi * s / len;
    // The waves make 2, 5 and 11 whole turns per lap, so height and slope match where the loop
    // closes. A fractional count would leave a step in the road at s = 0.
    float rolling = 300.0f * std::sin(2.0f * w + 0.7f) + 210.0f * std::sin(5.0f * w + 2.1f) +
                    110.0f * std::sin(11.0f * w + 4.0f);
    float base0 = 300.0f * std::sin(0.7f) + 210.0f * std::sin(2.1f) + 110.0f * std::sin(4.0f);
    // Level within 5000 of the start line on either side, rolling again from 11000 on.
    float fromStart = std::min(std::fmod(s + len, len), len - std::fmod(s + len, len));
    float level = SmoothStep(5000.0f, 11000.0f, fromStart);
    // base0 is the value of the rolling term at s = 0, so the level stretch sits at the height the
    // waves have there, about 950 + 291 = 1241, and the blend back into them starts from the right
    // height.
    float h = 950.0f + base0 + (rolling - base0) * level;
    // Two small jumps on nearly straight stretches (the top of the middle loop and the
    // north-west straight).
    h += Kicker(s, 88000.0f, 1100.0f, 650.0f, 150.0f);
    h += Kicker(s, 152000.0f, 1100.0f, 650.0f, 150.0f);
    return h;
}

const Course& TheCourse() {
    static const Course course = [] {
        Course c = CourseWithoutHeights();
        for (RoadPoint& p : c.line) {
            p.height = RoadHeight(p.s);
        }
        return c;
    }();
    return course;
}

Nearest NearestOnRoad(float x, float z) {
    const Course& course = TheCourse();
    Nearest best;
    best.distance = 1e30f;
    size_t m = course.line.size();
    for (size_t i = 0; i < m; ++i) {
        const RoadPoint& a = course.line[i];
        const RoadPoint& b = course.line[(i + 1) % m];
        float ex = b.x - a.x;
        float ez = b.z - a.z;
        float len2 = ex * ex + ez * ez;
        float t = std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0.0f, 1.0f);
        float px = a.x + ex * t;
        float pz = a.z + ez * t;
        float d = std::hypot(x - px, z - pz);
        if (d < best.distance) {
            best.distance = d;
            // Right of the driving direction (tx, tz) is (tz, -tx).
            float side = (x - px) * a.tz - (z - pz) * a.tx;
            best.lateral = side >= 0.0f ? d : -d;
            best.roadHeight = a.height + (b.height - a.height) * t;
            best.s = a.s + (b.s - a.s) * t;
        }
    }
    return best;
}

// Cells are stored row by row with j as the row. There is no bounds check, so both indices must
// lie in 0 to 1024. The field holds no arc length, so s is returned as 0 here and by Sample.
Nearest RoadField::At(int i, int j) const {
    size_t k = static_cast<size_t>(j) * kSide + i;
    return {distance[k], lateral[k], roadHeight[k], 0.0f};
}

Nearest RoadField::Sample(float x, float z) const {
    // The limit of 1023.999 keeps the cell index at 1023 or less, so the i + 1 and j + 1 lookups
    // stay inside the lattice. Points outside the world take the value at its edge.
    float fx = std::clamp(x / kSpacing, 0.0f, kSide - 1.001f);
    float fz = std::clamp(z / kSpacing, 0.0f, kSide - 1.001f);
    int i = static_cast<int>(fx);
    int j = static_cast<int>(fz);
    float tx = fx - i;
    float tz = fz - j;
    Nearest a = At(i, j);
    Nearest b = At(i + 1, j);
    Nearest c = At(i, j + 1);
    Nearest d = At(i + 1, j + 1);
    auto lerp2 = [&](float va, float vb, float vc, float vd) {
        float top = va + (vb - va) * tx;
        float bottom = vc + (vd - vc) * tx;
        return top + (bottom - top) * tz;
    };
    Nearest out;
    out.distance = lerp2(a.distance, b.distance, c.distance, d.distance);
    out.lateral = lerp2(a.lateral, b.lateral, c.lateral, d.lateral);
    out.roadHeight = lerp2(a.roadHeight, b.roadHeight, c.roadHeight, d.roadHeight);
    return out;
}

const RoadField& TheRoadField() {
    static const RoadField field = [] {
        RoadField f;
        size_t cells = static_cast<size_t>(RoadField::kSide) * RoadField::kSide;
        // Starting at kReach means that the d < distance test below only lets in segments nearer
        // than that. Lattice points with no such segment keep this distance and a road height of
        // 0, so callers check the distance before using the height.
        f.distance.assign(cells, RoadField::kReach);
        f.lateral.assign(cells, RoadField::kReach);
        f.roadHeight.assign(cells, 0.0f);
        const Course& course = TheCourse();
        size_t m = course.line.size();
        constexpr size_t kStride = 8;  // segments of about 200 units
        int reach = static_cast<int>(RoadField::kReach / RoadField::kSpacing) + 1;
        for (size_t i = 0; i < m; i += kStride) {
            const RoadPoint& a = course.line[i];
            // The min makes the last segment end at point 0 even when the sample count is not a
            // multiple of the stride, which closes the loop without skipping past the start.
            const RoadPoint& b = course.line[std::min(i + kStride, m) % m];
            float ex = b.x - a.x;
            float ez = b.z - a.z;
            float len2 = std::max(ex * ex + ez * ez, 1e-6f);
            float len = std::sqrt(len2);
            float nx = ez / len;  // right-hand normal of the segment
            float nz = -ex / len;
            int ci = static_cast<int>(std::lround(a.x / RoadField::kSpacing));
            int cj = static_cast<int>(std::lround(a.z / RoadField::kSpacing));
            // The window is centred on the segment's first point, so it is widened by the
            // segment's length in lattice steps. Otherwise points within reach of the far end
            // could be missed.
            int extra = static_cast<int>(len / RoadField::kSpacing) + 1;
            for (int j = std::max(0, cj - reach - extra);
                 j <= std::min(RoadField::kSide - 1, cj + reach + extra); ++j) {
                for (int k = std::max(0, ci - reach - extra);
                     k <= std::min(RoadField::kSide - 1, ci + reach + extra); ++k) {
                    float px = k * RoadField::kSpacing;
                    float pz = j * RoadField::kSpacing;
                    float t = std::clamp(((px - a.x) * ex + (pz - a.z) * ez) / len2, 0.0f, 1.0f);
                    float qx = a.x + ex * t;
                    float qz = a.z + ez * t;
                    float d = std::hypot(px - qx, pz - qz);
                    size_t idx = static_cast<size_t>(j) * RoadField::kSide + k;
                    if (d < f.distance[idx]) {
                        f.distance[idx] = d;
                        float side = (px - qx) * nx + (pz - qz) * nz;
                        f.lateral[idx] = side >= 0.0f ? d : -d;
                        f.roadHeight[idx] = a.height + (b.height - a.height) * t;
                    }
                }
            }
        }
        return f;
    }();
    return field;
}

float DesignHeight(float x, float z) {
    Nearest road = TheRoadField().Sample(x, z);
    float dune = DuneHeight(x, z);
    float h = dune;
    if (road.distance < RoadField::kReach) {
        // The road cuts a level bed; the dunes rise beside it and stay above the road.
        float rise = SmoothStep(kRoadShoulder, 5200.0f, road.distance);
        // Up to kRoadShoulder the rise is 0 and the ground is exactly the road height. Beyond it
        // the ground blends towards the dune, or towards 200 to 600 above the road where the dune
        // is lower, so the road never runs along a ridge.
        float wall = std::max(dune, road.roadHeight + 200.0f + 400.0f * rise);
        h = road.roadHeight + (wall - road.roadHeight) * rise;
    }
    // The oasis: a flat hollow with a pond.
    float od = std::hypot(x - kOasisCentre.x, z - kOasisCentre.z);
    // The edges are given in falling order, so the weight is 1 inside the flat radius and 0 beyond
    // the outer one. The pond term works the same way and lowers the floor from 330 to 260. Coming
    // after the road cut, the hollow overrides it wherever they overlap.
    float oasis = SmoothStep(kOasisOuterRadius, kOasisFlatRadius, od);
    float floor = kOasisHeight - 70.0f * SmoothStep(kPondRadius + 500.0f, kPondRadius, od);
    h = h + (floor - h) * oasis;
    // Low ground along the boundary walls so that they stand on the sand everywhere.
    float edge = std::min(std::min(x, z), std::min(kWorldSize - x, kWorldSize - z));
    float low = SmoothStep(600.0f, 2600.0f, edge);
    h = 180.0f + (h - 180.0f) * low;
    return h;
}

const std::vector<uint8_t>& HeightmapRed() {
    static const std::vector<uint8_t> red = [] {
        std::vector<uint8_t> out(static_cast<size_t>(kGridCells + 1) * (kGridCells + 1), 0);
        for (int row = 0; row <= kGridCells; ++row) {
            // Row 0 holds the far edge, z = 128 * 400 = 51200, and the last row holds z = 0.
            // TerrainHeightAt undoes this flip with the same subtraction, so both must keep the
            // same order.
            int zi = kGridCells - row;
            for (int xi = 0; xi <= kGridCells; ++xi) {
                float h = DesignHeight(static_cast<float>(xi * kCellSize),
                                       static_cast<float>(zi * kCellSize));
                float v = std::round(h * 255.0f / kHeightScale);
                out[static_cast<size_t>(row) * (kGridCells + 1) + xi] =
                    static_cast<uint8_t>(std::clamp(v, 1.0f, 255.0f));
            }
        }
        return out;
    }();
    return red;
}

float TerrainHeightAt(const std::vector<uint8_t>& red, int x, int z) {
    auto sample = [&](int xi, int zi) {
        float v =
            static_cast<float>(red[static_cast<size_t>(kGridCells - zi) * (kGridCells + 1) + xi]);
        auto stored = static_cast<float>(v * kHeightScale / 255.0f);
        return static_cast<float>(static_cast<int32_t>(std::ceil(stored)));
    };
    int cx = static_cast<int>(static_cast<float>(x) / kCellSize);
    int cz = static_cast<int>(static_cast<float>(z) / kCellSize);
    // A point on the far edge, such as x = 51200, falls in cell 128 and gets height 0, because the
    // interpolation needs a sample on each side. Inside, x = 1000 is cell 2 with fx = 200, halfway
    // between samples 2 and 3.
    if (cx < 0 || cz < 0 || cx >= kGridCells || cz >= kGridCells) {
        return 0.0f;
    }
    float fx = static_cast<float>(x - cx * kCellSize);
    float fz = static_cast<float>(z - cz * kCellSize);
    float h00 = sample(cx, cz);
    float h10 = sample(cx + 1, cz);
    float h01 = sample(cx, cz + 1);
    float h11 = sample(cx + 1, cz + 1);
    float a = h00 + (h10 - h00) / kCellSize * fx;
    float b = h01 + (h11 - h01) / kCellSize * fx;
    return a + (b - a) / kCellSize * fz;
}

}  // namespace assetgen
