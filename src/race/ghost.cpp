// The record lap's car on the road: its pose at a lap time from the recorded path (Hermite
// interpolation, so it moves without steps between samples), set on the terrain, fading out
// near the camera.
#include <algorithm>
#include <cmath>

#include "race/race.h"
#include "scene/scene.h"
#include "view/view.h"

namespace race {

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kHalfLength = 200.0f;  // nose and tail from the middle
constexpr float kHalfWidth = 90.0f;
constexpr float kFadeNear = 600.0f;  // invisible from here in
constexpr float kFadeFar = 1700.0f;  // full ghost from here out

// Cubic Hermite between a and b with tangents ta and tb (per interval), at s in [0, 1].
float Hermite(float a, float b, float ta, float tb, float s) {
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * a + (s3 - 2.0f * s2 + s) * ta +
           (-2.0f * s3 + 3.0f * s2) * b + (s3 - s2) * tb;
}

}  // namespace

float HeadingStep(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    } else if (d <= -180.0f) {
        d += 360.0f;
    }
    return d;
}

bool PathPoseAt(const std::vector<save::PathSample>& path, int32_t intervalMs, int32_t lapMs,
                PathPose* pose) {
    if (path.empty() || intervalMs <= 0) {
        return false;
    }
    const int32_t last = static_cast<int32_t>(path.size()) - 1;
    const int32_t t = std::max(lapMs, 0);
    const int32_t k = t / intervalMs;
    if (k >= last) {
        // The lap ends less than a sample after the last one: the car goes on as it went, for
        // up to one interval, then stands.
        const save::PathSample& end = path.back();
        const save::PathSample& before = path[static_cast<size_t>(std::max(last - 1, 0))];
        const float s =
            std::min(static_cast<float>(t - last * intervalMs), static_cast<float>(intervalMs)) /
            static_cast<float>(intervalMs);
        *pose = PathPose{end.x + (end.x - before.x) * s, end.z + (end.z - before.z) * s,
                         view::WrapDegrees(end.heading)};
        if (pose->heading >= 360.0f) {
            pose->heading -= 360.0f;
        }
        return true;
    }
    const float s = static_cast<float>(t - k * intervalMs) / static_cast<float>(intervalMs);
    const save::PathSample& p0 = path[static_cast<size_t>(std::max(k - 1, 0))];
    const save::PathSample& p1 = path[static_cast<size_t>(k)];
    const save::PathSample& p2 = path[static_cast<size_t>(k + 1)];
    const save::PathSample& p3 = path[static_cast<size_t>(std::min(k + 2, last))];
    // Catmull-Rom tangents; one-sided at the ends of the path.
    const float span01 = k > 0 ? 2.0f : 1.0f;
    const float span23 = k + 2 <= last ? 2.0f : 1.0f;
    const float tx1 = (p2.x - p0.x) / span01;
    const float tz1 = (p2.z - p0.z) / span01;
    const float tx2 = (p3.x - p1.x) / span23;
    const float tz2 = (p3.z - p1.z) / span23;
    pose->x = Hermite(p1.x, p2.x, tx1, tx2, s);
    pose->z = Hermite(p1.z, p2.z, tz1, tz2, s);
    // Heading unwrapped round p1.
    const float h0 = p1.heading + HeadingStep(p1.heading, p0.heading);
    const float h2 = p1.heading + HeadingStep(p1.heading, p2.heading);
    const float h3 = h2 + HeadingStep(p2.heading, p3.heading);
    const float th1 = (h2 - h0) / span01;
    const float th2 = (h3 - p1.heading) / span23;
    pose->heading = view::WrapDegrees(Hermite(p1.heading, h2, th1, th2, s));
    if (pose->heading >= 360.0f) {
        pose->heading -= 360.0f;
    }
    return true;
}

bool GhostPoseAt(const LapRecording& recording, int32_t lapMs, PathPose* pose) {
    const save::CourseRecord& record = recording.record;
    if (record.lapMs <= 0) {
        return false;
    }
    return PathPoseAt(record.path, record.intervalMs, std::min(lapMs, record.lapMs), pose);
}

scene::CarModelPose GroundedPose(const PathPose& pose, const scene::TerrainGrid& terrain) {
    const float fx = view::SinDeg(pose.heading);
    const float fz = view::CosDeg(pose.heading);
    // Right of the heading is (cos, -sin).
    const float rx = fz;
    const float rz = -fx;
    auto ground = [&](float x, float z) {
        return scene::TerrainHeightAt(terrain, view::Round(x), view::Round(z));
    };
    const float nose = ground(pose.x + fx * kHalfLength, pose.z + fz * kHalfLength);
    const float tail = ground(pose.x - fx * kHalfLength, pose.z - fz * kHalfLength);
    const float right = ground(pose.x + rx * kHalfWidth, pose.z + rz * kHalfWidth);
    const float left = ground(pose.x - rx * kHalfWidth, pose.z - rz * kHalfWidth);
    scene::CarModelPose out;
    out.x = pose.x;
    out.z = pose.z;
    // The middle of the four: the body rests on its wheels, not on a bump under its floor.
    out.y = (nose + tail + right + left) / 4.0f;
    out.heading = pose.heading;
    out.pitch = std::atan2(tail - nose, 2.0f * kHalfLength) * kRadToDeg;
    out.roll = std::atan2(right - left, 2.0f * kHalfWidth) * kRadToDeg;
    return out;
}

float GhostTransparency(float distance) {
    if (!(distance > kFadeNear)) {
        return 255.0f;
    }
    if (distance >= kFadeFar) {
        return kGhostTransparency;
    }
    const float t = (distance - kFadeNear) / (kFadeFar - kFadeNear);
    return 255.0f + (kGhostTransparency - 255.0f) * t;
}

}  // namespace race
