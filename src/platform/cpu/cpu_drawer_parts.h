// The CPU drawer's parts, shared by its files: cpu_drawer.cpp (frames, the queue, presenting),
// cpu_textures.cpp (texture storage), cpu_triangles.cpp (quads queued and set up as triangles),
// cpu_spans.cpp (scanning triangles into spans and pixels), cpu_bands.cpp (the thread pool).
// The window system is reached only through a FrameOutput (cpu_output_sdl.cpp on the desktop).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cpu/raster.h"
#include "platform/drawer.h"

namespace platform::cpu {

// Quads queued before the queue is drawn early; stamps leave room for a few billion quads.
constexpr int kQueueQuads = 32768;
// Rows per band; band b of n threads holds the rows whose (row / kBandRows) % n is b.
constexpr int kBandRows = 8;
// Covered spans kept per scanline; past this a scanline tests each pixel's stamp instead.
constexpr int kCoverSpans = 48;
constexpr int kMaxThreads = 16;
// Below this many pixels (bounding boxes summed) a flush is drawn on the calling thread alone.
constexpr double kThreadedPixels = 16384.0;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;
// Columns share the arithmetic of their texture coordinates in aligned chunks of this many:
// the exact coordinates at the chunk's two ends, stepped in fixed point between them where the
// step stays within kLinearError texel (or kLinearPixels of a pixel's step) of exact
// perspective, else from shorter pieces, down to exact at every pixel. A
// pixel's coordinates depend on its column alone, never on where its span was cut.
constexpr int kChunk = 16;
constexpr float kLinearError = 0.1f;
// Or, where that is more, this share of the texels one pixel steps (the sample lands at most
// this share of a pixel from its exact place: far faces, many texels a pixel, stay stepped).
constexpr float kLinearPixels = 0.125f;
constexpr int kMinSegment = 4;
// The largest frame area drawn. A bigger picture (fullscreen on a 4K screen, a big high-DPI
// window) is drawn at this area, in its aspect, and scaled up by the window's surface blit:
// the cost of a frame grows with the pixels drawn, and past this a frame would no longer fit
// the frame rate on the machines the game aims at (see the README).
constexpr long long kMaxFramePixels = 1440LL * 1080LL;

// Storage for big buffers (frames, stamps, big textures): blocks of kHugeBlock bytes or more
// are aligned to it and asked of the system as huge pages where it gives them, so that a
// frame is mapped in by two page faults instead of hundreds (each costs microseconds, many
// more in a virtual machine: most of the work of making the drawer before the first picture).
constexpr size_t kHugeBlock = size_t{2} << 20;
void* AllocateBlock(size_t bytes);
void FreeBlock(void* block, size_t bytes);

template <typename T>
struct BigBlocks {
    using value_type = T;
    BigBlocks() = default;
    template <typename U>
    explicit BigBlocks(const BigBlocks<U>&) {}
    T* allocate(size_t n) {
        return static_cast<T*>(AllocateBlock(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) {
        FreeBlock(block, n * sizeof(T));
    }
    bool operator==(const BigBlocks&) const {
        return true;
    }
};

using PixelVector = std::vector<uint32_t, BigBlocks<uint32_t>>;

// An attribute that is affine in screen space: value at (ox, oy) plus gradients.
struct Plane {
    float at = 0.0f, dx = 0.0f, dy = 0.0f;
};

// One triangle of a quad, ready to be scanned.
struct Triangle {
    bool live = false;
    float ox = 0.0f, oy = 0.0f;  // origin of the planes
    Plane iw, sw, tw;            // 1/w, s/w and t/w (s, t in texels)
    // Vertices by rising y, and the slopes dx/dy of edges 0-2 (long), 0-1 and 1-2.
    float x[3] = {}, y[3] = {};
    float slope[3] = {};
    int firstRow = 0;  // rows whose centre lies inside, clipped to the screen
    int endRow = 0;
};

// One queued quad, set up when queued.
struct Prepared {
    Triangle triangles[2];  // corners 1-2-3 and 1-3-4
    // A quad with a corner far off the screen is drawn from its clipped triangles instead
    // (CpuDrawer::clipped_, from firstClipped on); both of the above are then not live.
    uint32_t firstClipped = 0;
    uint32_t clippedCount = 0;
    unsigned texture = 0;
    bool bilinear = false;
    bool blend = false;
    bool affine = false;  // one depth at every corner: no division per pixel
    bool solid = false;   // a texture of one colour (a 1 x 1 one, a filled panel)
    uint32_t tint = kWhite;
    uint32_t colour = 0;     // the solid colour, tinted
    bool skipClear = false;  // blended with a texture that has wholly clear tiles
};

// A row's texture planes: s/w, t/w and 1/w at column 0 and per column.
struct RowPlanes {
    float s = 0.0f, t = 0.0f, w = 0.0f;
    float ds = 0.0f, dt = 0.0f, dw = 0.0f;
    bool affine = false;
    int width = 0;  // the texture's
    int height = 0;
    float perWidth = 0.0f;  // 1 / width
    float perHeight = 0.0f;
    // Affine rows in fixed point: coordinates at column c are base + c * step, whole repeats
    // taken off; a row whose step does not fit has fixed false and takes the float path.
    bool fixed = false;
    int64_t baseS = 0, baseT = 0;
    int32_t stepS = 0, stepT = 0;
};

// The range of a chunk's fixed-point coordinates; known false when they were not stepped.
struct ChunkRange {
    bool known = false;
    int32_t s0 = 0, s1 = 0, t0 = 0, t1 = 0;
};

struct Texture {
    bool used = false;
    int width = 0;
    int height = 0;
    // In tiles (raster.h); packed: three bytes a texel (PackedBytes), while every texel is
    // opaque.
    PixelVector texels;
    bool packed = false;
    uint64_t queuedIn = 0;  // flush serial in which a queued quad reads it
    // Per tile of texels: kTileSeen when some texel in it is not clear (alpha above 0);
    // kept up to date by every upload.
    std::vector<uint8_t> tileFlags;
    // Derived from the texels when a quad is queued after they changed:
    bool stale = true;
    bool uniform = false;  // every texel is texels[0]
    // Tiles holding a texel that is not clear, summed over [0, x) x [0, y) of the tile grid
    // ((tilesX + 1) x (tilesY + 1)); empty when no tile is wholly clear.
    std::vector<uint32_t> seenSums;
};

constexpr uint8_t kTileSeen = 1;
// Textures of at least this many texels are kept packed while they are opaque (the sky, the
// terrain, the walls): a quarter less memory for one more instruction a texel read.
constexpr long long kPackTexels = 64 * 64;

// Spans of one scanline covered by opaque quads of this flush, sorted and disjoint.
struct LineCover {
    int count = 0;
    bool overflow = false;  // a span was not recorded: test each pixel's stamp
    int16_t x0[kCoverSpans] = {};
    int16_t x1[kCoverSpans] = {};
};

enum class Pass { Opaque, Blended, PainterOpaque, PainterBlended };

// Interleaved rows owned by one band.
inline bool OwnsRow(int row, int band, int bands) {
    return (row / kBandRows) % bands == band;
}

// The tile grid of a texture.
inline int TilesAcross(int side) {
    return PaddedSide(side) / kTile;
}

// Texel i (in the tiled layout) of a texture in either format.
uint32_t TexelAt(const Texture& t, size_t i);

// Where a finished frame is shown: the window system's part of the drawer.
class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Shows a frame of width x height pixels (0xAARRGGBB) in the layout's picture, with black
    // bars around it.
    virtual void Show(const uint32_t* pixels, int width, int height,
                      const OutputLayout& layout) = 0;
    // Scales a picture to another size, smoothly (a frame carried over a resize).
    virtual void Stretch(const uint32_t* from, int fromWidth, int fromHeight, uint32_t* to,
                         int toWidth, int toHeight) = 0;
};

class CpuDrawer;

// A fixed pool of threads that draw bands 1 .. n - 1 of a flush while the caller draws band 0.
class BandPool {
public:
    void Start(CpuDrawer* drawer, int bands);
    void Stop();
    // Draws every band and returns when all are done.
    void Run();
    int Bands() const {
        return bands_;
    }

private:
    void Work(int band);

