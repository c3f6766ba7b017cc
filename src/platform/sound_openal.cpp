// Sound of the real backend through OpenAL Soft: WAV files read by SDL, converted to 16-bit
// mono or stereo, one AL buffer and one source per sound. Without a sound device every
// operation does nothing and LoadSound returns kNoSound.
#include <AL/al.h>
#include <AL/alc.h>
#ifndef SABULOR_WEB
#include <SDL.h>
#endif

#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/image_io.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"
#ifdef SABULOR_WEB
#include "platform/web/web_internal.h"
#endif

namespace platform::sdl {
namespace {

// DirectSound's playback rate range; outside it the pitch would be meaningless.
constexpr int kMinFrequency = 100;
constexpr int kMaxFrequency = 200000;

struct Sound {
    ALuint buffer = 0;
    ALuint source = 0;
    int rate = 0;       // the file's samples per second
    bool used = false;  // false: a freed handle, free for the next load
};

// The device and every loaded sound. Written by OpenSound, LoadSound and CloseSound.
struct SoundState {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<Sound> sounds;  // handle = index
};
SoundState audio;

// The context is made on a background thread while the window opens (it is the slow part of
// opening sound); every use of it waits for that first.
std::thread contextMaker;
ALCcontext* madeContext = nullptr;
// The browser has no threads here: its context (a Web Audio context, slow to make as well) is
// made at the first use instead, after the start picture is up.
bool contextDeferred = false;

void MakeContext(ALCdevice* device) {
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context != nullptr && alcMakeContextCurrent(context) == ALC_FALSE) {
        alcDestroyContext(context);
        context = nullptr;
    }
    madeContext = context;
}

void AwaitContext() {
    if (contextDeferred) {
        contextDeferred = false;
        MakeContext(audio.device);
    } else if (contextMaker.joinable()) {
        contextMaker.join();
    } else {
        return;
    }
    audio.context = madeContext;
    madeContext = nullptr;
    if (audio.context == nullptr) {
        alcCloseDevice(audio.device);
        audio = SoundState{};
        std::fprintf(stderr, "sabulor: warning: no sound (no sound context could be made)\n");
    }
}

const Sound* FindSound(int handle) {
    AwaitContext();
    if (audio.context == nullptr || handle < 0 || handle >= static_cast<int>(audio.sounds.size()) ||
        !audio.sounds[static_cast<size_t>(handle)].used) {
        return nullptr;
    }
    return &audio.sounds[static_cast<size_t>(handle)];
}

// Reads a WAV file as 16-bit samples of one or two channels; false when it cannot.
bool ReadWav(const std::string& path, std::vector<uint8_t>& samples, int* channels, int* rate) {
#ifdef SABULOR_WEB
    // The web build has no SDL: its own reader takes the PCM files the game ships.
    return web::ReadPcmWav(NativePath(path), samples, channels, rate);
#else
    SDL_AudioSpec wavFormat{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    std::string file;
    std::string why;
    if (!ReadFileBytes(NativePath(path), kMaxAssetFileBytes, file, why)) {
        SetLoadFailure(why);
        return false;
    }
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1,
                       &wavFormat, &data, &length) == nullptr) {
        SetLoadFailure(SDL_GetError());
        return false;
    }
    const int outChannels = wavFormat.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt{};
    int built = SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS,
                                  static_cast<Uint8>(outChannels), wavFormat.freq);
    if (built < 0 || wavFormat.freq <= 0) {
        SetLoadFailure("unsupported sound format");
        SDL_FreeWAV(data);
        return false;
    }
    cvt.len = static_cast<int>(length);
    samples.assign(static_cast<size_t>(length) * (cvt.len_mult > 0 ? cvt.len_mult : 1), 0);
    std::memcpy(samples.data(), data, length);
    SDL_FreeWAV(data);
    size_t bytes = length;
    if (built == 1) {
        cvt.buf = samples.data();
        if (SDL_ConvertAudio(&cvt) != 0) {
            SetLoadFailure(SDL_GetError());
            return false;
        }
        bytes = static_cast<size_t>(cvt.len_cvt);
    }
    const size_t frame = static_cast<size_t>(outChannels) * 2;
    samples.resize(bytes - bytes % frame);
    *channels = outChannels;
    *rate = wavFormat.freq;
    SetLoadFailure(samples.empty() ? "no samples" : "");
    return !samples.empty();
#endif
}

}  // namespace

void CloseSound() {
    AwaitContext();
    if (audio.context == nullptr) {
        return;
    }
    for (Sound& sound : audio.sounds) {
        if (!sound.used) {
            continue;
        }
        alSourceStop(sound.source);
        alDeleteSources(1, &sound.source);
        alDeleteBuffers(1, &sound.buffer);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(audio.context);
    alcCloseDevice(audio.device);
    audio = SoundState{};
}

}  // namespace platform::sdl

