// The OpenGL 3.3 drawer: the offscreen frames, the frame queue and the window's GL context.
// Quads are queued until the frame is finished (or something must see its pixels), then drawn
// with few draw calls: each quad gets a depth from its place in the painter's order, opaque
// quads are drawn grouped by texture, nearest first, so that covered pixels are never shaded,
// and blended quads follow in painter's order over them. The picture is the one that drawing
// every quad in order would give. Only this file issues GL calls.
//
// The same code draws the web build through WebGL 2 (OpenGL ES 3.0): there the context is a
// canvas's, made through Emscripten's html5 layer, and the browser shows each frame when the
// game yields to it.
#ifdef SABULOR_WEB
#include <GLES3/gl3.h>
#include <emscripten/html5.h>
#else
#include <SDL.h>
#include <epoxy/gl.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/drawer.h"

namespace platform::gl {
namespace {

void FlushBatch();
unsigned NewTexture();
void UploadTexture(unsigned texture, int w, int h, const uint8_t* rgba);
void DeleteTexture(unsigned texture);

// Quads queued per frame before they are drawn early; each quad takes two depth layers, and
// 2^17 layers fit between the near and far planes with room to spare for rounding.
constexpr int kQueueQuads = 32768;
constexpr float kLayerStep = 1.0f / 65536.0f;  // in normalised device depth

// One corner as the GPU reads it: the caller's vertex with the depth layer of its triangle.
struct GpuVertex {
    float x = 0.0f, y = 0.0f, w = 1.0f;
    float u = 0.0f, v = 0.0f;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float layer = 0.0f;  // normalised device depth, larger for later triangles
};

// The shaders are written in the common part of GLSL 3.30 and GLSL ES 3.00.
#ifdef SABULOR_WEB
#define SABULOR_GLSL_VERSION "#version 300 es\nprecision highp float;\n"
#else
#define SABULOR_GLSL_VERSION "#version 330 core\n"
#endif

const char* const kVertexShader = SABULOR_GLSL_VERSION R"(
layout(location = 0) in vec3 position;  // screen x, y in pixels; depth
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 colour;
layout(location = 3) in float layer;
uniform vec2 pixelToNdc;  // 2 / width, -2 / height
out vec2 uv;
out vec4 tint;
void main() {
    vec2 ndc = vec2(position.x * pixelToNdc.x - 1.0, position.y * pixelToNdc.y + 1.0);
    // The depth becomes the clip w, so the GPU interpolates uv perspective-correctly; the
    // layer, the painter's order, is the depth the depth test compares.
    float w = position.z;
    gl_Position = vec4(ndc * w, layer * w, w);
    uv = texCoord;
    tint = colour;
}
)";

const char* const kFragmentShader = SABULOR_GLSL_VERSION R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D image;
out vec4 fragColour;
void main() {
    fragColour = texture(image, uv) * tint;
}
)";

// A texture with its filtering: what one draw call samples.
struct DrawState {
    GLuint texture = 0;
    int filtering = 0;
};

