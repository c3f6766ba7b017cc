// The one reader of the game's data files, shared by both backends: pictures, sounds, the
// co-driver's pace notes, controller mappings and the course files the record key is made
// from. A file that is not a regular file (a FIFO, a device, a folder) is refused without
// blocking and never read; so is a file over the caller's size limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "platform/image_io.h"
#include "platform/platform.h"

namespace platform {

namespace {
// 4 << 20 is 4,194,304 bytes; ReadTextFile passes it as its limit.
constexpr long long kMaxTextBytes = 4 << 20;  // far above any notes file
}

// On success bytes holds the whole file and why is left alone; on failure bytes is empty and why
// gives the reason. The limit is inclusive: a file of exactly maxBytes is accepted.
bool ReadFileBytes(const std::string& nativePath, long long maxBytes, std::string& bytes,
                   std::string& why) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for ever.
    const int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = true;
    // The check is made on the open descriptor, not the path, so it describes the very file read
    // below even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        ok = false;
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        ok = false;
    } else if (info.st_size > maxBytes) {
        why = "too large (" + std::to_string(info.st_size) + " bytes)";
        ok = false;
    } else {
        // Only a hint: the loop reads to end of file whatever size was reported here.
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0) {
                why = std::strerror(errno);
                ok = false;
            }
            break;
        }
        // Tested before appending, so bytes never outgrows the limit. With maxBytes 100000, a
        // first read of 65536 fits; a second of 40000 would make 105536 and is refused.
        if (static_cast<long long>(bytes.size()) + n > maxBytes) {
            why = "too large";  // it grew while being read
            ok = false;
        } else {
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

// Replaces the file's contents in place. O_NOFOLLOW makes the open fail when the last part of the
// path is a symbolic link. A failed open removes nothing; any later failure unlinks the file, so a
// partial one is not left to be read as complete.
bool WriteFileBytes(const std::string& nativePath, const std::string& bytes, std::string& why) {
    const int fd =
        open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than asked: if 6 of 10 are taken, done becomes 6 and the next
        // pass offers the remaining 4.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since done would not advance and the loop could spin.
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing written";
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // write can succeed before the data reaches the disk; fsync brings out errors that appear only
    // then.
    if (ok && fsync(fd) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    // close comes first in the condition so that it runs even after a failure; testing ok second
    // keeps the earlier reason in why.
    if (close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(nativePath.c_str());
    }
    return ok;
}

bool ReadDataFile(const std::string& gamePath, long long maxBytes, std::string& bytes) {
    std::string why;
    if (ReadFileBytes(NativePath(gamePath), maxBytes, bytes, why)) {
        return true;
    }
    WarnAssetFailed(gamePath, why);
    return false;
}

bool ReadTextFile(const std::string& gamePath, std::string& text) {
    return ReadDataFile(gamePath, kMaxTextBytes, text);
}

bool ReadPicture(const std::string& gamePath, Picture* out, std::string* why) {
    *out = Picture{};
    // The header is read first so that out->format is set even when the picture is then refused.
    const PictureHeader header = ReadPictureHeader(gamePath);
    out->format = header.format.empty() ? "other" : header.format;
    if (!header.why.empty()) {
        *why = header.why;
        return false;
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
        // Byte 0 goes lowest and the fourth byte is dropped: 0x10, 0x20, 0x30, 0xFF become
        // 0x00302010.
        out->pixels[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    return true;
}

std::string FolderStamp(const std::string& path) {
    namespace fs = std::filesystem;
    std::string stamp;
    // A lambda cannot name itself, so it receives itself as self. Depth stops the descent at 1:
    // folders inside a subfolder are listed by name but not entered.
    const auto add = [&stamp](const fs::path& folder, int depth, const auto& self) -> bool {
        std::error_code ec;
        std::vector<std::string> lines;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e;
            // symlink_status does not follow links, so a link to a folder is not entered; it gets
            // a file's line with size 0.
            const fs::file_status status = it->symlink_status(e);
            const auto written = fs::last_write_time(it->path(), e);
            const std::string name = it->path().filename().string();
            if (fs::is_directory(status)) {
                lines.push_back(name + "/");
                if (depth == 0 && !self(it->path(), 1, self)) {
                    return false;
                }
                continue;
            }
            const auto size = fs::is_regular_file(status) ? fs::file_size(it->path(), e) : 0;
            // The clock's count is a wider integer in some standard libraries (Emscripten's).
            lines.push_back(
                name + " " + std::to_string(static_cast<unsigned long long>(size)) + " " +
                std::to_string(static_cast<long long>(written.time_since_epoch().count())));
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines) {
            stamp += line + "\n";
        }
        // A listing error ends the loop above and is reported here; at either depth it makes the
        // whole stamp empty.
        return !ec;
    };
    return add(fs::path(NativePath(path)), 0, add) ? stamp : std::string();
}

std::vector<std::string> ListFolders(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(NativePath(path), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A separate error code, so an entry whose type cannot be read is skipped without ending
        // the listing.
        if (it->is_directory(typeError)) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform
