// Course folders: the manifest and pictures read by the game's rules, the route derived from
// the placement map, and the pace notes written from that route.
#include "course_folder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Banners stand this far beside the road's centre line.
constexpr float kBannerOffset = 830.0f;
// Route samples, and the stretch the ground height is averaged over either side of a sample
// (the heightmap is stepped and its cells are 400 units wide).
constexpr float kRouteStep = 25.0f;
constexpr size_t kHeightSmoothSamples = 16;
// Sharpest turn of the line at a banner's point (cosine): 120 degrees between the
// stretches to its neighbours; a hairpin is drawn by several points.
constexpr float kSharpestTurnCos = -0.5f;
// The line's own averaging, either side of a sample.
constexpr size_t kLineSmoothSamples = 12;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return "";
    }
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// RGB pixels of a picture, rows from the top; false when it cannot be read.
bool LoadRgb(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        return false;
    }
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (conv == nullptr) {
        return false;
    }
    w = conv->w;
    h = conv->h;
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    SDL_LockSurface(conv);
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(conv->pixels) +
                          static_cast<size_t>(y) * static_cast<size_t>(conv->pitch);
        std::copy(row, row + static_cast<size_t>(w) * 3,
                  &rgb[static_cast<size_t>(y) * static_cast<size_t>(w) * 3]);
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return true;
}

// The ring of yellow neighbours two pixels away, tested in this order, later ones winning.
constexpr int kRing[15][3] = {
    {22, 1, -2},  {45, 2, -2},  {67, 2, -1},   {90, 2, 0},    {112, 2, 1},
    {135, 2, 2},  {157, 1, 2},  {180, 0, 2},   {202, -1, 2},  {225, -2, 2},
    {247, -2, 1}, {270, -2, 0}, {292, -2, -1}, {315, -2, -2}, {337, -1, -2},
};

float Distance(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Closed centripetal Catmull-Rom line through the points, sampled densely.
std::vector<Vec2> CatmullRom(const std::vector<Vec2>& p, int perSegment) {
    std::vector<Vec2> out;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec2 p0 = p[(i + n - 1) % n], p1 = p[i], p2 = p[(i + 1) % n], p3 = p[(i + 2) % n];
        const float t0 = 0.0f;
        const float t1 = t0 + std::sqrt(std::max(Distance(p0, p1), 1.0f));
        const float t2 = t1 + std::sqrt(std::max(Distance(p1, p2), 1.0f));
        const float t3 = t2 + std::sqrt(std::max(Distance(p2, p3), 1.0f));
        for (int k = 0; k < perSegment; ++k) {
            const float t = t1 + (t2 - t1) * static_cast<float>(k) / static_cast<float>(perSegment);
            auto lerp = [](Vec2 a, Vec2 b, float ta, float tb, float tt) {
                const float u = (tt - ta) / (tb - ta);
                return Vec2{a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u};
            };
            const Vec2 a1 = lerp(p0, p1, t0, t1, t);
            const Vec2 a2 = lerp(p1, p2, t1, t2, t);
            const Vec2 a3 = lerp(p2, p3, t2, t3, t);
            const Vec2 b1 = lerp(a1, a2, t0, t2, t);
            const Vec2 b2 = lerp(a2, a3, t1, t3, t);
            out.push_back(lerp(b1, b2, t1, t2, t));
        }
    }
    return out;
}

// A closed line resampled at even steps of about `step` from its first point.
std::vector<Vec2> Resample(const std::vector<Vec2>& line, float step) {
    std::vector<double> cum(line.size() + 1, 0.0);
    for (size_t i = 0; i < line.size(); ++i) {
        cum[i + 1] = cum[i] + Distance(line[i], line[(i + 1) % line.size()]);
    }
    const double total = cum.back();
    const int count = std::max(3, static_cast<int>(std::floor(total / step)));
    const double even = total / count;
    std::vector<Vec2> out;
    size_t seg = 0;
    for (int k = 0; k < count; ++k) {
        const double target = k * even;
        while (seg + 1 < line.size() && cum[seg + 1] < target) {
            ++seg;
        }
        const double f = (target - cum[seg]) / std::max(1e-9, cum[seg + 1] - cum[seg]);
        const Vec2 a = line[seg], b = line[(seg + 1) % line.size()];
        out.push_back(
            {static_cast<float>(a.x + (b.x - a.x) * f), static_cast<float>(a.z + (b.z - a.z) * f)});
    }
    return out;
}

struct OnLine {
    float distance = 1e30f;
    float param = 0.0f;  // dense index plus fraction
    float tx = 0.0f;
    float tz = 0.0f;
};

OnLine NearestOnLine(const std::vector<Vec2>& line, Vec2 q) {
    OnLine best;
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = line[i], b = line[(i + 1) % n];
        const float ex = b.x - a.x, ez = b.z - a.z;
        const float len2 = std::max(ex * ex + ez * ez, 1e-6f);
        const float t = std::clamp(((q.x - a.x) * ex + (q.z - a.z) * ez) / len2, 0.0f, 1.0f);
        const float d = std::hypot(q.x - a.x - ex * t, q.z - a.z - ez * t);
        if (d < best.distance) {
            const float len = std::sqrt(len2);
            best = {d, static_cast<float>(i) + t, ex / len, ez / len};
        }
    }
    return best;
}

}  // namespace

float CourseFolder::TerrainHeight(int x, int z) const {
    const int cells = heightmapWidth - 1;
    if (cells < 1 || heightRed.empty()) {
        return 0.0f;
    }
    const float cellSize = std::ceil(kWorldSize / static_cast<float>(cells));
    auto sample = [&](int xi, int zi) {
        const float v = heightRed[static_cast<size_t>(cells - zi) * static_cast<size_t>(cells + 1) +
                                  static_cast<size_t>(xi)];
        return std::ceil(static_cast<float>(v * kHeightScale / 255.0f));
    };
    const int cx = static_cast<int>(static_cast<float>(x) / cellSize);
    const int cz = static_cast<int>(static_cast<float>(z) / cellSize);
    if (cx < 0 || cz < 0 || cx >= cells || cz >= cells) {
        return 0.0f;
    }
    const float fx = static_cast<float>(x) - static_cast<float>(cx) * cellSize;
    const float fz = static_cast<float>(z) - static_cast<float>(cz) * cellSize;
    const float h00 = sample(cx, cz), h10 = sample(cx + 1, cz);
    const float h01 = sample(cx, cz + 1), h11 = sample(cx + 1, cz + 1);
    const float a = h00 + (h10 - h00) / cellSize * fx;
    const float b = h01 + (h11 - h01) / cellSize * fx;
    return a + (b - a) / cellSize * fz;
}

