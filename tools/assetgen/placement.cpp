// The placement map pixels of the course: start line and gate posts, checkpoints along the
// centre line, roadside banners with their direction pixels, palms beside the road and in the
// oasis, and the village houses. Pixels are chosen from the course design with a fixed seed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "art.h"
#include "course.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const float kPixelPitch = kWorldSize / 255.0f;

// Ring two pixels away and the compass angle each position stands for (the position straight
// up, angle 0, is never read by the game and so is left out).
struct RingEntry {
    int angle;
    int dc;
    int dr;
};
constexpr RingEntry kRing[15] = {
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
    Marker At(int c, int r) const {
        return Inside(c, r) ? cells_[static_cast<size_t>(r) * kPlacementSize + c] : Marker::None;
    }
    // True when no marker lies within the Chebyshev distance `gap` of (c, r).
    bool Clear(int c, int r, int gap) const {
        if (!Inside(c, r)) {
            return false;
        }
        for (int dr = -gap; dr <= gap; ++dr) {
            for (int dc = -gap; dc <= gap; ++dc) {
                if (At(c + dc, r + dr) != Marker::None) {
                    return false;
                }
            }
        }
        return true;
    }
    void Put(int c, int r, Marker m) {
        cells_[static_cast<size_t>(r) * kPlacementSize + c] = m;
        pixels_.push_back({c, r, m});
    }
    const std::vector<PlacementPixel>& Pixels() const {
        return pixels_;
    }

private:
    std::vector<Marker> cells_;
    std::vector<PlacementPixel> pixels_;
};

void NearestPixel(float x, float z, int& c, int& r) {
    c = static_cast<int>(std::lround(x / kPixelPitch + 0.5f));
    r = static_cast<int>(std::lround(254.5f - z / kPixelPitch));
}

const RoadPoint& PointAt(float s) {
    const Course& course = TheCourse();
    float len = course.length;
    float w = std::fmod(std::fmod(s, len) + len, len);
    size_t i = static_cast<size_t>(w / len * static_cast<float>(course.line.size()));
    return course.line[std::min(i, course.line.size() - 1)];
}

// Signed curvature (1 / radius, positive turning right) around s.
float CurvatureAt(float s) {
    const RoadPoint& a = PointAt(s - 300.0f);
    const RoadPoint& b = PointAt(s + 300.0f);
    float cross = a.tx * b.tz - a.tz * b.tx;
    float dot = a.tx * b.tx + a.tz * b.tz;
    // Turning right means the heading (compass) grows: the tangent turns clockwise seen from
    // above with +z up, which is a negative cross product in (x, z).
    return -std::atan2(cross, dot) / 600.0f;
}

int GroundY(int c, int r) {
    Vec2 w = PixelWorld(c, r);
    float h = TerrainHeightAt(HeightmapRed(), static_cast<int>(std::lround(w.x)),
                              static_cast<int>(std::lround(w.z)));
    return static_cast<int>(std::lround(h - 20.0f));
}

// A palm on low ground is always built; keep them where the game never rolls the dice.
bool PalmGround(int c, int r) {
    int y = GroundY(c, r);
    return y >= 0 && y < 1990;
}

void PlaceStart(PixelMap& map, const Course& course) {
    map.Put(course.startColumn, course.startRow, Marker::Start);
    // Posts four pixels (about 800 units) to either side of the centre line.
    map.Put(course.startColumn, course.startRow - 4, Marker::Post);
    map.Put(course.startColumn, course.startRow + 4, Marker::Post);
}

void CheckpointPixel(float s, int& c, int& r) {
    const RoadPoint& p = PointAt(s);
    NearestPixel(p.x, p.z, c, r);
}

// True when walking from the start line to the nearest checkpoint not yet visited, again and
// again, meets the checkpoints in driving order: then the order is plain from positions alone.
bool ChainsInOrder(const Course& course, const std::vector<float>& along) {
    Vec2 at = course.startLine;
    std::vector<Vec2> spots;
    for (float s : along) {
        int c = 0;
        int r = 0;
        CheckpointPixel(s, c, r);
        spots.push_back(PixelWorld(c, r));
    }
    for (size_t k = 0; k < spots.size(); ++k) {
        float next = std::hypot(spots[k].x - at.x, spots[k].z - at.z);
        for (size_t later = k + 1; later < spots.size(); ++later) {
            if (std::hypot(spots[later].x - at.x, spots[later].z - at.z) <= next + 300.0f) {
                return false;
            }
        }
        at = spots[k];
    }
    return true;
}

void PlaceCheckpoints(PixelMap& map, const Course& course) {
    // Evenly spread, then nudged along the road (fixed seed) until the chain holds.
    float spacing = course.length / (kCheckpointCount + 1);
    std::vector<float> along(kCheckpointCount);
    Rng rng(977u);
    for (int attempt = 0; attempt < 20000; ++attempt) {
        float spread = attempt == 0 ? 0.0f : 0.42f;
        for (int k = 0; k < kCheckpointCount; ++k) {
            along[static_cast<size_t>(k)] = spacing * (k + 1 + rng.Range(-spread, spread));
        }
        if (ChainsInOrder(course, along)) {
            break;
        }
    }
    for (float s : along) {
        int c = 0;
        int r = 0;
        CheckpointPixel(s, c, r);
        map.Put(c, r, Marker::Checkpoint);
    }
}

