// The CPU drawer on a fixed workload, so that a change to it can be measured alone and
// repeatably (wall time, or instruction counts under callgrind):
//   sabulor_cpu_replay capture FILE
//       runs the real game on the CPU drawer (under a display, from the repository root),
//       drives the course at view ranges 25000 and 50000 and writes to FILE every texture
//       operation of the run and the drawing of every 20th frame after the first 100;
//   sabulor_cpu_replay replay FILE [repeats] [folder]
//       draws the captured frames on a CPU drawer without a window, each one repeats times
//       (texture changes within a frame included), prints the time per frame (wall, and CPU
//       of all threads) and a digest of every frame's pixels (a change meant to keep the
//       pictures must keep it), and writes each frame as folder/frame_NN.jpg and, to compare
//       pictures exactly, as its raw 1024 x 768 RGBA bytes, folder/frame_NN.rgba.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive.h"
#include "frame/frame.h"
#include "platform/drawer.h"
#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/scripted_keys.h"
#include "platform/sdl/sdl_internal.h"
#include "race/race.h"
#include "shell/shell.h"
#include "support/session.h"
#include "view/view.h"

namespace {

using platform::Drawer;
using platform::TextureHandle;
using platform::Vertex;

// One byte per operation in the file, each followed by the values named beside it. Numbering
// starts at 1, so a zero byte is reported as a bad operation. The numbers and the order of the
// values are the file format: CaptureDrawer writes them and Replayer::Step reads them, so both
// sides must change together, and files captured before such a change no longer fit.
enum Op : uint8_t {
    kNew = 1,    // handle
    kWhite,      // handle
    kUpload,     // handle, w, h, rgba
    kAllocate,   // handle, w, h
    kRows,       // handle, firstRow, w, rows, rgba
    kDelete,     // handle
    kLayout,     // OutputLayout
    kClear,      // rgb
    kQuad,       // handle, filtering, blend, 4 corners
    kChanged,    // FrameChanged
    kFinish,     // FinishFrame: the end of a captured frame
    kReference,  // on
};

// ---- capture

FILE* out = nullptr;
// True only while Drive runs a frame it wants drawn into the file; texture, layout and reference
// operations ignore it.
bool capturing = false;

// Writes the raw bytes of the value in memory, so the argument's type decides the size: an Op or a
// bool takes 1 byte, and the reader must Get exactly the same type. A file is therefore only good
// for a build with the same type layouts.
template <typename T>
void Put(const T& value) {
    std::fwrite(&value, sizeof(T), 1, out);
}

// No length is written; the reader works it out from the width and height that precede the pixels.
void PutBytes(const uint8_t* bytes, size_t n) {
    std::fwrite(bytes, 1, n, out);
}

// Hands every call to a CPU drawer and writes the texture operations (always) and the
// drawing (while capturing) to the file.
class CaptureDrawer final : public Drawer {
public:
    explicit CaptureDrawer(std::unique_ptr<Drawer> inner) : inner_(std::move(inner)) {}

