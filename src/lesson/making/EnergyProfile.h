#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorel {

// The short-time energy of a recording: the level of every 10 ms of the
// channels' mix in dB below full scale (digital silence counts as kFloorDb).
// Fed block by block while decoding, so an hour of audio costs a few
// megabytes, not its PCM.
class EnergyProfile {
public:
    static constexpr float kFloorDb = -100.0f;
    static constexpr int kFramesPerSecond = 100;

    EnergyProfile(int sampleRate, int channels);

    // Interleaved signed 16-bit samples; a partial sample frame is ignored.
    void Add(std::span<const int16_t> interleaved);
    // Closes the last partial 10 ms.
    void Finish();

    const std::vector<float>& Levels() const { return levels_; }
    size_t Frames() const { return levels_.size(); }
    // Start of 10-ms frame i in 100-ns units; Position(Frames()) is the end.
    int64_t Position(size_t frame) const;
    // The first frame starting at or after ticks (Frames() when none does).
    size_t FrameAtOrAfter(int64_t ticks) const;
    // The audio added, in 100-ns units.
    int64_t Duration() const;
    int SampleRate() const { return sampleRate_; }

private:
    void Close();

    int sampleRate_;
    int channels_;
    int64_t samplesPerFrame_;
    int64_t samples_ = 0; // sample frames added
    int64_t sum_ = 0;     // of the squared channel sums in the open frame (exact)
    int64_t inFrame_ = 0;
    std::vector<float> levels_;
};

} // namespace vorel
