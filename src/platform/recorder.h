// Test controls of the headless recording backend: what the game drew, played and flipped,
// and the keys and clock it will see. Linked only into tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::recorder {

struct Corner {
    float x = 0.0f, y = 0.0f, z = 1.0f;  // screen position and depth after the draw offset
    float u = 0.0f, v = 0.0f;            // texture coordinates
};

// One DrawQuad that drew something.
struct DrawnQuad {
    int quadId = 0;
    int textureId = 0;
    Corner corners[4];
    int alpha = 255;
    int filtering = 1;  // SetQuadFiltering state at the draw
};

// One 2D operation.
struct Drawn2D {
    enum Kind { Fill, Text, Sprite } kind = Fill;
    int target = kScreen;
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;  // fill colour or text colour
    std::string text;     // text, or empty
    int spriteId = 0;     // for Sprite
};

// One sound call.
struct SoundCall {
    enum Kind { Play, Stop, StopAll, Volume, Frequency, Queue } kind = Play;
    int sound = kNoSound;
    int value = 0;  // loop flag, volume, frequency or the queued clip
};

// One Rumble call.
struct RumbleCall {
    float strength = 0.0f;
    int ms = 0;
};

// Everything recorded since the last Reset or ClearLog.
struct Log {
    std::vector<DrawnQuad> quads;
    std::vector<Drawn2D> drawing;
    std::vector<SoundCall> sounds;
    std::vector<RumbleCall> rumbles;
    std::vector<std::string> mappingFiles;  // AddControllerMappings paths
    int flips = 0;
    int clears = 0;
    int beginQuads = 0;
    int endQuads = 0;
    // Batches the real backend would send: successive drawn quads that share texture,
    // filtering and blending state make one.
    int batches = 0;
};

// Forgets every sprite, quad, sound, key and log entry; clock back to 0; display closed.
void Reset();
// Forgets the log only.
void ClearLog();
const Log& GetLog();

// Scripted input and clock.
void SetKeyDown(Key key, bool down);
// A controller axis as AxisValue will report it from the next PollKeyboard (dead zones
// already applied: what is set is what the game sees).
void SetAxis(Axis axis, float value);
// A controller button, down or up from the next PollKeyboard.
void SetPadButton(PadButton button, bool down);
// A tap on the screen at (x, y), game pixels, for the next PollKeyboard alone.
void Tap(int x, int y);
void SetTicks(int32_t ticks);
void AdvanceTicks(int32_t ms);
void SetDateTime(const DateTime& when);
// The next PumpWindowEvents returns this code once.
void QueueWindowEvent(int code);

// Makes Open* fail, to test start-up failure paths.
void FailOpen(bool display, bool sound, bool keyboard);

// Registers an in-memory picture under a game path; loaders find it before the disk.
void AddImage(const std::string& gamePath, int width, int height, const std::vector<uint8_t>& rgba);
// Registers an in-memory WAV sound of the given rate under a game path.
void AddSound(const std::string& gamePath, int sampleRate);

// What the backend holds now: sprites and textures, their pixel bytes, and sounds.
struct Held {
    int sprites = 0;
    long long spriteBytes = 0;
    int sounds = 0;
    bool operator==(const Held&) const = default;
};
Held HeldNow();

// State the game left behind.
int SoundVolume(int sound);
int SoundFrequency(int sound);
bool SoundPlaying(int sound);
bool SoundLooping(int sound);
int ColorKey(int id);
// File name (without folders) a sprite or texture was loaded from; empty for a made or missing
// one. Recordings name pictures and sounds by it, so they do not depend on ids.
std::string SpriteName(int id);
// File name (without folders) of a loaded sound; empty for kNoSound or an unknown handle.
std::string SoundName(int sound);
int Filtering();
// Texture id of a quad (0 if missing).
int QuadTexture(int quadId);
// Current corners of a quad (before any draw offset).
void QuadCorners(int quadId, Corner out[4]);

}  // namespace platform::recorder
