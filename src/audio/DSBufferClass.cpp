/*
 * Wraps one device buffer. The constructor creates and zeroes it and takes its notify interface;
 * Fill copies data in and queues the block with its end event on the last byte; the play calls
 * start, resume or stop it. Pass marks map the byte offsets of the last fill to passes.
 */
#include "audio/DSBufferClass.h"

#include "foundation/Exception.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vorel {

DSBufferClass::DSBufferClass(SoundDevice& device, const WaveFormatRecord& format, uint32_t size) {
    soundBuffer_ = device.CreateBuffer(format, size);
    if (!soundBuffer_)
        throw Exception("Create Buffer Error");
    const std::span<uint8_t> whole = soundBuffer_->Lock(0, size);
    if (whole.empty())
        throw Exception("Buffer Lock Error");
    // Zeroed so that any part never filled plays as silence.
    std::fill(whole.begin(), whole.end(), uint8_t{0});
    if (!soundBuffer_->Unlock(whole))
        throw Exception("Buffer UnLock Error");
    notify_ = soundBuffer_->QueryNotify();
    if (!notify_)
        throw Exception("Get Buffer Notification Interface Error");
    bufferSize_ = size;
    state_ = BufferState::Empty;
}

DSBufferClass::~DSBufferClass() {
    if (soundBuffer_)
        soundBuffer_->Stop();
}

int DSBufferClass::Fill(std::span<const uint8_t> data, bool last) {
    // Data longer than the buffer is cut to the buffer's size; an empty fill gives notifyOffset_
    // -1, a block with no bytes to play.
    const auto count = static_cast<uint32_t>(std::min<std::size_t>(data.size(), bufferSize_));
    if (count > 0) {
        const std::span<uint8_t> region = soundBuffer_->Lock(0, count);
        if (region.empty())
            return kFailed;
        std::memcpy(region.data(), data.data(), count);
        soundBuffer_->Unlock(region);
    }
    state_ = last ? BufferState::Last : BufferState::Filled;
    notifyOffset_ = static_cast<int64_t>(count) - 1;
    // A signal left from the block's previous play must not end this one.
    endEvent_.Reset();
    soundBuffer_->Queue(notifyOffset_, &endEvent_);
    return kOk;
}

int DSBufferClass::StartPlay() {
    if (soundBuffer_->IsCarriedOn()) {
        // The device already went on into this block when the one before
        // ended; starting it over would repeat what was heard.
        soundBuffer_->Play();
        playing_ = true;
        return kOk;
    }
    // Not carried on: the block is rewound and its end notification re-armed with a cleared event
    // before it plays.
    if (!soundBuffer_->SetCurrentPosition(0))
        return kFailed;
    endEvent_.Reset();
    notify_->SetNotificationPosition(notifyOffset_, &endEvent_);
    if (!soundBuffer_->Play())
        return kFailed;
    playing_ = true;
    return kOk;
}

int DSBufferClass::ContinuePlay() {
    // Resumes from the current position without rewinding.
    if (!soundBuffer_->Play())
        return kFailed;
    playing_ = true;
    return kOk;
}

void DSBufferClass::StopPlay() {
    playing_ = false;
    soundBuffer_->Stop();
}

void DSBufferClass::SetPassMarks(std::span<const PassMark> marks) {
    passMarks_.assign(marks.begin(), marks.end());
}

int32_t DSBufferClass::PassAt(uint32_t offset) const {
    // upper_bound finds the first mark past offset, and the mark before it holds the pass. With
    // marks {0: 2, 800: 3}, offset 500 gives 2 and offset 800 gives 3; an offset before the first
    // mark takes that mark's pass.
    const auto after =
        std::upper_bound(passMarks_.begin(), passMarks_.end(), offset,
                         [](uint32_t value, const PassMark& mark) { return value < mark.Offset; });
    if (after == passMarks_.begin())
        return passMarks_.empty() ? 0 : passMarks_.front().Pass;
    return std::prev(after)->Pass;
}

void DSBufferClass::ResetBuffer() {
    StopPlay();
    // Discard also drops the queued and carried-on state, so the device will not hand over to this
    // block.
    soundBuffer_->Discard();
    state_ = BufferState::Empty;
}

} // namespace vorel
