// The three car sounds, 16-bit mono PCM. The engine and skid sounds are seamless loops: every
// filter runs round the loop until it has settled, and every pulse wraps at the end, so the
// last sample leads into the first like any other pair.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "art.h"
#include "assetgen.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Engine: the game plays it at 4000 Hz at idle and up to about 26000 Hz at full speed, so a
// file rate of 8000 Hz turns the 64 Hz firing rate into a 32 Hz idle and a 208 Hz scream.
constexpr int kEngineRate = 8000;
constexpr int kEngineFiring = 64;  // pulses a second at the file's own rate
constexpr int kSkidRate = 22050;
constexpr int kCrashRate = 22050;

// One-pole low pass run twice round a loop; the second lap is the settled, seamless result.
void LoopLowPass(std::vector<float>& s, float cutoff, int rate) {
    float k = 1.0f - std::exp(-2.0f * kPi * cutoff / rate);
    float y = 0.0f;
    std::vector<float> out(s.size());
    for (int lap = 0; lap < 2; ++lap) {
        for (size_t i = 0; i < s.size(); ++i) {
            y += (s[i] - y) * k;
            out[i] = y;
        }
    }
    s = out;
}

void LoopHighPass(std::vector<float>& s, float cutoff, int rate) {
    std::vector<float> low = s;
    LoopLowPass(low, cutoff, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] -= low[i];
    }
}

void Normalise(std::vector<float>& s, float peak) {
    float mean = 0.0f;
    for (float v : s) {
        mean += v;
    }
    mean /= static_cast<float>(s.size());
    float top = 1e-6f;
    for (float& v : s) {
        v -= mean;
        top = std::max(top, std::fabs(v));
    }
    for (float& v : s) {
        v *= peak / top;
    }
}

std::vector<float> Engine() {
    const int n = kEngineRate;  // one second: exactly 64 firing periods
    const int period = kEngineRate / kEngineFiring;
    std::vector<float> s(static_cast<size_t>(n), 0.0f);
    Rng rng(31u);
    const float cylinder[4] = {1.0f, 0.84f, 0.95f, 0.78f};
    for (int f = 0; f < kEngineFiring; ++f) {
        float amp = cylinder[f % 4] * rng.Range(0.9f, 1.08f);
        int start = f * period + static_cast<int>(rng.Range(-2.0f, 2.0f));
        for (int t = 0; t < period * 3; ++t) {
            float time = static_cast<float>(t) / kEngineRate;
            float bang = std::exp(-time / 0.007f) * std::sin(2.0f * kPi * 170.0f * time);
            float thump = std::exp(-time / 0.016f) * std::sin(2.0f * kPi * 64.0f * time);
            float rasp = std::exp(-time / 0.004f) * std::sin(2.0f * kPi * 460.0f * time);
            size_t at = static_cast<size_t>(((start + t) % n + n) % n);
            s[at] += amp * (0.6f * bang + 0.8f * thump + 0.25f * rasp);
        }
    }
    // Exhaust breath: noise shaped by the firing rhythm.
    std::vector<float> noise(static_cast<size_t>(n));
    for (float& v : noise) {
        v = rng.Range(-1.0f, 1.0f);
    }
    LoopLowPass(noise, 700.0f, kEngineRate);
    for (int i = 0; i < n; ++i) {
        float phase = static_cast<float>(i % period) / period;
        s[static_cast<size_t>(i)] +=
            0.35f * noise[static_cast<size_t>(i)] * std::exp(-phase * 3.0f);
    }
    // Half-order rumble of a four-stroke engine.
    for (int i = 0; i < n; ++i) {
        s[static_cast<size_t>(i)] += 0.18f * std::sin(2.0f * kPi * 32.0f * i / kEngineRate);
    }
    LoopLowPass(s, 1400.0f, kEngineRate);
    Normalise(s, 0.8f);
    return s;
}

