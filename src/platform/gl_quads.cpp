// The OpenGL 3.3 renderer of the real backend: the offscreen frame, the quad records and the
// batch that sends successive quads sharing texture, filtering and blending as one draw call.
// Sprites, 2D drawing and FlipBuffers draw through PushQuad; only this file issues draw calls.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace platform::sdl {
namespace {

constexpr int kBatchQuads = 8192;  // quads per draw call at most
constexpr int kUnits = 16;         // texture units one draw call may sample
constexpr int kUploadUnit = kUnits;  // unit used for uploads, never by a batch

// One corner as the GPU reads it: the caller's vertex and the texture unit it samples.
struct GpuVertex {
    float x = 0.0f, y = 0.0f, w = 1.0f;
    float u = 0.0f, v = 0.0f;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    uint32_t unit = 0;
};

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;  // screen x, y in pixels; depth
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 colour;
layout(location = 3) in int unit;
uniform vec2 pixelToNdc;  // 2 / width, -2 / height
out vec2 uv;
out vec4 tint;
flat out int unitIndex;
void main() {
    vec2 ndc = vec2(position.x * pixelToNdc.x - 1.0, position.y * pixelToNdc.y + 1.0);
    // The depth becomes the clip w, so the GPU interpolates uv perspective-correctly.
    float w = position.z;
    gl_Position = vec4(ndc * w, 0.0, w);
    uv = texCoord;
    tint = colour;
    unitIndex = unit;
}
)";

// The fragment shader picks the quad's texture unit. GL 4 indexes a sampler array with the
// flat unit number (one quad's fragments share it); GL 3.3 allows only constant indexes, so
// there a chain of tests picks the unit.
std::string FragmentShader(bool indexed, int unitCount) {
    std::string source = indexed ? "#version 400 core\n" : "#version 330 core\n";
    source +=
        "in vec2 uv;\n"
        "in vec4 tint;\n"
        "flat in int unitIndex;\n"
        "uniform sampler2D images[" + std::to_string(unitCount) + "];\n"
        "out vec4 fragColour;\n";
    if (unitCount == 1) {
        source += "void main() {\n    fragColour = texture(images[0], uv) * tint;\n}\n";
        return source;
    }
    if (indexed) {
        source += "void main() {\n    fragColour = texture(images[unitIndex], uv) * tint;\n}\n";
        return source;
    }
    source += "vec4 Texel() {\n";
    for (int i = 0; i < unitCount - 1; ++i) {
        source += "    if (unitIndex == " + std::to_string(i) + ") return texture(images[" +
                  std::to_string(i) + "], uv);\n";
    }
    source += "    return texture(images[" + std::to_string(unitCount - 1) + "], uv);\n}\n";
    source += "void main() {\n    fragColour = Texel() * tint;\n}\n";
    return source;
}

// A texture with its filtering, as one texture unit of a batch samples it.
struct UnitBinding {
    GLuint texture = 0;
    int filtering = -1;  // -1: nothing bound
};

// An offscreen frame.
struct Frame {
    GLuint fbo = 0;
    GLuint colour = 0;
};

