// Frame-rate benchmark on the real backend (SDL2, OpenGL, OpenAL Soft's null device): runs the
// real start-up and main loop with scripted keys, drives the course with a simple steering
// controller and reports frame times, draw calls, CPU per frame (all threads), peak memory and
// the times to the start picture and to the end of loading, on the drawer SABULOR_RENDERER
// names (auto, gl, cpu). Lines starting "result<TAB>" are for scripts/bench's table.
// Usage: sabulor_framerate [frames] [fullscreen] (run from the repository root, under a
// display); fullscreen measures the game scaled to the whole screen.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drive.h"
#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/scripted_keys.h"
#include "race/race.h"
#include "race/world.h"
#include "shell/shell.h"
#include "support/session.h"
#include "view/view.h"

namespace {

using platform::Key;
using Clock = std::chrono::steady_clock;

// Seconds since this process started, from the kernel's record of its start time.
double SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    // Fields after the command name; starttime is field 22 (index 19 after field 3).
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < text.size()) {
        const size_t next = text.find(' ', pos);
        fields.push_back(text.substr(pos, next - pos));
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    if (fields.size() < 20) {
        return 0.0;
    }
    const double start = std::stod(fields[19]) / double(sysconf(_SC_CLK_TCK));
    // Seconds since boot, the clock the start time is counted on (10 ms steps, like it).
    std::ifstream uptime("/proc/uptime");
    double now = 0.0;
    uptime >> now;
    return now - start;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Result {
    double fps = 0.0, median = 0.0, p95 = 0.0, p99 = 0.0, cpuPerFrameMs = 0.0;
    double drawCalls = 0.0, maxDrawCalls = 0.0, faces = 0.0;
};

Result Drive(int frames, int cap, int viewRange) {
    platform::SetFrameRate(cap);
    game::Race().play.viewRange = viewRange;
    std::vector<race::Checkpoint> order = bench::DrivingOrder();
    size_t next = 0;
    std::vector<double> times;
    double drawCalls = 0.0, maxDrawCalls = 0.0;
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    auto last = start;
    for (int frame = 0; frame < frames; ++frame) {
        bench::SteerAlong(order, next);
        shell::RunFrame(game::Session());
        const auto now = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        const int calls = platform::DrawCallsLastFrame();
        drawCalls += calls;
        maxDrawCalls = std::max(maxDrawCalls, double(calls));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Result result;
    result.fps = frames / seconds;
    std::sort(times.begin(), times.end());
    result.median = times[times.size() / 2];
    result.p95 = times[size_t(double(times.size()) * 0.95)];
    result.p99 = times[size_t(double(times.size()) * 0.99)];
    result.cpuPerFrameMs = (CpuSeconds() - cpu0) * 1000.0 / frames;
    result.drawCalls = drawCalls / frames;
    result.maxDrawCalls = maxDrawCalls;
    return result;
}

void Print(const char* name, const Result& r) {
    std::printf(
        "%-28s %7.1f fps  median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  cpu %6.2f ms/frame"
        "  draw calls %5.1f (max %.0f)\n",
        name, r.fps, r.median, r.p95, r.p99, r.cpuPerFrameMs, r.drawCalls, r.maxDrawCalls);
}

}  // namespace

// bench/save_frames.cpp
void MeasureSaveFrames(int frames);

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1200;
    const bool fullscreen = argc > 2 && std::string(argv[2]) == "fullscreen";
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Start-up in the game's order: the window, the start picture, then sound and controllers.
    shell::PrefetchStartUpPictures(game::Session());
    if (shell::OpenGameWindow(1024, 768, 32, "Sabulor") != 0) {
        return 1;
    }
    platform::SetFullscreen(fullscreen);
    platform::PumpWindowEvents();
    frame::ResetFrameClock(game::Session().renderer.clock, platform::Ticks());
    platform::SetFrameRate(60);
    if (platform::LoadSprite(98, "files\\start.jpg")) {
        platform::DrawSprite(98, 0, 0);
    }
    platform::FlipBuffers();
    const double pictureSeconds = SecondsSinceProcessStart();
    if (shell::OpenGameServices() != 0) {
        return 1;
    }
    shell::BuildGame(game::Session());
    const double loadSeconds = SecondsSinceProcessStart();
    platform::scripted::Enable(true);
    shell::RestartRace(game::Session());

    bench::Tap(Key::Return);  // menu entry 1 starts the race
    const Result capped = Drive(frames, 60, 50);
    shell::RestartRace(game::Session());
    const Result uncapped25 = Drive(frames, 0, 50);
    shell::RestartRace(game::Session());
    const Result uncapped50 = Drive(frames, 0, 100);
    // The same drive from behind the car with a ghost car two seconds ahead: the record is the
    // way just driven, its first two seconds left out.
    {
        save::CourseRecord& record = game::Race().recording.record;
        const std::vector<save::PathSample>& driven = game::Race().recording.path;
        const size_t skip = std::min<size_t>(40, driven.size());
        record.path.assign(driven.begin() + static_cast<std::ptrdiff_t>(skip), driven.end());
        record.replay.clear();
        record.intervalMs = race::kPathIntervalMs;
        record.lapMs =
            std::max<int32_t>(1, static_cast<int32_t>(record.path.size()) * record.intervalMs);
        record.splitMs.assign(shell::CurrentWorld(game::Session()).track.checkpoints.size(), 0);
        game::Race().play.ghostMode = race::GhostMode::Car;
        game::Race().play.cameraView = race::CameraView::Chase;
    }
    shell::RestartRace(game::Session());
    const Result chaseGhost = Drive(frames, 0, 50);
    game::Race().play.cameraView = race::CameraView::Cockpit;

    std::printf("frames per run: %d, %s\n", frames, fullscreen ? "fullscreen" : "window");
    Print("cap 60, view range 25000", capped);
    Print("uncapped, view range 25000", uncapped25);
    Print("uncapped, view range 50000", uncapped50);
    Print("uncapped, 25000, chase + ghost", chaseGhost);
    std::printf("start of process to start picture: %.0f ms\n", pictureSeconds * 1000.0);
    std::printf("start of process to end of loading: %.0f ms\n", loadSeconds * 1000.0);
    std::printf("peak memory: %.1f MB\n", double(PeakRssKb()) / 1024.0);
    const std::pair<const char*, double> results[] = {
        {"cap 60, view range 25000, driving: fps", capped.fps},
        {"cap 60, view range 25000, driving: p99 ms", capped.p99},
        {"cap 60: CPU per frame, all cores, ms", capped.cpuPerFrameMs},
        {"uncapped, view range 25000: fps", uncapped25.fps},
        {"uncapped, view range 50000: fps", uncapped50.fps},
        {"uncapped, view range 50000: p99 ms", uncapped50.p99},
        {"uncapped 50000: CPU per frame, all cores, ms", uncapped50.cpuPerFrameMs},
        {"uncapped, view range 25000, chase camera and ghost car: fps", chaseGhost.fps},
        {"uncapped 25000, chase and ghost: CPU per frame, ms", chaseGhost.cpuPerFrameMs},
        {"start of process to start picture, ms", pictureSeconds * 1000.0},
        {"start of process to end of loading, ms", loadSeconds * 1000.0},
        {"peak resident memory, MB", double(PeakRssKb()) / 1024.0},
    };
    std::printf("result\trenderer\t%s\n", platform::RendererName().c_str());
    for (const auto& [name, value] : results) {
        std::printf("result\t%s\t%.1f\n", name, value);
    }
    if (!fullscreen) {
        platform::SetFrameRate(60);
        MeasureSaveFrames(frames / 2);
    }
    shell::Shutdown(game::Session());
    return 0;
}
