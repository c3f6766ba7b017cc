// The CPU drawer in the browser: its frames shown on the page's canvas through a WebGL texture
// when the canvas gives a WebGL context (any, software ones too: one texture a frame is cheap),
// else through the canvas's 2D context (putImageData).
#include <emscripten.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {
namespace {

// clang-format off
// Takes the canvas for the frames: 2 with WebGL, 1 with a 2D context, 0 when it gives neither.
EM_JS(int, OpenCanvasOutput, (const char* selector), {
    const canvas = document.querySelector(UTF8ToString(selector));
    if (!canvas) {
        return 0;
    }
    const options = {alpha: false, antialias: false, depth: false, stencil: false,
                     premultipliedAlpha: false, preserveDrawingBuffer: false};
    const gl = canvas.getContext('webgl2', options) || canvas.getContext('webgl', options);
    if (gl) {
        // One quad over the picture; the frame's bytes are B, G, R, A: the shader swaps them.
        const shader = (type, text) => {
            const s = gl.createShader(type);
            gl.shaderSource(s, text);
            gl.compileShader(s);
            return s;
        };
        const program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER,
            'attribute vec2 p; varying vec2 uv; void main() {' +
            '  uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); gl_Position = vec4(p, 0.0, 1.0); }'));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
            'precision mediump float; varying vec2 uv; uniform sampler2D frame;' +
            'void main() { gl_FragColor = vec4(texture2D(frame, uv).bgr, 1.0); }'));
        gl.bindAttribLocation(program, 0, 'p');
        gl.linkProgram(program);
        if (gl.getProgramParameter(program, gl.LINK_STATUS)) {
            gl.useProgram(program);
            const buffer = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
            gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]),
                          gl.STATIC_DRAW);
            gl.enableVertexAttribArray(0);
            gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
            const texture = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, texture);
            // A capped frame is scaled up smoothly, as on the desktop.
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
            gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
            Module.cpuOutput = {canvas: canvas, gl: gl, width: 0, height: 0};
            return 2;
        }
    }
    const context = canvas.getContext('2d', {alpha: false});
    if (!context) {
        return 0;
    }
    Module.cpuOutput = {canvas: canvas, context: context, image: null, pixels: 0, scratch: null};
    return 1;
});

// Shows a frame: with WebGL pixels are the frame's own bytes, with a 2D context they are R, G,
// B, A already. (x, y, w, h) is the picture on the canvas; the rest is black.
EM_JS(void, ShowOnCanvas, (const uint8_t* pixels, int width, int height, int x, int y, int w,
                           int h), {
    const out = Module.cpuOutput;
    const canvas = out.canvas;
    const bytes = HEAPU8.subarray(pixels, pixels + width * height * 4);
    const full = x === 0 && y === 0 && w === canvas.width && h === canvas.height;
    if (out.gl) {
        const gl = out.gl;
        if (out.width !== width || out.height !== height) {
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA,
                          gl.UNSIGNED_BYTE, bytes);
            out.width = width;
            out.height = height;
        } else {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE,
                             bytes);
        }
        if (!full) {
            gl.viewport(0, 0, canvas.width, canvas.height);
            gl.clearColor(0, 0, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
        }
        gl.viewport(x, canvas.height - y - h, w, h);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        return;
    }
    const context = out.context;
    // Without threads the picture is taken from the module's memory as it stands: one ImageData
    // over the frame's bytes, made again only when the frame moves or the memory grows. An
    // ImageData cannot lie over shared memory: with threads the bytes are copied into its own.
    const shared = typeof SharedArrayBuffer !== 'undefined' && bytes.buffer instanceof SharedArrayBuffer;
    if (shared) {
        if (!out.image || out.image.width !== width || out.image.height !== height) {
            out.image = new ImageData(width, height);
        }
        out.image.data.set(bytes);
    } else if (!out.image || out.image.data.buffer !== bytes.buffer || out.pixels !== pixels ||
               out.image.width !== width || out.image.height !== height) {
        out.image = new ImageData(new Uint8ClampedArray(bytes.buffer, pixels, width * height * 4),
                                  width, height);
        out.pixels = pixels;
    }
    if (width === w && height === h) {
        if (!full) {
            context.fillStyle = '#000';
            context.fillRect(0, 0, canvas.width, canvas.height);
        }
        context.putImageData(out.image, x, y);
        return;
    }
    // A capped frame: put on a canvas of its own size, then scaled onto the page's.
    if (!out.scratch) {
        out.scratch = document.createElement('canvas');
    }
    if (out.scratch.width !== width || out.scratch.height !== height) {
        out.scratch.width = width;
        out.scratch.height = height;
    }
    out.scratch.getContext('2d').putImageData(out.image, 0, 0);
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.imageSmoothingEnabled = true;
    context.drawImage(out.scratch, x, y, w, h);
});
// clang-format on

// 0xAARRGGBB pixels as bytes R, G, B, 255.
void ToRgba(const uint32_t* from, uint32_t* to, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i green = _mm_set1_epi32(0x0000FF00);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 16), _mm_set1_epi32(0xFF));
        const __m128i b = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xFF)), 16);
        const __m128i v =
            _mm_or_si128(_mm_or_si128(r, b), _mm_or_si128(_mm_and_si128(p, green), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    }
#endif
    for (; i < n; ++i) {
        const uint32_t p = from[i];
        to[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
}

class CanvasOutput final : public FrameOutput {
public:
    explicit CanvasOutput(bool webGl) : webGl_(webGl) {}

    void Show(const uint32_t* pixels, int width, int height, const OutputLayout& layout) override {
        const uint32_t* shown = pixels;
        if (!webGl_) {
            rgba_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            ToRgba(pixels, rgba_.data(), rgba_.size());
            shown = rgba_.data();
        }
        ShowOnCanvas(reinterpret_cast<const uint8_t*>(shown), width, height, layout.pictureX,
                     layout.pictureY, layout.pictureWidth, layout.pictureHeight);
    }

    // The nearest pixel: the carried picture shows for a frame at most.
    void Stretch(const uint32_t* from, int fromWidth, int fromHeight, uint32_t* to, int toWidth,
                 int toHeight) override {
        for (int y = 0; y < toHeight; ++y) {
            const int sy = static_cast<int>(static_cast<long long>(y) * fromHeight / toHeight);
            for (int x = 0; x < toWidth; ++x) {
                const int sx = static_cast<int>(static_cast<long long>(x) * fromWidth / toWidth);
                to[static_cast<size_t>(y) * toWidth + x] =
                    from[static_cast<size_t>(sy) * fromWidth + sx];
            }
        }
    }

private:
    bool webGl_;
    std::vector<uint32_t> rgba_;  // the frame as a 2D canvas takes it
};

}  // namespace
}  // namespace platform::cpu

namespace platform {

std::unique_ptr<Drawer> OpenCanvasCpuDrawer(const char* canvas, int width, int height, int threads,
                                            std::string& error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        error = "screen size out of range";
        return nullptr;
    }
    const int kind = cpu::OpenCanvasOutput(canvas);
    if (kind == 0) {
        error = "the page's canvas cannot show pictures";
        return nullptr;
    }
    return std::make_unique<cpu::CpuDrawer>(std::make_unique<cpu::CanvasOutput>(kind == 2), width,
                                            height, std::max(threads, 1));
}

}  // namespace platform
