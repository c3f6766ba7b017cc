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
    explicit SdlOutput(SDL_Window* window) : own_(window), window_(&own_) {}
    explicit SdlOutput(SDL_Window* const* window) : window_(window) {}

    void Show(const uint32_t* pixels, int width, int height, const OutputLayout& layout) override {
        SDL_Window* window = *window_;
        if (window == nullptr) {
            return;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        SDL_Surface* frame = Wrap(pixels, width, height);
        if (surface == nullptr || frame == nullptr) {
            SDL_FreeSurface(frame);
            return;
        }
        SDL_Rect picture{layout.pictureX, layout.pictureY, layout.pictureWidth,
                         layout.pictureHeight};
        // The bars stay black in the surface, and on the screen, until the surface is made
        // again, the picture moves or the window system loses the window's pixels: only then
        // are they filled and the whole window sent (a fifth of a fullscreen frame is bars).
        const bool whole = surface != shown_.surface || surface->w != shown_.width ||
                           surface->h != shown_.height || !SDL_RectEquals(&picture, &shown_.picture) ||
                           SDL_GetWindowData(window, kWholeWindowData) != nullptr;
        if (whole &&
            (picture.x > 0 || picture.y > 0 || picture.w < surface->w || picture.h < surface->h)) {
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
        if (!whole) {
            SDL_UpdateWindowSurfaceRects(window, &picture, 1);
            return;
        }
        SDL_SetWindowData(window, kWholeWindowData, nullptr);
        if (SDL_UpdateWindowSurface(window) == 0) {
            shown_ = Shown{surface, surface->w, surface->h, picture};
        }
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
    // The surface last sent whole, and where the picture was in it.
    struct Shown {
        const SDL_Surface* surface = nullptr;
        int width = 0;
        int height = 0;
        SDL_Rect picture{};
    };

    Shown shown_;
    SDL_Window* own_ = nullptr;
    SDL_Window* const* window_;  // where the window is found at each Show
};

}  // namespace
}  // namespace platform::cpu

namespace platform {

namespace {

std::unique_ptr<Drawer> MakeCpuDrawer(std::unique_ptr<cpu::FrameOutput> output, int width,
                                      int height, std::string& error) {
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
    return std::make_unique<cpu::CpuDrawer>(std::move(output), width, height,
                                            cores == 0 ? 1 : static_cast<int>(cores));
}

}  // namespace

std::unique_ptr<Drawer> OpenCpuDrawer(SDL_Window* window, int width, int height,
                                      std::string& error) {
    return MakeCpuDrawer(std::make_unique<cpu::SdlOutput>(window), width, height, error);
}

std::unique_ptr<Drawer> OpenCpuDrawerFor(SDL_Window* const* window, int width, int height,
                                         std::string& error) {
    return MakeCpuDrawer(std::make_unique<cpu::SdlOutput>(window), width, height, error);
}

}  // namespace platform