namespace platform {

using sdl::audio;

bool OpenSound() {
    if (audio.device != nullptr) {
        return true;
    }
    audio.device = alcOpenDevice(nullptr);
    if (audio.device == nullptr) {
        sdl::SetError("no sound device could be opened");
        return false;
    }
#ifdef SABULOR_WEB
    sdl::contextDeferred = true;
#else
    try {
        sdl::contextMaker = std::thread(sdl::MakeContext, audio.device);
    } catch (const std::system_error&) {
        sdl::MakeContext(audio.device);
        audio.context = sdl::madeContext;
        sdl::madeContext = nullptr;
    }
#endif
    if (!sdl::contextMaker.joinable() && !sdl::contextDeferred && audio.context == nullptr) {
        alcCloseDevice(audio.device);
        audio = sdl::SoundState{};
        sdl::SetError("no sound context could be made");
        return false;
    }
    return true;
}

int LoadSound(const std::string& path) {
    sdl::AwaitContext();
    if (audio.context == nullptr) {
        return kNoSound;
    }
    std::vector<uint8_t> samples;
    int channels = 0;
    int rate = 0;
    if (!sdl::ReadWav(path, samples, &channels, &rate)) {
        WarnAssetFailed(path, LastLoadFailure());
        return kNoSound;
    }
    sdl::Sound sound;
    alGetError();
    alGenBuffers(1, &sound.buffer);
    alBufferData(sound.buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 samples.data(), static_cast<ALsizei>(samples.size()), rate);
    alGenSources(1, &sound.source);
    alSourcei(sound.source, AL_BUFFER, static_cast<ALint>(sound.buffer));
    // Plain stereo playback: the source sits on the listener.
    alSourcei(sound.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(sound.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &sound.source);
        alDeleteBuffers(1, &sound.buffer);
        WarnAssetFailed(path, "the sound device refused it");
        return kNoSound;
    }
    sound.rate = rate;
    sound.used = true;
    for (size_t i = 0; i < audio.sounds.size(); ++i) {
        if (!audio.sounds[i].used) {
            audio.sounds[i] = sound;
            return static_cast<int>(i);
        }
    }
    audio.sounds.push_back(sound);
    return static_cast<int>(audio.sounds.size()) - 1;
}

void FreeSound(int handle) {
    const sdl::Sound* found = sdl::FindSound(handle);
    if (found == nullptr) {
        return;
    }
    sdl::Sound sound = *found;
    alSourceStop(sound.source);
    alSourcei(sound.source, AL_BUFFER, 0);  // lets go of its file or its queue
    alDeleteSources(1, &sound.source);
    alDeleteBuffers(1, &sound.buffer);
    audio.sounds[static_cast<size_t>(handle)] = sdl::Sound{};
}

void PlaySound(int handle, bool loop) {
    if (const sdl::Sound* sound = sdl::FindSound(handle)) {
        alSourceStop(sound->source);
        alSourceRewind(sound->source);
        alSourcei(sound->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(sound->source);
    }
}

void StopSound(int handle) {
    if (const sdl::Sound* sound = sdl::FindSound(handle)) {
        alSourceStop(sound->source);
        alSourceRewind(sound->source);
    }
}

void StopAllSounds() {
    for (size_t i = 0; i < audio.sounds.size(); ++i) {  // freed handles are passed over
        StopSound(static_cast<int>(i));
    }
}

// Loudness follows the square of the setting: gain = (volume / 100)^2, so equal steps of the
// menu bar sound roughly equally large.
void SetSoundVolume(int handle, int volume) {
    if (const sdl::Sound* sound = sdl::FindSound(handle)) {
        volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
        const float level = static_cast<float>(volume) / 100.0f;
        alSourcef(sound->source, AL_GAIN, level * level);
    }
}

void SetSoundFrequency(int handle, int hz) {
    if (const sdl::Sound* sound = sdl::FindSound(handle)) {
        hz = hz < sdl::kMinFrequency ? sdl::kMinFrequency
                                     : (hz > sdl::kMaxFrequency ? sdl::kMaxFrequency : hz);
        alSourcef(sound->source, AL_PITCH,
                  static_cast<float>(hz) / static_cast<float>(sound->rate));
    }
}

void QueueSound(int voiceHandle, int clipHandle) {
    const sdl::Sound* voice = sdl::FindSound(voiceHandle);
    const sdl::Sound* clip = sdl::FindSound(clipHandle);
    if (voice == nullptr || clip == nullptr) {
        return;
    }
    ALint state = 0;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        // Clips already played leave the queue.
        ALint processed = 0;
        alGetSourcei(voice->source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint done = 0;
            alSourceUnqueueBuffers(voice->source, 1, &done);
        }
    } else {
        // A stopped voice starts an empty queue (this also lets go of its own file, once), so
        // that nothing said before is said again.
        alSourceStop(voice->source);
        alSourcei(voice->source, AL_BUFFER, 0);
    }
    alSourceQueueBuffers(voice->source, 1, &clip->buffer);
    if (state != AL_PLAYING) {
        alSourcePlay(voice->source);
    }
}

}  // namespace platform
