/*
 * Owns the sound device and a ring of its buffers: CurrentBuffer is the one at currentIndex_,
 * NextBuffer is the one after it with wrap-around, and AdvanceBuffer moves play from one to the
 * other.
 */
#include "audio/DSOutputClass.h"

#include "audio/SdlSoundDevice.h"
#include "foundation/Exception.h"

namespace vorel {

DSOutputClass::~DSOutputClass() {
    // Buffers live on the device: free them first.
    ClearBuffers();
}

void DSOutputClass::CreateDevice(std::unique_ptr<SoundDevice> device) {
    // The buffers belong to the old device, so they are freed before it, and the old device is
    // released before another is opened.
    ClearBuffers();
    soundDevice_.reset();
    soundDevice_ = device ? std::move(device) : SdlSoundDevice::OpenDefault();
    if (!soundDevice_)
        throw Exception("Failed to create DirectSound device");
}

int DSOutputClass::SetFormat(const WaveFormatRecord& format) {
    return soundDevice_ ? soundDevice_->SetFormat(format) : DSBufferClass::kFailed;
}

void DSOutputClass::AddBuffer(const WaveFormatRecord& format, uint32_t bytes) {
    if (!soundDevice_)
        throw Exception("Create Buffer Error");
    buffers_.Add(std::make_unique<DSBufferClass>(*soundDevice_, format, bytes));
    // The newest buffer becomes the current one.
    currentIndex_ = buffers_.Count() - 1;
}

void DSOutputClass::ClearBuffers() {
    for (int32_t i = 0; i < buffers_.Count(); ++i)
        buffers_.At(i)->StopPlay();
    buffers_.Clear(true);
    currentIndex_ = 0;
}

void DSOutputClass::ResetBuffers() {
    for (int32_t i = 0; i < buffers_.Count(); ++i)
        buffers_.At(i)->ResetBuffer();
}

DSBufferClass* DSOutputClass::CurrentBuffer() const {
    const int index = currentIndex_;
    // Null when the index is past the end of the list, as after ClearBuffers empties it.
    return index < buffers_.Count() ? buffers_.At(index) : nullptr;
}

DSBufferClass* DSOutputClass::NextBuffer() const {
    if (buffers_.Count() == 0)
        return nullptr;
    return buffers_.At((currentIndex_ + 1) % buffers_.Count());
}

void DSOutputClass::AdvanceBuffer() {
    if (buffers_.Count() == 0)
        return;
    // Stop and start happen under one playback lock, so Render never sees the gap between them;
    // with two buffers, index 1 goes to 0.
    PlaybackLock lock(*soundDevice_);
    CurrentBuffer()->StopPlay();
    currentIndex_ = (currentIndex_ + 1) % buffers_.Count();
    CurrentBuffer()->StartPlay();
}

} // namespace vorel