// GL objects and the pending batch. Written only here; lives from OpenDisplay to CloseAll.
struct Renderer {
    bool ready = false;
    int width = 0;  // screen pixels
    int height = 0;
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLuint samplers[2] = {0, 0};  // nearest, bilinear
    // Two frames: one being drawn, the other the last flipped one, which GrabScreen reads and
    // the window shows. A flip swaps their roles instead of copying.
    Frame frames[2];
    int drawing = 0;              // index of the frame being drawn
    bool carryPending = false;    // the frame being drawn must first receive the flipped one
    GLuint white = 0;
    // Batch: quads waiting for one draw call, all with the same blending, sampling at most
    // kUnits textures.
    std::vector<GpuVertex> vertices;  // kBatchQuads * 4, allocated once
    int quadCount = 0;
    bool batchBlend = false;
    UnitBinding batchUnits[kUnits];
    int batchUnitCount = 0;
    int lastUnit = -1;             // unit of the last pushed quad, a fast path for runs
    UnitBinding boundUnits[kUnits];  // what GL has bound on each unit
    bool blendEnabled = false;     // GL blend state as last set
    bool frameChanged = true;      // something was drawn since the last flip
    int drawCalls = 0;             // this frame
    int drawCallsLastFrame = 0;
    std::vector<uint8_t> readBuffer;  // scratch for glReadPixels
    int unitCount = kUnits;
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
    if (const char* units = std::getenv("SABULOR_EXP_UNITS")) {
        gl.unitCount = std::atoi(units);
    }
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader, error);
    if (vs == 0) {
        return false;
    }
    const char* forced = std::getenv("SABULOR_EXP_CHAIN");
    const bool indexed = epoxy_gl_version() >= 40 && forced == nullptr;
    const std::string fragment = FragmentShader(indexed, gl.unitCount);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment.c_str(), error);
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
    glUniform2f(glGetUniformLocation(gl.program, "pixelToNdc"), 2.0f / gl.width, -2.0f / gl.height);
    GLint units[kUnits] = {};
    for (int i = 0; i < kUnits; ++i) {
        units[i] = i;
    }
    glUniform1iv(glGetUniformLocation(gl.program, "images"), gl.unitCount, units);
    return true;
}