bool ReadCourseFolder(const std::string& dir, CourseFolder& out, std::string& error) {
    out = CourseFolder{};
    out.dir = dir;
    std::ifstream ini(dir + "/course.ini");
    if (!ini) {
        error = dir + "/course.ini: cannot be read";
        return false;
    }
    std::string line;
    while (std::getline(ini, line)) {
        line = Trim(line.substr(0, line.find('#')));
        const size_t eq = line.find('=');
        if (!line.empty() && eq != std::string::npos) {
            out.manifest[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
        }
    }
    for (const char* key : {"placement", "heightmap"}) {
        if (out.manifest.count(key) == 0) {
            error = dir + "/course.ini: no " + key;
            return false;
        }
    }
    std::vector<uint8_t> rgb;
    const std::string placement = dir + "/" + out.manifest["placement"];
    if (!LoadRgb(placement, out.placementWidth, out.placementHeight, rgb)) {
        error = placement + ": " + IMG_GetError();
        return false;
    }
    // The placement scan: rows from the top, columns left to right; a channel counts above 240.
    auto code = [&](int c, int r) {
        if (c < 0 || r < 0 || c >= out.placementWidth || r >= out.placementHeight) {
            return 0;
        }
        const uint8_t* p = &rgb[(static_cast<size_t>(r) * out.placementWidth + c) * 3];
        return (p[0] > 240 ? 4 : 0) | (p[1] > 240 ? 2 : 0) | (p[2] > 240 ? 1 : 0);
    };
    for (int r = 0; r < out.placementHeight; ++r) {
        for (int c = 0; c < out.placementWidth; ++c) {
            const Vec2 w = PixelWorld(c, r);
            switch (code(c, r)) {
                case 7:
                    ++out.startCount;
                    out.startLine = {w.x + 1000.0f, w.z};
                    break;
                case 3:
                    out.checkpoints.push_back(w);
                    break;
                case 5: {
                    FolderBanner b{w, 0.0f};
                    for (const auto& e : kRing) {
                        if (code(c + e[1], r + e[2]) == 6) {
                            b.angle = static_cast<float>(e[0]);
                        }
                    }
                    out.banners.push_back(b);
                    break;
                }
                default:
                    break;
            }
        }
    }
    const std::string heightmap = dir + "/" + out.manifest["heightmap"];
    if (!LoadRgb(heightmap, out.heightmapWidth, out.heightmapHeight, rgb)) {
        error = heightmap + ": " + IMG_GetError();
        return false;
    }
    if (out.heightmapWidth < 2 || out.heightmapHeight < out.heightmapWidth) {
        error = heightmap + ": must be square";
        return false;
    }
    const int side = out.heightmapWidth;
    out.heightRed.resize(static_cast<size_t>(side) * side);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            out.heightRed[static_cast<size_t>(r) * side + c] =
                rgb[(static_cast<size_t>(r) * side + c) * 3];
        }
    }
    return true;
}