// A screen rectangle that holds every pixel a quad may cover.
struct Box {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

bool Overlap(const Box& a, const Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// One queued quad.
struct QueuedQuad {
    int state = 0;  // index into Renderer::states
    bool blend = false;
    Box box;
    int next = -1;  // next quad of the same blended run
};

// Blended quads drawn by one draw call. A quad may join an earlier run of its state when it
// overlaps no quad queued in the runs after that one: the order of quads that share no pixel
// does not change the picture.
struct BlendRun {
    int state = 0;
    int first = -1;  // first and last quad, linked through QueuedQuad::next
    int last = -1;
    int quads = 0;
    Box box;
};
constexpr int kRunLookBack = 16;   // runs searched back for one of the same state
constexpr int kRunQuadTests = 64;  // quads of one run tested one by one at most

// An offscreen frame.
struct Frame {
    GLuint fbo = 0;
    GLuint colour = 0;
};

// GL objects and the frame queue. Written only here; lives from OpenDisplay to CloseAll.
struct Renderer {
    bool ready = false;
    int width = 0;  // the game's screen: the coordinates of queued corners
    int height = 0;
    OutputLayout layout;  // frame size and where it is shown; the game's size until SetLayout
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint samplers[2] = {0, 0};  // nearest, bilinear
    // Two frames: one being drawn, the other the last flipped one, which GrabScreen reads and
    // the window shows. A flip swaps their roles instead of copying.
    Frame frames[2];
    GLuint depth = 0;           // depth buffer shared by both frames
    int drawing = 0;            // index of the frame being drawn
    bool carryPending = false;  // the frame being drawn must first receive the flipped one
    GLuint white = 0;
    // The queue: corners of the quads not drawn yet (4 each), their states, the states used.
    std::vector<Vertex> corners;
    std::vector<QueuedQuad> queue;
    std::vector<DrawState> states;
    int lastState = -1;  // state of the last queued quad, a fast path for runs
    // Scratch of the drawing of the queue, allocated once.
    std::vector<GpuVertex> stream;
    std::vector<int> stateCounts;
    std::vector<int> stateStarts;
    std::vector<BlendRun> runs;
    GLuint boundTexture = 0;
    int boundFiltering = -1;
    bool blendEnabled = false;  // GL blend state as last set
    bool depthWrite = true;     // GL depth mask as last set
    bool frameChanged = true;   // something was drawn since the last flip
    int drawCalls = 0;          // this frame
    int drawCallsLastFrame = 0;
    std::vector<uint8_t> readBuffer;  // scratch for glReadPixels
    bool reference = false;           // draw every quad on its own, in order (for tests)
};
Renderer gl;

GLuint CompileShader(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool MakeProgram(std::string& error) {
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader, error);
    if (vs == 0) {
        return false;
    }
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (fs == 0) {
        glDeleteShader(vs);
        return false;
    }
    gl.program = glCreateProgram();
    glAttachShader(gl.program, vs);
    glAttachShader(gl.program, fs);
    glLinkProgram(gl.program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(gl.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "shader link failed";
        return false;
    }
    glUseProgram(gl.program);
    // Game coordinates span the whole frame whatever its pixel size: the viewport, set to the
    // frame, does the scaling, so every quad is rasterised at the frame's real pixels.
    glUniform2f(glGetUniformLocation(gl.program, "pixelToNdc"), 2.0f / gl.width, -2.0f / gl.height);
    glUniform1i(glGetUniformLocation(gl.program, "image"), 0);
    return true;
}

void MakeBuffers() {
    gl.corners.reserve(4096 * 4);
    gl.queue.reserve(4096);
    glGenVertexArrays(1, &gl.vao);
    glBindVertexArray(gl.vao);
    glGenBuffers(1, &gl.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
    const GLsizei stride = sizeof(GpuVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, r)));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, layer)));
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(i);
    }
}

