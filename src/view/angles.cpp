// Angle helpers in degrees and the float-to-integer conversions the whole game shares. No state.
// Called by the cameras, the render pass, the driving code, the track layout and the HUD.
#include <cmath>
#include <cstdint>
#include <limits>

#include "view/view.h"

namespace view {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr float kRadToDeg = 57.29578f;
constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;

}  // namespace

float SinDeg(float angle) {
    const float radians = static_cast<float>(static_cast<double>(angle) * kDegToRad);
    return static_cast<float>(Sine(radians));
}

float CosDeg(float angle) {
    const float radians = static_cast<float>(static_cast<double>(angle) * kDegToRad);
    return static_cast<float>(Cosine(radians));
}

float DirectionDeg(float a, float b) {
    // a / 0 is infinite and its arctangent is +-90, so b = 0 needs no special case.
    const float quotient = a / b;
    float r = Arctangent(quotient) * kRadToDeg;
    if (b < 0.0f) {
        r += 180.0f;
    }
    r += 90.0f;
    if (r < 0.0f) {
        r += 360.0f;
    }
    if (r > 359.0f) {
        r -= 360.0f;
    }
    // 0 / 0 and inf / inf give NaN, which every comparison above let through.
    if (r < -359.0f || r > 359.0f || std::isnan(r)) {
        r = 0.0f;
    }
    return r;
}

float WrapDegrees(float angle) {
    // NaN and infinities have no direction: they give 0. Finite values are reduced with fmod,
    // which is exact and equals repeated subtraction of 360 for every value where that
    // subtraction is itself exact (|angle| < 2^26); it also ends for values so large that
    // subtracting 360 would not change them.
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    float r = angle;
    if (r >= 360.0f || r <= -360.0f) {
        r = std::fmod(r, 360.0f);
    }
    if (r < 0.0f) {
        // Like the loop, a tiny negative angle rounds up to 360 here.
        r += 360.0f;
    }
    return r;
}

float MaxFloat(float a, float b) {
    return b > a ? b : a;
}

namespace {

// NaN gives 0 and values beyond the int32 range give its ends; false when v is in range and
// still has to be converted.
bool ClampedOutOfRange(double v, int32_t* out) {
    if (std::isnan(v)) {
        *out = 0;
        return true;
    }
    if (v >= kInt32Max) {
        *out = std::numeric_limits<int32_t>::max();
        return true;
    }
    if (v <= kInt32Min) {
        *out = std::numeric_limits<int32_t>::min();
        return true;
    }
    return false;
}

}  // namespace

int32_t Round(double v) {
    int32_t clamped = 0;
    if (ClampedOutOfRange(v, &clamped)) {
        return clamped;
    }
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<int32_t>(std::nearbyint(v));
}

int32_t Truncate(double v) {
    int32_t clamped = 0;
    if (ClampedOutOfRange(v, &clamped)) {
        return clamped;
    }
    return static_cast<int32_t>(v);
}

float Sign(float v) {
    if (v > 0.0f) {
        return 1.0f;
    }
    if (v < 0.0f) {
        return -1.0f;
    }
    return 0.0f;
}

}  // namespace view
