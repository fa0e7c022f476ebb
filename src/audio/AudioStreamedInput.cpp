/*
 * Feeds the output from a decoded range, pass after pass: ReadData goes through the practice stage
 * when one is set and through ReadPlain otherwise, and AdvancePass rewinds the decoder for each
 * further pass until the loop count is used up. Settings sit under their own mutex, while the
 * stage and the reading share the data lock.
 */
#include "audio/AudioStreamedInput.h"

#include "audio/PracticeStage.h"

#include <algorithm>
#include <mutex>

namespace vorel {

void AudioStreamedInput::SetPracticeStage(PracticeStage* stage) {
    std::lock_guard lock(DataLock());
    practice_ = stage;
}

void AudioStreamedInput::SetPractice(const PracticeSettings& settings) {
    // Normalized before any lock is taken; the settings mutex is released before the data lock is
    // taken, so here the two are never held at once.
    const PracticeSettings normalized = settings.Normalized();
    {
        std::lock_guard lock(settingsMutex_);
        settings_ = normalized;
        loopCount_ = normalized.LoopCount;
    }
    std::lock_guard lock(DataLock());
    if (practice_)
        practice_->SetSettings(normalized);
}

PracticeSettings AudioStreamedInput::Practice() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

uint32_t AudioStreamedInput::FirstBlockBytes(uint32_t blockBytes) {
    std::lock_guard lock(DataLock());
    if (!practice_)
        return blockBytes;
    return practice_->FirstBlockBytes(blockBytes, FrameSize());
}

void AudioStreamedInput::BeginPasses() {
    loopsLeft_ = loopCount_.load();
    passIndex_ = 0;
    if (practice_)
        practice_->Restart();
}

void AudioStreamedInput::ReadData(const uint8_t*& data, uint32_t& bytes) {
    std::lock_guard lock(DataLock());
    if (practice_)
        practice_->Read(*this, data, bytes);
    else
        ReadPlain(data, bytes);
}

void AudioStreamedInput::ReadPlain(const uint8_t*& data, uint32_t& bytes) {
    const uint32_t wanted = bytes;
    if (Exhausted()) {
        data = nullptr;
        bytes = 0;
        return;
    }
    ReadRaw(data, bytes);
    // A pass that yields no bytes has ended: when another pass is due, the read is repeated from
    // its start with the original request size, since ReadRaw left bytes at 0.
    if (bytes != 0 || !AdvancePass())
        return;
    bytes = wanted;
    ReadRaw(data, bytes);
    // An empty range gives 0 again, so the input is marked exhausted and reading stops here.
    if (bytes == 0)
        SetExhausted(true);
}

bool AudioStreamedInput::SetFollowing(int64_t ticks) {
    const int64_t end = EndTime.load();
    // Example: EndTime 5 s, duration 6 s and ticks 3 s give the range [5 s, 6 s); EndTime 0 plays
    // to the source's end, so nothing follows it.
    if (end <= 0 || end >= duration_ || ticks <= 0)
        return false;
    return SetRange(end, std::min(end + ticks, duration_));
}

bool AudioStreamedInput::AdvancePass() {
    // Set first so that the last pass leaves the input exhausted. With LoopCount 2 the first end
    // drops loopsLeft_ to 1 and repeats, and the second drops it to 0 and stops; LoopCount 0
    // always repeats.
    SetExhausted(true);
    --loopsLeft_;
    const bool repeat = loopCount_.load() == 0 || loopsLeft_ > 0;
    if (!repeat)
        return false;
    // Repeat the range without the output noticing.
    SetExhausted(false);
    ++passIndex_;
    if (seekable_) {
        SetRange(StartTime.load(), EndTime.load());
    } else {
        ResetLocked();
        Init();
    }
    return true;
}

} // namespace vorel