bool PlaceBanner(PixelMap& map, const RoadPoint& p, float side) {
    float nx = p.tz * side;  // side +1: right of the driving direction
    float nz = -p.tx * side;
    int c = 0;
    int r = 0;
    NearestPixel(p.x + nx * 830.0f, p.z + nz * 830.0f, c, r);
    Vec2 w = PixelWorld(c, r);
    float d = NearestOnRoad(w.x, w.z).distance;
    if (d < 720.0f || d > 1000.0f) {
        return false;
    }
    // Compass direction of the road; the banner is a line, so either way along it will do.
    float heading = std::atan2(p.tx, p.tz) * 180.0f / kPi;
    const RingEntry* best = nullptr;
    float bestDiff = 1e9f;
    for (const RingEntry& e : kRing) {
        float diff = std::fmod(std::fabs(e.angle - heading) + 720.0f, 180.0f);
        diff = std::min(diff, 180.0f - diff);
        if (diff < bestDiff) {
            bestDiff = diff;
            best = &e;
        }
    }
    int yc = c + best->dc;
    int yr = r + best->dr;
    if (!map.Clear(c, r, 3) || !map.Clear(yc, yr, 3)) {
        return false;
    }
    map.Put(c, r, Marker::Banner);
    map.Put(yc, yr, Marker::Direction);
    return true;
}

void PlaceBanners(PixelMap& map, const Course& course) {
    float len = course.length;
    float s = 2500.0f;
    float straightSide = 1.0f;
    while (s < len - 4500.0f) {
        float k = CurvatureAt(s);
        const RoadPoint& p = PointAt(s);
        if (std::fabs(k) > 1.0f / 9000.0f) {
            // On a bend: line its outside edge.
            float outside = k > 0.0f ? -1.0f : 1.0f;
            PlaceBanner(map, p, outside);
            s += 2200.0f;
        } else {
            PlaceBanner(map, p, straightSide);
            straightSide = -straightSide;
            s += 5200.0f;
        }
    }
}

void PlaceRoadsidePalms(PixelMap& map, const Course& course, Rng& rng) {
    float len = course.length;
    for (float s = 3000.0f; s < len - 4000.0f; s += 1700.0f) {
        if (rng.Uniform() > 0.55f) {
            continue;
        }
        const RoadPoint& p = PointAt(s);
        float k = CurvatureAt(s);
        // Inside of bends mostly, so the trees mark the apex; either side on straights.
        float side = std::fabs(k) > 1.0f / 9000.0f ? (k > 0.0f ? 1.0f : -1.0f)
                                                   : (rng.Uniform() < 0.5f ? 1.0f : -1.0f);
        int trees = 1 + static_cast<int>(rng.Uniform() * 3.0f);
        for (int t = 0; t < trees; ++t) {
            float lateral = rng.Range(1250.0f, 1750.0f);
            float along = rng.Range(-450.0f, 450.0f);
            float x = p.x + p.tz * side * lateral + p.tx * along;
            float z = p.z - p.tx * side * lateral + p.tz * along;
            int c = 0;
            int r = 0;
            NearestPixel(x, z, c, r);
            if (!map.Clear(c, r, 2) || !PalmGround(c, r)) {
                continue;
            }
            Vec2 w = PixelWorld(c, r);
            if (NearestOnRoad(w.x, w.z).distance < 1150.0f) {
                continue;
            }
            map.Put(c, r, Marker::Palm);
        }
    }
}

void PlaceOasis(PixelMap& map, Rng& rng) {
    // The village: houses on the southern rim of the hollow, facing the pond.
    constexpr float kHouseRing = 3350.0f;
    std::vector<Vec2> houseCentres;
    for (float compass : {120.0f, 152.0f, 184.0f, 216.0f, 248.0f}) {
        float a = compass * kPi / 180.0f;
        float cx = kOasisCentre.x + std::sin(a) * kHouseRing;
        float cz = kOasisCentre.z + std::cos(a) * kHouseRing;
        // The house pixel is its +x, -z corner; the house spans 1200 to -x and +z.
        int c = 0;
        int r = 0;
        NearestPixel(cx + 600.0f, cz - 600.0f, c, r);
        Vec2 w = PixelWorld(c, r);
        Vec2 centre{w.x - 600.0f, w.z + 600.0f};
        if (!map.Clear(c, r, 3) || NearestOnRoad(centre.x, centre.z).distance < 2600.0f) {
            continue;
        }
        map.Put(c, r, Marker::House);
        houseCentres.push_back(centre);
    }
    // Palms round the pond, denser near the water.
    int placed = 0;
    for (int attempt = 0; attempt < 400 && placed < 34; ++attempt) {
        float a = rng.Range(0.0f, 2.0f * kPi);
        float radius = kPondRadius + 250.0f + 2100.0f * std::pow(rng.Uniform(), 1.3f);
        int c = 0;
        int r = 0;
        NearestPixel(kOasisCentre.x + std::sin(a) * radius, kOasisCentre.z + std::cos(a) * radius,
                     c, r);
        if (!map.Clear(c, r, 1) || !PalmGround(c, r)) {
            continue;
        }
        Vec2 w = PixelWorld(c, r);
        bool nearHouse = false;
        for (const Vec2& h : houseCentres) {
            nearHouse = nearHouse || std::hypot(w.x - h.x, w.z - h.z) < 1200.0f;
        }
        if (nearHouse) {
            continue;
        }
        map.Put(c, r, Marker::Palm);
        ++placed;
    }
}

std::vector<PlacementPixel> BuildPlacement() {
    const Course& course = TheCourse();
    PixelMap map;
    Rng rng(20240611u);
    PlaceStart(map, course);
    PlaceCheckpoints(map, course);
    PlaceOasis(map, rng);
    PlaceBanners(map, course);
    PlaceRoadsidePalms(map, course, rng);
    return map.Pixels();
}

}  // namespace

const std::vector<PlacementPixel>& PlacementPixels() {
    static const std::vector<PlacementPixel> pixels = BuildPlacement();
    return pixels;
}

}  // namespace assetgen