    CpuDrawer* drawer_ = nullptr;
    int bands_ = 1;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t generation_ = 0;  // counts Run calls
    int pending_ = 0;          // bands of this generation not finished
    bool quit_ = false;
};

class CpuDrawer final : public Drawer {
public:
    // Shows its frames through output; draws with threads threads (the caller's included).
    CpuDrawer(std::unique_ptr<FrameOutput> output, int width, int height, int threads);
    ~CpuDrawer() override;

    const char* Name() const override {
        return "CPU";
    }
    int Width() const override {
        return gameWidth_;
    }
    int Height() const override {
        return gameHeight_;
    }
    long long MaxFramePixels() const override {
        return kMaxFramePixels;
    }
    void SetLayout(const OutputLayout& layout) override;
    void Clear(int rgb) override;
    void PushQuad(TextureHandle texture, int filtering, bool blend,
                  const Vertex corners[4]) override;
    // Nothing needs the pixels yet: the queue waits for the rest of the frame, so that quads
    // of later passes (the cockpit over the scene) hide what they cover before it is drawn.
    void Flush() override {}
    bool FrameChanged() override {
        DrawQueue();
        return changed_;
    }
    void FinishFrame() override;
    void Present() override;
    void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) override;
    void EndFrameCounters() override {
        flushesLastFrame_ = flushes_;
        flushes_ = 0;
    }
    int DrawCallsLastFrame() const override {
        return flushesLastFrame_;
    }
    void SetReferenceDrawing(bool on) override {
        DrawQueue();
        reference_ = on;
    }
    TextureHandle NewTexture() override;
    TextureHandle WhiteTexture() override {
        return white_;
    }
    void UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) override;
    void AllocateTexture(TextureHandle texture, int w, int h) override;
    void UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                           const uint8_t* rgba) override;
    void ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) override;
    void DeleteTexture(TextureHandle texture) override;

    // Draws the queued quads on the rows of one band (called by the pool's threads).
    void DrawBand(int band, int bands);

