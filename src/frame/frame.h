// Per-frame services below the game's subsystems: the frame clock and the frame-time factor
// that scales per-frame motion, and the screen fade overlay. The shell owns both values; the
// main loop takes the frame factor once per frame and hands it to what needs it; the render
// pass counts frames and draws the fade. Uses only the platform.
#pragma once

#include <cstdint>

namespace frame {

// Only CountFrame writes the clock.
struct FrameClock {
    int32_t frameCount = 1;       // frames counted in the current sample
    int32_t sampleStartTick = 0;  // tick at which the current sample began
    int32_t sampleMs = 340;       // ms of the last complete sample
    int32_t sampleFrames = 20;    // frames per sample
};

enum FadeStateCode : int32_t {
    FadeIdle = 0,
    FadingIn = -1,
    FadingOut = 1,
    FadedIn = -2,
    FadedOut = 2,
};

// Only the fade operations write it.
struct ScreenFade {
    float alpha = 0.0f;   // 0 clear .. 255 opaque
    float speed = 2.55f;  // alpha change per frame
    int32_t state = FadeIdle;
    int32_t quadId = 0;  // quad and texture of the overlay
};

// Start values: frameCount 1, sampleStartTick = now, sampleMs 340, sampleFrames 20.
void ResetFrameClock(FrameClock& clock, int32_t now);
// One frame drawn at tick now.
void CountFrame(FrameClock& clock, int32_t now);
int CurrentFps(const FrameClock& clock);
float FrameTimeFactor(const FrameClock& clock, int target);
// The fade overlay's quad (its texture of the same id); the HUD's dark panels draw with it too.
constexpr int kFadeQuad = 999;
bool CreateFadeOverlay(ScreenFade& fade, int quadId, int width, int height, int rgb);
void StartFadeIn(ScreenFade& fade);
void StartFadeOut(ScreenFade& fade);
int FadeState(const ScreenFade& fade);
void SetFadeSpeed(ScreenFade& fade, float percent);
// Steps the fade and draws the overlay over the whole screen, width x height pixels from its
// top left corner (the HUD's dark panels resize the same quad).
void UpdateFade(ScreenFade& fade, int width, int height);

}  // namespace frame
