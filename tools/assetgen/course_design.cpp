// The canyon and open-plain courses: their design tables and the road, ground and placement
// built from them, following the desert loop's rules (course.cpp, placement.cpp) with the
// numbers of each design. Everything is computed once from fixed numbers and fixed seeds.
#include "course_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "art.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// World distance between neighbouring placement pixels. Columns grow with x but rows grow as z
// falls, hence the 254.5f - row form wherever a row becomes a z.
const float kPixelPitch = kWorldSize / 255.0f;
// BuildLine treats each negative z as this mark and puts the point on the design's startRow, so
// moving the start row moves the whole start straight with it.
constexpr float kOnRow = -1.0f;  // control point on the start row

// Every design: the desert loop's neighbours on the course list.
std::vector<CourseDesign> MakeDesigns() {
    std::vector<CourseDesign> designs;

    CourseDesign canyon;
    canyon.id = "canyon";
    canyon.name = "Red Canyon";
    canyon.author = "Sabulor";
    canyon.description =
        "A narrow gorge and a mud-brick village: hairpins between rock walls, no room to spare.";
    // Points are {x, z} in thousands of world units, in driving order, and the last joins the
    // first. The curve is pulled towards them without passing through them. Where four neighbours
    // share the start row the road is exactly straight: here that is from about x = 6083 to x =
    // 10733.
    canyon.control = {
        {4.5f, kOnRow},  {6.1f, kOnRow}, {7.6f, kOnRow}, {9.2f, kOnRow}, {10.7f, kOnRow},
        {12.4f, kOnRow}, {14.1f, 6.4f},  {13.5f, 8.4f},  {11.6f, 8.7f},  {9.6f, 9.2f},
        {9.0f, 11.2f},   {10.7f, 12.6f}, {13.0f, 12.9f}, {15.2f, 12.3f}, {17.2f, 11.5f},
        {18.3f, 9.5f},   {19.7f, 7.6f},  {22.0f, 7.0f},  {23.9f, 7.8f},  {24.5f, 9.8f},
        {23.1f, 11.5f},  {22.8f, 13.4f}, {24.5f, 14.8f}, {26.4f, 15.5f}, {27.3f, 17.4f},
        {25.9f, 18.8f},  {23.6f, 19.0f}, {21.7f, 18.3f}, {19.7f, 17.1f}, {17.8f, 17.4f},
        {17.4f, 19.0f},  {19.2f, 20.4f}, {19.7f, 22.5f}, {18.0f, 23.6f}, {15.8f, 23.3f},
        {13.8f, 22.5f},  {12.4f, 20.4f}, {10.7f, 19.4f}, {8.8f, 19.7f},  {7.6f, 21.3f},
        {6.2f, 21.6f},   {5.0f, 19.9f},  {5.1f, 17.6f},  {6.5f, 16.0f},  {6.8f, 14.1f},
        {5.4f, 12.3f},   {4.1f, 10.4f},  {3.6f, 8.1f},
    };
    canyon.startColumn = 40;
    canyon.startRow = 226;
    canyon.baseHeight = 700.0f;
    canyon.rolling = 160.0f;
    canyon.bumps = {{41000.0f, 700.0f, 500.0f, 90.0f}};
    canyon.ground = Ground::Canyon;
    canyon.checkpointSpacing = 5500.0f;
    // Distances along the road from the start line, like the bump positions. BuildModel turns them
    // into sample indices for the wide shelf, and BuildPlacement sets houses between them, so
    // reshaping the control points shifts the village along the landscape.
    canyon.villageFrom = 68000.0f;
    canyon.villageTo = 82000.0f;
    canyon.houseDistance = 2050.0f;
    canyon.palmEvery = 5200.0f;
    // Feeds the random numbers of BuildPlacement, which are drawn for the palms alone; the ground
    // noise has seeds of its own in GroundHeight.
    canyon.seed = 4711u;
    designs.push_back(canyon);

    CourseDesign plain;
    plain.id = "dusk";
    plain.name = "Dusk Flats";
    plain.author = "Sabulor";
    plain.description =
        "Flat out across the open sand at sundown: long straights, big jumps and blind crests.";
    // Nine points on the start row give a straight from x = 12000 to x = 36000, following the
    // four-point rule of the spline.
    plain.control = {
        {8.0f, kOnRow},  {12.0f, kOnRow}, {16.0f, kOnRow}, {20.0f, kOnRow}, {24.0f, kOnRow},
        {28.0f, kOnRow}, {32.0f, kOnRow}, {36.0f, kOnRow}, {40.0f, kOnRow}, {44.5f, 5.0f},
        {46.5f, 8.2f},   {44.5f, 11.5f},  {40.0f, 12.8f},  {36.0f, 12.8f},  {32.0f, 12.8f},
        {28.0f, 12.8f},  {24.0f, 12.8f},  {19.5f, 13.2f},  {15.5f, 15.2f},  {14.5f, 18.5f},
        {16.5f, 21.4f},  {20.0f, 22.3f},  {24.0f, 22.3f},  {28.0f, 22.3f},  {32.0f, 22.3f},
        {36.0f, 22.3f},  {40.5f, 22.8f},  {44.5f, 24.8f},  {46.2f, 28.0f},  {44.5f, 31.2f},
        {40.5f, 32.0f},  {36.0f, 32.0f},  {32.0f, 32.0f},  {28.0f, 32.0f},  {24.0f, 32.0f},
        {19.5f, 32.4f},  {15.5f, 34.2f},  {14.5f, 37.2f},  {16.5f, 39.8f},  {20.0f, 40.5f},
        {24.0f, 40.5f},  {28.0f, 40.5f},  {32.0f, 40.5f},  {36.0f, 40.5f},  {40.5f, 40.7f},
        {45.6f, 41.6f},  {47.6f, 44.5f},  {45.6f, 47.7f},  {40.0f, 48.4f},  {35.0f, 48.4f},
        {30.0f, 48.4f},  {25.0f, 48.4f},  {20.0f, 48.4f},  {15.0f, 48.4f},  {10.0f, 48.2f},
        {7.0f, 47.2f},   {5.0f, 43.5f},   {4.8f, 39.0f},   {4.8f, 34.0f},   {4.8f, 29.0f},
        {4.8f, 24.0f},   {4.8f, 19.0f},   {4.8f, 14.0f},   {5.0f, 9.5f},    {6.0f, 6.0f},
    };
    plain.startColumn = 70;
    plain.startRow = 236;
    plain.baseHeight = 900.0f;
    plain.rolling = 380.0f;
    // Jumps on the straights (short steep backs) and blind crests (long, even rises).
    plain.bumps = {
        {15000.0f, 1800.0f, 1400.0f, 420.0f},  {50500.0f, 3000.0f, 3000.0f, 520.0f},
        {86000.0f, 1800.0f, 1400.0f, 420.0f},  {120000.0f, 2800.0f, 2800.0f, 480.0f},
        {157000.0f, 1800.0f, 1400.0f, 440.0f}, {187000.0f, 3000.0f, 3000.0f, 520.0f},
        {200000.0f, 1800.0f, 1400.0f, 460.0f}, {229000.0f, 3000.0f, 3000.0f, 500.0f},
        {240000.0f, 1800.0f, 1400.0f, 400.0f},
    };
    plain.ground = Ground::Plain;
    plain.checkpointSpacing = 9000.0f;
    plain.palmEvery = 9000.0f;
    plain.seed = 1887u;
    plain.dusk = true;
    designs.push_back(plain);
    return designs;
}

