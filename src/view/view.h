// The view: the screen geometry, the cameras and the angle helpers shared by every part of the
// game. The render pass and the sky box read currentCamera; the driving code, start-up and the
// menu move camera 0. Nothing here draws.
#pragma once

#include <cstdint>
#include <vector>

namespace view {

// Written once by OpenGameScreen; read by the render pass, the HUD and screenshots.
struct DisplayInfo {
    int32_t width = 0;       // screen width in pixels, 1024
    int32_t height = 0;      // screen height in pixels, 768
    int32_t colorDepth = 0;  // 32, not read by the game
    int32_t centerX = 0;     // width / 2
    int32_t centerY = 0;     // height / 2
    float viewScale = 0.0f;  // 600 / height
};
extern DisplayInfo display;

// Records the display values for a screen of width x height.
void SetDisplay(int width, int height, int colorDepth);

// A named viewpoint. Only the camera operations below write Camera records and currentCamera.
struct Camera {
    int32_t id = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;  // world units, y up
    float yaw = 0.0f;     // degrees; 0 looks along +z, 90 along +x
    float pitch = 0.0f;   // degrees; positive looks down
    float twist = 0.0f;   // degrees about the world z axis, 0 in the game
    float roll = 0.0f;    // degrees; turns the projected image counter-clockwise
    int32_t focalLength = 125;  // projection factor
    int32_t range = 10000;      // view distance in world units
};

extern std::vector<Camera> cameras;  // only added to, never removed
extern Camera currentCamera;         // copy of the camera a camera operation last touched
extern int32_t viewChanged;          // 1 when the projected vertices must be computed again

// Empties the camera list and sets currentCamera and viewChanged to their start values.
void ResetCameras();

void CreateCamera(int id);
void PlaceCamera(int id, int x, int y, int z);
void SetCameraX(int id, int x);
void SetCameraZ(int id, int z);
// Returns the height it computed; 0 when no terrain is loaded or the camera is not found.
float SetCameraAboveTerrain(int id, int offset, int raiseOnly);
void SetCameraRange(int id, int range);
void PointCameraAt(int id, int tx, int ty, int tz);
void TurnCamera(int id, float dYaw, float dPitch, float dTwist);
void SetCameraYaw(int id, float angle, int absolute);
void SetCameraPitch(int id, float angle, int absolute);
void SetCameraRoll(int id, float angle);
void MakeCameraCurrent(const Camera& camera);
// One step of wrapping into [0, 360]: 360 stays, inputs outside (-360, 720] are not fixed.
float WrapOnce(float angle);

// Angle helpers (degrees, 32-bit floats).
float SinDeg(float angle);
float CosDeg(float angle);
float DirectionDeg(float a, float b);
float WrapDegrees(float angle);
float MaxFloat(float a, float b);

// Nearest integer, halves to the even neighbour. NaN gives 0; values beyond the int32 range
// are clamped to it.
int32_t Round(double v);
// Toward zero, clamped like Round.
int32_t Truncate(double v);
// -1, 0 or +1.
float Sign(float v);

}  // namespace view
