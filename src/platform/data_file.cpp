// Text files of the game's data (the co-driver's pace notes), read from the data folder like
// the pictures and sounds. Shared by both backends.
#include <sys/stat.h>

#include <fstream>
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

}  // namespace platform
