// Drawing kit of the asset generator: an RGBA canvas with anti-aliased shapes and text, a
// deterministic random generator and noise, and the BMP / JPEG / WAV writers. Used by every
// asset writer of the tool; nothing here reads the clock or any global state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float k);
float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

// Pixels in RGBA order, rows from the top; colours are 0..255 floats while drawing.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<float> px;  // width * height * 4

    Canvas(int w, int h, Rgb fill, float alpha = 255.0f);
    Rgb Get(int x, int y) const;
    float Alpha(int x, int y) const;
    void Set(int x, int y, Rgb c, float alpha = 255.0f);
    // Source-over blend of colour c with coverage a (0..1).
    void Blend(int x, int y, Rgb c, float a);
};

// Anti-aliased primitives; coordinates in pixels, pixel centres at +0.5.
void FillCircle(Canvas& c, float cx, float cy, float radius, Rgb colour, float opacity = 1.0f);
void FillRing(Canvas& c, float cx, float cy, float r0, float r1, Rgb colour);
void FillRect(Canvas& c, int x0, int y0, int x1, int y1, Rgb colour);  // [x0, x1) x [y0, y1)
void ThickLine(Canvas& c, float x0, float y0, float x1, float y1, float width, Rgb colour,
               float opacity = 1.0f);
// Convex or concave polygon, even-odd rule, 4x4 supersampled coverage.
void FillPolygon(Canvas& c, const std::vector<float>& xy, Rgb colour, float opacity = 1.0f);

// Text drawn with DejaVu Sans Bold. align: 0 centred on x, -1 ending at x, 1 starting at x;
// y is the vertical centre of the line. outline > 0 adds a dark rim of that many pixels.
// xStretch widens the glyphs (1 = natural shape).
struct TextStyle {
    int pointSize = 24;
    Rgb fill{255.0f, 255.0f, 255.0f};
    Rgb fillBottom{255.0f, 255.0f, 255.0f};  // vertical gradient towards this colour
    Rgb outlineColour{6.0f, 5.0f, 4.0f};
    float outline = 0.0f;
    float shadow = 0.0f;  // drop shadow offset in pixels
    float xStretch = 1.0f;
};
bool InitText();
void ShutdownText();
void DrawText(Canvas& c, const std::string& text, float x, float y, int align,
              const TextStyle& style);

// Nudges every drawn pixel (alpha > 0) of exactly colour `key` (after rounding) to a near
// colour, so that art never turns transparent by accident. Call before FlattenOnKey.
void AvoidKey(Canvas& c, Rgb key);
// Turns a canvas drawn with coverage (alpha) into opaque keyed art: uncovered pixels become the
// key colour. hardEdges thresholds coverage at one half (for keys that must not tint the edges,
// like magenta); otherwise edges fade into the key (fine for black).
void FlattenOnKey(Canvas& c, Rgb key, bool hardEdges);
// Raises every channel of opaque pixels to at least `floor` (keeps JPEG art off pure black).
void LiftBlacks(Canvas& c, float floor);

bool WriteBmp24(const Canvas& c, const std::string& path);
bool WriteBmp32(const Canvas& c, const std::string& path);  // keeps the alpha channel
bool WriteJpeg(const Canvas& c, const std::string& path, int quality);
bool WriteWav16(const std::vector<float>& samples, int sampleRate, const std::string& path);

// Small deterministic generator (xorshift64*).
class Rng {
public:
    explicit Rng(uint64_t seed);
    uint32_t Next();
    float Uniform();                  // [0, 1)
    float Range(float lo, float hi);  // [lo, hi)

private:
    uint64_t state_ = 0;
};

// Value noise on an integer lattice, smooth (quintic), in [-1, 1]; seed picks the pattern.
float ValueNoise(float x, float y, uint32_t seed);
// Fractal sum of octaves, result roughly in [-1, 1].
float Fbm(float x, float y, int octaves, uint32_t seed);
// Noise that wraps with the given integer period on both axes.
float TiledNoise(float x, float y, int period, uint32_t seed);

}  // namespace assetgen
