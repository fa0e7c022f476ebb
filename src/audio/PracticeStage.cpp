#include "audio/PracticeStage.h"

#include "audio/AudioStreamedInput.h"

#include <algorithm>
#include <cstring>

namespace vorel {

namespace {

constexpr uint32_t kRawChunkBytes = 16384;
constexpr std::size_t kSilenceBytes = 16384;
// Audio after the range given to the stretcher so that a pass ends whole.
constexpr int64_t kFollowMs = 200;
// First block of a stretched run: stretching costs several times what
// decoding does, and the next block is made while this one plays.
constexpr uint32_t kFirstBlockFrames = 8192;

} // namespace

void PracticeStage::SetSettings(const PracticeSettings& settings) {
    std::lock_guard lock(settingsMutex_);
    settings_ = settings.Normalized();
}

PracticeSettings PracticeStage::Settings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

uint32_t PracticeStage::FirstBlockBytes(uint32_t blockBytes, uint32_t frameBytes) const {
    if (frameBytes == 0 || Settings().TempoForPass(0) == 100)
        return blockBytes;
    return std::min(blockBytes, kFirstBlockFrames * frameBytes);
}

void PracticeStage::Restart() {
    phase_ = Phase::Start;
    pending_.clear();
    pendingOffset_ = 0;
    carry_.clear();
}

void PracticeStage::Read(AudioStreamedInput& input, const uint8_t*& data, uint32_t& bytes) {
    const uint32_t wanted = bytes;
    if (wanted == 0) {
        data = nullptr;
        return;
    }
    for (;;) {
        bytes = wanted;
        if (Step(input, data, bytes))
            return;
    }
}

// One move of the pass machine; true when data (or the end of the run's
// data) is handed out.
bool PracticeStage::Step(AudioStreamedInput& input, const uint8_t*& data, uint32_t& bytes) {
    switch (phase_) {
    case Phase::Start:
        if (input.Exhausted()) {
            phase_ = Phase::Done;
            return false;
        }
        BeginPass(input);
        return false;
    case Phase::Plain:
        return ReadPlainPass(input, data, bytes);
    case Phase::Stretch:
        if (HandOutPending(data, bytes))
            return true;
        FeedStretch(input, bytes);
        return false;
    case Phase::Drain:
        if (HandOutPending(data, bytes))
            return true;
        EndPass(emittedFrames_);
        return false;
    case Phase::Pause:
        if (pauseBytesLeft_ > 0) {
            HandOutSilence(data, bytes);
            return true;
        }
        phase_ = input.AdvancePass() ? Phase::Start : Phase::Done;
        return false;
    case Phase::Done:
        break;
    }
    data = nullptr;
    bytes = 0;
    return true;
}

void PracticeStage::BeginPass(AudioStreamedInput& input) {
    {
        std::lock_guard lock(settingsMutex_);
        pass_ = settings_;
    }
    sampleRate_ = input.GetSampleRate();
    frameBytes_ = input.FrameSize();
    const int channels = input.GetChannels();
    // Only 16-bit PCM is shaped; anything else plays as decoded.
    const bool shapeable = input.GetBitsPerSample() == 16 && channels > 0 && sampleRate_ > 0 &&
                           frameBytes_ == 2 * static_cast<uint32_t>(channels);
    if (!shapeable)
        pass_ = PracticeSettings{};
    tempoPercent_ = pass_.TempoForPass(input.PassIndex());
    sourceFrames_ = 0;
    plainBytes_ = 0;
    emittedFrames_ = 0;
    pending_.clear();
    pendingOffset_ = 0;
    carry_.clear();
    if (tempoPercent_ == 100) {
        phase_ = Phase::Plain;
        return;
    }
    tempo_.Begin(sampleRate_, channels, tempoPercent_);
    phase_ = Phase::Stretch;
}

bool PracticeStage::ReadPlainPass(AudioStreamedInput& input, const uint8_t*& data,
                                  uint32_t& bytes) {
    input.ReadPassRaw(data, bytes);
    if (bytes != 0) {
        plainBytes_ += bytes;
        return true;
    }
    sourceFrames_ = frameBytes_ == 0 ? 0 : plainBytes_ / frameBytes_;
    EndPass(sourceFrames_);
    return false;
}

void PracticeStage::FeedStretch(AudioStreamedInput& input, uint32_t wanted) {
    const uint8_t* raw = nullptr;
    uint32_t got = std::min(std::max(wanted, frameBytes_), kRawChunkBytes);
    input.ReadPassRaw(raw, got);
    if (got == 0) {
        FinishStretch(input);
        return;
    }
    sourceFrames_ += PutWholeFrames(raw, got);
    // Never more than the pass can have so far, so that the cut at its end
    // only ever removes frames not yet handed out.
    MovePending(sourceFrames_ * 100 / tempoPercent_ - emittedFrames_);
}

// The stretcher blends the last tens of milliseconds of what it was given
// with what comes next: give it the audio that follows the range (silence at
// the end of the recording), push its tail out, and cut the pass to its exact
// length.
void PracticeStage::FinishStretch(AudioStreamedInput& input) {
    const int64_t expected = PracticeSettings::StretchedFrames(sourceFrames_, tempoPercent_);
    const int64_t followFrames = int64_t{sampleRate_} * kFollowMs / 1000;
    carry_.clear();
    int64_t fed = 0;
    if (input.SetFollowing(kFollowMs * (AudioStreamedInput::kTicksPerSecond / 1000))) {
        for (;;) {
            const uint8_t* raw = nullptr;
            uint32_t got = kRawChunkBytes;
            input.ReadPassRaw(raw, got);
            if (got == 0)
                break;
            fed += PutWholeFrames(raw, got);
        }
    }
    if (fed < followFrames) {
        samples_.assign(static_cast<std::size_t>(followFrames - fed) * (frameBytes_ / 2), 0);
        tempo_.Put(samples_);
    }
    tempo_.Flush();
    MovePending(expected - emittedFrames_);
    const auto channels = static_cast<std::size_t>(frameBytes_ / 2);
    pending_.resize(pending_.size() +
                    static_cast<std::size_t>(expected - emittedFrames_) * channels);
    emittedFrames_ = expected;
    phase_ = Phase::Drain;
}

int64_t PracticeStage::PutWholeFrames(const uint8_t* raw, uint32_t bytes) {
    carry_.insert(carry_.end(), raw, raw + bytes);
    const std::size_t whole = carry_.size() / frameBytes_ * frameBytes_;
    samples_.resize(whole / 2);
    std::memcpy(samples_.data(), carry_.data(), whole);
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(whole));
    tempo_.Put(samples_);
    return static_cast<int64_t>(whole / frameBytes_);
}

