// The angle helpers on the game's own trigonometry against the same helpers on the C library's
// (glibc on the gcc build), over a spread of angles: what the portable kernels cost per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "view/view.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

float LibrarySinDeg(float angle) {
    const float radians = static_cast<float>(static_cast<double>(angle) * kDegToRad);
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

float LibraryCosDeg(float angle) {
    const float radians = static_cast<float>(static_cast<double>(angle) * kDegToRad);
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}

// DirectionDeg's arctangent, the part the library supplied.
float LibraryAtanDeg(float a, float b) {
    return std::atan(a / b) * 57.29578f;
}

float PortableAtanDeg(float a, float b) {
    return view::Arctangent(a / b) * 57.29578f;
}

// Headings as the car and the cameras use them: a few turns either way.
std::vector<float> Angles() {
    std::vector<float> angles;
    for (int i = 0; i < 4096; ++i) {
        angles.push_back(-720.0f + 1440.0f * static_cast<float>(i) / 4096.0f + 0.37f);
    }
    return angles;
}

template <float (*kSinCos)(float)>
void BM_SinCos(benchmark::State& state) {
    const std::vector<float> angles = Angles();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float a : angles) {
            sum += kSinCos(a);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}

template <float (*kAtanDeg)(float, float)>
void BM_Atan(benchmark::State& state) {
    const std::vector<float> angles = Angles();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 1; i < angles.size(); ++i) {
            sum += kAtanDeg(angles[i], angles[i - 1]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size() - 1));
}

BENCHMARK(BM_SinCos<LibrarySinDeg>)->Name("SinDeg/library");
BENCHMARK(BM_SinCos<view::SinDeg>)->Name("SinDeg/portable");
BENCHMARK(BM_SinCos<LibraryCosDeg>)->Name("CosDeg/library");
BENCHMARK(BM_SinCos<view::CosDeg>)->Name("CosDeg/portable");
BENCHMARK(BM_Atan<LibraryAtanDeg>)->Name("AtanDeg/library");
BENCHMARK(BM_Atan<PortableAtanDeg>)->Name("AtanDeg/portable");

}  // namespace