    const char* Name() const override {
        return inner_->Name();
    }
    int Width() const override {
        return inner_->Width();
    }
    int Height() const override {
        return inner_->Height();
    }
    long long MaxFramePixels() const override {
        return inner_->MaxFramePixels();
    }
    // Written even between captured frames, because the layout outlasts a frame and the next
    // captured one depends on it.
    void SetLayout(const platform::OutputLayout& layout) override {
        Put(kLayout);
        Put(layout);
        inner_->SetLayout(layout);
    }
    void Clear(int rgb) override {
        if (capturing) {
            Put(kClear);
            Put(rgb);
        }
        inner_->Clear(rgb);
    }
    // The corners go out one by one as whole Vertex values, without a count, since Step reads
    // exactly four.
    void PushQuad(TextureHandle texture, int filtering, bool blend,
                  const Vertex corners[4]) override {
        if (capturing) {
            Put(kQuad);
            Put(texture);
            Put(filtering);
            Put(blend);
            for (int i = 0; i < 4; ++i) {
                Put(corners[i]);
            }
        }
        inner_->PushQuad(texture, filtering, blend, corners);
    }
    // Passed on without a record, so a replay never calls Flush itself.
    void Flush() override {
        inner_->Flush();
    }
    // The question is recorded, not the answer: the operations that follow in the file already
    // show what the game did with it.
    bool FrameChanged() override {
        if (capturing) {
            Put(kChanged);
        }
        return inner_->FrameChanged();
    }
    void FinishFrame() override {
        if (capturing) {
            Put(kFinish);
        }
        inner_->FinishFrame();
    }
    // Not recorded, as the replay has no window to show anything in; a captured frame ends at
    // FinishFrame.
    void Present() override {
        inner_->Present();
    }
    void ReadFrame(bool lastCompleted, int x, int y, int w, int h, uint8_t* rgba) override {
        inner_->ReadFrame(lastCompleted, x, y, w, h, rgba);
    }
    void EndFrameCounters() override {
        inner_->EndFrameCounters();
    }
    int DrawCallsLastFrame() const override {
        return inner_->DrawCallsLastFrame();
    }
    // Like the layout, this setting lasts beyond one frame, so it is recorded whether or not a
    // frame is being captured.
    void SetReferenceDrawing(bool on) override {
        Put(kReference);
        Put(on);
        inner_->SetReferenceDrawing(on);
    }
    // The drawer is asked first, because the record needs the handle it returns. The replay's
    // drawer may give another number, which Replayer::Map translates.
    TextureHandle NewTexture() override {
        const TextureHandle handle = inner_->NewTexture();
        Put(kNew);
        Put(handle);
        return handle;
    }
    // Only the first call is recorded, also when it falls outside a captured frame: the replay
    // keeps the translation from then on. This counts on the inner drawer returning the same
    // handle each time.
    TextureHandle WhiteTexture() override {
        const TextureHandle handle = inner_->WhiteTexture();
        if (!whiteWritten_) {
            whiteWritten_ = true;
            Put(kWhite);
            Put(handle);
        }
        return handle;
    }
    // The pixels are copied to the file in full, w * h * 4 bytes, so a 256 x 256 texture takes
    // 262144 bytes besides its header.
    void UploadTexture(TextureHandle texture, int w, int h, const uint8_t* rgba) override {
        Put(kUpload);
        Put(texture);
        Put(w);
        Put(h);
        PutBytes(rgba, static_cast<size_t>(w) * h * 4);
        inner_->UploadTexture(texture, w, h, rgba);
    }
    void AllocateTexture(TextureHandle texture, int w, int h) override {
        Put(kAllocate);
        Put(texture);
        Put(w);
        Put(h);
        inner_->AllocateTexture(texture, w, h);
    }
    void UploadTextureRows(TextureHandle texture, int firstRow, int w, int rows,
                           const uint8_t* rgba) override {
        Put(kRows);
        Put(texture);
        Put(firstRow);
        Put(w);
        Put(rows);
        PutBytes(rgba, static_cast<size_t>(w) * rows * 4);
        inner_->UploadTextureRows(texture, firstRow, w, rows, rgba);
    }
    void ReadTexture(TextureHandle texture, int w, int h, uint8_t* rgba) override {
        inner_->ReadTexture(texture, w, h, rgba);
    }
    void DeleteTexture(TextureHandle texture) override {
        Put(kDelete);
        Put(texture);
        inner_->DeleteTexture(texture);
    }

private:
    std::unique_ptr<Drawer> inner_;
    bool whiteWritten_ = false;
};

// Has the form that SetDrawerMakerForTests takes, so the game opens its drawer through it. On
// failure it returns null and leaves the reason in error, which OpenCpuDrawer was given.
std::unique_ptr<Drawer> MakeCapture(SDL_Window* window, int width, int height, std::string& error) {
    std::unique_ptr<Drawer> cpu = platform::OpenCpuDrawer(window, width, height, error);
    if (!cpu) {
        return nullptr;
    }
    return std::make_unique<CaptureDrawer>(std::move(cpu));
}

// With 400 frames, frames 100, 120 and so on up to 380 are captured, 15 in each drive. A view
// range of 50 here is the 25000 of the description above, and 100 is 50000.
void Drive(int frames, int viewRange) {
    platform::SetFrameRate(60);
    game::Race().play.viewRange = viewRange;
    const std::vector<race::Checkpoint> order = bench::DrivingOrder();
    size_t next = 0;
    for (int frame = 0; frame < frames; ++frame) {
        bench::SteerAlong(order, next);
        // Set just before the frame and cleared right after it, so that drawing done elsewhere,
        // such as in RestartRace or Tap, stays out of the file.
        capturing = frame >= 100 && frame % 20 == 0;
        shell::RunFrame(game::Session());
        capturing = false;
    }
}

int Capture(const char* path) {
    // Opened before the game's screen, since the drawer made there writes to out without checking
    // it.
    out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    // The last argument 0 keeps a value the user has already set. It has to come before the game
    // opens its sound, as OpenAL Soft picks its driver then.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Must come before OpenGameScreen, which would otherwise open its usual drawer and leave the
    // file empty.
    platform::sdl::SetDrawerMakerForTests(MakeCapture, false);
    if (shell::OpenGameScreen(1024, 768, 32, "Sabulor") != 0) {
        return 1;
    }
    frame::ResetFrameClock(game::Session().renderer.clock, platform::Ticks());
    shell::BuildGame(game::Session());
    // Needed before Tap and Drive, which steer the game through scripted keys alone.
    platform::scripted::Enable(true);
    shell::RestartRace(game::Session());
    bench::Tap(platform::Key::Return);  // menu entry 1 starts the race
    Drive(400, 50);
    shell::RestartRace(game::Session());
    Drive(400, 100);
    // Shutdown comes before fclose, because textures deleted while the game closes are still
    // written to out.
    shell::Shutdown(game::Session());
    platform::sdl::SetDrawerMakerForTests(nullptr, false);
    std::fclose(out);
    return 0;
}

// ---- replay

struct Reader {
    // The whole file in memory. Pointers from Skip point into it, so it must not grow once reading
    // has begun.
    std::vector<uint8_t> bytes;
    // May run past the end after a short read; More is then false and the replay stops.
    size_t at = 0;

