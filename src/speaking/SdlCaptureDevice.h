#pragma once

#include "speaking/CaptureDevice.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace vorel {

// The default microphone through SDL2 (SDL_OpenAudioDevice with iscapture).
// SDL converts the hardware's format and rate to the requested mono S16.
class SdlCaptureDevice : public CaptureDevice {
public:
    SdlCaptureDevice() = default;
    SdlCaptureDevice(const SdlCaptureDevice&) = delete;
    SdlCaptureDevice& operator=(const SdlCaptureDevice&) = delete;
    ~SdlCaptureDevice() override;

    void Start(int rate, Sink sink) override;
    void Stop() override;
    int64_t FramesNow() override;
    std::string Name() override;
    int64_t ReportedLatencyFrames(int rate) override;

private:
    static void Callback(void* user, uint8_t* stream, int length);

    uint32_t device_ = 0;
    bool initialised_ = false;
    int rate_ = 0;
    int callbackFrames_ = 0;
    Sink sink_;
    std::mutex clockMutex_;
    int64_t delivered_ = 0;
    std::chrono::steady_clock::time_point lastDelivery_{};
};

} // namespace vorel
