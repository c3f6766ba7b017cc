// Image files to and from CPU pixels through SDL2_image (libjpeg, libpng, libtiff). Picture
// sizes are checked from the file header where the format allows it, so that a huge picture is
// refused before its pixels are decoded.
#include "platform/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/platform.h"

#ifdef SABULOR_WEB
#include "platform/web/web_internal.h"  // the web build decodes and encodes in its own way
#else
#include <SDL.h>
#include <SDL_image.h>
#endif

namespace platform {
namespace {

#ifndef SABULOR_WEB
bool imageLibraryReady = false;
#endif
std::string dataRoot;
bool assetWarnings = true;
std::string lastLoadFailure;

#ifndef SABULOR_WEB
void InitImageLibrary() {
    if (!imageLibraryReady) {
        IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF);
        imageLibraryReady = true;
    }
}
#endif

}  // namespace

void SetEnvironmentDefaults() {
#ifndef SABULOR_WEB
    // The game reads keys, never composed text: the X input method SDL opens need not parse
    // the locale's compose table (a fifth of the work before the first picture).
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // Without a session bus the D-Bus library forks dbus-launch, before the first picture, to
    // start a bus of its own. Nothing of the player's session listens on such a bus (no screen
    // saver, no input method). Pointed at no bus, SDL's connection fails at once and the screen
    // saver is held off through X instead.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sabulor-no-session-bus", 0);
#endif
}

namespace {

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

#ifndef SABULOR_WEB
// A picture file read through the shared reader (never blocking on a FIFO, never reading a
// device) and decoded from memory; null with SDL's error set when it cannot be.
SDL_Surface* LoadPictureFile(const std::string& path) {
    std::string bytes;
    std::string why;
    if (!ReadFileBytes(path, kMaxAssetFileBytes, bytes, why)) {
        SDL_SetError("%s", why.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) {
        return nullptr;
    }
    // The name's ending tells the formats without a signature (TGA) apart, as IMG_Load does.
    const size_t dot = path.rfind('.');
    const std::string ending = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    return IMG_LoadTyped_RW(rw, 1, ending.c_str());
}

// Start-up pictures decoded ahead on one background thread, in the order the game will ask for
// them, while the main thread opens the window and builds the world. Only a little is decoded
// ahead of the asking, so the peak memory of loading barely grows.
constexpr size_t kPrefetchAheadBytes = 8u << 20;

struct PrefetchEntry {
    enum State { Waiting, Decoding, Ready, Failed, Done };
    std::string path;  // native
    State state = Waiting;
    SDL_Surface* surface = nullptr;
};

struct Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PrefetchEntry> entries;
    size_t readyBytes = 0;
    bool stop = false;
    std::thread worker;
};

// Never destroyed: a worker still running when the process exits must not meet a destructor.
Prefetch& Ahead() {
    static Prefetch* prefetch = new Prefetch;
    return *prefetch;
}

size_t SurfaceBytes(const SDL_Surface* surface) {
    return static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
}

// Whether the worker has a picture to decode now: the first waiting one, unless enough decoded
// ones wait to be asked for.
PrefetchEntry* NextToDecode(Prefetch& p) {
    bool anyReady = false;
    for (PrefetchEntry& entry : p.entries) {
        anyReady = anyReady || entry.state == PrefetchEntry::Ready;
        if (entry.state == PrefetchEntry::Waiting) {
            return anyReady && p.readyBytes >= kPrefetchAheadBytes ? nullptr : &entry;
        }
    }
    return nullptr;
}

bool AnyWaiting(const Prefetch& p) {
    for (const PrefetchEntry& entry : p.entries) {
        if (entry.state == PrefetchEntry::Waiting) {
            return true;
        }
    }
    return false;
}

// A picture the size checks let through, decoded; null otherwise (the asking load then reads
// the file itself and reports why).
SDL_Surface* DecodeChecked(const std::string& path) {
    long long w = 0;
    long long h = 0;
    if (PeekImageSize(path, &w, &h) && !ImageSizeAllowed(w, h)) {
        return nullptr;
    }
    return LoadPictureFile(path);
}

void PrefetchLoop() {
    Prefetch& p = Ahead();
    std::unique_lock lock(p.mutex);
    for (;;) {
        PrefetchEntry* entry = nullptr;
        p.changed.wait(lock, [&] {
            entry = NextToDecode(p);
            return p.stop || entry != nullptr || !AnyWaiting(p);
        });
        if (p.stop || entry == nullptr) {
            return;
        }
        entry->state = PrefetchEntry::Decoding;
        const std::string path = entry->path;
        lock.unlock();
        SDL_Surface* surface = DecodeChecked(path);
        lock.lock();
        // Entries only change state under the lock; the vector itself stays as it was.
        if (entry->state == PrefetchEntry::Decoding && surface != nullptr) {
            entry->state = PrefetchEntry::Ready;
            entry->surface = surface;
            p.readyBytes += SurfaceBytes(surface);
        } else {
            if (entry->state == PrefetchEntry::Decoding) {
                entry->state = PrefetchEntry::Failed;
            }
            SDL_FreeSurface(surface);
        }
        p.changed.notify_all();
    }
}

// SDL keeps an error buffer for every thread that sets an error; a thread SDL did not start
// must free its own before it ends.
void PrefetchWork() {
    PrefetchLoop();
    SDL_TLSCleanup();
}

// Takes the prefetched surface of a path: pictures listed before it were passed over and are
// dropped; waits while it is still being decoded. Null when the path was not listed (or is no
// longer), or its decode failed.
SDL_Surface* TakePrefetched(const std::string& path) {
    Prefetch& p = Ahead();
    std::unique_lock lock(p.mutex);
    auto it = std::find_if(p.entries.begin(), p.entries.end(), [&](const PrefetchEntry& e) {
        return e.path == path && e.state != PrefetchEntry::Done;
    });
    if (it == p.entries.end()) {
        return nullptr;
    }
    for (auto skipped = p.entries.begin(); skipped != it; ++skipped) {
        if (skipped->state == PrefetchEntry::Ready) {
            p.readyBytes -= SurfaceBytes(skipped->surface);
            SDL_FreeSurface(skipped->surface);
            skipped->surface = nullptr;
        }
        skipped->state = PrefetchEntry::Done;  // a decode in progress is freed when it ends
    }
    p.changed.notify_all();
    p.changed.wait(lock, [&] {
        return it->state != PrefetchEntry::Waiting && it->state != PrefetchEntry::Decoding;
    });
    SDL_Surface* surface = it->surface;
    if (surface != nullptr) {
        p.readyBytes -= SurfaceBytes(surface);
    }
    it->surface = nullptr;
    it->state = PrefetchEntry::Done;
    p.changed.notify_all();
    return surface;
}

#endif  // SABULOR_WEB

}  // namespace

