// Image files to and from CPU pixels, shared by both platform backends. Built on SDL2_image;
// only platform code includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace platform {

// Largest accepted picture side; bigger files are refused before their pixels are decoded.
constexpr int kMaxImageSide = 16384;
// Largest accepted pixel count, checked from the header before decoding: the game's largest
// picture, a course's 2048 x 2048 ground. A decode of it is 16 MB and a picture is held at
// most three times while it is converted, so a course check stays well under 100 MB.
constexpr long long kMaxImagePixels = 2048LL * 2048LL;

// Pixels in RGBA order, one byte per channel, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// What a picture file's header says, read without decoding a pixel. The game reads BMP, PNG,
// JPEG, TGA (by the name's ending) and TIFF; every other file is refused by its header.
struct PictureHeader {
    std::string format;  // "bmp", "png", "jpeg", "tga" or "tiff"; empty for any other file
    long long width = 0;
    long long height = 0;
    std::string why;  // why it is refused (missing, other format, size unreadable or over the
                      // limits, with the size); empty: it may be decoded
};
PictureHeader ReadPictureHeader(const std::string& gamePath);

// Picture size read from the header without decoding; false when the file is missing or of
// a format the game does not read. A picture that is refused (a short uncompressed BMP, a
// size over the limits) reports 0 x 0.
bool PeekImageSize(const std::string& gamePath, long long* width, long long* height);

// Whether a picture of this size may be decoded (positive, within both limits).
bool ImageSizeAllowed(long long width, long long height);

// Largest picture or sound file read (far above any of the game's).
constexpr long long kMaxAssetFileBytes = 256LL << 20;

// Reads a whole file (a native path) of at most maxBytes into bytes. False, with the reason in
// why, for a missing or unreadable file, one that is not a regular file (opened without
// blocking and never read) or a longer one. No warning: ReadDataFile gives it.
bool ReadFileBytes(const std::string& nativePath, long long maxBytes, std::string& bytes,
                   std::string& why);

// The close box and quit signals (quit_request.cpp): the real backend catches SIGTERM, SIGINT
// and SIGHUP from OpenDisplay on; each backend notes the close box when it sees it; the
// recorder clears both on Reset.
void CatchQuitSignals();
void NoteCloseRequest();
void ClearQuitRequest();

// Maps a game path ("files\x") to this system's path: "files/x", below the data root when one
// is set (SetDataRoot). Paths that do not start with "files" only get their separators changed.
std::string NativePath(const std::string& gamePath);

// Why the last DecodeImageFile call failed ("no such file", "not a picture", ...); the sound
// reader sets it too, for the loaders' warning line.
const std::string& LastLoadFailure();
void SetLoadFailure(const std::string& why);
// The one warning line of an asset that could not be loaded: "sabulor: warning: cannot load
// <file>: <why>". Nothing while asset warnings are off.
void WarnAssetFailed(const std::string& gamePath, const std::string& why);

// Reads a BMP, JPEG, PNG, TGA or TIFF file, its size checked from the header first. False for
// a missing, unreadable, empty or too large picture (LastLoadFailure says which, with the
// size); out is then left empty.
bool DecodeImageFile(const std::string& gamePath, Image& out);

// IMG_Load of a native path, or the surface the start-up prefetch (PrefetchPictures) decoded
// for it. Null when the file cannot be read as a picture.
SDL_Surface* LoadSurface(const std::string& nativePath);

// Ends the prefetch: waits for a decode in progress and frees what was never asked for.
void StopPrefetch();

// Sets the environment defaults the window system's libraries read (each only where the player
// has not set it). Called before the prefetch starts its thread and again when the display
// opens: setenv may free the environment a getenv on another thread is reading, so the
// variables are added while the process has one thread.
void SetEnvironmentDefaults();

// The pixels as the bytes of a JPEG file of quality 0..100. False on any failure.
bool EncodeJpeg(const Image& image, int quality, std::string& bytes);

// Writes the pixels as a JPEG file of quality 0..100: encoded in memory, then written with
// WriteFileBytes. False on any failure, with no file left behind.
bool EncodeJpegFile(const Image& image, const std::string& path, int quality);

// Writes bytes into a file (a native path; not through a symbolic link), every write checked
// and the file synced to disk. On failure (a full disk) the partial file is removed and why
// says what went wrong.
bool WriteFileBytes(const std::string& nativePath, const std::string& bytes, std::string& why);

}  // namespace platform