    bool More() const {
        return at < bytes.size();
    }
    // Copies with memcpy because values lie in the file without alignment. If too few bytes are
    // left, it returns a zeroed value but still moves on, which ends a cut-off file instead of
    // reading the same place for ever.
    template <typename T>
    T Get() {
        T value{};
        if (at + sizeof(T) <= bytes.size()) {
            std::memcpy(&value, &bytes[at], sizeof(T));
        }
        at += sizeof(T);
        return value;
    }
    // Gives the pixels in place, without a copy, or null when the file ends before them; Step then
    // leaves the upload out.
    const uint8_t* Skip(size_t n) {
        const uint8_t* p = at + n <= bytes.size() ? &bytes[at] : nullptr;
        at += n;
        return p;
    }
};

// User and system time summed over all threads of the process, so with several drawing threads it
// can exceed the wall time: 1.5 s user and 0.25 s system give 1.75.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

class Replayer {
public:
    explicit Replayer(Drawer& drawer) : drawer_(drawer) {}

    // Runs one operation at the reader; true at the end of a frame.
    bool Step(Reader& r) {
        const Op op = r.Get<Op>();
        switch (op) {
            case kNew: {
                const TextureHandle recorded = r.Get<TextureHandle>();
                // Sets the translation that later operations on this recorded handle go through.
                Map(recorded) = drawer_.NewTexture();
                break;
            }
            case kWhite: {
                const TextureHandle recorded = r.Get<TextureHandle>();
                Map(recorded) = drawer_.WhiteTexture();
                break;
            }
            case kUpload: {
                const TextureHandle t = r.Get<TextureHandle>();
                const int w = r.Get<int>();
                const int h = r.Get<int>();
                const uint8_t* rgba = r.Skip(static_cast<size_t>(w) * h * 4);
                if (rgba != nullptr) {
                    drawer_.UploadTexture(Map(t), w, h, rgba);
                }
                break;
            }
            case kAllocate: {
                const TextureHandle t = r.Get<TextureHandle>();
                const int w = r.Get<int>();
                const int h = r.Get<int>();
                drawer_.AllocateTexture(Map(t), w, h);
                break;
            }
            case kRows: {
                const TextureHandle t = r.Get<TextureHandle>();
                const int firstRow = r.Get<int>();
                const int w = r.Get<int>();
                const int rows = r.Get<int>();
                const uint8_t* rgba = r.Skip(static_cast<size_t>(w) * rows * 4);
                if (rgba != nullptr) {
                    drawer_.UploadTextureRows(Map(t), firstRow, w, rows, rgba);
                }
                break;
            }
            case kDelete:
                drawer_.DeleteTexture(Map(r.Get<TextureHandle>()));
                break;
            case kLayout:
                drawer_.SetLayout(r.Get<platform::OutputLayout>());
                break;
            case kClear:
                drawer_.Clear(r.Get<int>());
                break;
            case kQuad: {
                const TextureHandle t = r.Get<TextureHandle>();
                const int filtering = r.Get<int>();
                const bool blend = r.Get<bool>();
                Vertex corners[4];
                for (Vertex& v : corners) {
                    v = r.Get<Vertex>();
                }
                drawer_.PushQuad(Map(t), filtering, blend, corners);
                break;
            }
            case kChanged:
                // The answer is dropped, as the recorded operations already follow from the one
                // the game got.
                drawer_.FrameChanged();
                break;
            case kFinish:
                drawer_.FinishFrame();
                return true;
            case kReference:
                drawer_.SetReferenceDrawing(r.Get<bool>());
                break;
            default:
                std::fprintf(stderr, "bad operation %d at %zu\n", op, r.at);
                // Records carry no length, so there is no way to find the next one after an
                // unknown operation; moving to the end stops the reading.
                r.at = r.bytes.size();
                break;
        }
        return false;
    }

private:
    // Translates a handle of the capture into one of this drawer. The table is indexed by the
    // recorded number and grows as needed: with 3 entries, handle 7 makes it 8 long and fills the
    // new ones with 0. The reference holds only until the next call that grows the table.
    TextureHandle& Map(TextureHandle recorded) {
        if (recorded >= handles_.size()) {
            handles_.resize(recorded + 1, 0);
        }
        return handles_[recorded];
    }