void PracticeStage::EndPass(int64_t playedFrames) {
    if (sourceFrames_ == 0 && plainBytes_ == 0) {
        // A pass that yields nothing ends the run's data, as without practice.
        phase_ = Phase::Done;
        return;
    }
    pauseBytesLeft_ = pass_.PauseFrames(playedFrames, sampleRate_) * frameBytes_;
    phase_ = Phase::Pause;
}

void PracticeStage::MovePending(int64_t maxFrames) {
    if (pendingOffset_ == pending_.size() * sizeof(int16_t)) {
        pending_.clear();
        pendingOffset_ = 0;
    }
    if (maxFrames > 0)
        emittedFrames_ += tempo_.Receive(pending_, maxFrames);
}

bool PracticeStage::HandOutPending(const uint8_t*& data, uint32_t& bytes) {
    const std::size_t total = pending_.size() * sizeof(int16_t);
    if (pendingOffset_ >= total || bytes == 0)
        return false;
    const std::size_t count = std::min<std::size_t>(bytes, total - pendingOffset_);
    data = reinterpret_cast<const uint8_t*>(pending_.data()) + pendingOffset_;
    bytes = static_cast<uint32_t>(count);
    pendingOffset_ += count;
    return true;
}

void PracticeStage::HandOutSilence(const uint8_t*& data, uint32_t& bytes) {
    if (silence_.empty())
        silence_.assign(kSilenceBytes, 0);
    const int64_t count = std::min(
        {static_cast<int64_t>(bytes), pauseBytesLeft_, static_cast<int64_t>(kSilenceBytes)});
    data = silence_.data();
    bytes = static_cast<uint32_t>(count);
    pauseBytesLeft_ -= count;
}

} // namespace vorel