#ifdef SABULOR_WEB
// The web build has no threads: every picture is read when it is asked for.
void PrefetchPictures(const std::vector<std::string>&) {}

void StopPrefetch() {}
#else
void PrefetchPictures(const std::vector<std::string>& gamePaths) {
    StopPrefetch();
    SetEnvironmentDefaults();
    InitImageLibrary();
    Prefetch& p = Ahead();
    {
        std::lock_guard lock(p.mutex);
        p.stop = false;
        for (const std::string& gamePath : gamePaths) {
            p.entries.push_back(PrefetchEntry{NativePath(gamePath)});
        }
    }
    try {
        p.worker = std::thread(PrefetchWork);
    } catch (const std::system_error&) {
        // Without a thread every picture is simply read when it is asked for.
        std::lock_guard lock(p.mutex);
        p.entries.clear();
    }
}

void StopPrefetch() {
    Prefetch& p = Ahead();
    {
        std::lock_guard lock(p.mutex);
        p.stop = true;
    }
    p.changed.notify_all();
    if (p.worker.joinable()) {
        p.worker.join();
    }
    std::lock_guard lock(p.mutex);
    for (PrefetchEntry& entry : p.entries) {
        SDL_FreeSurface(entry.surface);
    }
    p.entries.clear();
    p.readyBytes = 0;
}

SDL_Surface* LoadSurface(const std::string& nativePath) {
    SDL_Surface* prefetched = TakePrefetched(nativePath);
    return prefetched != nullptr ? prefetched : LoadPictureFile(nativePath);
}
#endif  // SABULOR_WEB