// Uniform cubic B-spline segment i at t in [0, 1] of a closed control polygon (world units).
Vec2 Spline(const std::vector<Vec2>& p, int i, float t) {
    const int n = static_cast<int>(p.size());
    // The double modulo wraps negative indices too: segment 0 asks for point -1, which becomes n -
    // 1 and closes the loop.
    auto at = [&](int k) { return p[static_cast<size_t>(((k % n) + n) % n)]; };
    const Vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    const float t2 = t * t, t3 = t2 * t;
    // The four weights add up to 1 for every t. At t = 0 they are 1/6, 4/6, 1/6 and 0, the same
    // blend the previous segment reaches at t = 1, so position, direction and curvature run on
    // across the joints.
    const float b0 = (1.0f - 3.0f * t + 3.0f * t2 - t3) / 6.0f;
    const float b1 = (4.0f - 6.0f * t2 + 3.0f * t3) / 6.0f;
    const float b2 = (1.0f + 3.0f * t + 3.0f * t2 - 3.0f * t3) / 6.0f;
    const float b3 = t3 / 6.0f;
    return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
            b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z};
}

float Bump(float s, const Kicker& k) {
    // Signed distance from the crest, negative before it. It is not wrapped round the lap, so a
    // bump has to lie wholly between 0 and the course length or part of it is cut off.
    const float d = s - k.at;
    if (d < -k.up || d > k.down) {
        return 0.0f;
    }
    // t climbs from 0 to 1 over the approach and falls back over the far side; the cubic then
    // flattens foot and crest so the road has no kink. With up 1800 and height 420, d = -900 gives
    // t = 0.5 and 420 * 0.25 * 2 = 210.
    const float t = d < 0.0f ? 1.0f + d / k.up : 1.0f - d / k.down;
    return k.height * t * t * (3.0f - 2.0f * t);
}

