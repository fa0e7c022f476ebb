#include "audio/AudioStreamedInput.h"

#include <mutex>

namespace vorel {

void AudioStreamedInput::ReadData(const uint8_t*& data, uint32_t& bytes) {
    std::lock_guard lock(DataLock());
    const uint32_t wanted = bytes;
    if (Exhausted()) {
        data = nullptr;
        bytes = 0;
        return;
    }
    ReadRaw(data, bytes);
    if (bytes != 0)
        return;
    SetExhausted(true);
    --loopsLeft_;
    const bool repeat = LoopCount.load() == 0 || loopsLeft_ > 0;
    if (!repeat)
        return;
    // Repeat the range without the output noticing.
    SetExhausted(false);
    if (seekable_) {
        SetRange(StartTime.load(), EndTime.load());
    } else {
        ResetLocked();
        Init();
    }
    bytes = wanted;
    ReadRaw(data, bytes);
    if (bytes == 0)
        SetExhausted(true);
}

} // namespace vorel
