// Frames around saves, for the frame-rate benchmark: the real main loop runs while, once a
// second, a lap ends as a new record with the longest path the game keeps (twenty minutes at
// 50 ms) and the menu changes the volume, so both the record and the settings are saved. It
// reports the worst frame around a save against the worst of the other frames, the time the
// save takes on the frame, and what the writer thread spends per record file off the frame.
// The files go to a scratch XDG folder, removed afterwards.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "race/race.h"
#include "save/save.h"
#include "shell/shell.h"
#include "support/session.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

void MeasureSaveFrames(int frames) {
    char pattern[] = "/tmp/sabulor-bench-home.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    const std::filesystem::path folder = pattern;
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

    shell::RestartRace(game::Session());
    shell::ApplySettings(
        game::Session());  // from here on the main loop saves settings the menu changes
    race::LapRecording& recording = game::Race().recording;
    recording.courseKey = "benchmark";
    recording.splitMs.assign(shell::CurrentWorld(game::Session()).track.checkpoints.size(), 1000);
    recording.path.assign(static_cast<size_t>(save::kMaxPathSamples),
                          save::PathSample{25600.0f, 25600.0f, 90.0f});
    const int32_t lapMs = save::kMaxPathSamples * race::kPathIntervalMs;

    constexpr int kEvery = 60;
    constexpr int kAround = 6;  // the save frame and the five after it
    std::vector<double> around;
    std::vector<double> other;
    double worstCall = 0.0;
    auto last = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        double call = 0.0;
        if (frame % kEvery == kEvery / 2) {
            const auto t0 = Clock::now();
            recording.record.lapMs = -1;  // so that the lap is a new record
            recording.path.resize(static_cast<size_t>(save::kMaxPathSamples));
            race::RecordLapEnd(recording, shell::CurrentWorld(game::Session()).track, lapMs,
                               platform::Ticks());
            game::Race().play.masterVolume = game::Race().play.masterVolume == 70 ? 80 : 70;
            call = Ms(Clock::now() - t0);
        }
        shell::RunFrame(game::Session());  // saves the settings changed above
        const auto now = Clock::now();
        const double ms = Ms(now - last);
        last = now;
        worstCall = std::max(worstCall, call);
        (frame % kEvery >= kEvery / 2 && frame % kEvery < kEvery / 2 + kAround ? around : other)
            .push_back(ms);
    }
    save::FinishWrites();

    // The writer's own time for one record file of that size: format, write, sync, rename.
    std::string error;
    const auto w0 = Clock::now();
    save::WriteFileAtomically(save::RecordPath("benchmark-direct"),
                              save::FormatRecord(recording.record), &error);
    const double write = Ms(Clock::now() - w0);

    std::sort(around.begin(), around.end());
    std::sort(other.begin(), other.end());
    std::printf(
        "saves (%d-sample record + settings, every %d frames, cap 60): worst frame around"
        " a save %.2f ms, worst other frame %.2f ms, median %.2f ms; save on the frame"
        " %.3f ms at most; writer %.1f ms per record file (off the frame), %d failed\n",
        save::kMaxPathSamples, kEvery, around.empty() ? 0.0 : around.back(),
        other.empty() ? 0.0 : other.back(), other.empty() ? 0.0 : other[other.size() / 2],
        worstCall, write, save::FailedWrites());
    recording = race::LapRecording{};
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