// The centre line of a design, resampled every 25 units from the start line, without heights.
Course BuildLine(const CourseDesign& design) {
    std::vector<Vec2> control;
    for (const Vec2& c : design.control) {
        control.push_back({c.x * 1000.0f,
                           c.z < 0.0f ? (254.5f - static_cast<float>(design.startRow)) * kPixelPitch
                                      : c.z * 1000.0f});
    }
    std::vector<Vec2> dense;
    const int n = static_cast<int>(control.size());
    // Dense sampling makes the chords short enough to stand in for the arc length. t stops short
    // of 1 because that point is the first of the next segment.
    constexpr int kPerSegment = 400;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < kPerSegment; ++k) {
            dense.push_back(Spline(control, i, static_cast<float>(k) / kPerSegment));
        }
    }
    // cum[i] is the distance from dense[0] to dense[i]. The extra last entry includes the closing
    // chord and so holds the full lap. Doubles keep the sum of many small steps accurate.
    std::vector<double> cum(dense.size() + 1, 0.0);
    for (size_t i = 0; i < dense.size(); ++i) {
        const Vec2& a = dense[i];
        const Vec2& b = dense[(i + 1) % dense.size()];
        cum[i + 1] = cum[i] + std::hypot(static_cast<double>(b.x - a.x), b.z - a.z);
    }
    const double total = cum.back();
    Course course;
    course.startColumn = design.startColumn;
    course.startRow = design.startRow;
    const Vec2 white = PixelWorld(design.startColumn, design.startRow);
    // The line lies 1000 units in +x from the start pixel. The dense sample nearest to it becomes
    // s = 0, the origin for every distance in the design tables.
    course.startLine = {white.x + 1000.0f, white.z};
    double sStart = 0.0;
    float best = 1e30f;
    for (size_t i = 0; i < dense.size(); ++i) {
        const float d =
            std::hypot(dense[i].x - course.startLine.x, dense[i].z - course.startLine.z);
        if (d < best) {
            best = d;
            sStart = cum[i];
        }
    }
    // The step is stretched slightly so that a whole number of them fills the lap and the gap from
    // the last sample to the first is like the others. A lap of 100010 gives 4000 samples 25.0025
    // apart.
    const int count = static_cast<int>(std::floor(total / 25.0));
    const double step = total / count;
    course.length = static_cast<float>(total);
    size_t seg = 0;
    for (int k = 0; k < count; ++k) {
        const double target = std::fmod(sStart + k * step, total);
        // Targets rise from sStart and wrap to near 0 once they pass the end of the lap; the
        // search then has to begin again at the first chord. Otherwise seg just moves forward, so
        // the whole resampling is one sweep.
        if (target < cum[seg]) {
            seg = 0;
        }
        // Stays in range because fmod keeps the target below total, which is the last entry of
        // cum.
        while (cum[seg + 1] < target) {
            ++seg;
        }
        const double f = (target - cum[seg]) / std::max(1e-9, cum[seg + 1] - cum[seg]);
        const Vec2& a = dense[seg];
        const Vec2& b = dense[(seg + 1) % dense.size()];
        RoadPoint p;
        p.x = static_cast<float>(a.x + (b.x - a.x) * f);
        p.z = static_cast<float>(a.z + (b.z - a.z) * f);
        p.s = static_cast<float>(k * step);
        course.line.push_back(p);
    }
    // Unit tangents in driving direction, taken across both neighbours and wrapped at the ends, so
    // this needs the complete line. Elsewhere (tz, -tx) is the positive side of the road: the
    // right-hand side on a map with x to the right and z up.
    const size_t m = course.line.size();
    for (size_t i = 0; i < m; ++i) {
        RoadPoint& p = course.line[i];
        const RoadPoint& prev = course.line[(i + m - 1) % m];
        const RoadPoint& next = course.line[(i + 1) % m];
        const float len = std::max(std::hypot(next.x - prev.x, next.z - prev.z), 1e-6f);
        p.tx = (next.x - prev.x) / len;
        p.tz = (next.z - prev.z) / len;
    }
    return course;
}

float DesignRoadHeight(const CourseDesign& design, float len, float s) {
    // Whole numbers of waves per lap (2, 5 and 9) make the height at s = len equal to that at s =
    // 0, so the road closes without a step. Changing a factor to a fraction would break that.
    const float w = 2.0f * kPi * s / len;
    const float a = design.rolling;
    const float rolling = a * std::sin(2.0f * w + 0.7f) + 0.7f * a * std::sin(5.0f * w + 2.1f) +
                          0.35f * a * std::sin(9.0f * w + 4.0f);
    // The wave sum at s = 0. Taking it off makes the rolling part start from zero, so the road at
    // the line lies at baseHeight.
    const float base0 = a * std::sin(0.7f) + 0.7f * a * std::sin(2.1f) + 0.35f * a * std::sin(4.0f);
    // Level for 4000 either side of the start line, so the gate stands on flat ground.
    const float wrapped = std::fmod(s + len, len);
    // Distance to the line the shorter way round: on a lap of 200000, s = 198000 counts as 2000
    // and is still level.
    const float fromStart = std::min(wrapped, len - wrapped);
    const float level = SmoothStep(4000.0f, 9000.0f, fromStart);
    float h = design.baseHeight + (rolling - base0) * level;
    // Bumps are added after the levelling and are not faded by it, so one placed near the line
    // would lift the start area.
    for (const Kicker& k : design.bumps) {
        h += Bump(s, k);
    }
    return h;
}

constexpr int kSide = RoadField::kSide;
constexpr float kSpacing = RoadField::kSpacing;
constexpr float kReach = RoadField::kReach;

