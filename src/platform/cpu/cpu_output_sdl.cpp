// The CPU drawer on the desktop: its frames shown through SDL's window surface.
#include <SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <thread>

#include "platform/cpu/cpu_drawer_parts.h"

namespace platform::cpu {
namespace {

// A frame as SDL sees it (no copy); null when SDL cannot describe it.
SDL_Surface* Wrap(const uint32_t* pixels, int width, int height) {
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                              width * 4, SDL_PIXELFORMAT_RGB888);
}

class SdlOutput final : public FrameOutput {
public:
    explicit SdlOutput(SDL_Window* window) : window_(window) {}

    void Show(const uint32_t* pixels, int width, int height, const OutputLayout& layout) override {
        if (window_ == nullptr) {
            return;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        SDL_Surface* frame = Wrap(pixels, width, height);
        if (surface == nullptr || frame == nullptr) {
            SDL_FreeSurface(frame);
            return;
        }
        SDL_Rect picture{layout.pictureX, layout.pictureY, layout.pictureWidth,
                         layout.pictureHeight};
        if (picture.x > 0 || picture.y > 0 || picture.w < surface->w || picture.h < surface->h) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));  // the bars
        }
        if (picture.w == width && picture.h == height) {
            SDL_BlitSurface(frame, nullptr, surface, &picture);
        } else if (surface->format->format == frame->format->format) {
            // A capped frame scaled up to the picture: bilinear, so it is soft, not blocky.
            SDL_SoftStretchLinear(frame, nullptr, surface, &picture);
        } else {
            SDL_BlitScaled(frame, nullptr, surface, &picture);
        }
        SDL_FreeSurface(frame);
        SDL_UpdateWindowSurface(window_);
    }

    void Stretch(const uint32_t* from, int fromWidth, int fromHeight, uint32_t* to, int toWidth,
                 int toHeight) override {
        SDL_Surface* source = Wrap(from, fromWidth, fromHeight);
        SDL_Surface* target = Wrap(to, toWidth, toHeight);
        if (source != nullptr && target != nullptr) {
            SDL_SoftStretchLinear(source, nullptr, target, nullptr);
        }
        SDL_FreeSurface(source);
        SDL_FreeSurface(target);
    }

private:
    SDL_Window* window_;
};

}  // namespace
}  // namespace platform::cpu

namespace platform {

std::unique_ptr<Drawer> OpenCpuDrawer(SDL_Window* window, int width, int height,
                                      std::string& error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        error = "screen size out of range";
        return nullptr;
    }
#if defined(__GLIBC__)
    // Big buffers (decoded pictures, texture storage, frames) are mapped on their own and given
    // back to the system when freed. By default glibc raises this threshold to the size of the
    // first big buffer freed, after which the decoded pictures freed at the first frame leave
    // their pages resident in the heap (about 8 MB here).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return std::make_unique<cpu::CpuDrawer>(std::make_unique<cpu::SdlOutput>(window), width, height,
                                            cores == 0 ? 1 : static_cast<int>(cores));
}

}  // namespace platform