bool ImageSizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool PeekImageSize(const std::string& gamePath, long long* width, long long* height) {
    const std::string path = NativePath(gamePath);
    // Only a regular file is looked into: a FIFO is opened without blocking and left alone.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        return false;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    uint8_t head[64] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    bool known = false;
    if (got >= 34 && head[0] == 'B' && head[1] == 'M') {
        *width = static_cast<int32_t>(ReadLe32(head + 18));
        const int32_t h = static_cast<int32_t>(ReadLe32(head + 22));
        *height = h < 0 ? -static_cast<long long>(h) : h;
        known = true;
        // An uncompressed picture must hold all its rows: a short file that claims a large
        // picture is refused before any pixel memory is allocated.
        const long long offset = ReadLe32(head + 10);
        const int bitsPerPixel = head[28] | head[29] << 8;
        const uint32_t compression = ReadLe32(head + 30);
        if (compression == 0 && bitsPerPixel > 0 && *width > 0) {
            const long long rowBytes = ((*width * bitsPerPixel + 31) / 32) * 4;
            std::fseek(file, 0, SEEK_END);
            const long long fileSize = std::ftell(file);
            if (*width <= kMaxImageSide && *height <= kMaxImageSide &&
                offset + rowBytes * *height > fileSize) {
                *width = 0;  // reported as an empty picture: refused
            }
        }
    } else if (got >= 24 && std::memcmp(head, "\x89PNG", 4) == 0) {
        *width = ReadBe32(head + 16);
        *height = ReadBe32(head + 20);
        known = true;
    } else if (got >= 4 && head[0] == 0xFF && head[1] == 0xD8) {
        // Walk the JPEG markers to the first start-of-frame.
        std::fseek(file, 2, SEEK_SET);
        for (int guard = 0; guard < 4096 && !known; ++guard) {
            int c = std::fgetc(file);
            if (c != 0xFF) {
                break;
            }
            int marker = std::fgetc(file);
            while (marker == 0xFF) {
                marker = std::fgetc(file);
            }
            if (marker == EOF || marker == 0xD9 || marker == 0xDA) {
                break;
            }
            uint8_t len[2] = {};
            if (std::fread(len, 1, 2, file) != 2) {
                break;
            }
            const int length = len[0] << 8 | len[1];
            if (length < 2) {
                break;
            }
            const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                      marker != 0xC8 && marker != 0xCC;
            if (startOfFrame) {
                uint8_t sof[5] = {};
                if (std::fread(sof, 1, 5, file) == 5) {
                    *height = sof[1] << 8 | sof[2];
                    *width = sof[3] << 8 | sof[4];
                    known = true;
                }
                break;
            }
            std::fseek(file, length - 2, SEEK_CUR);
        }
    }
    std::fclose(file);
    return known;
}

void SetDataRoot(const std::string& root) {
    dataRoot = root;
}

void SetAssetWarnings(bool on) {
    assetWarnings = on;
}

std::string NativePath(const std::string& gamePath) {
    std::string path = gamePath;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Only the game's own folder moves with the data root; a path that already carries the
    // root (a loader passing on a mapped path) is left alone.
    const bool gameFile = path.rfind("files/", 0) == 0;
    if (gameFile && !dataRoot.empty()) {
        path = dataRoot + (dataRoot.back() == '/' ? "" : "/") + path;
    }
    return path;
}

const std::string& LastLoadFailure() {
    return lastLoadFailure;
}

void SetLoadFailure(const std::string& why) {
    lastLoadFailure = why;
}

void WarnAssetFailed(const std::string& gamePath, const std::string& why) {
    // Once per file: the course key reads the placement map the track loader reads too.
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::lock_guard lock(mutex);
    if (assetWarnings && warned.insert(NativePath(gamePath)).second) {
        std::fprintf(stderr, "sabulor: warning: cannot load %s: %s\n", NativePath(gamePath).c_str(),
                     why.empty() ? "unreadable" : why.c_str());
    }
}