// Fills the grid that Road() reads: for each node the distance to the nearest road chord, the same
// distance signed by side, and the road height there. Line heights must be set before this runs.
// Nodes out of reach keep distance kReach and height 0, so kReach has to exceed 4200, the widest
// distance over which GroundHeight still blends in the road height.
void BuildField(CourseModel& m) {
    const size_t cells = static_cast<size_t>(kSide) * kSide;
    m.fieldDistance.assign(cells, kReach);
    m.fieldLateral.assign(cells, kReach);
    m.fieldHeight.assign(cells, 0.0f);
    const std::vector<RoadPoint>& line = m.course.line;
    const size_t n = line.size();
    // Chords of eight samples, about 200 units, cut the work to an eighth compared with visiting
    // each sample.
    constexpr size_t kStride = 8;
    const int reach = static_cast<int>(kReach / kSpacing) + 1;
    for (size_t i = 0; i < n; i += kStride) {
        const RoadPoint& a = line[i];
        // The last chord is shortened to end on sample 0: with n = 1003, i = 1000 gives min(1008,
        // 1003) % 1003 = 0. Plain wrapping would overshoot the start and overlap the first chord.
        const RoadPoint& b = line[std::min(i + kStride, n) % n];
        const float ex = b.x - a.x, ez = b.z - a.z;
        const float len2 = std::max(ex * ex + ez * ez, 1e-6f);
        const float len = std::sqrt(len2);
        // Normal on the same side as (tz, -tx), so that lateral signs agree with NearestOn and
        // with the side offsets used in placement.
        const float nx = ez / len, nz = -ex / len;
        const int ci = static_cast<int>(std::lround(a.x / kSpacing));
        const int cj = static_cast<int>(std::lround(a.z / kSpacing));
        // The window is centred on a alone, so it is widened by the chord length to take in nodes
        // near b as well.
        const int extra = static_cast<int>(len / kSpacing) + 1;
        for (int j = std::max(0, cj - reach - extra); j <= std::min(kSide - 1, cj + reach + extra);
             ++j) {
            for (int k = std::max(0, ci - reach - extra);
                 k <= std::min(kSide - 1, ci + reach + extra); ++k) {
                const float px = k * kSpacing, pz = j * kSpacing;
                const float t = std::clamp(((px - a.x) * ex + (pz - a.z) * ez) / len2, 0.0f, 1.0f);
                const float qx = a.x + ex * t, qz = a.z + ez * t;
                const float d = std::hypot(px - qx, pz - qz);
                const size_t idx = static_cast<size_t>(j) * kSide + k;
                // Windows of neighbouring chords, and of separate stretches running close
                // together, overlap; the nearest chord wins whatever the order of visiting.
                if (d < m.fieldDistance[idx]) {
                    m.fieldDistance[idx] = d;
                    const float side = (px - qx) * nx + (pz - qz) * nz;
                    m.fieldLateral[idx] = side >= 0.0f ? d : -d;
                    m.fieldHeight[idx] = a.height + (b.height - a.height) * t;
                }
            }
        }
    }
}

// Exact nearest centre-line point (walks every sample).
Nearest NearestOn(const Course& course, float x, float z) {
    // Costs a full walk of the lap per call, which suits the few hundred placement checks; ground
    // vertices go through the interpolated grid of Road() instead.
    Nearest best;
    best.distance = 1e30f;
    const size_t m = course.line.size();
    for (size_t i = 0; i < m; ++i) {
        const RoadPoint& a = course.line[i];
        const RoadPoint& b = course.line[(i + 1) % m];
        const float ex = b.x - a.x, ez = b.z - a.z;
        const float len2 = std::max(ex * ex + ez * ez, 1e-6f);
        const float t = std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0.0f, 1.0f);
        const float px = a.x + ex * t, pz = a.z + ez * t;
        const float d = std::hypot(x - px, z - pz);
        if (d < best.distance) {
            best.distance = d;
            // Projects the offset on (tz, -tx), which makes lateral positive on that side and
            // negative on the other.
            const float side = (x - px) * a.tz - (z - pz) * a.tx;
            best.lateral = side >= 0.0f ? d : -d;
            best.roadHeight = a.height + (b.height - a.height) * t;
            best.s = a.s + (b.s - a.s) * t;
        }
    }
    return best;
}

