// The web backend's file formats: pictures decoded by stb_image inside the module (the files
// come from the preloaded data package), JPEGs encoded by the browser's canvas, and the game's
// PCM WAV files read without SDL.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/web/web_internal.h"

#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace platform::web {
namespace {

// An empty file counts as read and leaves bytes empty, so callers check the size themselves.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Each byte is widened to unsigned before its shift, since a high byte shifted by 24 would not fit
// a signed int. Bytes 44 AC 00 00 (hex) give 44100.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// clang-format off
// The size of a picture the page decoded ahead (page_files.js) for the file at path, into size[0]
// and size[1]; 0 when it holds none for it, or is still decoding it (then it is given up).
EM_JS(int, DecodedAheadSize, (const char* path, int* size), {
    const key = PATH_FS.resolve(UTF8ToString(path));
    const picture = Module.decodedAhead && Module.decodedAhead.get(key);
    if (!picture) {
        if (Module.decodedAhead) {
            Module.decodedAhead.delete(key);
        }
        return 0;
    }
    HEAP32[size >> 2] = picture.width;
    HEAP32[(size >> 2) + 1] = picture.height;
    return 1;
});
// Copies that picture's R, G, B, A bytes to rgba and lets it go: it is taken once.
EM_JS(void, TakeDecodedAhead, (const char* path, uint8_t* rgba), {
    const key = PATH_FS.resolve(UTF8ToString(path));
    HEAPU8.set(Module.decodedAhead.get(key).data, rgba);
    Module.decodedAhead.delete(key);
});
// clang-format on

}  // namespace

// Takes the page's ready picture if there is one, else decodes the file here. out is cleared
// first, so a failure leaves an empty image, and each way out sets the load failure text, empty on
// success.
bool DecodePicture(const std::string& path, Image& out) {
    out = Image{};
    int size[2] = {};
    // The size comes first because the buffer must be allocated before the bytes are copied.
    // TakeDecodedAhead looks the picture up without a check, so it may only follow a nonzero
    // answer for the same path.
    if (DecodedAheadSize(path.c_str(), size) != 0 && ImageSizeAllowed(size[0], size[1])) {
        out.width = size[0];
        out.height = size[1];
        out.rgba.resize(static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]) * 4);
        TakeDecodedAhead(path.c_str(), out.rgba.data());
        SetLoadFailure("");
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.empty()) {
        SetLoadFailure("unreadable file");
        return false;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    // Reads just the header, so an oversized picture is refused before memory for its pixels is
    // taken.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) ==
        0) {
        SetLoadFailure(std::string("not a readable picture (") + stbi_failure_reason() + ")");
        return false;
    }
    if (!ImageSizeAllowed(w, h)) {
        SetLoadFailure("picture too large");
        return false;
    }
    // The final 4 asks for R, G, B, A whatever the file holds. channels then reports the file's
    // own count, so the copy below uses 4 instead.
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        SetLoadFailure(std::string("not a readable picture (") + stbi_failure_reason() + ")");
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // The pixels belong to stb_image and are released once copied.
    stbi_image_free(pixels);
    SetLoadFailure("");
    return true;
}

// clang-format off
EM_JS(int, EncodeJpegInBrowser, (const uint8_t* rgba, int w, int h, double quality,
                                 const char* path), {
    try {
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const context = canvas.getContext('2d');
        const image = context.createImageData(w, h);
        // The view covers w * h * 4 bytes of the module's memory, and set copies them into the
        // canvas image.
        image.data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
        context.putImageData(image, 0, 0);
        const url = canvas.toDataURL('image/jpeg', quality);
        // The data URL carries the JPEG as base64 after its comma; atob turns that into a string
        // with one character per byte.
        const text = atob(url.substring(url.indexOf(',') + 1));
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) {
            bytes[i] = text.charCodeAt(i);
        }
        FS.writeFile(UTF8ToString(path), bytes);
        return 1;
    } catch (e) {
        // Any failure, in the canvas or in writing the file, becomes a 0 for the caller instead of
        // an exception passing through the C++ code.
        return 0;
    }
});
// clang-format on

bool EncodeJpeg(const Image& image, const std::string& path, int quality) {
    // The canvas takes quality as 0..1, so 70 is passed as 0.7.
    return EncodeJpegInBrowser(image.rgba.data(), image.width, image.height, quality / 100.0,
                               path.c_str()) != 0;
}

// Walks the file's chunks for the format and the data, then converts to interleaved 16-bit samples
// in one or two channels. channels and rate are written only once the format is accepted.
bool ReadPcmWav(const std::string& path, std::vector<uint8_t>& samples, int* channels, int* rate) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        SetLoadFailure(std::strerror(errno));
        return false;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        SetLoadFailure("not a WAV file");
        return false;
    }
    int format = 0;
    int fileChannels = 0;
    int bits = 0;
    int fileRate = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = Le32(chunk + 4);
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // sound still plays up to its end. The loop condition keeps the subtraction from going
        // below zero.
        const size_t available = std::min(size, bytes.size() - at - 8);
        // The fields read here end at byte 24 of the chunk, that is 16 bytes after its 8-byte
        // header.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
            format = Le16(chunk + 8);
            fileChannels = Le16(chunk + 10);
            fileRate = static_cast<int>(Le32(chunk + 12));
            bits = Le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataBytes = available;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Format 1 is plain PCM. A file without a format chunk still has the zeros from above and is
    // refused here too.
    if (format != 1 || (bits != 8 && bits != 16) || fileChannels <= 0 || fileRate <= 0 ||
        data == nullptr) {
        SetLoadFailure("unsupported sound format");
        return false;
    }
    // Of more than two channels the first two are kept; the others are skipped by the frame step
    // below.
    const int outChannels = fileChannels >= 2 ? 2 : 1;
    const size_t sampleBytes = static_cast<size_t>(bits / 8);
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // give 2 frames.
    const size_t frames = dataBytes / (sampleBytes * static_cast<size_t>(fileChannels));
    samples.resize(frames * static_cast<size_t>(outChannels) * 2);
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < outChannels; ++c) {
            const uint8_t* p = data + (f * static_cast<size_t>(fileChannels) + c) * sampleBytes;
            // 8-bit WAV samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            const int16_t value = bits == 8 ? static_cast<int16_t>((p[0] - 128) * 256)
                                            : static_cast<int16_t>(Le16(p));
            std::memcpy(&samples[(f * static_cast<size_t>(outChannels) + c) * 2], &value, 2);
        }
    }
    *channels = outChannels;
    *rate = fileRate;
    // A good header with no complete frame still counts as a failure, though channels and rate are
    // already set.
    SetLoadFailure(samples.empty() ? "no samples" : "");
    return !samples.empty();
}

}  // namespace platform::web
