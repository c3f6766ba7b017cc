// Image files to and from CPU pixels through SDL2_image (libjpeg, libpng, libtiff). Picture
// sizes are checked from the file header where the format allows it, so that a huge picture is
// refused before its pixels are decoded.
#include "platform/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

std::string dataRoot;
bool assetWarnings = true;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
std::string lastLoadFailure;  // the browser build without threads has no thread-local storage
#else
thread_local std::string lastLoadFailure;  // each thread's own last failure
#endif

#ifndef SABULOR_WEB
void InitImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF); });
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

// A picture file opened for reading: only a regular file (a FIFO is opened without blocking and
// left alone, a device never read). Null with why set otherwise.
FILE* OpenPictureFile(const std::string& path, std::string* why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "not a regular file";
        close(fd);
        return nullptr;
    }
    if (info.st_size <= 0) {
        *why = "empty file";
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        *why = std::strerror(errno);
        close(fd);
    }
    return file;
}

bool EndsWithTga(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ending == ".tga";
}

uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Width and height of a TIFF's first picture, from its first directory's entries.
bool TiffSize(FILE* file, const uint8_t* head, long long* width, long long* height) {
    const bool little = head[0] == 'I';
    const auto u16 = [little](const uint8_t* p) {
        return little ? ReadLe16(p) : static_cast<uint16_t>(p[0] << 8 | p[1]);
    };
    const auto u32 = [little](const uint8_t* p) { return little ? ReadLe32(p) : ReadBe32(p); };
    uint8_t count[2] = {};
    if (std::fseek(file, static_cast<long>(u32(head + 4)), SEEK_SET) != 0 ||
        std::fread(count, 1, 2, file) != 2) {
        return false;
    }
    bool haveWidth = false;
    bool haveHeight = false;
    for (int i = 0; i < u16(count); ++i) {
        uint8_t entry[12] = {};
        if (std::fread(entry, 1, sizeof entry, file) != sizeof entry) {
            return false;
        }
        const uint16_t tag = u16(entry);
        const uint16_t type = u16(entry + 2);
        // SHORT (3) or LONG (4), one value, held in the entry itself.
        const long long value = type == 3 ? u16(entry + 8) : (type == 4 ? u32(entry + 8) : -1);
        if (tag == 256) {
            *width = value;
            haveWidth = true;
        } else if (tag == 257) {
            *height = value;
            haveHeight = true;
        }
    }
    return haveWidth && haveHeight;
}

// Walks the JPEG markers to the first start-of-frame. A file the walk cannot follow has no size
// here (the decoder would skip stray bytes; such a file is refused instead).
bool JpegSize(FILE* file, long long* width, long long* height) {
    std::fseek(file, 2, SEEK_SET);
    for (int guard = 0; guard < 4096; ++guard) {
        int c = std::fgetc(file);
        if (c != 0xFF) {
            return false;
        }
        int marker = std::fgetc(file);
        while (marker == 0xFF) {
            marker = std::fgetc(file);
        }
        if (marker == EOF || marker == 0xD9 || marker == 0xDA) {
            return false;
        }
        uint8_t len[2] = {};
        if (std::fread(len, 1, 2, file) != 2) {
            return false;
        }
        const int length = len[0] << 8 | len[1];
        if (length < 2) {
            return false;
        }
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            uint8_t sof[5] = {};
            if (std::fread(sof, 1, 5, file) != 5) {
                return false;
            }
            *height = sof[1] << 8 | sof[2];
            *width = sof[3] << 8 | sof[4];
            return true;
        }
        std::fseek(file, length - 2, SEEK_CUR);
    }
    return false;
}