// Nearest point of the centre-line samples first..last (no wrap); far away when empty.
Nearest NearestOnStretch(const Course& course, size_t first, size_t last, float x, float z) {
    Nearest best;
    best.distance = 1e30f;
    // Needs at least two samples: with first == last the loop does not run and distance stays at
    // 1e30, which no caller's limit accepts. The lateral field is not worked out here.
    for (size_t i = first; i + 1 <= last && i + 1 < course.line.size(); ++i) {
        const RoadPoint& a = course.line[i];
        const RoadPoint& b = course.line[i + 1];
        const float ex = b.x - a.x, ez = b.z - a.z;
        const float len2 = std::max(ex * ex + ez * ez, 1e-6f);
        const float t = std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0.0f, 1.0f);
        const float d = std::hypot(x - a.x - ex * t, z - a.z - ez * t);
        if (d < best.distance) {
            best.distance = d;
            best.roadHeight = a.height + (b.height - a.height) * t;
            best.s = a.s + (b.s - a.s) * t;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------
// Placement, by the desert's rules.

constexpr int kRing[15][3] = {
    {22, 1, -2},  {45, 2, -2},  {67, 2, -1},   {90, 2, 0},    {112, 2, 1},
    {135, 2, 2},  {157, 1, 2},  {180, 0, 2},   {202, -1, 2},  {225, -2, 2},
    {247, -2, 1}, {270, -2, 0}, {292, -2, -1}, {315, -2, -2}, {337, -1, -2},
};

class PixelMap {
public:
    PixelMap() : cells_(static_cast<size_t>(kPlacementSize) * kPlacementSize, Marker::None) {}
    bool Inside(int c, int r) const {
        return c >= 0 && r >= 0 && c < kPlacementSize && r < kPlacementSize;
    }
    // True when the pixel is on the map and the square of gap pixels around it holds no marker;
    // gap 2 looks at 5 by 5 pixels. Parts of the square beyond the map edge count as empty.
    bool Clear(int c, int r, int gap) const {
        if (!Inside(c, r)) {
            return false;
        }
        for (int dr = -gap; dr <= gap; ++dr) {
            for (int dc = -gap; dc <= gap; ++dc) {
                if (Inside(c + dc, r + dr) &&
                    cells_[static_cast<size_t>(r + dr) * kPlacementSize + c + dc] != Marker::None) {
                    return false;
                }
            }
        }
        return true;
    }
    // Does no range check, so the pixel must be known to be inside. The grid serves the spacing
    // tests and the list keeps the markers in the order they were placed.
    void Put(int c, int r, Marker m) {
        cells_[static_cast<size_t>(r) * kPlacementSize + c] = m;
        pixels_.push_back({c, r, m});
    }
    std::vector<PlacementPixel> pixels_;

private:
    std::vector<Marker> cells_;
};

void NearestPixel(float x, float z, int& c, int& r) {
    // The pixel whose centre is closest: column c is centred at (c - 0.5) pitches and row r at
    // (254.5 - r). An x of 9.6 pitches gives lround(10.1) = 10, and a z of 28.5 pitches gives row
    // 226.
    c = static_cast<int>(std::lround(x / kPixelPitch + 0.5f));
    r = static_cast<int>(std::lround(254.5f - z / kPixelPitch));
}

const RoadPoint& PointAt(const Course& course, float s) {
    const float len = course.length;
    // Wraps s of either sign into one lap, so callers can look behind the start line. The result
    // is the sample at or just before s, without interpolation; min() catches a quotient that
    // rounds up to the sample count.
    const float w = std::fmod(std::fmod(s, len) + len, len);
    const size_t i = static_cast<size_t>(w / len * static_cast<float>(course.line.size()));
    return course.line[std::min(i, course.line.size() - 1)];
}

float CurvatureAt(const Course& course, float s) {
    const RoadPoint& a = PointAt(course, s - 300.0f);
    const RoadPoint& b = PointAt(course, s + 300.0f);
    const float cross = a.tx * b.tz - a.tz * b.tx;
    const float dot = a.tx * b.tx + a.tz * b.tz;
    // Turn between the tangents 300 before and after s, per unit of road. The minus sign makes a
    // bend towards the positive side (tz, -tx) positive. A radius of 9000 turns about 0.067
    // radians over the 600 units, giving 1/9000.
    return -std::atan2(cross, dot) / 600.0f;
}

// Places markers in order of importance: start, checkpoints, houses, banners, palms. The optional
// ones must pass Clear against all set before them, so changing the order changes which are
// dropped. Palms read the terrain, so heightRed must be filled first.
std::vector<PlacementPixel> BuildPlacement(const CourseModel& m) {
    const CourseDesign& design = *m.design;
    const Course& course = m.course;
    PixelMap map;
    Rng rng(design.seed);
    map.Put(course.startColumn, course.startRow, Marker::Start);
    map.Put(course.startColumn, course.startRow - 4, Marker::Post);
    map.Put(course.startColumn, course.startRow + 4, Marker::Post);

    // Checkpoints one after another along the road, each as far on as it can be while it is
    // still plainly the next one: nearer to the last than any later stretch of road, so that
    // going from the start line always to the nearest checkpoint not yet passed follows the
    // road. Pixel rounding and a margin are allowed for.
    {
        const std::vector<RoadPoint>& line = course.line;
        const float step = course.length / static_cast<float>(line.size());
        // The last checkpoint stays well before the line: the first must be nearer to it.
        const float end = course.length - 0.75f * design.checkpointSpacing;
        const size_t endSample = static_cast<size_t>(end / step);
        Vec2 last = course.startLine;
        float lastS = 0.0f;
        while (true) {
            float chosen = -1.0f;
            // Tries the full spacing first and backs off by 100 down to a quarter of it. With a
            // spacing of 5500 that is 5500 to 1375 units past the last checkpoint, so each round
            // moves on and the outer loop ends.
            for (float s = lastS + design.checkpointSpacing;
                 s >= lastS + 0.25f * design.checkpointSpacing; s -= 100.0f) {
                if (s > end) {
                    continue;
                }
                const RoadPoint& p = PointAt(course, s);
                const float d = std::hypot(p.x - last.x, p.z - last.z);
                bool plain = true;
                // The road just after the candidate is naturally almost as near, so testing starts
                // 1500 further on. From there each sample up to the end must be at least 900
                // farther from the last checkpoint than the candidate is.
                for (size_t k = static_cast<size_t>((s + 1500.0f) / step); k < endSample && plain;
                     ++k) {
                    plain = std::hypot(line[k].x - last.x, line[k].z - last.z) > d + 900.0f;
                }
                if (plain) {
                    chosen = s;
                    break;
                }
            }
            if (chosen < 0.0f) {
                break;
            }
            const RoadPoint& p = PointAt(course, chosen);
            int c = 0, r = 0;
            NearestPixel(p.x, p.z, c, r);
            map.Put(c, r, Marker::Checkpoint);
            // Measures on from the pixel centre, where the marker really is, so the rounding does
            // not add up from one checkpoint to the next.
            last = PixelWorld(c, r);
            lastS = chosen;
        }
    }

    // Houses of the village, alternately left and right, their walls close to the road.
    if (design.villageTo > design.villageFrom) {
        float side = 1.0f;
        for (float s = design.villageFrom; s < design.villageTo; s += 1500.0f) {
            const RoadPoint& p = PointAt(course, s);
            const float cx = p.x + p.tz * side * design.houseDistance;
            const float cz = p.z - p.tx * side * design.houseDistance;
            // Flips before the tests below, so a house that is dropped leaves a gap and the others
            // keep their sides.
            side = -side;
            int c = 0, r = 0;
            // The marker pixel lies 600 units in +x and -z from the middle of the house. The
            // centre is then worked back from the rounded pixel, so the distance test sees the
            // house where it will stand.
            NearestPixel(cx + 600.0f, cz - 600.0f, c, r);
            const Vec2 w = PixelWorld(c, r);
            const Vec2 centre{w.x - 600.0f, w.z + 600.0f};
            // Checks against the whole course, since another stretch may pass behind the house.
            // The canyon aims at 2050, which leaves 200 units for rounding.
            if (!map.Clear(c, r, 4) || NearestOn(course, centre.x, centre.z).distance < 1850.0f) {
                continue;
            }
            map.Put(c, r, Marker::House);
        }
    }

    // Banners on the outside of bends and either side of straights.
    auto banner = [&](const RoadPoint& p, float side) {
        const float nx = p.tz * side, nz = -p.tx * side;
        int c = 0, r = 0;
        NearestPixel(p.x + nx * 830.0f, p.z + nz * 830.0f, c, r);
        const Vec2 w = PixelWorld(c, r);
        const float d = NearestOn(course, w.x, w.z).distance;
        // Rounding moves the banner off its intended 830 units, and another stretch of road may be
        // nearer; outside 720 to 1000 it is dropped.
        if (d < 720.0f || d > 1000.0f) {
            return;
        }
        const float heading = std::atan2(p.tx, p.tz) * 180.0f / kPi;
        const int* best = nullptr;
        float bestDiff = 1e9f;
        for (const auto& e : kRing) {
            // Compares directions modulo 180, so opposite headings count as the same line. A
            // heading of 0 picks the 180 entry, and -90 picks 90 because the earlier of two equal
            // entries is kept.
            float diff = std::fmod(std::fabs(static_cast<float>(e[0]) - heading) + 720.0f, 180.0f);
            diff = std::min(diff, 180.0f - diff);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = e;
            }
        }
        const int yc = c + best[1], yr = r + best[2];
        // Both pixels are tested before either is set: they lie at most two apart, so once the
        // banner was placed the second test with gap 3 would fail.
        if (!map.Clear(c, r, 3) || !map.Clear(yc, yr, 3)) {
            return;
        }
        map.Put(c, r, Marker::Banner);
        map.Put(yc, yr, Marker::Direction);
    };
    float straightSide = 1.0f;
    // The step depends on the bend: every 1800 units where the radius is under 9000, else every
    // 5200. The positive side is the inside of a bend with k > 0, so banners take -1 there and
    // palms +1.
    for (float s = 2500.0f; s < course.length - 4500.0f;) {
        const float k = CurvatureAt(course, s);
        const RoadPoint& p = PointAt(course, s);
        if (std::fabs(k) > 1.0f / 9000.0f) {
            banner(p, k > 0.0f ? -1.0f : 1.0f);
            s += 1800.0f;
        } else {
            banner(p, straightSide);
            straightSide = -straightSide;
            s += 5200.0f;
        }
    }

    // Palms in small groups beside the road, mostly on the inside of bends.
    if (design.palmEvery > 0.0f) {
        for (float s = 3000.0f; s < course.length - 4000.0f; s += design.palmEvery) {
            const RoadPoint& p = PointAt(course, s);
            const float k = CurvatureAt(course, s);
            const float side = std::fabs(k) > 1.0f / 9000.0f
                                   ? (k > 0.0f ? 1.0f : -1.0f)
                                   : (rng.Uniform() < 0.5f ? 1.0f : -1.0f);
            // One tree plus a random extra: a draw of 0.5 gives 1 + int(1.5) = 2.
            const int trees = 1 + static_cast<int>(rng.Uniform() * 3.0f);
            for (int t = 0; t < trees; ++t) {
                // On the open flats the palms stand back from the road, clear of a car that
                // lands wide after a jump.
                const float lateral = design.ground == Ground::Canyon ? rng.Range(1250.0f, 1700.0f)
                                                                      : rng.Range(2400.0f, 3400.0f);
                // Both offsets are drawn before any test, so a rejected tree uses up the same
                // random numbers as a planted one and does not shift the palms after it.
                const float ahead = rng.Range(-450.0f, 450.0f);
                const float x = p.x + p.tz * side * lateral + p.tx * ahead;
                const float z = p.z - p.tx * side * lateral + p.tz * ahead;
                int c = 0, r = 0;
                NearestPixel(x, z, c, r);
                if (!map.Clear(c, r, 2)) {
                    continue;
                }
                const Vec2 w = PixelWorld(c, r);
                const float ground = m.TerrainHeight(static_cast<int>(std::lround(w.x)),
                                                     static_cast<int>(std::lround(w.z)));
                // Only on low ground, where the game always builds a palm, and off the road.
                if (ground - 20.0f >= 1990.0f || ground < 20.0f ||
                    NearestOn(course, w.x, w.z).distance < 1150.0f) {
                    continue;
                }
                map.Put(c, r, Marker::Palm);
            }
        }
    }
    return map.pixels_;
}

// The order of steps matters: line, then its heights, then the field that copies them, then the
// village stretch, then the height map sampled from both, and last the markers, which read the
// height map. The model keeps a pointer to the design, which must outlive it.
CourseModel BuildModel(const CourseDesign& design) {
    CourseModel m;
    m.design = &design;
    m.course = BuildLine(design);
    for (RoadPoint& p : m.course.line) {
        p.height = DesignRoadHeight(design, m.course.length, p.s);
    }
    BuildField(m);
    if (design.villageTo > design.villageFrom) {
        const float step = m.course.length / static_cast<float>(m.course.line.size());
        m.villageFirst = static_cast<size_t>(design.villageFrom / step);
        m.villageLast =
            std::min(static_cast<size_t>(design.villageTo / step), m.course.line.size() - 1);
    }
    m.heightRed.assign(static_cast<size_t>(kGridCells + 1) * (kGridCells + 1), 0);
    for (int row = 0; row <= kGridCells; ++row) {
        // Row 0 holds the largest z, matching the way placement rows run.
        const int zi = kGridCells - row;
        for (int xi = 0; xi <= kGridCells; ++xi) {
            const float h = m.GroundHeight(static_cast<float>(xi * kCellSize),
                                           static_cast<float>(zi * kCellSize));
            // Heights become 8-bit steps of kHeightScale / 255, so the stored terrain can differ
            // from GroundHeight by half a step. Values outside 1 to 255 are clamped, which
            // flattens anything higher than the scale.
            const float v = std::round(h * 255.0f / kHeightScale);
            m.heightRed[static_cast<size_t>(row) * (kGridCells + 1) + xi] =
                static_cast<uint8_t>(std::clamp(v, 1.0f, 255.0f));
        }
    }
    m.pixels = BuildPlacement(m);
    return m;
}

}  // namespace