void MakeSamplers() {
    glGenSamplers(2, gl.samplers);
    for (int i = 0; i < 2; ++i) {
        GLint filter = i == 0 ? GL_NEAREST : GL_LINEAR;
        glSamplerParameteri(gl.samplers[i], GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(gl.samplers[i], GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(gl.samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(gl.samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
}

bool MakeFramebuffer(Frame& frame, std::string& error) {
    glGenRenderbuffers(1, &frame.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, frame.colour);
    // Blending reads only the source alpha: the frame needs none, and the copy to the window
    // is cheaper without it.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, gl.layout.frameWidth, gl.layout.frameHeight);
    glGenFramebuffers(1, &frame.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, frame.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gl.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "offscreen frame buffer incomplete";
        return false;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void SetBlend(bool on) {
    if (on == gl.blendEnabled) {
        return;
    }
    gl.blendEnabled = on;
    if (on) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void SetDepthWrite(bool on) {
    if (on != gl.depthWrite) {
        gl.depthWrite = on;
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
}

void BindState(const DrawState& state) {
    if (state.texture != gl.boundTexture) {
        gl.boundTexture = state.texture;
        glBindTexture(GL_TEXTURE_2D, state.texture);
    }
    if (state.filtering != gl.boundFiltering) {
        gl.boundFiltering = state.filtering;
        glBindSampler(0, gl.samplers[state.filtering]);
    }
}

// The frame being drawn starts as a copy of the last flipped one (what a preserved back
// buffer would hold); the copy is made only when something draws on it before a full clear.
void CarryFlippedFrame() {
    if (!gl.carryPending) {
        return;
    }
    gl.carryPending = false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.frames[1 - gl.drawing].fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    const int w = gl.layout.frameWidth;
    const int h = gl.layout.frameHeight;
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
}

// Before a texture changes: queued quads that use it must be drawn with its old pixels.
void FlushIfQueued(GLuint texture) {
    for (const DrawState& state : gl.states) {
        if (state.texture == texture) {
            FlushBatch();
            return;
        }
    }
}

int StateIndex(GLuint texture, int filtering) {
    if (gl.lastState >= 0) {
        const DrawState& last = gl.states[static_cast<size_t>(gl.lastState)];
        if (last.texture == texture && last.filtering == filtering) {
            return gl.lastState;
        }
    }
    for (size_t i = 0; i < gl.states.size(); ++i) {
        if (gl.states[i].texture == texture && gl.states[i].filtering == filtering) {
            gl.lastState = static_cast<int>(i);
            return gl.lastState;
        }
    }
    gl.states.push_back(DrawState{texture, filtering});
    gl.lastState = static_cast<int>(gl.states.size()) - 1;
    return gl.lastState;
}

// Writes the two triangles of queued quad q, corners 1-2-3 then 1-3-4, or the other way round.
// Each triangle has its own layer, so that where a bent quad overlaps itself the second
// triangle still covers the first, as it would when drawn in order.
GpuVertex* WriteQuad(GpuVertex* out, int q, bool reversed) {
    static constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const Vertex* in = &gl.corners[static_cast<size_t>(q) * 4];
    for (int t = 0; t < 2; ++t) {
        const int triangle = reversed ? 1 - t : t;
        const float layer = -1.0f + static_cast<float>(q * 2 + triangle + 1) * kLayerStep;
        for (int k : kTriangles[triangle]) {
            const Vertex& v = in[k];
            *out++ = GpuVertex{v.x, v.y, v.w, v.u, v.v, v.r, v.g, v.b, v.a, layer};
        }
    }
    return out;
}

// True when quad q may share pixels with a quad of the run.
bool OverlapsRun(const BlendRun& run, const QueuedQuad& quad) {
    if (!Overlap(run.box, quad.box)) {
        return false;
    }
    if (run.quads > kRunQuadTests) {
        return true;
    }
    for (int q = run.first; q >= 0; q = gl.queue[static_cast<size_t>(q)].next) {
        if (Overlap(gl.queue[static_cast<size_t>(q)].box, quad.box)) {
            return true;
        }
    }
    return false;
}

// Sorts the blended quads of the queue into runs (see BlendRun).
void GroupBlendedQuads() {
    gl.runs.clear();
    const int count = static_cast<int>(gl.queue.size());
    for (int q = 0; q < count; ++q) {
        QueuedQuad& quad = gl.queue[static_cast<size_t>(q)];
        if (!quad.blend) {
            continue;
        }
        quad.next = -1;
        int target = -1;
        const int runs = static_cast<int>(gl.runs.size());
        for (int r = runs - 1; r >= 0 && r >= runs - kRunLookBack; --r) {
            const BlendRun& run = gl.runs[static_cast<size_t>(r)];
            if (run.state == quad.state) {
                target = r;
                break;
            }
            if (OverlapsRun(run, quad)) {
                break;
            }
        }
        if (target < 0) {
            gl.runs.push_back(BlendRun{quad.state, q, q, 1, quad.box});
            continue;
        }
        BlendRun& run = gl.runs[static_cast<size_t>(target)];
        gl.queue[static_cast<size_t>(run.last)].next = q;
        run.last = q;
        ++run.quads;
        run.box = Box{std::min(run.box.x0, quad.box.x0), std::min(run.box.y0, quad.box.y0),
                      std::max(run.box.x1, quad.box.x1), std::max(run.box.y1, quad.box.y1)};
    }
}

void Draw(const DrawState& state, int first, int count) {
    if (count == 0) {
        return;
    }
    BindState(state);
    glDrawArrays(GL_TRIANGLES, first, count);
    ++gl.drawCalls;
}

void ClearQueue() {
    gl.queue.clear();
    gl.corners.clear();
    gl.states.clear();
    gl.lastState = -1;
}

// The plain way, which the tests compare with: every quad in order, one draw call each.
void FlushInOrder() {
    const int count = static_cast<int>(gl.queue.size());
    if (gl.stream.size() < static_cast<size_t>(count) * 6) {
        gl.stream.resize(static_cast<size_t>(count) * 6);
    }
    GpuVertex* out = gl.stream.data();
    for (int q = 0; q < count; ++q) {
        out = WriteQuad(out, q, false);
    }
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(static_cast<size_t>(count) * 6 * sizeof(GpuVertex)),
                 gl.stream.data(), GL_STREAM_DRAW);
    for (int q = 0; q < count; ++q) {
        const QueuedQuad& quad = gl.queue[static_cast<size_t>(q)];
        SetBlend(quad.blend);
        Draw(gl.states[static_cast<size_t>(quad.state)], q * 6, 6);
    }
    gl.frameChanged = true;
    ClearQueue();
}

// Draws the queue: opaque quads grouped by state, nearest first, writing depth; then blended
// quads in painter's order, tested against that depth, runs of one state in one draw call.
void FlushBatch() {
    const int count = static_cast<int>(gl.queue.size());
    if (!gl.ready || count == 0) {
        return;
    }
    if (gl.reference) {
        FlushInOrder();
        return;
    }
    if (gl.stream.size() < static_cast<size_t>(count) * 6) {
        gl.stream.resize(static_cast<size_t>(count) * 6);
    }
    const size_t stateCount = gl.states.size();
    gl.stateCounts.assign(stateCount, 0);
    gl.stateStarts.assign(stateCount + 1, 0);
    int opaque = 0;
    for (const QueuedQuad& quad : gl.queue) {
        if (!quad.blend) {
            ++gl.stateCounts[static_cast<size_t>(quad.state)];
            ++opaque;
        }
    }
    // Opaque groups in the order of their nearest quad, so that near quads go first.
    for (size_t i = 0; i < stateCount; ++i) {
        gl.stateStarts[i + 1] = gl.stateStarts[i] + gl.stateCounts[i] * 6;
    }
    std::vector<int>& fill = gl.stateCounts;  // reused as write positions
    for (size_t i = 0; i < stateCount; ++i) {
        fill[i] = gl.stateStarts[i];
    }
    for (int q = count - 1; q >= 0; --q) {
        const QueuedQuad& quad = gl.queue[static_cast<size_t>(q)];
        if (!quad.blend) {
            int& at = fill[static_cast<size_t>(quad.state)];
            WriteQuad(&gl.stream[static_cast<size_t>(at)], q, true);
            at += 6;
        }
    }
    GpuVertex* out = &gl.stream[static_cast<size_t>(opaque) * 6];
    GroupBlendedQuads();
    for (const BlendRun& run : gl.runs) {
        for (int q = run.first; q >= 0; q = gl.queue[static_cast<size_t>(q)].next) {
            out = WriteQuad(out, q, false);
        }
    }
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(static_cast<size_t>(count) * 6 * sizeof(GpuVertex)),
                 gl.stream.data(), GL_STREAM_DRAW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    SetDepthWrite(true);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetBlend(false);
    // Groups by their first (nearest) quad: the queue order reversed.
    for (int q = count - 1; q >= 0; --q) {
        const QueuedQuad& quad = gl.queue[static_cast<size_t>(q)];
        const size_t state = static_cast<size_t>(quad.state);
        if (!quad.blend && gl.stateStarts[state] != fill[state]) {
            Draw(gl.states[state], gl.stateStarts[state], fill[state] - gl.stateStarts[state]);
            gl.stateStarts[state] = fill[state];  // drawn
        }
    }
    SetDepthWrite(false);
    SetBlend(true);
    int first = opaque * 6;
    for (const BlendRun& run : gl.runs) {
        Draw(gl.states[static_cast<size_t>(run.state)], first, run.quads * 6);
        first += run.quads * 6;
    }
    glDisable(GL_DEPTH_TEST);
    gl.frameChanged = true;
    ClearQueue();
}

// The two frames and their depth buffer at the layout's frame size.
bool MakeFrames(std::string& error) {
    glGenRenderbuffers(1, &gl.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, gl.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, gl.layout.frameWidth,
                          gl.layout.frameHeight);
    if (!MakeFramebuffer(gl.frames[0], error) || !MakeFramebuffer(gl.frames[1], error)) {
        return false;
    }
    gl.drawing = 0;
    gl.carryPending = false;
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    glViewport(0, 0, gl.layout.frameWidth, gl.layout.frameHeight);
    return true;
}

void DeleteFrames(Frame (&frames)[2], GLuint depth) {
    for (Frame& frame : frames) {
        glDeleteFramebuffers(1, &frame.fbo);
        glDeleteRenderbuffers(1, &frame.colour);
        frame = Frame{};
    }
    glDeleteRenderbuffers(1, &depth);
}

// New frames at the layout's size. The flipped frame is carried over scaled, so the window
// (and a grab) still shows the last picture until the game draws the next one.
void ApplyLayout(const OutputLayout& layout) {
    if (!gl.ready || (layout.frameWidth == gl.layout.frameWidth &&
                      layout.frameHeight == gl.layout.frameHeight)) {
        gl.layout = layout;
        return;
    }
    FlushBatch();
    const OutputLayout old = gl.layout;
    Frame oldFrames[2] = {gl.frames[0], gl.frames[1]};
    const GLuint oldDepth = gl.depth;
    const int oldFlipped = 1 - gl.drawing;
    gl.layout = layout;
    std::string error;
    if (!MakeFrames(error)) {
        // Out of memory for the new size: keep drawing at the old one.
        DeleteFrames(gl.frames, gl.depth);
        gl.frames[0] = oldFrames[0];
        gl.frames[1] = oldFrames[1];
        gl.depth = oldDepth;
        gl.layout = old;
        gl.layout.outputWidth = layout.outputWidth;
        gl.layout.outputHeight = layout.outputHeight;
        gl.layout.pictureX = layout.pictureX;
        gl.layout.pictureY = layout.pictureY;
        gl.layout.pictureWidth = layout.pictureWidth;
        gl.layout.pictureHeight = layout.pictureHeight;
        gl.drawing = 1 - oldFlipped;
        glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
        glViewport(0, 0, gl.layout.frameWidth, gl.layout.frameHeight);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, oldFrames[oldFlipped].fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.frames[1 - gl.drawing].fbo);
    glBlitFramebuffer(0, 0, old.frameWidth, old.frameHeight, 0, 0, layout.frameWidth,
                      layout.frameHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    gl.carryPending = true;
    DeleteFrames(oldFrames, oldDepth);
}

bool InitRenderer(int width, int height, std::string& error) {
    gl.width = width;
    gl.height = height;
    gl.layout = FitOutput(width, height, width, height, 0);
    if (!MakeProgram(error)) {
        return false;
    }
    MakeBuffers();
    MakeSamplers();
    if (!MakeFrames(error)) {
        return false;
    }
    glDisable(GL_DEPTH_TEST);
#ifdef SABULOR_WEB
    glClearDepthf(0.0f);
#else
    glClearDepth(0.0);
#endif
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.blendEnabled = false;
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    gl.white = NewTexture();
    UploadTexture(gl.white, 1, 1, whitePixel);
    if (glGetError() != GL_NO_ERROR) {
        error = "OpenGL set-up failed";
        return false;
    }
    gl.ready = true;
    return true;
}

void ShutdownRenderer() {
    if (gl.program != 0) {
        glDeleteProgram(gl.program);
    }
    if (gl.vao != 0) {
        glDeleteVertexArrays(1, &gl.vao);
    }
    glDeleteBuffers(1, &gl.vbo);
    glDeleteSamplers(2, gl.samplers);
    DeleteFrames(gl.frames, gl.depth);
    DeleteTexture(gl.white);
    gl = Renderer{};
}

unsigned NewTexture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    return texture;
}

void UploadTexture(unsigned texture, int w, int h, const uint8_t* rgba) {
    if (texture == 0 || w <= 0 || h <= 0) {
        return;
    }
    FlushIfQueued(texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    gl.boundTexture = texture;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void AllocateTexture(unsigned texture, int w, int h) {
    if (texture == 0 || w <= 0 || h <= 0) {
        return;
    }
    FlushIfQueued(texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    gl.boundTexture = texture;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void UploadTextureRows(unsigned texture, int firstRow, int w, int rows, const uint8_t* rgba) {
    if (texture == 0 || w <= 0 || rows <= 0) {
        return;
    }
    FlushIfQueued(texture);
    if (gl.boundTexture != texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        gl.boundTexture = texture;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void ReadTexture(unsigned texture, int w, int h, uint8_t* rgba) {
    if (texture == 0 || w <= 0 || h <= 0) {
        return;
    }
#ifdef SABULOR_WEB
    // OpenGL ES reads textures only through a framebuffer.
    FlushIfQueued(texture);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glDeleteFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
#else
    glBindTexture(GL_TEXTURE_2D, texture);
    gl.boundTexture = texture;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
#endif
}

void DeleteTexture(unsigned texture) {
    if (texture == 0) {
        return;
    }
    FlushIfQueued(texture);
    GLuint name = texture;
    glDeleteTextures(1, &name);
    if (gl.boundTexture == name) {
        gl.boundTexture = 0;  // deleting unbinds it; a new texture may get the same name
    }
}

void PushQuad(unsigned texture, int filtering, bool blend, const Vertex corners[4]) {
    if (!gl.ready) {
        return;
    }
    // A quad wholly off the screen covers no pixel: nothing to send.
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    if (maxX <= 0.0f || maxY <= 0.0f || minX >= static_cast<float>(gl.width) ||
        minY >= static_cast<float>(gl.height)) {
        return;
    }
    if (static_cast<int>(gl.queue.size()) == kQueueQuads) {
        FlushBatch();  // a full queue is drawn; the depth layers start again
    }
    CarryFlippedFrame();
    const int state = StateIndex(texture, filtering != 0 ? 1 : 0);
    // A pixel is covered when its centre is; a margin keeps the box safe from rounding.
    const Box box{minX - 1.0f, minY - 1.0f, maxX + 1.0f, maxY + 1.0f};
    gl.queue.push_back(QueuedQuad{state, blend, box, -1});
    gl.corners.insert(gl.corners.end(), corners, corners + 4);
    gl.frameChanged = true;
}

void ClearFrame(int rgb) {
    if (!gl.ready) {
        return;
    }
    // Everything queued or carried over would be covered: drop it.
    ClearQueue();
    gl.carryPending = false;
    glClearColor(static_cast<float>(rgb & 255) / 255.0f,
                 static_cast<float>((rgb >> 8) & 255) / 255.0f,
                 static_cast<float>((rgb >> 16) & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.frameChanged = true;
}

bool FrameChanged() {
    FlushBatch();
    return gl.frameChanged;
}

void CopyFrameForGrab() {
    if (!gl.ready) {
        return;
    }
    FlushBatch();
    gl.frameChanged = false;
    // The finished frame becomes the flipped one; the other frame is drawn next.
    gl.drawing = 1 - gl.drawing;
    gl.carryPending = true;
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
}

// The flipped frame onto the window over the picture rectangle; the bars are cleared black.
void PresentFrame() {
    if (!gl.ready) {
        return;
    }
    FlushBatch();
    const OutputLayout& l = gl.layout;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.frames[1 - gl.drawing].fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, l.outputWidth, l.outputHeight);
    if (l.pictureWidth != l.outputWidth || l.pictureHeight != l.outputHeight) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const bool same = l.pictureWidth == l.frameWidth && l.pictureHeight == l.frameHeight;
    // GL rows count from the bottom.
    const int bottom = l.outputHeight - l.pictureY - l.pictureHeight;
    glBlitFramebuffer(0, 0, l.frameWidth, l.frameHeight, l.pictureX, bottom,
                      l.pictureX + l.pictureWidth, bottom + l.pictureHeight, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    glViewport(0, 0, l.frameWidth, l.frameHeight);
}

void EndFrameCounters() {
    gl.drawCallsLastFrame = gl.drawCalls;
    gl.drawCalls = 0;
}

void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) {
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    for (size_t i = 0; i < total; i += 4) {
        rgba[i] = 0;
        rgba[i + 1] = 0;
        rgba[i + 2] = 0;
        rgba[i + 3] = 255;
    }
    if (!gl.ready) {
        return;
    }
    // The part of the rectangle that lies on the frame.
    const long long fw = gl.layout.frameWidth;
    const long long fh = gl.layout.frameHeight;
    long long x0 = x < 0 ? 0 : x;
    long long y0 = y < 0 ? 0 : y;
    long long x1 = static_cast<long long>(x) + w > fw ? fw : static_cast<long long>(x) + w;
    long long y1 = static_cast<long long>(y) + h > fh ? fh : static_cast<long long>(y) + h;
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    const int cw = static_cast<int>(x1 - x0);
    const int ch = static_cast<int>(y1 - y0);
    FlushBatch();
    if (!lastCompleted) {
        CarryFlippedFrame();
    }
    gl.readBuffer.resize(static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4);
    const int source = lastCompleted ? 1 - gl.drawing : gl.drawing;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.frames[source].fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows count from the bottom.
    glReadPixels(static_cast<int>(x0), static_cast<int>(fh - y1), cw, ch, GL_RGBA, GL_UNSIGNED_BYTE,
                 gl.readBuffer.data());
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    for (int row = 0; row < ch; ++row) {
        const uint8_t* src = &gl.readBuffer[static_cast<size_t>(ch - 1 - row) * cw * 4];
        long long screenY = y0 + row;
        uint8_t* dst = rgba + (static_cast<size_t>(screenY - y) * w + (x0 - x)) * 4;
        for (int col = 0; col < cw; ++col) {
            dst[col * 4] = src[col * 4];
            dst[col * 4 + 1] = src[col * 4 + 1];
            dst[col * 4 + 2] = src[col * 4 + 2];
            dst[col * 4 + 3] = 255;
        }
    }
}

#ifdef SABULOR_WEB
// The canvas's WebGL 2 context. Presenting is the browser's: it shows what was drawn on the
// canvas when the game yields to it.
struct Context {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = 0;
    void Delete() {
        emscripten_webgl_destroy_context(handle);
    }
    bool SetSwapInterval(int) {
        return false;
    }
    void Swap() {}
};
#else
// The window's OpenGL context, made by SDL.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext handle = nullptr;
    void Delete() {
        SDL_GL_DeleteContext(handle);
    }
    bool SetSwapInterval(int interval) {
        // A negative interval asks for adaptive sync (late swaps tear instead of waiting).
        return SDL_GL_SetSwapInterval(-interval) == 0 || SDL_GL_SetSwapInterval(interval) == 0;
    }
    void Swap() {
        SDL_GL_SwapWindow(window);
    }
};
#endif

class GlDrawer final : public Drawer {
public:
    explicit GlDrawer(Context context) : context_(context) {}
    ~GlDrawer() override {
        ShutdownRenderer();
        context_.Delete();
    }

    const char* Name() const override {
        return "OpenGL";
    }
    int Width() const override {
        return gl.width;
    }
    int Height() const override {
        return gl.height;
    }
    void Clear(int rgb) override {
        ClearFrame(rgb);
    }
    void PushQuad(TextureHandle texture, int filtering, bool blend,
                  const Vertex corners[4]) override {
        gl::PushQuad(texture, filtering, blend, corners);
    }
    void Flush() override {
        FlushBatch();
    }
    bool FrameChanged() override {
        return gl::FrameChanged();
    }
    void FinishFrame() override {
        CopyFrameForGrab();
    }
    void SetLayout(const OutputLayout& layout) override {
        ApplyLayout(layout);
    }
    bool SetSwapInterval(int interval) override {
        return context_.SetSwapInterval(interval);
    }
    void Present() override {
        if (gl.layout.outputWidth <= 0 || gl.layout.outputHeight <= 0) {
            return;  // minimised: nothing to show
        }
        PresentFrame();
        context_.Swap();
    }
    void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) override {
        gl::ReadFrame(lastCompleted, x, y, w, h, rgba);
    }
    void EndFrameCounters() override {
        gl::EndFrameCounters();
    }
    int DrawCallsLastFrame() const override {
        return gl.drawCallsLastFrame;
    }
    void SetReferenceDrawing(bool on) override {
        FlushBatch();
        gl.reference = on;
    }
    TextureHandle NewTexture() override {
        return gl::NewTexture();
    }
    TextureHandle WhiteTexture() override {
        return gl.white;
    }
    void UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) override {
        gl::UploadTexture(texture, w, h, rgba);
    }
    void AllocateTexture(TextureHandle texture, int w, int h) override {
        gl::AllocateTexture(texture, w, h);
    }
    void UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                           const uint8_t* rgba) override {
        gl::UploadTextureRows(texture, firstRow, w, rows, rgba);
    }
    void ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) override {
        gl::ReadTexture(texture, w, h, rgba);
    }
    void DeleteTexture(TextureHandle texture) override {
        gl::DeleteTexture(texture);
    }

private:
    Context context_;
};

}  // namespace

}  // namespace platform::gl

namespace platform {

#ifdef SABULOR_WEB

std::unique_ptr<Drawer> OpenWebGlDrawer(const char* canvas, int width, int height,
                                        std::string& error) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // The frames are drawn offscreen and blitted to the canvas, which needs none of these
    // (a multisampled canvas could not take the blit).
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    attributes.preserveDrawingBuffer = false;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle =
        emscripten_webgl_create_context(canvas, &attributes);
    if (handle <= 0 || emscripten_webgl_make_context_current(handle) != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "WebGL 2 is not available in this browser";
        if (handle > 0) {
            emscripten_webgl_destroy_context(handle);
        }
        return nullptr;
    }
    if (!gl::InitRenderer(width, height, error)) {
        gl::ShutdownRenderer();
        emscripten_webgl_destroy_context(handle);
        return nullptr;
    }
    return std::make_unique<gl::GlDrawer>(gl::Context{handle});
}

#else

std::unique_ptr<Drawer> OpenGlDrawer(SDL_Window* window, int width, int height,
                                     std::string& error) {
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || epoxy_gl_version() < 33) {
        error = std::string("OpenGL 3.3 context failed: ") + SDL_GetError();
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        return nullptr;
    }
    // Swaps wait for the display only when the window layer asks (SetSwapInterval).
    SDL_GL_SetSwapInterval(0);
    if (!gl::InitRenderer(width, height, error)) {
        gl::ShutdownRenderer();
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return std::make_unique<gl::GlDrawer>(gl::Context{window, context});
}

void SetOpenGlWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

bool ProbeOpenGlInThisProcess() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    SetOpenGlWindowAttributes();
    bool hardware = false;
    SDL_Window* window =
        SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context != nullptr && epoxy_gl_version() >= 33) {
        const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string renderer = name != nullptr ? name : "";
        std::transform(renderer.begin(), renderer.end(), renderer.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        hardware = !renderer.empty() && renderer.find("llvmpipe") == std::string::npos &&
                   renderer.find("softpipe") == std::string::npos &&
                   renderer.find("swrast") == std::string::npos &&
                   renderer.find("software") == std::string::npos;
    }
    if (context != nullptr) {
        SDL_GL_DeleteContext(context);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return hardware;
}

#endif  // SABULOR_WEB

}  // namespace platform
