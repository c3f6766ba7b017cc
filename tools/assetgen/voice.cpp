// The co-driver's voice and notes: every word of the calls spoken by espeak-ng, trimmed, shaped
// like a helmet intercom (band-limited to 300..3400 Hz, lightly compressed and saturated) and
// written at 11025 Hz as files/notes/<word>.wav; a short pause clip that carries the voice
// channel; and files/notes.txt with the clips' lengths, the route and the notes.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "art.h"
#include "assetgen.h"
#include "pace_notes.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kVoiceRate = 11025;  // the intercom band ends far below its 5512 Hz limit
constexpr int kPauseMs = 120;      // the pause clip that the voice channel is loaded from

// One RBJ biquad section, run over the whole clip.
void Biquad(std::vector<float>& s, float cutoff, int rate, bool highPass) {
    const float w = 2.0f * kPi * cutoff / static_cast<float>(rate);
    const float alpha = std::sin(w) / (2.0f * 0.7071f);
    const float c = std::cos(w);
    float b0 = highPass ? (1.0f + c) / 2.0f : (1.0f - c) / 2.0f;
    float b1 = highPass ? -(1.0f + c) : 1.0f - c;
    float b2 = b0;
    const float a0 = 1.0f + alpha;
    const float a1 = -2.0f * c;
    const float a2 = 1.0f - alpha;
    b0 /= a0;
    b1 /= a0;
    b2 /= a0;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (float& v : s) {
        const float y = b0 * v + b1 * x1 + b2 * x2 - a1 / a0 * y1 - a2 / a0 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

// Reads espeak-ng's output as floats at its own rate; empty when it cannot.
std::vector<float> ReadSpeech(const std::string& path, int* rate) {
    std::vector<float> out;
    SDL_AudioSpec wav{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &wav, &data, &length) == nullptr) {
        return out;
    }
    if (wav.format == AUDIO_S16LSB && wav.channels == 1) {
        const auto* pcm = reinterpret_cast<const int16_t*>(data);
        for (Uint32 i = 0; i < length / 2; ++i) {
            out.push_back(static_cast<float>(pcm[i]) / 32768.0f);
        }
    }
    *rate = wav.freq;
    SDL_FreeWAV(data);
    return out;
}

// Halves the rate of a signal already low-passed well below the new limit.
std::vector<float> Halve(const std::vector<float>& s) {
    std::vector<float> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(0.5f * (s[i] + s[i + 1]));
    }
    return out;
}

// The intercom: trim the silence, band-limit, compress, saturate a little, normalise.
std::vector<float> Intercom(std::vector<float> s, int rate) {
    float peak = 1e-6f;
    for (float v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    size_t first = 0;
    size_t last = s.size();
    while (first < s.size() && std::fabs(s[first]) < 0.02f * peak) {
        ++first;
    }
    while (last > first && std::fabs(s[last - 1]) < 0.02f * peak) {
        --last;
    }
    const size_t margin = static_cast<size_t>(rate / 100);  // 10 ms either side
    first = first > margin ? first - margin : 0;
    last = std::min(s.size(), last + margin);
    s = std::vector<float>(s.begin() + static_cast<long>(first),
                           s.begin() + static_cast<long>(last));

    for (int pass = 0; pass < 2; ++pass) {
        Biquad(s, 300.0f, rate, true);
        Biquad(s, 3400.0f, rate, false);
    }
    // Compressor: 3:1 above a third of the peak, 4 ms attack, 60 ms release.
    peak = 1e-6f;
    for (float v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    const float threshold = peak / 3.0f;
    const float attack = 1.0f - std::exp(-1.0f / (0.004f * static_cast<float>(rate)));
    const float release = 1.0f - std::exp(-1.0f / (0.060f * static_cast<float>(rate)));
    float envelope = 0.0f;
    for (float& v : s) {
        const float level = std::fabs(v);
        envelope += (level - envelope) * (level > envelope ? attack : release);
        if (envelope > threshold) {
            v *= std::pow(threshold / envelope, 1.0f - 1.0f / 3.0f);
        }
    }
    peak = 1e-6f;
    for (float v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    for (float& v : s) {
        v = std::tanh(1.6f * v / peak) / std::tanh(1.6f) * 0.85f;
    }
    // Short fades so that clips queued back to back join without a click.
    const size_t fade = static_cast<size_t>(rate / 200);
    for (size_t i = 0; i < fade && i < s.size(); ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
    return s;
}

}  // namespace

bool WritePaceNotes(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder + "/notes", ec);
    const std::string spoken = folder + "/notes/.spoken.wav";
    std::vector<int> wordMs;
    bool ok = true;
    for (const NoteWord& word : NoteWords()) {
        // A fixed voice, speed and pitch: the same words on every run.
        const std::string command = "espeak-ng -v en-gb -s 170 -p 38 -a 150 -w '" + spoken + "' '" +
                                    word.spoken + "' 2>/dev/null";
        int rate = 0;
        std::vector<float> samples;
        if (std::system(command.c_str()) == 0) {
            samples = ReadSpeech(spoken, &rate);
        }
        if (samples.empty() || rate != 2 * kVoiceRate) {
            std::fprintf(stderr, "espeak-ng did not speak \"%s\" (is it installed?)\n",
                         word.spoken);
            ok = false;
            wordMs.push_back(0);
            continue;
        }
        std::vector<float> clip = Halve(Intercom(samples, rate));
        wordMs.push_back(
            static_cast<int>(std::lround(static_cast<double>(clip.size()) * 1000.0 / kVoiceRate)));
        ok = WriteWav16(clip, kVoiceRate, folder + "/notes/" + word.name + ".wav") && ok;
    }
    std::filesystem::remove(spoken, ec);
    const std::vector<float> pause(static_cast<size_t>(kVoiceRate * kPauseMs / 1000), 0.0f);
    ok = WriteWav16(pause, kVoiceRate, folder + "/notes/pause.wav") && ok;

    // The notes belong to today's course; the words are every course's.
    std::ofstream out(folder + "/courses/desert/notes.txt", std::ios::binary | std::ios::trunc);
    out << PaceNotesText(wordMs);
    return ok && static_cast<bool>(out);
}

}  // namespace assetgen