const std::vector<CourseDesign>& CourseDesigns() {
    // Built once and not changed afterwards; the models hold pointers to these elements, so the
    // vector must not be resized.
    static const std::vector<CourseDesign> designs = MakeDesigns();
    return designs;
}

const CourseModel& TheCourseModel(size_t index) {
    static std::vector<CourseModel> models;
    // The first call builds every model, in the order of CourseDesigns(), so one index serves both
    // lists. It must be below the number of designs, as it is not checked here.
    if (models.empty()) {
        for (const CourseDesign& design : CourseDesigns()) {
            models.push_back(BuildModel(design));
        }
    }
    return models[index];
}

float CourseModel::RoadHeightAt(float s) const {
    // Evaluates the height formula directly, bumps included, where Road() gives a value
    // interpolated from the grid.
    return DesignRoadHeight(*design, course.length, s);
}

Nearest CourseModel::Road(float x, float z) const {
    // Stops just short of the last node so that i + 1 and j + 1 still exist; positions outside the
    // world take the values at its border.
    const float fx = std::clamp(x / kSpacing, 0.0f, kSide - 1.001f);
    const float fz = std::clamp(z / kSpacing, 0.0f, kSide - 1.001f);
    const int i = static_cast<int>(fx), j = static_cast<int>(fz);
    const float tx = fx - static_cast<float>(i), tz = fz - static_cast<float>(j);
    auto lerp = [&](const std::vector<float>& v) {
        const size_t k = static_cast<size_t>(j) * kSide + static_cast<size_t>(i);
        const float top = v[k] + (v[k + 1] - v[k]) * tx;
        const float bottom = v[k + kSide] + (v[k + kSide + 1] - v[k + kSide]) * tx;
        return top + (bottom - top) * tz;
    };
    Nearest out;
    out.distance = lerp(fieldDistance);
    // The signed value passes through zero across the centre line, while the distance does not:
    // halfway between nodes at -60 and +60 lateral reads 0 but distance reads 60. The s field is
    // not filled in.
    out.lateral = lerp(fieldLateral);
    out.roadHeight = lerp(fieldHeight);
    return out;
}