// Reads the header of an open picture file: its format and size, before any pixel is decoded.
// Only the formats the game reads are known; any other is refused here, so no decoder ever
// meets a file whose size was not checked. Leaves the file at its start.
PictureHeader ReadHeader(FILE* file, const std::string& path) {
    PictureHeader header;
    uint8_t head[64] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    bool sized = false;
    if (got >= 26 && head[0] == 'B' && head[1] == 'M') {
        header.format = "bmp";
        const uint32_t infoSize = ReadLe32(head + 14);
        if (infoSize == 12) {  // the old core header: 16-bit sides
            header.width = ReadLe16(head + 18);
            header.height = ReadLe16(head + 20);
            sized = true;
        } else if (got >= 34) {
            header.width = static_cast<int32_t>(ReadLe32(head + 18));
            const int32_t h = static_cast<int32_t>(ReadLe32(head + 22));
            header.height = h < 0 ? -static_cast<long long>(h) : h;
            sized = true;
            // An uncompressed picture must hold all its rows: a short file that claims a large
            // picture is refused before any pixel memory is allocated.
            const long long offset = ReadLe32(head + 10);
            const int bitsPerPixel = head[28] | head[29] << 8;
            const uint32_t compression = ReadLe32(head + 30);
            if (compression == 0 && bitsPerPixel > 0 &&
                ImageSizeAllowed(header.width, header.height)) {
                const long long rowBytes = ((header.width * bitsPerPixel + 31) / 32) * 4;
                std::fseek(file, 0, SEEK_END);
                const long long fileSize = std::ftell(file);
                if (offset + rowBytes * header.height > fileSize) {
                    header.why = "the file is shorter than its " + std::to_string(header.width) +
                                 " x " + std::to_string(header.height) + " pixels";
                }
            }
        }
    } else if (got >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        header.format = "png";
        if (std::memcmp(head + 12, "IHDR", 4) == 0) {
            header.width = ReadBe32(head + 16);
            header.height = ReadBe32(head + 20);
            sized = true;
        }
    } else if (got >= 4 && head[0] == 0xFF && head[1] == 0xD8) {
        header.format = "jpeg";
        sized = JpegSize(file, &header.width, &header.height);
    } else if (got >= 8 &&
               (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) {
        header.format = "tiff";
        sized = TiffSize(file, head, &header.width, &header.height);
    } else if (got >= 18 && EndsWithTga(path) && head[1] <= 1 &&
               (head[2] == 1 || head[2] == 2 || head[2] == 3 || head[2] == 9 || head[2] == 10 ||
                head[2] == 11)) {
        // TGA has no signature: the name's ending and a plausible picture type.
        header.format = "tga";
        header.width = ReadLe16(head + 12);
        header.height = ReadLe16(head + 14);
        sized = true;
    }
    std::fseek(file, 0, SEEK_SET);
    if (header.format.empty()) {
        header.why = "not a BMP, PNG, JPEG, TGA or TIFF picture";
    } else if (!sized) {
        header.why = "a " + header.format + " picture whose size cannot be read from its header";
    } else if (!ImageSizeAllowed(header.width, header.height) && header.why.empty()) {
        header.why = "picture size " + std::to_string(header.width) + " x " +
                     std::to_string(header.height) + " refused (more than " +
                     std::to_string(kMaxImagePixels) + " pixels or " +
                     std::to_string(kMaxImageSide) + " a side)";
    }
    return header;
}

#ifndef SABULOR_WEB
// A picture file decoded by the decoder of the format its header names, once that header has
// given an allowed size; read straight from the file, never copied whole into memory. Null
// with SDL's error set when it cannot be read as a picture.
SDL_Surface* LoadPictureFile(const std::string& path) {
    std::string why;
    FILE* file = OpenPictureFile(path, &why);
    if (file == nullptr) {
        SDL_SetError("%s", why.c_str());
        return nullptr;
    }
    const PictureHeader header = ReadHeader(file, path);
    if (!header.why.empty()) {
        std::fclose(file);
        SDL_SetError("%s", header.why.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE);
    if (rw == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    SDL_Surface* surface = nullptr;
    if (header.format == "bmp") {
        surface = IMG_LoadBMP_RW(rw);
    } else if (header.format == "png") {
        surface = IMG_LoadPNG_RW(rw);
    } else if (header.format == "jpeg") {
        surface = IMG_LoadJPG_RW(rw);
    } else if (header.format == "tiff") {
        surface = IMG_LoadTIF_RW(rw);
    } else {
        surface = IMG_LoadTGA_RW(rw);
    }
    SDL_RWclose(rw);
    if (surface != nullptr && (surface->w != header.width || surface->h != header.height)) {
        SDL_FreeSurface(surface);
        SDL_SetError("decoded size differs from the header's");
        return nullptr;
    }
    return surface;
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
        SDL_Surface* surface = LoadPictureFile(path);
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

PictureHeader ReadPictureHeader(const std::string& gamePath) {
    const std::string path = NativePath(gamePath);
    PictureHeader header;
    FILE* file = OpenPictureFile(path, &header.why);
    if (file != nullptr) {
        header = ReadHeader(file, path);
        std::fclose(file);
    }
    return header;
}

bool PeekImageSize(const std::string& gamePath, long long* width, long long* height) {
    const PictureHeader header = ReadPictureHeader(gamePath);
    if (header.format.empty()) {
        return false;
    }
    *width = header.why.empty() ? header.width : 0;
    *height = header.why.empty() ? header.height : 0;
    return true;
}

void EndWorkerThread() {
#ifndef SABULOR_WEB
    SDL_TLSCleanup();
#endif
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
    // Format and size from the header, before any pixel is decoded; the decoders below are
    // only ever handed a file this has let through.
    const PictureHeader header = ReadPictureHeader(path);
    if (!header.why.empty()) {
        SetLoadFailure(header.why);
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
                std::memcpy(
                    out.rgba.data() + size_t(y) * size_t(out.width) * 4,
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