std::vector<size_t> DrivingOrder(const CourseFolder& folder) {
    std::vector<size_t> order;
    std::vector<bool> used(folder.checkpoints.size(), false);
    Vec2 at = folder.startLine;
    for (size_t k = 0; k < folder.checkpoints.size(); ++k) {
        size_t best = 0;
        float bestDistance = 1e30f;
        for (size_t i = 0; i < folder.checkpoints.size(); ++i) {
            const float d = Distance(at, folder.checkpoints[i]);
            if (!used[i] && d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        used[best] = true;
        order.push_back(best);
        at = folder.checkpoints[best];
    }
    return order;
}

Course DeriveRoute(const CourseFolder& folder) {
    // Way points: the start line, a point on either side of it along +x (the car starts 2500
    // before the line, heading along +x), and the checkpoints in driving order.
    const Vec2 start = folder.startLine;
    std::vector<Vec2> points{start};
    const Vec2 after{start.x + 1500.0f, start.z};
    const Vec2 before{start.x - 1500.0f, start.z};
    auto farFromCheckpoints = [&](Vec2 p) {
        for (const Vec2& c : folder.checkpoints) {
            if (Distance(c, p) < 2500.0f) {
                return false;
            }
        }
        return true;
    };
    if (farFromCheckpoints(after)) {
        points.push_back(after);
    }
    for (size_t i : DrivingOrder(folder)) {
        points.push_back(folder.checkpoints[i]);
    }
    if (farFromCheckpoints(before)) {
        points.push_back(before);
    }
    // Banners bend the line: each stands beside the road, along it. Of its two possible road
    // points the one near the line so far is taken, when the other is clearly farther and the
    // banner runs along the line. The banners nearest the line come first; each pass bends the
    // line closer to the road and lets the next, farther ones in.
    constexpr int kPerSegment = 24;
    std::vector<bool> fromBanner(points.size(), false);
    constexpr float kReach[] = {1200.0f, 2000.0f, 3000.0f, 4500.0f, 6000.0f, 8000.0f, 10000.0f};
    std::vector<bool> used(folder.banners.size(), false);
    for (float reach : kReach) {
        if (points.size() < 3) {
            break;
        }
        const std::vector<Vec2> line = CatmullRom(points, kPerSegment);
        std::vector<std::pair<float, Vec2>> added;
        for (size_t b = 0; b < folder.banners.size(); ++b) {
            if (used[b]) {
                continue;
            }
            const FolderBanner& banner = folder.banners[b];
            const float a = banner.angle * kPi / 180.0f;
            const Vec2 normal{std::cos(a), -std::sin(a)};
            const Vec2 one{banner.at.x + normal.x * kBannerOffset,
                           banner.at.z + normal.z * kBannerOffset};
            const Vec2 two{banner.at.x - normal.x * kBannerOffset,
                           banner.at.z - normal.z * kBannerOffset};
            const OnLine n1 = NearestOnLine(line, one);
            const OnLine n2 = NearestOnLine(line, two);
            const bool first = n1.distance <= n2.distance;
            const OnLine& near = first ? n1 : n2;
            const float farther = first ? n2.distance : n1.distance;
            const float along = std::fabs(std::sin(a) * near.tx + std::cos(a) * near.tz);
            // Close to the line the banner must run along it; farther off the line itself
            // is still far from the road and may cross it at an angle.
            const float minAlong = near.distance < 1500.0f ? 0.7f : 0.5f;
            if (near.distance > reach || farther - near.distance < 900.0f || along < minAlong) {
                continue;
            }
            const Vec2 p = first ? one : two;
            bool crowded = false;
            for (const Vec2& q : points) {
                crowded = crowded || Distance(p, q) < 1000.0f;
            }
            for (const auto& [param, q] : added) {
                crowded = crowded || Distance(p, q) < 1000.0f;
            }
            if (crowded) {
                continue;
            }
            used[b] = true;
            added.push_back({near.param, p});
        }
        if (added.empty()) {
            continue;
        }
        // Merge by position along the line: way point i sits at dense index i * kPerSegment.
        struct Way {
            float param;
            Vec2 at;
            bool banner;
        };
        std::vector<Way> all;
        for (size_t i = 0; i < points.size(); ++i) {
            all.push_back({static_cast<float>(i * kPerSegment), points[i], fromBanner[i]});
        }
        for (const auto& [param, q] : added) {
            all.push_back({param, q, true});
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const Way& x, const Way& y) { return x.param < y.param; });
        // A banner point that turns the line sharply back on itself was matched to the wrong
        // stretch of road (where two stretches run close): it goes again.
        for (bool removed = true; removed && all.size() > 3;) {
            removed = false;
            for (size_t i = 0; i < all.size(); ++i) {
                const Vec2 a = all[(i + all.size() - 1) % all.size()].at;
                const Vec2 b = all[i].at;
                const Vec2 c = all[(i + 1) % all.size()].at;
                const float cosTurn = ((b.x - a.x) * (c.x - b.x) + (b.z - a.z) * (c.z - b.z)) /
                                      std::max(Distance(a, b) * Distance(b, c), 1e-6f);
                if (all[i].banner && cosTurn < kSharpestTurnCos) {
                    all.erase(all.begin() + static_cast<long>(i));
                    removed = true;
                    break;
                }
            }
        }
        points.clear();
        fromBanner.clear();
        for (const Way& w : all) {
            points.push_back(w.at);
            fromBanner.push_back(w.banner);
        }
    }

    Course route;
    route.startLine = start;
    if (points.size() < 3) {
        return route;
    }
    // The line through the way points turns abruptly at them; averaging it along itself
    // (twice over 600 units) spreads each such kink over the bend, moving the line inwards by a
    // few tens of units in the tightest hairpin.
    std::vector<Vec2> even = Resample(CatmullRom(points, 200), kRouteStep);
    for (int pass = 0; pass < 2; ++pass) {
        const size_t n = even.size();
        std::vector<Vec2> averaged(n);
        for (size_t i = 0; i < n; ++i) {
            Vec2 sum{};
            for (size_t d = 0; d <= 2 * kLineSmoothSamples; ++d) {
                const Vec2& q = even[(i + n + d - kLineSmoothSamples) % n];
                sum = {sum.x + q.x, sum.z + q.z};
            }
            const float count = static_cast<float>(2 * kLineSmoothSamples + 1);
            averaged[i] = {sum.x / count, sum.z / count};
        }
        even = averaged;
    }
    even.front() = start;  // the start line's own point lies on a straight: unchanged
    even = Resample(even, kRouteStep);
    double total = 0.0;
    for (size_t i = 0; i < even.size(); ++i) {
        total += Distance(even[i], even[(i + 1) % even.size()]);
    }
    route.length = static_cast<float>(total);
    const double step = total / static_cast<double>(even.size());
    for (size_t k = 0; k < even.size(); ++k) {
        RoadPoint p;
        p.x = even[k].x;
        p.z = even[k].z;
        p.s = static_cast<float>(static_cast<double>(k) * step);
        route.line.push_back(p);
    }
    const size_t m = route.line.size();
    std::vector<float> ground(m);
    for (size_t i = 0; i < m; ++i) {
        RoadPoint& p = route.line[i];
        const RoadPoint& prev = route.line[(i + m - 1) % m];
        const RoadPoint& next = route.line[(i + 1) % m];
        const float len = std::max(std::hypot(next.x - prev.x, next.z - prev.z), 1e-6f);
        p.tx = (next.x - prev.x) / len;
        p.tz = (next.z - prev.z) / len;
        ground[i] = folder.TerrainHeight(static_cast<int>(std::lround(p.x)),
                                         static_cast<int>(std::lround(p.z)));
    }
    // Twice averaged: the heightmap's steps (25 units) and cells (400) are smoothed out, while
    // a crest or the ramp of a jump, some thousand units long, stays.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<float> averaged(m);
        for (size_t i = 0; i < m; ++i) {
            float sum = 0.0f;
            for (size_t d = 0; d <= 2 * kHeightSmoothSamples; ++d) {
                sum += ground[(i + m + d - kHeightSmoothSamples) % m];
            }
            averaged[i] = sum / static_cast<float>(2 * kHeightSmoothSamples + 1);
        }
        ground = averaged;
    }
    for (size_t i = 0; i < m; ++i) {
        route.line[i].height = ground[i];
    }
    return route;
}

