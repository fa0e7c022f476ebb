#pragma once

#include "speaking/CaptureDevice.h"
#include "speaking/PcmInput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorel {

class AudioOutputClass;

// Plays an input on the output while the microphone listens, and keeps the
// frames heard from skip frames after the output started on, wanted of them.
// Positions are counted on the capture device's own clock, so the output's
// start is known in microphone frames.
class CaptureRun {
public:
    CaptureRun(CaptureDevice& device, AudioOutputClass& output);
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;
    ~CaptureRun();

    // Starts the microphone; input (not owned, must outlive the run) plays
    // once the microphone delivered its first frames, so that its clock runs
    // when the output's start is read off it. complete is queued to the main
    // thread once the wanted frames are in; failed (local text) when the
    // output refuses the input. Raises Exception when the microphone cannot
    // start; nothing plays then.
    void Start(PcmInput& input, int rate, int64_t skip, int64_t wanted,
               std::function<void()> complete, std::function<void(std::string)> failed);
    // Stops the microphone (and the output when stopOutput) and hands over
    // what was kept, at most wanted frames.
    std::vector<int16_t> Finish(bool stopOutput);
    bool Running() const { return running_; }
    // Frames heard since the output started (for progress).
    int64_t HeardSinceStart() const;
    // The microphone has not delivered anything yet, so nothing plays.
    bool WaitingForMicrophone() const { return running_ && !outputStarted_; }

private:
    void Accept(std::span<const int16_t> samples);
    void StartOutput();

    CaptureDevice& device_;
    AudioOutputClass& output_;
    bool running_ = false;
    mutable std::mutex mutex_;
    std::vector<int16_t> heard_;
    std::atomic<int64_t> startFrame_{-1};
    int64_t skip_ = 0;
    int64_t wanted_ = 0;
    bool completed_ = false;
    std::function<void()> complete_;
    std::function<void(std::string)> failed_;
    PcmInput* input_ = nullptr;
    bool outputStarted_ = false;
    bool heardFirst_ = false;
    std::shared_ptr<std::atomic<bool>> alive_;
};

} // namespace vorel
