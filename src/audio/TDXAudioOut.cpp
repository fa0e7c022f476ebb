#include "audio/TDXAudioOut.h"

#include "audio/AudioInputClass.h"
#include "audio/EAuException.h"
#include "audio/TAuThread.h"
#include "foundation/TextCodec.h"

#include <cstring>

namespace vorel {

TDXAudioOut::TDXAudioOut() : device_(std::make_unique<DSOutputClass>()) {}

TDXAudioOut::~TDXAudioOut() {
    // The worker uses the buffers: end it before they go.
    ShutDown();
}

void TDXAudioOut::CreateDevice() {
    device_->CreateDevice();
}

void TDXAudioOut::CreateDevice(std::unique_ptr<SoundDevice> device) {
    device_->CreateDevice(std::move(device));
}

void TDXAudioOut::SetInput(AudioInputClass* input) {
    AudioOutputClass::SetInput(input);
    if (!input) {
        device_->ClearBuffers();
        staging_ = {};
        bufferBytes_ = 0;
        return;
    }
    input->Init();
    try {
        channels_ = input->GetChannels();
        sampleRate_ = input->GetSampleRate();
        bitsPerSample_ = input->GetBitsPerSample();
        bufferBytes_ = static_cast<uint32_t>(input->FrameSize()) * bufferFrames_;
        staging_.assign(bufferBytes_, 0);
        format_ = WaveFormatRecord::Build(channels_, sampleRate_, bitsPerSample_);
        device_->ClearBuffers();
        // A device left at another format would play the lesson at the wrong
        // speed, or not at all: refuse the input instead.
        if (device_->SetFormat(format_) != 0)
            throw EAuException(Local("声音设备不支持此音频格式"));
        device_->AddBuffer(format_, bufferBytes_);
        device_->AddBuffer(format_, bufferBytes_);
    } catch (...) {
        // Leave the input closed, and the output without it.
        input->ResetLocked();
        AudioOutputClass::SetInput(nullptr);
        device_->ClearBuffers();
        staging_ = {};
        bufferBytes_ = 0;
        throw;
    }
    inputEnded_ = false;
    input->ResetLocked();
}

void TDXAudioOut::PrepareRun() {
    device_->ResetBuffers();
    Input()->Init();
}

void TDXAudioOut::FinishRun() {
    if (Input())
        Input()->ResetLocked();
}

uint32_t TDXAudioOut::PullInput(uint32_t limit) {
    limit = std::min(limit, bufferBytes_);
    uint32_t total = 0;
    uint32_t got = limit;
    stagingMarks_.clear();
    while (total < limit && got != 0) {
        got = limit - total;
        const uint8_t* data = nullptr;
        Input()->ReadData(data, got);
        got = std::min(got, limit - total);
        if (got != 0 && data) {
            std::memcpy(staging_.data() + total, data, got);
            const int32_t pass = Input()->PassOfLastRead();
            if (stagingMarks_.empty() || stagingMarks_.back().Pass != pass)
                stagingMarks_.push_back(PassMark{total, pass});
        }
        total += got;
    }
    inputEnded_ = got == 0;
    return total;
}

bool TDXAudioOut::PumpStep(bool abort) {
    DSBufferClass* current = device_->CurrentBuffer();
    if (abort) {
        std::lock_guard lock(stepMutex_);
        if (current)
            current->StopPlay();
        return false;
    }
    if (!current)
        return false;
    if (current->State() == BufferState::Empty) {
        std::lock_guard lock(stepMutex_);
        FirstStep(*current);
        return true;
    }
    // Looked at while waiting, so that the pass shown follows the device
    // within one wait.
    ReportPass(HeardPass());
    // Wait for the end of the playing block instead of spinning; the signal
    // is only taken once it is sure to be acted on.
    if (!current->EndEvent().WaitUntilSet(kEndWait))
        return true;
    std::lock_guard lock(stepMutex_);
    if (Worker()->PauseRequested || !current->EndEvent().TryWait())
        return true;
    return AfterBufferEnd(*current);
}

void TDXAudioOut::FirstStep(DSBufferClass& current) {
    const uint32_t first = PullInput(Input()->FirstBlockBytes(bufferBytes_));
    FillFromStaging(current, first);
    current.StartPlay();
    ReportPass(HeardPass());
    if (!inputEnded_)
        FillFromStaging(*device_->NextBuffer(), PullInput());
}

void TDXAudioOut::FillFromStaging(DSBufferClass& buffer, uint32_t count) {
    buffer.Fill({staging_.data(), count}, inputEnded_);
    buffer.SetPassMarks(stagingMarks_);
}

int32_t TDXAudioOut::HeardPass() {
    DSBufferClass* current = device_->CurrentBuffer();
    DSBufferClass* next = device_->NextBuffer();
    if (!current)
        return 0;
    // The device goes on into the next block by itself before this thread
    // advances to it.
    if (next && next != current && next->State() != BufferState::Empty &&
        next->Sound().IsCarriedOn()) {
        if (const uint32_t at = next->Sound().CurrentPosition(); at > 0)
            return next->PassAt(at - 1);
    }
    const uint32_t at = current->Sound().CurrentPosition();
    return current->PassAt(at > 0 ? at - 1 : 0);
}

bool TDXAudioOut::AfterBufferEnd(DSBufferClass& finished) {
    if (finished.State() != BufferState::Filled) {
        finished.StopPlay();
        return false;
    }
    device_->AdvanceBuffer();
    if (device_->CurrentBuffer()->State() == BufferState::Filled)
        FillFromStaging(*device_->NextBuffer(), PullInput());
    return true;
}

void TDXAudioOut::Pause() {
    if (!Input())
        throw EAuException("Input is not assigned.");
    {
        std::lock_guard lock(stepMutex_);
        DSBufferClass* current = device_->CurrentBuffer();
        if (!current || !current->Playing())
            return;
        current->StopPlay();
        // Set under the step lock so that the worker cannot move on to the
        // next block between the stop and the handshake.
        Worker()->PauseRequested = true;
    }
    AudioOutputClass::Pause();
}

void TDXAudioOut::Resume() {
    {
        std::lock_guard lock(stepMutex_);
        DSBufferClass* current = device_->CurrentBuffer();
        if (!current || current->State() == BufferState::Empty || current->Playing())
            return;
        current->ContinuePlay();
    }
    AudioOutputClass::Resume();
}

} // namespace vorel