float RouteHeight(const Course& route, float s) {
    const size_t n = route.line.size();
    if (n == 0 || route.length <= 0.0f) {
        return 0.0f;
    }
    const float w = std::fmod(std::fmod(s, route.length) + route.length, route.length);
    const float f = w / route.length * static_cast<float>(n);
    const size_t i = std::min(static_cast<size_t>(f), n - 1);
    const float t = f - static_cast<float>(i);
    return route.line[i].height + (route.line[(i + 1) % n].height - route.line[i].height) * t;
}

bool WriteFolderNotes(const std::string& dir, const std::string& clipDir, std::string& error) {
    CourseFolder folder;
    if (!ReadCourseFolder(dir, folder, error)) {
        return false;
    }
    if (folder.startCount == 0 || folder.checkpoints.empty()) {
        error = dir + ": the placement map needs a start line and at least one checkpoint";
        return false;
    }
    std::vector<int> wordMs;
    for (const NoteWord& word : NoteWords()) {
        const std::string path = clipDir + "/" + word.name + ".wav";
        SDL_AudioSpec wave{};
        Uint8* data = nullptr;
        Uint32 length = 0;
        if (SDL_LoadWAV(path.c_str(), &wave, &data, &length) == nullptr) {
            error = path + ": " + SDL_GetError();
            return false;
        }
        const int frameBytes = SDL_AUDIO_BITSIZE(wave.format) / 8 * wave.channels;
        const double samples = static_cast<double>(length) / std::max(frameBytes, 1);
        wordMs.push_back(static_cast<int>(std::lround(samples * 1000.0 / wave.freq)));
        SDL_FreeWAV(data);
    }
    const Course route = DeriveRoute(folder);
    const std::vector<PaceNote> notes =
        DerivePaceNotes(route, [&route](float s) { return RouteHeight(route, s); });
    const std::string name =
        folder.manifest.count("notes") != 0 ? folder.manifest["notes"] : std::string("notes.txt");
    const std::string path = dir + "/" + name;
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << PaceNotesText(route, notes, wordMs);
        if (!out.flush()) {
            error = temp + ": cannot be written";
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace assetgen
