// The frame clock (frames per second and the frame-time factor that scales per-frame motion)
// and the screen fade overlay, on the values the shell owns. RenderFrame counts frames and
// draws the fade; the main loop reads the factor and starts the fades.
#include <cmath>

#include "frame/frame.h"
#include "platform/platform.h"

namespace frame {

void ResetFrameClock(FrameClock& frameClock, int32_t now) {
    frameClock = FrameClock{};
    frameClock.sampleStartTick = now;
}

void CountFrame(FrameClock& frameClock, int32_t now) {
    frameClock.frameCount++;
    if (frameClock.frameCount > frameClock.sampleFrames) {
        // Unsigned difference: a sample that spans the 32-bit tick wrap is still measured right.
        frameClock.sampleMs = int32_t(uint32_t(now) - uint32_t(frameClock.sampleStartTick));
        frameClock.sampleStartTick = now;
        frameClock.frameCount = 1;
    }
}

int CurrentFps(const FrameClock& frameClock) {
    // A sample of 0 ms (or a negative one from a clock that went backwards) cannot happen at
    // the frame cap; count it as 1 ms so the rate stays finite.
    const int32_t sampleMs = frameClock.sampleMs > 0 ? frameClock.sampleMs : 1;
    const float msPerFrame = float(sampleMs) / float(frameClock.sampleFrames);
    return int(std::ceil(1000.0f / msPerFrame));
}

float FrameTimeFactor(const FrameClock& frameClock, int target) {
    float factor = float(target) / float(CurrentFps(frameClock));
    if (factor > 2.0f) {
        factor = 2.0f;
    }
    return factor;
}

bool CreateFadeOverlay(ScreenFade& screenFade, int quadId, int width, int height, int rgb) {
    const bool made = platform::CreateTexture(quadId, 16, 16);
    if (made) {
        const int r = rgb & 255, g = (rgb >> 8) & 255, b = (rgb >> 16) & 255;
        if (r + g + b == 0) {
            // Black is the default colour key: an all-black overlay would be invisible.
            platform::SetColorKey(quadId, 255 + 255 * 65536);
        }
        platform::BeginDrawing(quadId);
        platform::SetDrawingMode(1);
        platform::FillBox(0, 0, 16, 16, uint32_t(rgb));
        platform::EndDrawing();
        platform::CreateQuad(quadId, quadId);
        platform::SetQuadSize(quadId, width, height);
    }
    screenFade.quadId = quadId;
    screenFade.speed = 2.55f;
    return made;
}

void StartFadeIn(ScreenFade& screenFade) {
    screenFade.alpha = 255.0f;
    screenFade.state = FadingIn;
}

void StartFadeOut(ScreenFade& screenFade) {
    screenFade.alpha = 0.0f;
    screenFade.state = FadingOut;
}

int FadeState(const ScreenFade& screenFade) {
    return screenFade.state;
}

void SetFadeSpeed(ScreenFade& screenFade, float percent) {
    screenFade.speed = percent / 100.0f * 255.0f;
}

void UpdateFade(ScreenFade& screenFade, int width, int height) {
    if (screenFade.state == FadeIdle) {
        return;
    }
    if (screenFade.state == FadingIn || screenFade.state == FadingOut) {
        screenFade.alpha = screenFade.alpha + screenFade.speed * float(screenFade.state);
        if (screenFade.alpha > 255.0f) {
            screenFade.alpha = 255.0f;
            screenFade.state = FadedOut;
        }
        if (screenFade.alpha < 0.0f) {
            screenFade.alpha = 0.0f;
            screenFade.state = FadedIn;
        }
    }
    if (int(screenFade.alpha) > 0) {
        platform::SetQuadSize(screenFade.quadId, width, height);
        platform::DrawQuad(screenFade.quadId, 0, 0, int(std::nearbyint(screenFade.alpha)));
    }
}

}  // namespace frame
