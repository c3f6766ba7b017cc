// Angle helpers and the float-to-integer conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "view/view.h"

namespace {

// Each test runs calls through a view helper and compares the results with values worked out
// beforehand, most of them held in a local table of cases that one loop walks. The awkward inputs
// sit beside the ordinary ones: axes, ties, signed zeros, NaN, infinities and values too large for
// the result type. The tests share nothing but the two constants here, so they can run in any
// order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(DirectionDeg, ReturnsTheDirectionOfMinusAB) {
    struct Case {
        // A tolerance of 0 makes EXPECT_NEAR demand the exact value, as the axis cases do; the
        // slanted directions allow for rounding.
        float a, b, expected, tolerance;
    };
    const Case cases[] = {
        {-1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 90.0f, 0.0f},
        {1.0f, 0.0f, 180.0f, 0.0f},
        {0.0f, -1.0f, 270.0f, 0.0f},
        {0.0f, -5.0f, 270.0f, 0.0f},
        {5.0f, 0.0f, 180.0f, 0.0f},
        {-5.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 135.0f, 1e-4f},
        {-1.0f, -1.0f, 315.0f, 1e-4f},
        {-1.0f, 0.01f, 0.573f, 1e-3f},
        // Just below the +x axis the angle comes out between 359 and 360, and taking 360 off
        // it leaves a small negative value.
        {-1.0f, -0.01f, -0.573f, 1e-3f},
        {1.0f, -0.001f, 180.057f, 1e-3f},
        // Undefined directions give 0.
        {0.0f, 0.0f, 0.0f, 0.0f},
        {kInf, kInf, 0.0f, 0.0f},
        {kNaN, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(view::DirectionDeg(c.a, c.b), c.expected, c.tolerance)
            << "a=" << c.a << " b=" << c.b;
    }
}

TEST(WrapDegrees, BringsAnglesIntoOneTurn) {
    struct Case {
        float angle, expected;
    };
    const Case cases[] = {
        {720.0f, 0.0f},
        {-0.5f, 359.5f},
        {360.0f, 0.0f},
        {0.0f, 0.0f},
        {359.5f, 359.5f},
        {-720.0f, 0.0f},
        {1085.25f, 5.25f},
        {-370.0f, 350.0f},
        // No direction: 0, and no endless loop.
        {kNaN, 0.0f},
        {kInf, 0.0f},
        {-kInf, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view::WrapDegrees(c.angle), c.expected) << "angle=" << c.angle;
    }
}

TEST(WrapDegrees, MatchesRepeatedSubtractionAndEndsOnHugeValues) {
    // The same rounded angle goes to both sides, so the drift from adding 77.77 repeatedly does
    // not matter. The loops give the plain definition: 1085.25 loses 360 three times and ends at
    // 5.25.
    for (float angle = -100000.0f; angle < 100000.0f; angle += 77.77f) {
        float reference = angle;
        while (reference >= 360.0f) {
            reference -= 360.0f;
        }
        while (reference < 0.0f) {
            reference += 360.0f;
        }
        ASSERT_EQ(view::WrapDegrees(angle), reference) << "angle=" << angle;
    }
    // Neighbouring floats near 1e30 lie far more than 360 apart, so taking off 360 would leave the
    // value as it is and a plain loop would not end. Only the range is checked here.
    for (float huge : {1e30f, -1e30f, std::numeric_limits<float>::max()}) {
        const float wrapped = view::WrapDegrees(huge);
        EXPECT_GE(wrapped, 0.0f);
        EXPECT_LE(wrapped, 360.0f);
    }
}

TEST(MaxFloat, PrefersTheFirstUnlessTheSecondIsStrictlyGreater) {
    EXPECT_EQ(view::MaxFloat(3.0f, 5.0f), 5.0f);
    EXPECT_EQ(view::MaxFloat(5.0f, 3.0f), 5.0f);
    // Ties return the first argument: visible with signed zeros.
    EXPECT_FALSE(std::signbit(view::MaxFloat(0.0f, -0.0f)));
    // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign bit has to tell which argument came back.
    EXPECT_TRUE(std::signbit(view::MaxFloat(-0.0f, 0.0f)));
    EXPECT_EQ(view::MaxFloat(1.0f, kNaN), 1.0f);
    // A comparison with NaN is false, so the first argument is kept even when it is the NaN.
    EXPECT_TRUE(std::isnan(view::MaxFloat(kNaN, 1.0f)));
}

TEST(SinCosDeg, TakeDegrees) {
    EXPECT_FLOAT_EQ(view::SinDeg(90.0f), 1.0f);
    EXPECT_FLOAT_EQ(view::SinDeg(-90.0f), -1.0f);
    EXPECT_NEAR(view::SinDeg(30.0f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(view::CosDeg(0.0f), 1.0f);
    EXPECT_NEAR(view::CosDeg(180.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(view::CosDeg(90.0f), 0.0f, 1e-6f);
}

TEST(RoundTruncate, HalvesToEvenClampAndIgnoreNaN) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        double v;
        // Near the top of the range the two differ in how they arrive: 2147483647.6 truncates to
        // the largest int32 directly, while rounding gives 2147483648 and has to be clamped.
        int32_t round, truncate;
    };
    const Case cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 1},
        {2.5, 2, 2},
        {-0.5, 0, 0},
        {-1.5, -2, -1},
        {-2.5, -2, -2},
        {1.4999, 1, 1},
        {-1.9, -2, -1},
        {1.9, 2, 1},
        {std::nan(""), 0, 0},
        {1e20, kMax, kMax},
        {-1e20, kMin, kMin},
        {INFINITY, kMax, kMax},
        {-INFINITY, kMin, kMin},
        {2147483647.6, kMax, kMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view::Round(c.v), c.round) << "v=" << c.v;
        EXPECT_EQ(view::Truncate(c.v), c.truncate) << "v=" << c.v;
    }
}

TEST(Sign, GivesMinusOneZeroOrOne) {
    EXPECT_EQ(view::Sign(-3.5f), -1.0f);
    EXPECT_EQ(view::Sign(0.0f), 0.0f);
    EXPECT_EQ(view::Sign(-0.0f), 0.0f);
    EXPECT_EQ(view::Sign(2.0f), 1.0f);
}

}  // namespace
