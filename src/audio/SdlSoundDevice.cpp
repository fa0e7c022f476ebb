/*
 * Opens SDL2's default audio output and reopens it whenever SetFormat asks for a new format,
 * falling back to 44.1 kHz stereo 16-bit when the requested format cannot be opened. Playback
 * starts as soon as a device opens, and Callback forwards each buffer SDL asks for to Render, with
 * this object as the user data.
 */
#include "audio/SdlSoundDevice.h"

#include "foundation/Exception.h"

#include <SDL.h>

namespace vorel {

namespace {

constexpr int kCallbackFrames = 1024;
constexpr int kProbeRate = 44100;
constexpr int kProbeChannels = 2;

} // namespace

std::unique_ptr<SdlSoundDevice> SdlSoundDevice::OpenDefault() {
    auto device = std::make_unique<SdlSoundDevice>();
    // SDL's default resampler drifts; the hint only counts before SDL_Init.
    SDL_SetHint(SDL_HINT_AUDIO_RESAMPLING_MODE, "medium");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw Exception("Failed to create DirectSound device");
    // Set before the probe open, so when that open fails and the exception unwinds, the destructor
    // still quits the audio subsystem.
    device->initialised_ = true;
    if (!device->Open(kProbeRate, kProbeChannels, 16))
        throw Exception("Failed to create DirectSound device");
    return device;
}

SdlSoundDevice::~SdlSoundDevice() {
    Close();
    if (initialised_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundDevice::Open(int sampleRate, int channels, int bitsPerSample) {
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.channels = static_cast<Uint8>(channels);
    // Any depth other than 8 opens as signed 16-bit in native order. Because no changes are
    // allowed, SDL converts to the hardware's format, so obtained is never read.
    wanted.format = bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    wanted.samples = kCallbackFrames;
    wanted.callback = &SdlSoundDevice::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0)
        return false;
    device_ = id;
    // Unpauses at once, so Callback may run from here on.
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void SdlSoundDevice::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
}

int SdlSoundDevice::SetFormat(const WaveFormatRecord& format) {
    const bool supported = (format.BitsPerSample == 8 || format.BitsPerSample == 16) &&
                           format.Channels > 0 && format.Channels <= 8 &&
                           format.SamplesPerSec > 0 && format.SamplesPerSec <= 384000;
    // A rejected format returns before Close, leaving the current device open.
    if (!supported)
        return -1;
    Close();
    if (Open(static_cast<int>(format.SamplesPerSec), format.Channels, format.BitsPerSample))
        return 0;
    // Keep a working device rather than none.
    Open(kProbeRate, kProbeChannels, 16);
    // Returns -1 even when the fallback opens, because the requested format is not the one
    // playing.
    return -1;
}

void SdlSoundDevice::LockPlayback() {
    // Without an open device there is nothing to hold back, so both calls do nothing.
    if (device_ != 0)
        SDL_LockAudioDevice(device_);
}

void SdlSoundDevice::UnlockPlayback() {
    if (device_ != 0)
        SDL_UnlockAudioDevice(device_);
}

void SdlSoundDevice::Callback(void* user, uint8_t* stream, int length) {
    // SDL holds the device lock around this call.
    static_cast<SdlSoundDevice*>(user)->Render(stream, static_cast<uint32_t>(length));
}

} // namespace vorel
