#include "speaking/SdlCaptureDevice.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <SDL.h>

#include <algorithm>

namespace vorel {

namespace {

// Small blocks keep the position estimate close; 512 frames is about 11 ms.
constexpr Uint16 kCallbackFrames = 512;

} // namespace

SdlCaptureDevice::~SdlCaptureDevice() {
    Stop();
}

void SdlCaptureDevice::Start(int rate, Sink sink) {
    Stop();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw Exception(Local("没有找到麦克风（声音系统无法启动）"));
    initialised_ = true;
    // -1 means the driver cannot list its devices; the default may still open.
    if (SDL_GetNumAudioDevices(1) == 0) {
        Stop();
        throw Exception(Local("没有找到麦克风"));
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.channels = 1;
    wanted.format = AUDIO_S16SYS;
    wanted.samples = kCallbackFrames;
    wanted.callback = &SdlCaptureDevice::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    sink_ = std::move(sink);
    {
        std::lock_guard lock(clockMutex_);
        delivered_ = 0;
        lastDelivery_ = std::chrono::steady_clock::now();
    }
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    if (id == 0) {
        const std::string why = SDL_GetError();
        Stop();
        throw Exception(Local("无法打开麦克风（设备拒绝了录音）：") + why);
    }
    device_ = id;
    rate_ = rate;
    callbackFrames_ = obtained.samples;
    SDL_PauseAudioDevice(id, 0);
}

void SdlCaptureDevice::Stop() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (initialised_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }
    sink_ = nullptr;
}

int64_t SdlCaptureDevice::FramesNow() {
    std::lock_guard lock(clockMutex_);
    if (rate_ == 0)
        return delivered_;
    // Between two deliveries the microphone keeps hearing: move on with the
    // clock, but never past the next delivery.
    const auto since = std::chrono::steady_clock::now() - lastDelivery_;
    const auto frames =
        std::chrono::duration_cast<std::chrono::microseconds>(since).count() * rate_ / 1'000'000;
    return delivered_ + std::clamp<int64_t>(frames, 0, callbackFrames_);
}

namespace {

// The default device's name, or the first one's when the driver names no
// default.
std::string DefaultName(int capture) {
    std::string result = "default";
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, capture) == 0 && name) {
        result = name;
        SDL_free(name);
    } else if (SDL_GetNumAudioDevices(capture) > 0) {
        if (const char* first = SDL_GetAudioDeviceName(0, capture))
            result = first;
    }
    return result;
}

} // namespace

std::string SdlCaptureDevice::Name() {
    // The latency belongs to the pair: the speaker the click leaves and the
    // microphone that hears it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return "default";
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string name =
        std::string(driver ? driver : "?") + ": " + DefaultName(0) + " -> " + DefaultName(1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return name;
}

int64_t SdlCaptureDevice::ReportedLatencyFrames(int rate) {
    // SDL reports no hardware latency: count one output block of the
    // playback device and one capture block.
    return static_cast<int64_t>(1024 + std::max(callbackFrames_, 512)) * rate / 44100;
}

void SdlCaptureDevice::Callback(void* user, uint8_t* stream, int length) {
    auto* self = static_cast<SdlCaptureDevice*>(user);
    const auto count = static_cast<size_t>(length) / sizeof(int16_t);
    const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(stream), count);
    if (self->sink_)
        self->sink_(samples);
    std::lock_guard lock(self->clockMutex_);
    self->delivered_ += static_cast<int64_t>(count);
    self->lastDelivery_ = std::chrono::steady_clock::now();
}

} // namespace vorel
