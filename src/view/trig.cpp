// The game's own sine, cosine and arctangent. The C libraries each round these differently
// (glibc, clang's builds against it, Emscripten's musl), so a lap driven on one build drifted from
// the same lap on another. These are the classic fdlibm kernels (Sun Microsystems, 1993:
// "Permission to use, copy, modify, and distribute this software is freely granted, provided that
// this notice is preserved"), written in plain IEEE arithmetic with no fused multiply-adds and no
// extended precision, so every compiler gives the same bits. Sine and Cosine are the double ones
// (within one unit in the last place) taken of a float, which lets the reduction of large arguments
// work on the float's 24 bits; Arctangent is the single-precision one glibc also ships, so the
// game's float results stay what they were on the gcc build.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "view/view.h"

// Float and double expressions must be evaluated in their own precision (not x87's 80 bits),
// and as written: fast-math would reorder them (the build turns contraction into fused
// multiply-adds off for the whole core).
static_assert(FLT_EVAL_METHOD == 0, "the trigonometry needs IEEE single and double arithmetic");
#ifdef __FAST_MATH__
#error "the simulation must not be compiled with fast-math"
#endif

namespace view {

namespace {

// The bits of a float, and the upper 32 bits of a double (sign, exponent, top of the mantissa).
// memcpy rather than std::bit_cast, which Emscripten's C++ library lacks.
uint32_t FloatBits(float x) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

uint32_t HighWord(double x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<uint32_t>(bits >> 32);
}

// sin(x + y) for |x| <= pi/4, y the tail of x (withTail says whether y is used).
double KernelSin(double x, double y, bool withTail) {
    constexpr double kS1 = -1.66666666666666324348e-01;
    constexpr double kS2 = 8.33333333332248946124e-03;
    constexpr double kS3 = -1.98412698298579493134e-04;
    constexpr double kS4 = 2.75573137070700676789e-06;
    constexpr double kS5 = -2.50507602534068634195e-08;
    constexpr double kS6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double w = z * z;
    const double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
    const double v = z * x;
    if (!withTail) {
        return x + v * (kS1 + z * r);
    }
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

// cos(x + y) for |x| <= pi/4, y the tail of x.
double KernelCos(double x, double y) {
    constexpr double kC1 = 4.16666666666666019037e-02;
    constexpr double kC2 = -1.38888888888741095749e-03;
    constexpr double kC3 = 2.48015872894767294178e-05;
    constexpr double kC4 = -2.75573143513906633035e-07;
    constexpr double kC5 = 2.08757232129817482790e-09;
    constexpr double kC6 = -1.13596475577881948265e-11;
    const double z = x * x;
    double w = z * z;
    const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
    const double hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// The quotient and remainder of x by pi/2: x = n * pi/2 + (y[0] + y[1]), |y| <= pi/4 roughly.
struct Reduced {
    int32_t n;
    double y[2];
};

// Cody and Waite's reduction with pi/2 in three 33-bit pieces and their tails, each product by
// n exact; good for |x| < 2^20 * pi/2.
Reduced ReduceMedium(double x) {
    constexpr double kToInt = 1.5 / DBL_EPSILON;  // adding it rounds to an integer
    constexpr double kInvPio2 = 6.36619772367581382433e-01;
    constexpr double kPio2First = 1.57079632673412561417e+00;
    constexpr double kPio2FirstTail = 6.07710050650619224932e-11;
    constexpr double kPio2Second = 6.07710050630396597660e-11;
    constexpr double kPio2SecondTail = 2.02226624879595063154e-21;
    constexpr double kPio2Third = 2.02226624871116645580e-21;
    constexpr double kPio2ThirdTail = 8.47842766036889956997e-32;

    const double fn = (x * kInvPio2 + kToInt) - kToInt;
    Reduced out{static_cast<int32_t>(fn), {0.0, 0.0}};
    double r = x - fn * kPio2First;
    double w = fn * kPio2FirstTail;  // good to 85 bits
    out.y[0] = r - w;
    const int exponentX = static_cast<int>((HighWord(x) >> 20) & 0x7ff);
    int exponentY = static_cast<int>((HighWord(out.y[0]) >> 20) & 0x7ff);
    if (exponentX - exponentY > 16) {  // x is near a multiple of pi/2: a second round, 118 bits
        double t = r;
        w = fn * kPio2Second;
        r = t - w;
        w = fn * kPio2SecondTail - ((t - r) - w);
        out.y[0] = r - w;
        exponentY = static_cast<int>((HighWord(out.y[0]) >> 20) & 0x7ff);
        if (exponentX - exponentY > 49) {  // a third round, 151 bits
            t = r;
            w = fn * kPio2Third;
            r = t - w;
            w = fn * kPio2ThirdTail - ((t - r) - w);
            out.y[0] = r - w;
        }
    }
    out.y[1] = (r - out.y[0]) - w;
    return out;
}

// The bits of 2/pi after the binary point (0.A2F9836E...), enough for every float.
constexpr uint32_t kTwoOverPi[] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
                                   0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A};

// The 32 bits of 2/pi from bit `first` on (bit 1 is the first after the point; bits at or
// before the point are 0).
uint32_t TwoOverPiBits(int first) {
    const int pos = first - 1;
    if (pos < 0) {
        return kTwoOverPi[0] >> -pos;
    }
    const int word = pos / 32;
    const uint64_t pair = (static_cast<uint64_t>(kTwoOverPi[word]) << 32) | kTwoOverPi[word + 1];
    return static_cast<uint32_t>((pair << (pos % 32)) >> 32);
}

// a * b as hi + lo exactly (Dekker's product, with Veltkamp's split: no fused multiply-add).
void ExactProduct(double a, double b, double& hi, double& lo) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplit * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// Payne and Hanek's reduction for the large arguments, which here are always floats widened to
// double (x = m * 2^e, m below 2^24): m times a 128-bit window of 2/pi's bits gives x * 2/pi
// modulo 4 to within 2^-100, the quadrant and the fraction, which is turned back into radians.
Reduced ReduceLarge(float x) {
    const uint32_t bits = FloatBits(x);
    const uint64_t m = (bits & 0x7fffff) | 0x800000;
    const int e = static_cast<int>((bits >> 23) & 0xff) - 127 - 23;
    // Bits of 2/pi before bit e - 1 add multiples of 4 to x * 2/pi: the window starts there and
    // the product m * window is x * 2/pi scaled by 2^126.
    const int first = e - 1;
    uint32_t product[4] = {};  // least significant word first
    uint64_t carry = 0;
    for (int k = 0; k < 4; ++k) {
        const uint64_t t = m * TwoOverPiBits(first + 32 * (3 - k)) + carry;
        product[k] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    const uint64_t high = (static_cast<uint64_t>(product[3]) << 32) | product[2];
    const uint64_t low = (static_cast<uint64_t>(product[1]) << 32) | product[0];
    int32_t n = static_cast<int32_t>(high >> 62);
    // The fraction in [-1/2, 1/2) as a signed 128-bit fixed-point number: its top word signed.
    const uint64_t fracHigh = (high << 2) | (low >> 62);
    const uint64_t fracLow = low << 2;
    if (fracHigh >> 63) {
        n += 1;
    }
    const int64_t signedHigh = static_cast<int64_t>(fracHigh);
    const double top = static_cast<double>(signedHigh >> 32) * 0x1p-32;
    const double middle = static_cast<double>(static_cast<uint32_t>(signedHigh)) * 0x1p-64;
    const double bottom = static_cast<double>(fracLow) * 0x1p-128;
    const double sum = top + middle;  // |top| >= |middle| unless top is 0: the error is exact
    const double sumLow = ((top - sum) + middle) + bottom;
    const double frac = sum + sumLow;
    const double fracTail = sumLow - (frac - sum);

    constexpr double kPio2 = 1.57079632679489655800e+00;
    constexpr double kPio2Tail = 6.12323399573676603587e-17;
    double hi = 0.0;
    double lo = 0.0;
    ExactProduct(frac, kPio2, hi, lo);
    lo += frac * kPio2Tail + fracTail * kPio2;
    Reduced out{n, {hi + lo, 0.0}};
    out.y[1] = lo - (out.y[0] - hi);
    if (x < 0.0f) {
        out.n = -out.n;
        out.y[0] = -out.y[0];
        out.y[1] = -out.y[1];
    }
    return out;
}

Reduced ReduceHalfPi(float x) {
    if (std::fabs(x) < 0x1.921fb6p+20f) {  // |x| < 2^20 * pi/2
        return ReduceMedium(x);
    }
    return ReduceLarge(x);
}

}  // namespace

double Sine(float radians) {
    const double x = radians;
    const uint32_t ix = HighWord(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {     // |x| <= pi/4
        if (ix < 0x3e500000) {  // |x| < 2^-26: sin x rounds to x
            return x;
        }
        return KernelSin(x, 0.0, false);
    }
    if (ix >= 0x7ff00000) {  // infinity or NaN
        return x - x;
    }
    const Reduced r = ReduceHalfPi(radians);
    switch (r.n & 3) {
        case 0:
            return KernelSin(r.y[0], r.y[1], true);
        case 1:
            return KernelCos(r.y[0], r.y[1]);
        case 2:
            return -KernelSin(r.y[0], r.y[1], true);
        default:
            return -KernelCos(r.y[0], r.y[1]);
    }
}

double Cosine(float radians) {
    const double x = radians;
    const uint32_t ix = HighWord(x) & 0x7fffffff;
    if (ix <= 0x3fe921fb) {     // |x| <= pi/4
        if (ix < 0x3e46a09e) {  // |x| < 2^-27 * sqrt(2): cos x rounds to 1
            return 1.0;
        }
        return KernelCos(x, 0.0);
    }
    if (ix >= 0x7ff00000) {
        return x - x;
    }
    const Reduced r = ReduceHalfPi(radians);
    switch (r.n & 3) {
        case 0:
            return KernelCos(r.y[0], r.y[1]);
        case 1:
            return -KernelSin(r.y[0], r.y[1], true);
        case 2:
            return -KernelCos(r.y[0], r.y[1]);
        default:
            return KernelSin(r.y[0], r.y[1], true);
    }
}

float Arctangent(float x) {
    // atan of 0.5, 1, 1.5 and infinity, each as a float and the float of what it leaves out.
    constexpr float kAtanHigh[] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f,
                                   1.5707962513e+00f};
    constexpr float kAtanLow[] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f,
                                  7.5497894159e-08f};
    constexpr float kT[] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f,
                            -1.1111110449e-01f, 9.0908870101e-02f,  -7.6918758452e-02f,
                            6.6610731184e-02f,  -5.8335702866e-02f, 4.9768779427e-02f,
                            -3.6531571299e-02f, 1.6285819933e-02f};
    const uint32_t hx = FloatBits(x);
    const uint32_t ix = hx & 0x7fffffff;
    const bool negative = (hx >> 31) != 0;
    if (ix >= 0x4c000000) {  // |x| >= 2^25, infinity or NaN
        if (ix > 0x7f800000) {
            return x + x;
        }
        return negative ? -kAtanHigh[3] - kAtanLow[3] : kAtanHigh[3] + kAtanLow[3];
    }
    int id = -1;  // the reference point: atan(0.5), atan(1), atan(1.5), atan(inf), or none
    if (ix < 0x3ee00000) {      // |x| < 0.4375
        if (ix < 0x31000000) {  // |x| < 2^-29: atan x rounds to x
            return x;
        }
    } else {
        const float a = negative ? -x : x;
        if (ix < 0x3f300000) {  // |x| < 11/16
            id = 0;
            x = (2.0f * a - 1.0f) / (2.0f + a);
        } else if (ix < 0x3f980000) {  // |x| < 19/16
            id = 1;
            x = (a - 1.0f) / (a + 1.0f);
        } else if (ix < 0x401c0000) {  // |x| < 2.4375
            id = 2;
            x = (a - 1.5f) / (1.0f + 1.5f * a);
        } else {
            id = 3;
            x = -1.0f / a;
        }
    }
    const float z = x * x;
    const float w = z * z;
    // The odd and even halves of the series in z.
    const float s1 =
        z * (kT[0] + w * (kT[2] + w * (kT[4] + w * (kT[6] + w * (kT[8] + w * kT[10])))));
    const float s2 = w * (kT[1] + w * (kT[3] + w * (kT[5] + w * (kT[7] + w * kT[9]))));
    if (id < 0) {
        return x - x * (s1 + s2);
    }
    const float r = kAtanHigh[id] - ((x * (s1 + s2) - kAtanLow[id]) - x);
    return negative ? -r : r;
}

}  // namespace view
