// The game's own trigonometry: exact against known values, and bit for bit what the gcc build
// computed with glibc's sin, cos and atanf before the game had its own, so that a lap driven
// then still drives the same, now on every build.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "view/view.h"

namespace {

// The tests hold view's trigonometry to fixed numbers in two ways. Sine and Cosine, which return
// doubles, are compared with the true values within a bound relative to their size; the degree
// versions, Arctangent and DirectionDeg are compared bit by bit with recorded floats. A change in
// the last bit of one of those floats is therefore a failure, even if the new value is nearer the
// truth. Inputs and results of the bitwise tables are mostly hexadecimal literals, which name a
// float exactly without decimal rounding.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Comparing bits tells 0.0 from -0.0, which == treats as equal, and accepts no neighbouring float.
uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

TEST(Trig, SineAndCosineAreWithinOneUnitOfTheTrueValue) {
    // True values to 20 digits (from an arbitrary-precision calculator): angles that need each
    // way of reducing the argument, among them a float just beside pi/2 and the largest float.
    struct Case {
        // The expected values belong to the float as stored, not to the decimal or the angle it
        // stands near: the float nearest pi/2 lies a little above it, so its cosine is about
        // -4.37e-08 and not 0.
        float x;
        double sin, cos;
    };
    const Case cases[] = {
        {0.5f, 0.47942553860420300027, 0.87758256189037271612},
        {0x1.921fb6p+0f, 0.99999999999999904466, -4.3711390001862410e-08},  // nearest pi/2
        {355.0f, -3.0144353359488449210e-05, -0.99999999954565898017},      // 113 pi - 3e-5
        {0x1.921fb4p+20f, -0.079082621405058873070, 0.99686806498739045731},
        {1e20f, 0.65657667785459028997, 0.75425928307010551814},
        {std::numeric_limits<float>::max(), -0.52187652333365854055, 0.85302103983030415805},
        {-1e20f, -0.65657667785459028997, 0.75425928307010551814},
    };
    for (const Case& c : cases) {
        // The bound shrinks with the result. For the cosine beside pi/2 it is about 1e-23, so an
        // argument reduced with too few digits of pi fails here although its absolute error would
        // be tiny.
        EXPECT_NEAR(view::Sine(c.x), c.sin, std::fabs(c.sin) * 0x1p-52) << "x=" << c.x;
        EXPECT_NEAR(view::Cosine(c.x), c.cos, std::fabs(c.cos) * 0x1p-52) << "x=" << c.x;
    }
    EXPECT_EQ(view::Sine(0.0f), 0.0);
    // The equality above would accept either zero, so the sign is checked by itself.
    EXPECT_TRUE(std::signbit(view::Sine(-0.0f)));
    EXPECT_EQ(view::Cosine(-0.0f), 1.0);
    // The next term of the sine series, x cubed over 6, is near 2^-303 and far below the last bit,
    // so the result is the argument itself.
    EXPECT_EQ(view::Sine(0x1p-100f), 0x1p-100);
    for (float x : {kNaN, kInf, -kInf}) {
        EXPECT_TRUE(std::isnan(view::Sine(x))) << "x=" << x;
        EXPECT_TRUE(std::isnan(view::Cosine(x))) << "x=" << x;
    }
}

TEST(Trig, SinDegAndCosDegGiveTheFloatsOfBefore) {
    struct Case {
        // The results include the error of the angle in radians. For 180 degrees the sine is
        // -0x1.777a5cp-24, about -8.7e-8, because the float nearest pi is slightly larger than pi.
        // At 0x1p-140 the result is subnormal: about 8.94 steps of 2^-149 round to 9, which is
        // 0x1.2p-146.
        float angle, sin, cos;
    };
    // Every quadrant, the axes and a float either side of them, tiny angles, and angles far
    // beyond one turn up to the largest float.
    const Case cases[] = {
        {0x0p+0f, 0x0p+0f, 0x1p+0f},
        {-0x0p+0f, -0x0p+0f, 0x1p+0f},
        {0x1.4484cp-100f, 0x1.6a7d9ep-106f, 0x1p+0f},
        {0x1p-140f, 0x1.2p-146f, 0x1p+0f},
        {0x1.0c6f7ap-20f, 0x1.2bd864p-26f, 0x1p+0f},
        {0x1.99999ap-4f, 0x1.c987p-10f, 0x1.ffffccp-1f},
        {0x1p+0f, 0x1.1df0b2p-6f, 0x1.ffec0ap-1f},
        {0x1.dffffep+4f, 0x1.fffffep-2f, 0x1.bb67bp-1f},
        {0x1.ep+4f, 0x1p-1f, 0x1.bb67aep-1f},
        {0x1.67fffap+5f, 0x1.6a09e2p-1f, 0x1.6a09ecp-1f},
        {0x1.68p+5f, 0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
        {0x1.ep+5f, 0x1.bb67bp-1f, 0x1.fffffep-2f},
        {0x1.67fffep+6f, 0x1p+0f, 0x1.4442d2p-24f},
        {0x1.68p+6f, 0x1p+0f, -0x1.777a5cp-25f},
        {0x1.680002p+6f, 0x1p+0f, -0x1.5dde98p-23f},
        {0x1.0ep+7f, 0x1.6a09e6p-1f, -0x1.6a09e6p-1f},
        {0x1.67fffep+7f, 0x1.4442d2p-23f, -0x1p+0f},
        {0x1.68p+7f, -0x1.777a5cp-24f, -0x1p+0f},
        {0x1.680002p+7f, -0x1.5dde98p-22f, -0x1p+0f},
        {0x1.c2p+7f, -0x1.6a09e4p-1f, -0x1.6a09e8p-1f},
        {0x1.0ep+8f, -0x1p+0f, 0x1.99bc5cp-27f},
        {0x1.2cp+8f, -0x1.bb67bp-1f, 0x1.fffffap-2f},
        {0x1.67fffep+8f, -0x1.4442d2p-22f, 0x1p+0f},
        {0x1.68p+8f, 0x1.777a5cp-23f, 0x1p+0f},
        {-0x1.68p+5f, -0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
        {-0x1.68p+6f, -0x1p+0f, -0x1.777a5cp-25f},
        {-0x1.edd2f2p+6f, -0x1.ab2a9cp-1f, -0x1.1a4386p-1f},
        {-0x1.678p+8f, 0x1.1df19ap-7f, 0x1.fffb02p-1f},
        {0x1.95p+8f, 0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
        {-0x1.67fffep+9f, 0x1.4442d2p-21f, 0x1p+0f},
        {0x1.68p+9f, 0x1.777a5cp-22f, 0x1p+0f},
        {0x1.c2p+11f, -0x1.2aa70cp-20f, 0x1p+0f},
        {0x1.81cd6cp+13f, 0x1.ecf3fap-1f, -0x1.14b44cp-2f},
        {-0x1.81cd6ep+16f, -0x1.a12d7cp-1f, -0x1.28d3fp-1f},
        {0x1.312dp+23f, -0x1.f883acp-1f, 0x1.5cecacp-3f},
        {-0x1.6694ep+26f, -0x1.4a54dap-1f, 0x1.872f2cp-1f},
        {0x1.c9c38p+26f, 0x1.b5813ep-1f, -0x1.09f52cp-1f},
        {0x1.ebbd02p+34f, 0x1.5c0d6cp-1f, 0x1.77811cp-1f},
        {0x1.5af1d8p+66f, 0x1.ef739ep-2f, -0x1.c0148cp-1f},
        {-0x1.f8def8p+100f, 0x1.9ea28p-1f, 0x1.2c5eacp-1f},
        {0x1.fffffep+127f, -0x1.ed9c9cp-1f, 0x1.0ff76p-2f},
    };
    for (const Case& c : cases) {
        // The entry for -0.0 needs the bitwise check: its sine must be -0.0, not 0.0.
        EXPECT_EQ(Bits(view::SinDeg(c.angle)), Bits(c.sin)) << "angle=" << c.angle;
        EXPECT_EQ(Bits(view::CosDeg(c.angle)), Bits(c.cos)) << "angle=" << c.angle;
    }
}

TEST(Trig, ArctangentAndDirectionDegGiveTheFloatsOfBefore) {
    struct AtanCase {
        // Inputs exactly on an edge of the reduction, such as 0x1.cp-2 = 0.4375, pin down which
        // side the edge belongs to. At 1e10 the result is already the float for infinity, the one
        // nearest pi/2.
        float x, atan;
    };
    // One in each range of the reduction (its edges 0.4375, 0.6875, 1.1875 and 2.4375), tiny and
    // huge values.
    const AtanCase atanCases[] = {
        {0x0p+0f, 0x0p+0f},
        {-0x0p+0f, -0x0p+0f},
        {0x1.79ca1p-67f, 0x1.79ca1p-67f},
        {0x1p-2f, 0x1.f5b76p-3f},
        {0x1.cp-2f, 0x1.a64eecp-2f},
        {0x1p-1f, 0x1.dac67p-2f},
        {0x1.6p-1f, 0x1.345f02p-1f},
        {0x1p+0f, 0x1.921fb6p-1f},
        {0x1.3p+0f, 0x1.bde70ep-1f},
        {0x1.8p+0f, 0x1.f730bep-1f},
        {0x1.38p+1f, 0x1.2e7572p+0f},
        {0x1.4p+3f, 0x1.789bd2p+0f},
        {-0x1.8p+1f, -0x1.3fc176p+0f},
        {0x1.2a05f2p+33f, 0x1.921fb6p+0f},
        {kInf, 0x1.921fb6p+0f},
        {-kInf, -0x1.921fb6p+0f},
    };
    for (const AtanCase& c : atanCases) {
        EXPECT_EQ(Bits(view::Arctangent(c.x)), Bits(c.atan)) << "x=" << c.x;
    }
    // Many bit patterns are NaN, so this one is tested by kind and stays out of the table.
    EXPECT_TRUE(std::isnan(view::Arctangent(kNaN)));

    struct DirectionCase {
        // The result is the direction of (-a, b): 3 and 4 give about 126.87 degrees, -3 and 4
        // about 53.13, and the two add up to 180. With a = -1e30 and b = 1 the true angle is near
        // 6e-29 degrees, and the recorded result is plain 0.
        float a, b, direction;
    };
    const DirectionCase directionCases[] = {
        {0x0p+0f, 0x1p+0f, 0x1.68p+6f},
        {0x1p+0f, 0x0p+0f, 0x1.68p+7f},
        {0x0p+0f, -0x1p+0f, 0x1.0ep+8f},
        {-0x1p+0f, 0x0p+0f, 0x0p+0f},
        {0x1p+0f, 0x1p+0f, 0x1.0ep+7f},
        {0x1p+0f, -0x1p+0f, 0x1.c2p+7f},
        {-0x1p+0f, -0x1p+0f, 0x1.3bp+8f},
        {-0x1p+0f, 0x1p+0f, 0x1.68p+5f},
        {0x1.8p+1f, 0x1p+2f, 0x1.fb7ac6p+6f},
        {-0x1.8p+1f, 0x1p+2f, 0x1.a90a74p+5f},
        {0x1.0624dep-10f, -0x1.f4p+9f, 0x1.0dfffcp+8f},
        {0x1.f4p+9f, 0x1.0624dep-10f, 0x1.67fff8p+7f},
        {0x1.4484cp-100f, 0x1p+0f, 0x1.68p+6f},
        {-0x1.93e594p+99f, 0x1p+0f, 0x0p+0f},
        {0x1.eep+6f, -0x1.35p+6f, 0x1.a80d6ep+7f},
        {-0x1p-1f, -0x1p-2f, 0x1.4d6f58p+8f},
        {0x1.333334p+1f, 0x1p+0f, 0x1.3ac2ap+7f},
        {0x1.666666p-1f, 0x1p+0f, 0x1.f3f7d4p+6f},
        {0x1.ccccccp-2f, 0x1p+0f, 0x1.c8e936p+6f},
        {0x1.19999ap+0f, 0x1p+0f, 0x1.1373ep+7f},
    };
    for (const DirectionCase& c : directionCases) {
        EXPECT_EQ(Bits(view::DirectionDeg(c.a, c.b)), Bits(c.direction))
            << "a=" << c.a << " b=" << c.b;
    }
}

}  // namespace
