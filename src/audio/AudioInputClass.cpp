/*
 * Wraps the subclass's open, read and reset calls in the recursive data lock, so that the worker's
 * reads and the main thread's calls never overlap. Init turns any open failure into an
 * EAuException and marks the input exhausted.
 */
#include "audio/AudioInputClass.h"

#include "audio/EAuException.h"
#include "foundation/Exception.h"

namespace vorel {

void AudioInputClass::Init() {
    std::lock_guard lock(dataLock_);
    // Cleared before opening so that a new run starts unexhausted; both catch blocks set it again
    // on failure.
    exhausted_.store(false);
    try {
        OpenForRun();
    } catch (const Exception& e) {
        exhausted_.store(true);
        throw EAuException(e.Message());
    } catch (const std::exception& e) {
        exhausted_.store(true);
        throw EAuException(e.what());
    }
}

void AudioInputClass::ResetLocked() {
    std::lock_guard lock(dataLock_);
    ResetInput();
}

void AudioInputClass::ReadData(const uint8_t*& data, uint32_t& bytes) {
    std::lock_guard lock(dataLock_);
    ReadRaw(data, bytes);
}

// busy_ is cleared even when the reset throws.
void AudioInputClass::CloseInput() {
    try {
        ResetLocked();
    } catch (...) {
        // Closing never fails; the input is marked closed below either way.
    }
    busy_.store(false);
}

} // namespace vorel
