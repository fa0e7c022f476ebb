#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace vorel {

// Changes the tempo of 16-bit interleaved PCM without changing its pitch
// (SoundTouch). One pass at a time: Begin, Put the pass's samples as they
// come, Receive what is ready, Flush at the end of the pass.
class TempoStage {
public:
    TempoStage();
    ~TempoStage();
    TempoStage(const TempoStage&) = delete;
    TempoStage& operator=(const TempoStage&) = delete;

    // Starts a pass: forgets everything of the previous one.
    void Begin(int sampleRate, int channels, int32_t tempoPercent);
    void Put(std::span<const int16_t> samples);
    // Pushes out what the stretcher still holds; call once after the last Put.
    void Flush();
    // Appends at most maxFrames ready frames to out; returns the frames moved.
    int64_t Receive(std::vector<int16_t>& out, int64_t maxFrames);

private:
    std::unique_ptr<soundtouch::SoundTouch> touch_;
    std::vector<float> scratch_;
    int sampleRate_ = 0;
    int channels_ = 0;
};

} // namespace vorel
