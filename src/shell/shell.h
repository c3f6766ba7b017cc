// The game shell: program start-up, asset loading, the start screen, the main loop, the race
// start and shutdown; the track read from the placement map; the frame clock and the screen
// fade. main() calls RunGame; tests drive InitGame and RunFrame on the recording backend.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// ---------------------------------------------------------------------------------------------
// Frame clock and screen fade

// Only CountFrame writes the clock.
struct FrameClock {
    int32_t frameCount = 1;       // frames counted in the current sample
    int32_t sampleStartTick = 0;  // tick at which the current sample began
    int32_t sampleMs = 340;       // ms of the last complete sample
    int32_t sampleFrames = 20;    // frames per sample
};
extern FrameClock frameClock;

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
    int32_t quadId = 0;   // quad and texture of the overlay
};
extern ScreenFade screenFade;

// Start values: frameCount 1, sampleStartTick = now, sampleMs 340, sampleFrames 20.
void ResetFrameClock();
void CountFrame();
int CurrentFps();
float FrameTimeFactor(int target);
bool CreateFadeOverlay(int quadId, int width, int height, int rgb);
void StartFadeIn();
void StartFadeOut();
int FadeState();
void SetFadeSpeed(float percent);
void UpdateFade();

// ---------------------------------------------------------------------------------------------
// Main loop state

extern float frameFactor;         // FrameTimeFactor(60), stored once per frame
extern int32_t lastWindowEvent;   // event code PumpWindowEvents returned this frame

// ---------------------------------------------------------------------------------------------
// Track layout from the placement map

struct PlacementCode {
    char text[4] = {'_', '_', '_', '\0'};
};

// Reads "files\trees.bmp" and builds the track's objects, obstacles, checkpoints and start.
void ScanPlacementMap();
// Builds race::checkpoints from the start line and the checkpoint list.
void BuildCheckpointArray();
// Code of a pixel of the map being scanned; "___" outside the image.
PlacementCode PixelCode(int column, int row);
void BuildTrackBanner(int x, int z, int angle);
void SeedRandom(uint32_t seed);
// Uniform integer 0..n inclusive.
int RandomInt(int n);

// ---------------------------------------------------------------------------------------------
// Start-up, main loop, shutdown

// Program entry: start-up, start screen, race, main loop, shutdown. Returns the exit status.
int RunGame();
// 0 when the window, the screen and the platform services are ready, 1 otherwise.
int OpenGameScreen(int width, int height, int colorDepth, const std::string& title);
bool LoadTextureQuad(int quadId, const std::string& path, int colorKey);
// Start-up steps 1 and 3..21: everything between opening the screen and the start screen.
void BuildGame();
bool StartScreen();
void RestartRace();
// One pass of the main loop (steps 1..10); false once the loop should end.
bool RunFrame();
void MainLoop();
// Releases the platform.
void Shutdown();

}  // namespace shell
