#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vorel {

// A microphone: mono 16-bit PCM at the rate it was opened with, handed to a
// sink on the device's own thread. The program's is SdlCaptureDevice; tests
// feed known signals through doubles.
class CaptureDevice {
public:
    using Sink = std::function<void(std::span<const int16_t> samples)>;

    virtual ~CaptureDevice() = default;

    // Starts capturing at rate into sink. Raises Exception with a sentence
    // the learner can act on (no microphone, device refused).
    virtual void Start(int rate, Sink sink) = 0;
    // Stops and closes; no sink call runs after it returns. Not from the sink.
    virtual void Stop() = 0;
    // Frames delivered to the sink since Start, best estimate for this very
    // moment (between two deliveries it moves on with the clock).
    virtual int64_t FramesNow() = 0;
    // Names the device (with the speaker it hears), so a latency measured
    // on it is kept for it.
    virtual std::string Name() = 0;
    // The output-to-input latency the device reports in frames at rate, used
    // when a measurement finds no click.
    virtual int64_t ReportedLatencyFrames(int rate) = 0;
};

} // namespace vorel
