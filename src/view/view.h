// The view: the screen geometry, the cameras, the camera rigs and the angle helpers shared by
// every part of the game. A camera is a value its owner passes down: the shell owns the
// player's, the rigs compute it from what they follow, the render pass and the sky box are
// handed it. Nothing here draws.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace scene {
struct TerrainGrid;
}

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

// A viewpoint, a value its owner passes down.
struct Camera {
    int32_t id = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;  // world units, y up
    float yaw = 0.0f;                    // degrees; 0 looks along +z, 90 along +x
    float pitch = 0.0f;                  // degrees; positive looks down
    float twist = 0.0f;                  // degrees about the world z axis, 0 in the game
    float roll = 0.0f;                   // degrees; turns the projected image counter-clockwise
    int32_t focalLength = 125;           // projection factor
    int32_t range = 10000;               // view distance in world units
    uint32_t aims = 0;  // counts the rigs' aims: the renderer projects the world again after one

    bool operator==(const Camera&) const = default;
};

// The camera operations.
void PlaceCamera(Camera& camera, int x, int y, int z);
// The height it computed; 0 (and the camera untouched) when the grid is not loaded.
float SetCameraAboveTerrain(Camera& camera, const scene::TerrainGrid& terrain, int offset,
                            int raiseOnly);
void PointCameraAt(Camera& camera, int tx, int ty, int tz);
void TurnCamera(Camera& camera, float dYaw, float dPitch, float dTwist);
void SetCameraYaw(Camera& camera, float angle, int absolute);
void SetCameraPitch(Camera& camera, float angle, int absolute);
void SetCameraRoll(Camera& camera, float angle);

// ---------------------------------------------------------------------------------------------
// Camera rigs. Each Aim computes the camera from what the rig follows and counts the aim.

// A car as the cameras see it.
struct CarPose {
    float x = 0.0f, z = 0.0f;  // world position
    float heading = 0.0f;      // degrees, 0 along +z
    float pitch = 0.0f;        // body pitch, degrees
    float roll = 0.0f;         // body roll, degrees
    float slideAngle = 0.0f;   // degrees
    float shake = 0.0f;        // degrees of shake this frame
    int32_t airborne = 0;      // 1 in the air: the angles stay
};

// The driver's eye: 150 above the ground under the camera's previous place (a frame behind),
// at the car's place, looking along the heading with the lead into the slide and the shake.
struct CockpitRig {
    int32_t eyeHeight = 150;
    int32_t startHeight = 170;  // above the ground at the race start
    float yawLead = 1.25f;      // times the slide angle

    void Aim(Camera& camera, const CarPose& pose, const scene::TerrainGrid& terrain) const;
    // The camera at a race start: above the ground at (x, z), its angles kept.
    void Start(Camera& camera, float x, float z, const scene::TerrainGrid& terrain) const;
};

// The highest ground drawn in the terrain cell under (x, z): cameras above it see no terrain
// from below. 0 without terrain.
float GroundTopAt(const scene::TerrainGrid& terrain, float x, float z);

// What the chase camera must keep out of: a circle on the ground (a house, a palm).
struct Blocker {
    float x = 0.0f, z = 0.0f;
    float radius = 0.0f;
};

// The chase camera's own motion, kept by its owner between frames.
struct ChaseState {
    int32_t placed = 0;  // 0: the next Aim starts at rest behind the car
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
};

// Behind and above the car, following it on a critically damped spring; kept inside the
// world's walls, out of the blockers and above the ground, looking at the car.
struct ChaseRig {
    float distance = 650.0f;    // behind the car
    float height = 260.0f;      // above the car's ground
    float lookHeight = 110.0f;  // the point looked at, above the car's ground
    float stiffness = 30.0f;    // spring rate, 1/s^2
    float groundClearance = 60.0f;
    float wallMargin = 150.0f;  // inside 0 .. worldSize

    // groundY is the ground under the car; f the frame factor (1 at 60 frames a second).
    void Aim(Camera& camera, ChaseState& state, const CarPose& pose, float groundY,
             const scene::TerrainGrid& terrain, int worldSize, std::span<const Blocker> blockers,
             float f) const;
};

// On the car's nose, low, looking along the heading with the body's pitch and roll.
struct BumperRig {
    float ahead = 225.0f;
    float height = 75.0f;

    void Aim(Camera& camera, const CarPose& pose, float groundY) const;
};

// Circles the world's middle at half the world size, heightAboveTerrain over the highest
// ground, looking at the middle, level.
struct OrbitRig {
    int32_t heightAboveTerrain = 500;

    // angle: degrees round the circle, 0 at +z.
    void Aim(Camera& camera, float angle, int worldSize, int heightScale) const;
};

// One step of wrapping into [0, 360]: 360 stays, inputs outside (-360, 720] are not fixed.
float WrapOnce(float angle);

// The game's own trigonometry (radians): the same bits from every compiler and C library, so
// the simulation computes alike on every build. Sine and Cosine give the double result for a
// float angle, within one unit in the last place; Arctangent rounds like glibc's atanf.
double Sine(float radians);
double Cosine(float radians);
float Arctangent(float x);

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