void MakeBuffers() {
    gl.vertices.assign(static_cast<size_t>(kBatchQuads) * 4, GpuVertex{});
    std::vector<GLuint> indices(static_cast<size_t>(kBatchQuads) * 6);
    for (int q = 0; q < kBatchQuads; ++q) {
        // Two triangles per quad: corners 1-2-3 and 1-3-4.
        GLuint base = static_cast<GLuint>(q) * 4;
        GLuint* out = &indices[static_cast<size_t>(q) * 6];
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        out[3] = base;
        out[4] = base + 2;
        out[5] = base + 3;
    }
    glGenVertexArrays(1, &gl.vao);
    glBindVertexArray(gl.vao);
    glGenBuffers(1, &gl.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
    glGenBuffers(1, &gl.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(GpuVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(GpuVertex, r)));
    glVertexAttribIPointer(3, 1, GL_UNSIGNED_INT, stride,
                           reinterpret_cast<void*>(offsetof(GpuVertex, unit)));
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
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, gl.width, gl.height);
    glGenFramebuffers(1, &frame.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, frame.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frame.colour);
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

// The frame being drawn starts as a copy of the last flipped one (what a preserved back
// buffer would hold); the copy is made only when something draws on it before a full clear.
void CarryFlippedFrame() {
    if (!gl.carryPending) {
        return;
    }
    gl.carryPending = false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.frames[1 - gl.drawing].fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    glBlitFramebuffer(0, 0, gl.width, gl.height, 0, 0, gl.width, gl.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
}

// The unit of the current batch that samples texture with filtering; -1 when the batch has
// no such unit and no free one.
int BatchUnit(GLuint texture, int filtering) {
    if (gl.lastUnit >= 0 && gl.batchUnits[gl.lastUnit].texture == texture &&
        gl.batchUnits[gl.lastUnit].filtering == filtering) {
        return gl.lastUnit;
    }
    int freeUnit = -1;
    for (int i = 0; i < gl.unitCount; ++i) {
        const UnitBinding& unit = gl.batchUnits[i];
        if (unit.filtering < 0) {
            // A free unit; best one that GL already has this texture bound on.
            if (freeUnit < 0 || (gl.boundUnits[i].texture == texture &&
                                 gl.boundUnits[i].filtering == filtering)) {
                freeUnit = i;
            }
        } else if (unit.texture == texture && unit.filtering == filtering) {
            gl.lastUnit = i;
            return i;
        }
    }
    if (freeUnit >= 0) {
        gl.batchUnits[freeUnit] = UnitBinding{texture, filtering};
        gl.lastUnit = freeUnit;
    }
    return freeUnit;
}

// One quad record. Written by the quad operations below; read by DrawQuad.
struct Quad {
    bool exists = false;
    int textureId = 0;
    float sizeW = 0.0f;  // default corners span sizeW x sizeH from (0, 0)
    float sizeH = 0.0f;
    float rotation = 0.0f;  // degrees, clockwise on screen
    float x[4] = {}, y[4] = {}, z[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Quads by id, grown on demand; pass state and filtering are global.
struct QuadStore {
    std::vector<Quad> quads;
    bool inPass = false;
    int filtering = 1;
};
QuadStore store;

Quad* FindQuad(int quadId) {
    if (quadId < 0 || quadId >= static_cast<int>(store.quads.size())) {
        return nullptr;
    }
    Quad& quad = store.quads[static_cast<size_t>(quadId)];
    return quad.exists ? &quad : nullptr;
}

// Default corners: the size from (0, 0), turned about its centre. With y pointing down, the
// usual rotation matrix turns clockwise on screen.
void SetDefaultCorners(Quad& quad) {
    const float kDegToRad = 3.14159265358979f / 180.0f;
    float c = std::cos(quad.rotation * kDegToRad);
    float s = std::sin(quad.rotation * kDegToRad);
    float cx = quad.sizeW * 0.5f;
    float cy = quad.sizeH * 0.5f;
    const float dx[4] = {-cx, cx, cx, -cx};
    const float dy[4] = {-cy, -cy, cy, cy};
    for (int i = 0; i < 4; ++i) {
        quad.x[i] = cx + dx[i] * c - dy[i] * s;
        quad.y[i] = cy + dx[i] * s + dy[i] * c;
        quad.z[i] = 1.0f;
    }
}

}  // namespace

bool InitRenderer(int width, int height, std::string& error) {
    gl.width = width;
    gl.height = height;
    if (!MakeProgram(error)) {
        return false;
    }
    MakeBuffers();
    MakeSamplers();
    if (!MakeFramebuffer(gl.frames[0], error) || !MakeFramebuffer(gl.frames[1], error)) {
        return false;
    }
    gl.drawing = 0;
    gl.carryPending = false;
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.blendEnabled = false;
    glDisable(GL_BLEND);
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
    GLuint buffers[2] = {gl.vbo, gl.ibo};
    glDeleteBuffers(2, buffers);
    glDeleteSamplers(2, gl.samplers);
    for (Frame& frame : gl.frames) {
        glDeleteFramebuffers(1, &frame.fbo);
        glDeleteRenderbuffers(1, &frame.colour);
    }
    DeleteTexture(gl.white);
    gl = Renderer{};
}

bool RendererReady() {
    return gl.ready;
}

int ScreenWidth() {
    return gl.width;
}

int ScreenHeight() {
    return gl.height;
}

unsigned WhiteTexture() {
    return gl.white;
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
    // Quads already queued must be drawn with the old pixels.
    FlushBatch();
    // Uploads use a unit of their own, so that the batches' bindings stay valid.
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void DeleteTexture(unsigned texture) {
    if (texture == 0) {
        return;
    }
    // A pending batch may still use it.
    FlushBatch();
    GLuint name = texture;
    glDeleteTextures(1, &name);
    // Deleting unbinds it from every unit; a new texture may get the same name.
    for (UnitBinding& unit : gl.boundUnits) {
        if (unit.texture == name) {
            unit = UnitBinding{};
        }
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
    CarryFlippedFrame();
    filtering = filtering != 0 ? 1 : 0;
    if (gl.quadCount > 0 && (blend != gl.batchBlend || gl.quadCount == kBatchQuads)) {
        FlushBatch();
    }
    int unit = BatchUnit(texture, filtering);
    if (unit < 0) {
        FlushBatch();
        unit = BatchUnit(texture, filtering);
    }
    gl.batchBlend = blend;
    GpuVertex* out = &gl.vertices[static_cast<size_t>(gl.quadCount) * 4];
    for (int i = 0; i < 4; ++i) {
        const Vertex& in = corners[i];
        out[i] = GpuVertex{in.x, in.y, in.w, in.u, in.v, in.r, in.g, in.b, in.a,
                           static_cast<uint32_t>(unit)};
    }
    ++gl.quadCount;
}

void FlushBatch() {
    if (!gl.ready || gl.quadCount == 0) {
        return;
    }
    for (int i = 0; i < kUnits; ++i) {
        const UnitBinding& want = gl.batchUnits[i];
        UnitBinding& bound = gl.boundUnits[i];
        if (want.filtering < 0) {
            continue;
        }
        if (bound.texture != want.texture) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, want.texture);
            bound.texture = want.texture;
        }
        if (bound.filtering != want.filtering) {
            glBindSampler(static_cast<GLuint>(i), gl.samplers[want.filtering]);
            bound.filtering = want.filtering;
        }
    }
    SetBlend(gl.batchBlend);
    // Fresh storage for every batch, so the driver never waits for a draw still using it.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(static_cast<size_t>(gl.quadCount) * 4 * sizeof(GpuVertex)),
                 gl.vertices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, gl.quadCount * 6, GL_UNSIGNED_INT, nullptr);
    ++gl.drawCalls;
    gl.frameChanged = true;
    gl.quadCount = 0;
    for (UnitBinding& unit : gl.batchUnits) {
        unit = UnitBinding{};
    }
    gl.lastUnit = -1;
}

void ClearFrame(int rgb) {
    if (!gl.ready) {
        return;
    }
    // Everything queued or carried over would be covered: drop it.
    gl.quadCount = 0;
    for (UnitBinding& unit : gl.batchUnits) {
        unit = UnitBinding{};
    }
    gl.lastUnit = -1;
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

void PresentFrame(int drawableWidth, int drawableHeight) {
    if (!gl.ready) {
        return;
    }
    FlushBatch();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.frames[1 - gl.drawing].fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    bool same = drawableWidth == gl.width && drawableHeight == gl.height;
    glBlitFramebuffer(0, 0, gl.width, gl.height, 0, 0, drawableWidth, drawableHeight,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.frames[gl.drawing].fbo);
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
    // The part of the rectangle that lies on the screen.
    long long x0 = x < 0 ? 0 : x;
    long long y0 = y < 0 ? 0 : y;
    long long x1 =
        static_cast<long long>(x) + w > gl.width ? gl.width : static_cast<long long>(x) + w;
    long long y1 =
        static_cast<long long>(y) + h > gl.height ? gl.height : static_cast<long long>(y) + h;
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
    glReadPixels(static_cast<int>(x0), gl.height - static_cast<int>(y1), cw, ch, GL_RGBA,
                 GL_UNSIGNED_BYTE, gl.readBuffer.data());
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

void ResetQuads() {
    store = QuadStore{};
}

}  // namespace platform::sdl

// ---------------------------------------------------------------------------------------------
// Quad operations

namespace platform {

using sdl::FindQuad;
using sdl::Quad;

bool CreateQuad(int quadId, int textureId) {
    if (quadId < 0 || quadId > sdl::kMaxId) {
        return false;
    }
    const sdl::TextureView* texture = sdl::TextureForDraw(textureId);
    if (texture == nullptr) {
        return false;
    }
    if (quadId >= static_cast<int>(sdl::store.quads.size())) {
        sdl::store.quads.resize(static_cast<size_t>(quadId) + 1);
    }
    Quad& quad = sdl::store.quads[static_cast<size_t>(quadId)];
    quad = Quad{};
    quad.exists = true;
    quad.textureId = textureId;
    quad.sizeW = static_cast<float>(texture->width);
    quad.sizeH = static_cast<float>(texture->height);
    sdl::SetDefaultCorners(quad);
    return true;
}

bool QuadExists(int quadId) {
    return FindQuad(quadId) != nullptr;
}

void QuadTextureSize(int quadId, int* width, int* height) {
    int w = 0;
    int h = 0;
    if (const Quad* quad = FindQuad(quadId)) {
        if (const sdl::TextureView* texture = sdl::TextureForDraw(quad->textureId)) {
            w = texture->width;
            h = texture->height;
        }
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

void BeginQuads() {
    sdl::store.inPass = true;
}

void EndQuads() {
    sdl::FlushBatch();
    sdl::store.inPass = false;
}

void SetQuadSize(int quadId, int w, int h) {
    if (Quad* quad = FindQuad(quadId)) {
        quad->sizeW = static_cast<float>(w);
        quad->sizeH = static_cast<float>(h);
        sdl::SetDefaultCorners(*quad);
    }
}

void RotateQuad(int quadId, float degrees) {
    if (Quad* quad = FindQuad(quadId)) {
        quad->rotation = std::isfinite(degrees) ? std::fmod(degrees, 360.0f) : 0.0f;
        sdl::SetDefaultCorners(*quad);
    }
}

void SetQuadCorners(int quadId, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4) {
    SetQuadCorners3D(quadId, x1, y1, 1.0f, x2, y2, 1.0f, x3, y3, 1.0f, x4, y4, 1.0f);
}

void SetQuadCorners3D(int quadId, float x1, float y1, float z1, float x2, float y2, float z2,
                      float x3, float y3, float z3, float x4, float y4, float z4) {
    Quad* quad = FindQuad(quadId);
    if (quad == nullptr) {
        return;
    }
    const float xs[4] = {x1, x2, x3, x4};
    const float ys[4] = {y1, y2, y3, y4};
    const float zs[4] = {z1, z2, z3, z4};
    for (int i = 0; i < 4; ++i) {
        quad->x[i] = xs[i];
        quad->y[i] = ys[i];
        quad->z[i] = zs[i];
    }
}

void SetQuadTexCoords(int quadId, float u1, float v1, float u2, float v2, float u3, float v3,
                      float u4, float v4) {
    Quad* quad = FindQuad(quadId);
    if (quad == nullptr) {
        return;
    }
    const float us[4] = {u1, u2, u3, u4};
    const float vs[4] = {v1, v2, v3, v4};
    for (int i = 0; i < 4; ++i) {
        quad->u[i] = us[i];
        quad->v[i] = vs[i];
    }
}

void DrawQuad(int quadId, int x, int y, int alpha) {
    if (!sdl::store.inPass || alpha <= 0) {
        return;
    }
    const Quad* quad = FindQuad(quadId);
    if (quad == nullptr) {
        return;
    }
    const sdl::TextureView* texture = sdl::TextureForDraw(quad->textureId);
    if (texture == nullptr) {
        return;
    }
    if (alpha > 255) {
        alpha = 255;
    }
    sdl::Vertex corners[4];
    for (int i = 0; i < 4; ++i) {
        sdl::Vertex& v = corners[i];
        v.x = quad->x[i] + static_cast<float>(x);
        v.y = quad->y[i] + static_cast<float>(y);
        v.w = quad->z[i];
        v.u = quad->u[i];
        v.v = quad->v[i];
        v.a = static_cast<uint8_t>(alpha);
        // A corner at or behind the eye, or a broken number, has no sensible picture.
        if (!(v.w > 0.0f) || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.w) ||
            !std::isfinite(v.u) || !std::isfinite(v.v)) {
            return;
        }
    }
    // Blending only where it can change a pixel.
    bool blend = texture->hasTransparent || alpha < 255;
    sdl::PushQuad(texture->texture, sdl::store.filtering, blend, corners);
}

void SetQuadFiltering(int on) {
    sdl::store.filtering = on != 0 ? 1 : 0;
}

int DrawCallsLastFrame() {
    return sdl::gl.drawCallsLastFrame;
}

}  // namespace platform