    Drawer& drawer_;
    std::vector<TextureHandle> handles_;
};

// One captured frame from the reader's place to its FinishFrame (kept out of line, so that
// callgrind can count it alone: --toggle-collect='*DrawCapturedFrame*').
[[gnu::noinline]] void DrawCapturedFrame(Replayer& replayer, Reader& r) {
    // Also stops when the data runs out, so a capture cut off within a frame still ends.
    while (r.More() && !replayer.Step(r)) {
    }
}

// Operations written only while capturing, so the first of them after a FinishFrame marks a new
// frame. Texture, layout and reference operations found before it are replayed once and untimed;
// those after it belong to the frame and are repeated with it.
bool IsFrameOp(uint8_t op) {
    return op == kClear || op == kQuad || op == kChanged || op == kFinish;
}

int Replay(const char* path, int repeats, const char* folder) {
    Reader r;
    // A file that cannot be opened leaves bytes empty and gets the same message below as an empty
    // one.
    if (FILE* in = std::fopen(path, "rb")) {
        std::vector<uint8_t> chunk(1 << 20);
        size_t n = 0;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
            r.bytes.insert(r.bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        }
        std::fclose(in);
    }
    if (r.bytes.empty()) {
        std::fprintf(stderr, "nothing to replay in %s\n", path);
        return 1;
    }
    std::string error;
    // The size must match the screen Capture opens and the image read back below, or the pictures
    // would not be those of the run.
    std::unique_ptr<Drawer> drawer = platform::OpenCpuDrawer(nullptr, 1024, 768, error);
    if (!drawer) {
        std::fprintf(stderr, "no CPU drawer: %s\n", error.c_str());
        return 1;
    }
    Replayer replayer(*drawer);
    int frames = 0;
    double wall = 0.0;
    double cpu = 0.0;
    uint64_t digest = 0xcbf29ce484222325ull;  // of every frame's pixels, in order
    while (r.More()) {
        if (!IsFrameOp(r.bytes[r.at])) {
            replayer.Step(r);
            continue;
        }
        // A frame: from here to its FinishFrame, repeats times.
        const size_t start = r.at;
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int k = 0; k < repeats; ++k) {
            // Each repeat goes back to the frame's first operation; after the last one the reader
            // stands behind its FinishFrame, ready for what follows.
            r.at = start;
            DrawCapturedFrame(replayer, r);
        }
        // Both clocks are read before the picture is fetched, hashed and saved, so that work does
        // not count as drawing time.
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpu += CpuSeconds() - cpu0;
        platform::Image image{1024, 768, std::vector<uint8_t>(1024 * 768 * 4)};
        drawer->ReadFrame(true, 0, 0, 1024, 768, image.rgba.data());
        // Runs on from frame to frame without a restart, so the frames' order counts as well. Only
        // the picture of the last repeat goes in.
        for (const uint8_t byte : image.rgba) {
            digest = (digest ^ byte) * 0x100000001b3ull;  // FNV-1a
        }
        if (folder != nullptr) {
            char name[32];
            // frames counts every repeat, so dividing gives the number of the captured frame: with
            // 5 repeats the third frame comes at frames = 10 and is named frame_02.
            std::snprintf(name, sizeof name, "/frame_%02d", frames / repeats);
            platform::EncodeJpegFile(image, std::string(folder) + name + ".jpg", 95);
            std::string why;
            platform::WriteFileBytes(std::string(folder) + name + ".rgba",
                                     std::string(image.rgba.begin(), image.rgba.end()), why);
        }
        // Counting the repeats makes the times printed below averages per drawing: 30 captured
        // frames drawn 10 times each divide by 300.
        frames += repeats;
    }
    std::printf("frames %d: wall %.3f ms/frame, cpu %.3f ms/frame, pictures %016llx\n", frames,
                frames > 0 ? wall * 1000.0 / frames : 0.0, frames > 0 ? cpu * 1000.0 / frames : 0.0,
                static_cast<unsigned long long>(digest));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "capture") == 0) {
        return Capture(argv[2]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "replay") == 0) {
        // atoi gives 0 for text that is no number; raising it to 1 also keeps the division by
        // repeats in Replay valid. A folder can only be given after a repeat count.
        const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
        return Replay(argv[2], repeats, argc > 4 ? argv[4] : nullptr);
    }
    std::fprintf(stderr,
                 "usage: sabulor_cpu_replay capture FILE | replay FILE [repeats] [folder]\n");
    // 2 means wrong arguments, 1 a run that failed.
    return 2;
}
