/*
 * Feeds PCM decoded from a stream to the output, between StartTime and EndTime. OpenForRun marks
 * the input busy, then either opens the decoder or rewinds the one already open, clamps EndTime
 * and passes the range to the decoder. ReadRaw then serves decoded data, and SetStream or
 * CloseSource close the decoder under the same DataLock.
 */
#include "audio/TWMIn.h"

#include "audio/EAuException.h"
#include "foundation/TextCodec.h"
#include "media/DecoderChoice.h"

#include <mutex>

namespace vorel {

TWMIn::~TWMIn() {
    CloseSource();
}

void TWMIn::ResetInput() {
    StartTime = 0;
    EndTime = 0;
    SetBusy(false);
}

void TWMIn::ReadRaw(const uint8_t*& data, uint32_t& bytes) {
    if (!decoder_) {
        data = nullptr;
        bytes = 0;
        return;
    }
    decoder_->Read(data, bytes);
}

int64_t TWMIn::GetTotalTime() {
    if (!Opened() || GetSampleRate() == 0 || GetChannels() == 0 || GetBitsPerSample() == 0)
        return 0;
    // Duration is counted in ticks of 10^-7 s, so dividing by 10,000 gives milliseconds:
    // 25,000,000 ticks give 2500.
    return Duration() / 10'000;
}

void TWMIn::OpenSource() {
    std::lock_guard lock(DataLock());
    if (Opened())
        return;
    if (!Stream())
        throw EAuException("File name is not assigned");
    std::unique_ptr<Decoder> decoder = DecoderChoice::Open(*Stream());
    // A stream that cannot be decoded leaves Opened false; OpenForRun turns that into an
    // exception.
    if (!decoder)
        return;
    decoder_ = std::move(decoder);
    SetDuration(decoder_->Duration());
    SetFrameSize(static_cast<uint16_t>(decoder_->Format().FrameBytes()));
    SetSeekable(true);
    opened_ = true;
}

void TWMIn::OpenForRun() {
    std::lock_guard lock(DataLock());
    if (Busy())
        throw EAuException("The component is Busy");
    if (!Stream())
        throw EAuException("The file name is not assigned");
    SetBusy(true);
    BeginPasses();
    if (!Opened())
        OpenSource();
    else
        RewindReader();
    if (!Opened()) {
        SetBusy(false);
        throw EAuException(Local("无法解码音频数据"));
    }
    // An end before the start falls back to 0, which means the whole rest of the source; an end
    // past the source is cut to its duration.
    if (EndTime < StartTime)
        EndTime = 0;
    else if (EndTime > Duration())
        EndTime = Duration();
    SetRange(StartTime, EndTime);
}

bool TWMIn::SetRange(int64_t start, int64_t end) {
    if (!Busy())
        return false;
    if (!decoder_)
        return true;
    // At 44100 Hz, a start of 10,000,000 ticks (1 s) becomes frame 44100.
    const int64_t startFrame = decoder_->TicksToFrames(start);
    // A range that ends where it starts is empty; only an end of 0 means the
    // end of the source.
    const int64_t endFrame = end == 0 ? decoder_->LengthFrames() : decoder_->TicksToFrames(end);
    decoder_->SetRange(startFrame, end != 0 && end <= start ? startFrame : endFrame);
    return true;
}

void TWMIn::SetStream(StreamClass* stream) {
    std::lock_guard lock(DataLock());
    CloseSource();
    AudioStreamedInput::SetStream(stream);
}

void TWMIn::CloseSource() {
    std::lock_guard lock(DataLock());
    if (!Opened())
        return;
    // decoder_ stays allocated. The next OpenForRun sees Opened false and opens a new decoder
    // through OpenSource.
    decoder_->Close();
    SetDuration(0);
    opened_ = false;
}

void TWMIn::RewindReader() {
    if (decoder_)
        decoder_->DropBlock();
}

} // namespace vorel