float CourseModel::GroundHeight(float x, float z) const {
    const Nearest road = Road(x, z);
    if (design->ground == Ground::Canyon) {
        // A rock plateau cut by the gorge: level bed, then steep walls up to the top.
        const float plateau = 2700.0f + 500.0f * Fbm(x / 9000.0f, z / 9000.0f, 3, 211u) +
                              90.0f * Fbm(x / 1300.0f, z / 1300.0f, 2, 223u);
        // Guarantees walls at least 1300 above the road even where the plateau dips. The bed is
        // level to 1150 from the centre line, the top is reached at 2650, and 1900 is halfway up.
        const float gorgeWall = std::max(plateau, road.roadHeight + 1300.0f);
        const float gorge = road.roadHeight + (gorgeWall - road.roadHeight) *
                                                  SmoothStep(1150.0f, 2650.0f, road.distance);
        // The village sits on a wider shelf cut into the walls beside its stretch of road: the
        // houses need level ground. The shelf follows that stretch alone, so it ends in a
        // rounded bay and never steps where another stretch of road is nearer.
        const Nearest street = NearestOnStretch(course, villageFirst, villageLast, x, z);
        // The shelf is level to 3000 from the street, which takes in houses centred about 2050
        // out, and has reached its full wall height by 4500, inside this limit.
        if (street.distance < 4600.0f) {
            const float shelfWall = std::max(plateau, street.roadHeight + 1300.0f);
            const float shelf =
                street.roadHeight +
                (shelfWall - street.roadHeight) * SmoothStep(3000.0f, 4500.0f, street.distance);
            // The lower of the two cuts wins, so the shelf can take rock away from the gorge walls
            // but cannot fill the gorge bed.
            return std::min(gorge, shelf);
        }
        return gorge;
    }
    // Open sand: long low swells, kept below the road's berm near it.
    const float swell = 900.0f + 260.0f * Fbm(x / 12000.0f, z / 12000.0f, 3, 307u) +
                        180.0f * std::sin((x * 0.6f + z * 0.8f) / 3800.0f +
                                          1.5f * Fbm(x / 9000.0f, z / 9000.0f, 2, 311u)) +
                        50.0f * Fbm(x / 1500.0f, z / 1500.0f, 2, 313u);
    // Level with the road out to 1300 units and pure swell from 4200 on, so the road height of 0
    // stored far from the road has no effect there.
    const float rise = SmoothStep(1300.0f, 4200.0f, road.distance);
    float h = road.roadHeight + (swell - road.roadHeight) * rise;
    // Over the last 900 units the sand runs to a height of 300 at the world's edge: at 450 from it
    // the ground is midway between 300 and its own height.
    const float edge = std::min(std::min(x, z), std::min(kWorldSize - x, kWorldSize - z));
    h = 300.0f + (h - 300.0f) * SmoothStep(0.0f, 900.0f, edge);
    return h;
}

