// The CPU drawer: the game's own rasteriser for what it draws, screen-space quads with a depth
// per corner, shown as plain pixels (SDL's window surface on the desktop) so that no OpenGL (nor
// the LLVM a software OpenGL brings) is ever loaded. A flush draws the queued quads in two passes:
//  - opaque quads nearest first (the queue backwards); each scanline keeps the spans already
//    covered, and only the uncovered parts of a quad's span are sampled and written, so every
//    opaque pixel is drawn once;
//  - blended and colour-keyed quads in painter's order, each pixel only where no later opaque
//    quad lies (a per-pixel stamp of the opaque quad that owns it).
// Texture coordinates are divided by the interpolated depth at every pixel (exact perspective).
// The screen is cut into interleaved bands of rows, each drawn by one thread of a fixed pool
// (one per core, the calling thread included), so threads never share a pixel, a scanline or a
// lock during a flush. Everything the frame needs is allocated when the drawer is made, and
// again when the window's layout gives the frame a new size: quads come in the game's screen
// coordinates and are mapped onto the frame's real pixels, so a big window gets a sharp picture.
// The drawer's parts are in the files cpu_drawer_parts.h lists; this one holds the frames and
// their presenting.
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
void* AllocateBlock(size_t bytes) {
    if (bytes < kHugeBlock) {
        return ::operator new(bytes);
    }
    const size_t size = (bytes + kHugeBlock - 1) & ~(kHugeBlock - 1);
    void* block = std::aligned_alloc(kHugeBlock, size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages nothing changes
    return block;
}

void FreeBlock(void* block, size_t bytes) {
    if (bytes < kHugeBlock) {
        ::operator delete(block);
    } else {
        std::free(block);
    }
}
#else
// Elsewhere (the browser's heap) plain blocks: aligning would only waste memory.
void* AllocateBlock(size_t bytes) {
    return ::operator new(bytes);
}

void FreeBlock(void* block, size_t) {
    ::operator delete(block);
}
#endif

CpuDrawer::CpuDrawer(std::unique_ptr<FrameOutput> output, int width, int height, int threads)
    : output_(std::move(output)), gameWidth_(width), gameHeight_(height) {
    layout_ = FitOutput(width, height, width, height, 0);
    MakeFrames(width, height);
    queue_.reserve(kQueueQuads);
    clipped_.reserve(1024);
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    white_ = NewTexture();
    UploadTexture(white_, 1, 1, whitePixel);
    pool_.Start(this, threads);
}

void CpuDrawer::MakeFrames(int width, int height) {
    width_ = width;
    height_ = height;
    scaleX_ = static_cast<float>(width) / static_cast<float>(gameWidth_);
    scaleY_ = static_cast<float>(height) / static_cast<float>(gameHeight_);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int i = 0; i < 2; ++i) {
        frames_[i].assign(pixels, kOpaque);
    }
    stamps_.assign(pixels, 0);
    stampBase_ = 0;
    cover_.assign(static_cast<size_t>(height), LineCover{});
}

// New frames at the layout's size; the last flipped picture is carried over scaled, so the
// window (and a grab) shows it until the game draws the next frame.
void CpuDrawer::SetLayout(const OutputLayout& layout) {
    DrawQueue();
    const bool resize = layout.frameWidth != width_ || layout.frameHeight != height_;
    layout_ = layout;
    if (!resize) {
        return;
    }
    const int oldWidth = width_;
    const int oldHeight = height_;
    PixelVector old = std::move(frames_[1 - drawing_]);
    MakeFrames(layout.frameWidth, layout.frameHeight);
    output_->Stretch(old.data(), oldWidth, oldHeight, frames_[1 - drawing_].data(), width_,
                     height_);
    carryPending_ = true;
    changed_ = false;
}

CpuDrawer::~CpuDrawer() {
    pool_.Stop();
}

void CpuDrawer::CarryFlippedFrame() {
    if (!carryPending_) {
        return;
    }
    carryPending_ = false;
    frames_[drawing_] = frames_[1 - drawing_];
}

void CpuDrawer::Clear(int rgb) {
    queue_.clear();
    clipped_.clear();
    queueHasBlended_ = false;
    queueHasOpaque_ = false;
    queuedPixels_ = 0.0;
    carryPending_ = false;
    const uint32_t colour = PackPixel(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255, 255);
    std::fill(frames_[drawing_].begin(), frames_[drawing_].end(), colour);
    changed_ = true;
}

void CpuDrawer::FinishFrame() {
    DrawQueue();
    changed_ = false;
    drawing_ = 1 - drawing_;
    carryPending_ = true;
}

void CpuDrawer::Present() {
    if (layout_.outputWidth <= 0 || layout_.outputHeight <= 0) {
        return;  // minimised: nothing to show
    }
    output_->Show(frames_[1 - drawing_].data(), width_, height_, layout_);
}

void CpuDrawer::ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) {
    DrawQueue();
    if (!lastCompleted) {
        CarryFlippedFrame();
    }
    const PixelVector& frame = frames_[lastCompleted ? 1 - drawing_ : drawing_];
    for (int row = 0; row < h; ++row) {
        const long long sy = static_cast<long long>(y) + row;
        for (int col = 0; col < w; ++col) {
            const long long sx = static_cast<long long>(x) + col;
            uint8_t* out = rgba + (static_cast<size_t>(row) * w + col) * 4;
            uint32_t p = 0;
            if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_) {
                p = frame[static_cast<size_t>(sy) * width_ + static_cast<size_t>(sx)];
            }
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = 255;
        }
    }
}

}  // namespace platform::cpu
