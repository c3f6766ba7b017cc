// Writers for the picture and sound files the robustness tests put into a scratch asset folder:
// BMP, PNG and TIFF written byte by byte, JPEG through the platform's encoder, PCM WAV. Also
// the damage helpers (truncate, overwrite bytes). Used by bad_assets_test.cpp only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/image_io.h"

namespace robust {

namespace fs = std::filesystem;

// Colour of pixel (x, y) as r + g * 256 + b * 65536.
using PixelFn = std::function<uint32_t(int x, int y)>;

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

inline void PutBe(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// 24-bit bottom-up BMP.
inline std::vector<uint8_t> BmpBytes(int w, int h, const PixelFn& pixel) {
    const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(h);
    std::vector<uint8_t> out;
    out.reserve(54 + dataBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + dataBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(w), 4);
    PutLe(out, uint32_t(h), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, dataBytes, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            out.push_back(uint8_t(c >> 16));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c));
        }
        for (uint32_t pad = uint32_t(w) * 3; pad < rowBytes; ++pad) {
            out.push_back(0);
        }
    }
    return out;
}

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void PngChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
    PutBe(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe(out, Crc32(typed.data(), typed.size()));
}

// 8-bit RGB PNG whose zlib stream holds stored (uncompressed) blocks.
inline std::vector<uint8_t> PngBytes(int w, int h, const PixelFn& pixel) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            raw.push_back(uint8_t(c));
            raw.push_back(uint8_t(c >> 8));
            raw.push_back(uint8_t(c >> 16));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        PutLe(z, uint32_t(n), 2);
        PutLe(z, uint32_t(~n & 0xFFFF), 2);
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBe(z, (b << 16) | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe(header, uint32_t(w));
    PutBe(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", z);
    PngChunk(out, "IEND", {});
    return out;
}

// A PNG whose header claims w x h pixels but whose data holds a few bytes of one row.
inline std::vector<uint8_t> PngHeaderOnly(int w, int h) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe(header, uint32_t(w));
    PutBe(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PngChunk(out, "IHDR", header);
    // zlib header, then a stored block that is not the last one: the stream ends early.
    PngChunk(out, "IDAT", {0x78, 0x01, 0x00, 0x08, 0x00, 0xF7, 0xFF, 0, 1, 2, 3, 4, 5, 6, 7});
    PngChunk(out, "IEND", {});
    return out;
}

// Little-endian baseline TIFF: uncompressed 8-bit RGB in one strip.
inline std::vector<uint8_t> TiffBytes(int w, int h, const PixelFn& pixel) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            pixels.push_back(uint8_t(c));
            pixels.push_back(uint8_t(c >> 8));
            pixels.push_back(uint8_t(c >> 16));
        }
    }
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t entries = 10;
    const uint32_t ifdOffset = 8;
    const uint32_t bitsOffset = ifdOffset + 2 + entries * 12 + 4;
    const uint32_t dataOffset = bitsOffset + 6;
    const Entry table[entries] = {
        {256, 4, 1, uint32_t(w)}, {257, 4, 1, uint32_t(h)}, {258, 3, 3, bitsOffset},
        {259, 3, 1, 1},           {262, 3, 1, 2},           {273, 4, 1, dataOffset},
        {277, 3, 1, 3},           {278, 4, 1, uint32_t(h)}, {279, 4, 1, uint32_t(pixels.size())},
        {284, 3, 1, 1},
    };
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    PutLe(out, ifdOffset, 4);
    PutLe(out, entries, 2);
    for (const Entry& e : table) {
        PutLe(out, e.tag, 2);
        PutLe(out, e.type, 2);
        PutLe(out, e.count, 4);
        PutLe(out, e.value, 4);  // SHORT values sit in the low bytes, little-endian
    }
    PutLe(out, 0, 4);
    PutLe(out, 8, 2);
    PutLe(out, 8, 2);
    PutLe(out, 8, 2);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

inline bool WriteJpeg(const fs::path& path, int w, int h, const PixelFn& pixel) {
    platform::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            uint8_t* p = &image.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 255;
        }
    }
    return platform::EncodeJpegFile(image, path.string(), 90);
}

// 16-bit mono PCM WAV with the given header rate.
inline std::vector<uint8_t> WavBytes(uint32_t rate, int samples) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    PutLe(out, uint32_t(36 + samples * 2), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, uint32_t(samples * 2), 4);
    for (int i = 0; i < samples; ++i) {
        PutLe(out, uint32_t((i * 1237) & 0xFFFF), 2);
    }
    return out;
}

// Keeps the first part of a file: fraction of its size, or a fixed byte count when given.
inline void TruncateFile(const fs::path& path, double fraction, long long keepBytes = -1) {
    const auto size = static_cast<long long>(fs::file_size(path));
    const long long keep =
        keepBytes >= 0 ? std::min(keepBytes, size) : (long long)(size * fraction);
    fs::resize_file(path, uintmax_t(keep));
}

// Overwrites bytes [from, to) with a deterministic pseudo-random pattern (clipped to the file).
inline void ScrambleBytes(const fs::path& path, size_t from, size_t to, uint32_t seed) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    uint32_t state = seed * 2654435761u + 1u;
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = uint8_t(state >> 24);
    }
    WriteBytes(path, bytes);
}

// Writes a little-endian 32-bit value into a file at an offset.
inline void PokeLe32(const fs::path& path, size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    for (int i = 0; i < 4 && offset + size_t(i) < bytes.size(); ++i) {
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
    }
    WriteBytes(path, bytes);
}

}  // namespace robust