float CourseModel::TerrainHeight(int x, int z) const {
    return TerrainHeightAt(heightRed, x, z);
}

// Driving constants of the car (the vehicle model of the race): acceleration at full throttle,
// rolling resistance, air drag and full brake per frame; the grip limit of the turn rate; one
// speed unit moving 1 / 1.5553 units a frame at 60 frames a second.
float IdealLapSeconds(const std::vector<RoadPoint>& line, float length) {
    constexpr float kAccel = 0.25f, kRolling = 0.01f, kDrag = 50000.0f, kBrake = 0.25f;
    // kTop is about where full throttle balances rolling resistance and drag on the level:
    // sqrt((0.25 - 0.01) * 50000) = 109.5. As part of the cap it also limits downhill speed.
    constexpr float kGrip = 0.66f, kGripSpeed = 100.0f, kForward = 1.5553f, kTop = 109.5f;
    const size_t n = line.size();
    const float step = length / static_cast<float>(n);
    // Speed at which the grip-limited turn just follows radius R: R = v / yaw with
    // v = S / 1.5553 and yaw = 0.66 / (S / 100 + 1) degrees, so S (S + 100) = R * c.
    const float c = kGripSpeed * kForward * kGrip * kPi / 180.0f;
    std::vector<float> cap(n);
    // The turn is measured over 16 steps, about 400 units, which evens out small wobbles in the
    // tangents. Adding n before subtracting keeps the unsigned index from going below zero.
    constexpr int kReach = 8;
    for (size_t i = 0; i < n; ++i) {
        const RoadPoint& a = line[(i + n - kReach) % n];
        const RoadPoint& b = line[(i + kReach) % n];
        const float turn =
            std::fabs(std::atan2(a.tx * b.tz - a.tz * b.tx, a.tx * b.tx + a.tz * b.tz));
        const float radius = 2.0f * kReach * step / std::max(turn, 1e-6f);
        // Positive root of S * S + 100 * S = R * c, with c about 1.79. A radius of 10000 gives
        // about 93; from about 12800 upwards the kTop limit takes over. The floor on turn keeps
        // the radius finite on a straight.
        const float s =
            0.5f * (-kGripSpeed + std::sqrt(kGripSpeed * kGripSpeed + 4.0f * radius * c));
        cap[i] = std::min(kTop, s);
    }
    std::vector<float> v = cap;
    // Frames needed to cover one step at speed s; the floor of 1 keeps the division finite.
    auto frames = [&](float s) { return step / (std::max(s, 1.0f) / kForward); };
    auto slope = [&](size_t i) {
        // sin of the angle at which the ground falls away ahead (the car gains speed downhill)
        const RoadPoint& a = line[i];
        const RoadPoint& b = line[(i + 1) % n];
        const float grade = (a.height - b.height) / step;
        return grade / std::sqrt(1.0f + grade * grade);
    };
    // Forward pass: no sample may be faster than the car can reach from the one before. The lap is
    // closed, so the second round carries the speed at the end of the lap over the line into its
    // start.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < n; ++i) {
            const float s = v[i];
            const float f = frames(s);
            const float gain = (kAccel - kRolling - s * s / kDrag) * f + slope(i) / 3.0f * f;
            v[(i + 1) % n] = std::min(v[(i + 1) % n], std::max(s + gain, 1.0f));
        }
    }
    // Backward pass: each sample is held to a speed from which the car can still brake to the next
    // one. Going against the driving direction lets a slow corner limit the whole approach, and
    // the second round takes that limit back across the line.
    for (int round = 0; round < 2; ++round) {
        for (size_t k = n; k > 0; --k) {
            const size_t i = k % n;
            const size_t before = (i + n - 1) % n;
            const float s = v[i];
            const float f = frames(s);
            const float loss = (kBrake + kRolling + s * s / kDrag) * f - slope(before) / 3.0f * f;
            // On a steep drop the slope can outweigh the brakes and make the loss negative; it is
            // then taken as zero, so the sample before may be as fast as this one but no faster.
            v[before] = std::min(v[before], s + std::max(loss, 0.0f));
        }
    }
    double seconds = 0.0;
    for (size_t i = 0; i < n; ++i) {
        seconds += frames(v[i]) / 60.0;
    }
    return static_cast<float>(seconds);
}

}  // namespace assetgen
