/*
 * Feeds clips to the audio output in order, under the data lock. SetClips takes the format from
 * the first clip, and OpenForRun rewinds the pass, clip and byte position. ReadRaw hands out
 * pointers into the clips' own sample buffers until every pass has played, then marks the input
 * exhausted.
 */
#include "speaking/PcmInput.h"

#include "audio/EAuException.h"

#include <algorithm>
#include <mutex>

namespace vorel {

void PcmInput::SetClips(std::vector<PcmClip> clips, int passes) {
    std::lock_guard lock(DataLock());
    clips_ = std::move(clips);
    // A passes value below 1 plays once. An empty list gives rate 0, which OpenForRun refuses.
    passes_ = std::max(passes, 1);
    rate_ = clips_.empty() ? 0 : clips_.front().Rate;
    channels_ = clips_.empty() ? 1 : clips_.front().Channels;
    SetFrameSize(static_cast<uint16_t>(2 * channels_));
}

void PcmInput::OpenForRun() {
    std::lock_guard lock(DataLock());
    if (rate_ <= 0)
        throw EAuException("Input is not assigned");
    SetBusy(true);
    pass_ = 0;
    clip_ = 0;
    byteOffset_ = 0;
}

void PcmInput::ReadRaw(const uint8_t*& data, uint32_t& bytes) {
    std::lock_guard lock(DataLock());
    // Empty clips and finished passes are stepped over without returning a zero-byte read.
    while (pass_ < passes_) {
        if (clip_ >= clips_.size()) {
            ++pass_;
            clip_ = 0;
            continue;
        }
        const PcmClip& clip = clips_[clip_];
        const size_t size = clip.Samples.size() * sizeof(int16_t);
        if (byteOffset_ >= size) {
            ++clip_;
            byteOffset_ = 0;
            continue;
        }
        // Hands out at most the bytes asked for and never crosses a clip's end.
        const auto take = static_cast<uint32_t>(std::min<size_t>(bytes, size - byteOffset_));
        data = reinterpret_cast<const uint8_t*>(clip.Samples.data()) + byteOffset_;
        bytes = take;
        byteOffset_ += take;
        return;
    }
    SetExhausted(true);
    data = nullptr;
    bytes = 0;
}

} // namespace vorel
