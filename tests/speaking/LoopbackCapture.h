#pragma once

#include "RecordingSoundDevice.h"
#include "speaking/CaptureDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorel::test {

// A microphone that hears the recording sound device: what the device played
// (silence included), delayFrames late and averaged to mono, plus an
// optional voice starting VoiceAt frames after Start. It moves on only when
// Pump is called after the device's clock moved, so a test controls every
// frame of both.
class LoopbackCapture : public CaptureDevice {
public:
    LoopbackCapture(RecordingSoundDevice& speaker, int speakerChannels, int64_t delayFrames)
        : speaker_(speaker), channels_(speakerChannels), delay_(delayFrames) {}

    void Start(int rate, Sink sink) override;
    void Stop() override;
    int64_t FramesNow() override { return delivered_; }
    std::string Name() override { return "loopback"; }
    int64_t ReportedLatencyFrames(int) override { return ReportedLatency; }

    // Hands the sink every frame the device's clock passed since the last
    // call. Call it on the test's thread, as the capture thread.
    void Pump();
    bool Running() const { return static_cast<bool>(sink_); }

    // Settings a test changes before Start.
    bool Refuse = false;
    double SpeakerGain = 1.0;
    std::vector<int16_t> Voice;
    int64_t VoiceAt = 0;
    int64_t ReportedLatency = 0;
    // Above 0: hands over whole blocks of this many frames only, as a sound
    // card does, and knows its position only to the last block.
    int64_t BlockFrames = 0;
    int Starts = 0;

private:
    std::vector<int16_t> SpeakerTimeline() const;

    RecordingSoundDevice& speaker_;
    int channels_;
    int64_t delay_;
    Sink sink_;
    int64_t startFrame_ = 0;
    int64_t delivered_ = 0;
};

} // namespace vorel::test