private:
    // Draws every queued quad.
    void DrawQueue();
    Texture* Find(TextureHandle texture);
    // Draws the queue first when it reads the texture about to change.
    void FlushIfQueued(TextureHandle texture);
    void CarryFlippedFrame();
    // The two frames, stamps and cover lines at width x height.
    void MakeFrames(int width, int height);
    void DrawTriangle(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp,
                      int band, int bands);
    // Draws the triangles a quad was clipped into (none for most quads).
    void DrawClipped(const Prepared& quad, Pass pass, uint32_t stamp, int band, int bands);
    void DrawRun(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp, int row,
                 int x0, int x1);
    void DrawOpaqueSpan(const Prepared& quad, const Triangle& tri, uint32_t stamp, int row, int x0,
                        int x1);
    // Draws [x0, x1) of a row whole: DrawRun has taken off the pixels the quad must not change.
    void DrawPixels(const Prepared& quad, const Triangle& tri, Pass pass, uint32_t stamp, int row,
                    int x0, int x1);
    // Samples (or fills) n pixels and writes them to d, and their stamps to o, as pass says.
    void WritePixels(const Prepared& quad, const TexelView& view, Pass pass, uint32_t stamp,
                     const Segment* segments, int count, uint32_t* texels, int n, uint32_t* d,
                     uint32_t* o);
    // Brings a texture's derived data up to date with its texels (before a quad reads it).
    static void Refresh(Texture& texture);

    std::unique_ptr<FrameOutput> output_;
    int gameWidth_ = 0;  // the game's screen: the coordinates quads come in
    int gameHeight_ = 0;
    int width_ = 0;  // the frame, in real pixels (see OutputLayout)
    int height_ = 0;
    float scaleX_ = 1.0f;  // frame pixels per game pixel
    float scaleY_ = 1.0f;
    OutputLayout layout_;
    // Two frames: the one being drawn and the last flipped one (0xAARRGGBB, alpha 255).
    PixelVector frames_[2];
    int drawing_ = 0;
    bool carryPending_ = false;  // the frame being drawn must first receive the flipped one
    // Per pixel: the stamp of the opaque quad that wrote it (stampBase_ + index + 1).
    PixelVector stamps_;
    uint32_t stampBase_ = 0;  // stamps of earlier flushes are at most this
    std::vector<LineCover> cover_;
    std::vector<Prepared> queue_;
    std::vector<Triangle> clipped_;  // the triangles of clipped queued quads
    bool queueHasBlended_ = false;
    bool queueHasOpaque_ = false;
    double queuedPixels_ = 0.0;      // bounding boxes of the queued quads, summed
    std::vector<Texture> textures_;  // by handle - 1
    std::vector<TextureHandle> freeHandles_;
    TextureHandle white_ = 0;
    uint64_t flushSerial_ = 1;
    bool changed_ = true;
    bool reference_ = false;
    int flushes_ = 0;
    int flushesLastFrame_ = 0;
    BandPool pool_;
};

}  // namespace platform::cpu