bool DecodeImageFile(const std::string& gamePath, Image& out) {
    out = Image{};
    const std::string path = NativePath(gamePath);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        SetLoadFailure(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
        SetLoadFailure(S_ISREG(info.st_mode) ? "empty file" : "not a file");
        return false;
    }
    long long peekW = 0;
    long long peekH = 0;
    if (PeekImageSize(path, &peekW, &peekH) && !ImageSizeAllowed(peekW, peekH)) {
        SetLoadFailure("picture size " + std::to_string(peekW) + " x " + std::to_string(peekH) +
                       " refused (damaged or too large)");
        return false;
    }
#ifdef SABULOR_WEB
    return web::DecodePicture(path, out);
#else
    InitImageLibrary();
    SDL_Surface* loaded = LoadSurface(path);
    if (loaded == nullptr) {
        SetLoadFailure(std::string("not a readable picture (") + IMG_GetError() + ")");
        return false;
    }
    bool ok = false;
    SetLoadFailure("picture too large");
    // Plain pixels convert straight into the result; pictures with a palette or a colour key of
    // their own go through SDL's surface conversion, which applies those.
    const bool plain = !SDL_ISPIXELFORMAT_INDEXED(loaded->format->format) &&
                       !SDL_MUSTLOCK(loaded) && !SDL_HasColorKey(loaded);
    if (ImageSizeAllowed(loaded->w, loaded->h) && plain) {
        out.width = loaded->w;
        out.height = loaded->h;
        out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
        if (SDL_ConvertPixels(out.width, out.height, loaded->format->format, loaded->pixels,
                              loaded->pitch, SDL_PIXELFORMAT_RGBA32, out.rgba.data(),
                              out.width * 4) == 0) {
            ok = true;
            SetLoadFailure("");
        } else {
            out = Image{};
            SetLoadFailure(std::string("cannot convert the picture (") + SDL_GetError() + ")");
        }
    } else if (ImageSizeAllowed(loaded->w, loaded->h)) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        if (rgba != nullptr) {
            out.width = rgba->w;
            out.height = rgba->h;
            out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
            SDL_LockSurface(rgba);
            for (int y = 0; y < out.height; ++y) {
                std::memcpy(out.rgba.data() + size_t(y) * size_t(out.width) * 4,
                            static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                            size_t(out.width) * 4);
            }
            SDL_UnlockSurface(rgba);
            SDL_FreeSurface(rgba);
            ok = true;
            SetLoadFailure("");
        } else {
            SetLoadFailure(std::string("cannot convert the picture (") + SDL_GetError() + ")");
        }
    }
    SDL_FreeSurface(loaded);
    return ok;
#endif
}

#ifndef SABULOR_WEB
namespace {

// An SDL stream that appends everything written to it to a string.
size_t AppendToString(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
    out->append(static_cast<const char*>(data), size * count);
    return count;
}

Sint64 StringStreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    const auto* out = static_cast<const std::string*>(rw->hidden.unknown.data1);
    // Only "where am I" is answered: the encoder never goes back.
    return offset == 0 && whence != RW_SEEK_SET ? static_cast<Sint64>(out->size()) : -1;
}

int FreeStringStream(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace
#endif

bool EncodeJpeg(const Image& image, int quality, std::string& bytes) {
    bytes.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        return false;
    }
#ifdef SABULOR_WEB
    (void)quality;
    return false;  // the web build hands pictures to the browser instead (EncodeJpegFile)
#else
    InitImageLibrary();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.rgba.data()), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    SDL_RWops* rw = SDL_AllocRW();
    if (surface == nullptr || rw == nullptr) {
        SDL_FreeSurface(surface);
        if (rw != nullptr) {
            SDL_FreeRW(rw);
        }
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->write = AppendToString;
    rw->seek = StringStreamSeek;
    rw->close = FreeStringStream;
    rw->hidden.unknown.data1 = &bytes;
    const int q = quality < 0 ? 0 : (quality > 100 ? 100 : quality);
    const bool ok = IMG_SaveJPG_RW(surface, rw, 1, q) == 0 && bytes.size() > 2;
    SDL_FreeSurface(surface);
    if (!ok) {
        bytes.clear();
    }
    return ok;
#endif
}

bool EncodeJpegFile(const Image& image, const std::string& path, int quality) {
#ifdef SABULOR_WEB
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        return false;
    }
    return web::EncodeJpeg(image, NativePath(path), quality);
#else
    // Encoded whole in memory first, so that a write that fails is seen as failing.
    std::string bytes;
    std::string why;
    return EncodeJpeg(image, quality, bytes) && WriteFileBytes(NativePath(path), bytes, why);
#endif
}

}  // namespace platform