std::vector<float> Skid() {
    const int n = kSkidRate;  // one second
    std::vector<float> hiss(static_cast<size_t>(n));
    Rng rng(37u);
    for (float& v : hiss) {
        v = rng.Range(-1.0f, 1.0f);
    }
    std::vector<float> body = hiss;
    LoopLowPass(body, 1600.0f, kSkidRate);
    LoopHighPass(body, 250.0f, kSkidRate);
    LoopLowPass(hiss, 6000.0f, kSkidRate);
    LoopHighPass(hiss, 2500.0f, kSkidRate);
    // Grains of sand pattering against the tyre.
    std::vector<float> grains(static_cast<size_t>(n), 0.0f);
    for (int k = 0; k < 900; ++k) {
        int at = static_cast<int>(rng.Uniform() * n);
        float amp = rng.Range(0.3f, 1.0f);
        for (int t = 0; t < 40; ++t) {
            grains[static_cast<size_t>((at + t) % n)] +=
                amp * std::exp(-t / 6.0f) * (rng.Uniform() - 0.5f);
        }
    }
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Scrubbing swells a few times a second; whole cycles keep the loop seamless.
        float t = static_cast<float>(i) / n;
        float swell = 0.75f + 0.15f * std::sin(2.0f * kPi * 3.0f * t) +
                      0.1f * std::sin(2.0f * kPi * 7.0f * t + 1.0f);
        size_t k = static_cast<size_t>(i);
        s[k] = swell * (0.9f * body[k] + 0.5f * hiss[k]) + 0.6f * grains[k];
    }
    Normalise(s, 0.75f);
    return s;
}

std::vector<float> Crash() {
    const int n = kCrashRate * 6 / 5;  // 1.2 seconds
    std::vector<float> s(static_cast<size_t>(n), 0.0f);
    Rng rng(41u);
    std::vector<float> noise(static_cast<size_t>(n));
    for (float& v : noise) {
        v = rng.Range(-1.0f, 1.0f);
    }
    std::vector<float> dull = noise;
    LoopLowPass(dull, 500.0f, kCrashRate);
    std::vector<float> spray = noise;
    LoopHighPass(spray, 3000.0f, kCrashRate);
    const float ring[5] = {420.0f, 733.0f, 1210.0f, 1870.0f, 2630.0f};
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kCrashRate;
        size_t k = static_cast<size_t>(i);
        float v = 0.0f;
        // The hit: a falling thud, a crunch and ringing sheet metal; a smaller bounce later.
        for (float at : {0.0f, 0.23f}) {
            float dt = t - at;
            if (dt < 0.0f) {
                continue;
            }
            float weight = at == 0.0f ? 1.0f : 0.45f;
            float f = 95.0f - 50.0f * std::min(dt / 0.2f, 1.0f);
            v += weight * 1.1f * std::exp(-dt / 0.12f) * std::sin(2.0f * kPi * f * dt);
            v += weight * 1.3f * std::exp(-dt / 0.06f) * dull[k];
            for (int r = 0; r < 5; ++r) {
                v += weight * 0.16f * std::exp(-dt / (0.35f - r * 0.05f)) *
                     std::sin(2.0f * kPi * ring[r] * dt + r);
            }
        }
        v += 0.35f * std::exp(-t / 0.4f) * spray[k];
        float attack = std::min(t / 0.002f, 1.0f);
        float tail = SmoothStep(1.2f, 0.9f, t);
        s[k] = v * attack * tail;
    }
    Normalise(s, 0.9f);
    s.front() = 0.0f;
    s.back() = 0.0f;
    return s;
}

}  // namespace

bool WriteSounds(const std::string& folder) {
    bool ok = WriteWav16(Engine(), kEngineRate, folder + "/eng.wav");
    ok = WriteWav16(Skid(), kSkidRate, folder + "/skd.wav") && ok;
    ok = WriteWav16(Crash(), kCrashRate, folder + "/crs.wav") && ok;
    return ok;
}

}  // namespace assetgen
