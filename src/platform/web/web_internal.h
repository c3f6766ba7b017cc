// What the web backend adds to the shared platform files, which use SDL on the desktop: picture
// decoding and JPEG writing for image_io.cpp, WAV reading for sound_openal.cpp, gamepads for
// the key state. Included only by
// platform files compiled for the web.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_io.h"

namespace platform::web {

// Decodes a BMP, JPEG, PNG or TGA file (a system path) in the module itself. False with the
// reason set for LastLoadFailure.
bool DecodePicture(const std::string& path, Image& out);

// Encodes the pixels as a JPEG of quality 0..100 through the browser's own encoder and writes
// it at path. False on any failure.
bool EncodeJpeg(const Image& image, const std::string& path, int quality);

// Reads a PCM WAV file (8 or 16 bits, any channel count) as 16-bit samples of one channel, or
// two for stereo and more. False with the reason set for LastLoadFailure.
bool ReadPcmWav(const std::string& path, std::vector<uint8_t>& samples, int* channels, int* rate);

// Adds what the browser's standard-mapping gamepads hold now: buttons (one per PadButton) and
// axes (one per Axis, raw; of several pads the one deflected most). Returns how many there are.
int SampleGamepads(bool buttons[], float axes[]);

}  // namespace platform::web
