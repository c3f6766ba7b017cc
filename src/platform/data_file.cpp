// Text files of the game's data (the co-driver's pace notes), read from the data folder like
// the pictures and sounds. Shared by both backends.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <iterator>

#include "platform/image_io.h"
#include "platform/platform.h"

namespace platform {

namespace {
constexpr long long kMaxTextBytes = 4 << 20;  // far above any notes file
}

bool ReadTextFile(const std::string& gamePath, std::string& text) {
    text.clear();
    const std::string path = NativePath(gamePath);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        WarnAssetFailed(gamePath, "no such file");
        return false;
    }
    if (info.st_size > kMaxTextBytes) {
        WarnAssetFailed(gamePath, "too large");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        text.clear();
        WarnAssetFailed(gamePath, "unreadable");
        return false;
    }
    return true;
}

bool ReadPicture(const std::string& gamePath, Picture* out, std::string* why) {
    *out = Picture{};
    const std::string path = NativePath(gamePath);
    unsigned char head[8] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            *why = "no such file";
            return false;
        }
        in.read(reinterpret_cast<char*>(head), sizeof head);
    }
    if (head[0] == 'B' && head[1] == 'M') {
        out->format = "bmp";
    } else if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
        out->format = "png";
    } else if (head[0] == 0xff && head[1] == 0xd8) {
        out->format = "jpeg";
    } else {
        out->format = "other";
    }
    Image image;
    SetLoadFailure("");
    if (!DecodeImageFile(gamePath, image)) {
        *why = LastLoadFailure().empty() ? std::string("not a picture") : LastLoadFailure();
        return false;
    }
    out->width = image.width;
    out->height = image.height;
    out->pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        out->pixels[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    return true;
}

std::vector<std::string> ListFolders(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(NativePath(path), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform
