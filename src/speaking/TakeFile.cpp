/*
 * Converts takes between PcmClip and FLAC bytes, and moves them between memory and disk. Encode
 * feeds widened samples to a libFLAC stream encoder whose write callback appends to a byte vector.
 * Decode runs a stream decoder whose callbacks read from a byte span and fill one shared Reading
 * record. Decode accepts only a mono 16-bit stream under the frame cap whose MD5 checks and whose
 * STREAMINFO length matches the decoded frames; anything else raises one damaged-file error. Write
 * encodes and replaces the file through a temporary, and Read loads the whole size-checked file
 * and decodes it.
 */
#include "speaking/TakeFile.h"

#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"
#include "foundation/FileStorage.h"
#include "foundation/TextCodec.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace vorel {

namespace {

// A take is of one sentence at an MP3 rate (at most 48 kHz): ten minutes is
// far beyond any.
constexpr uint64_t kMaxFrames = 10ull * 60 * 48000;

// The deleters let unique_ptr free the encoder or decoder on every path, each throw included.
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

// Encoder write callback: user is the vector given to init_stream, and every block libFLAC emits
// is appended to it in order.
FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                          size_t bytes, uint32_t, uint32_t, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Shared by the decoder callbacks of one Decode: bytes and position form the read cursor,
// declaredFrames is the length STREAMINFO states, and failed is set by any callback that rejects
// the stream.
struct Reading {
    std::span<const uint8_t> bytes;
    size_t position = 0;
    PcmClip clip;
    uint64_t declaredFrames = 0;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus ReadBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        size_t* bytes, void* user) {
    auto* r = static_cast<Reading*>(user);
    const size_t left = r->bytes.size() - r->position;
    // Past the last byte it reports end of stream with zero bytes, which ends
    // process_until_end_of_stream.
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const size_t n = std::min(left, *bytes);
    std::memcpy(buffer, r->bytes.data() + r->position, n);
    r->position += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus WriteFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* user) {
    auto* r = static_cast<Reading*>(user);
    // A frame that is not mono 16-bit, or that would take the clip past kMaxFrames (28,800,000
    // frames), aborts decoding before any of its samples is kept.
    if (frame->header.channels != 1 || frame->header.bits_per_sample != 16 ||
        r->clip.Samples.size() + frame->header.blocksize > kMaxFrames) {
        r->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
        r->clip.Samples.push_back(static_cast<int16_t>(buffer[0][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* user) {
    auto* r = static_cast<Reading*>(user);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    r->clip.Rate = static_cast<int>(metadata->data.stream_info.sample_rate);
    r->clip.Channels = static_cast<int>(metadata->data.stream_info.channels);
    r->declaredFrames = metadata->data.stream_info.total_samples;
}

void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
    // Any reported decoder error marks the reading failed, even if decoding goes on afterwards.
    static_cast<Reading*>(user)->failed = true;
}

[[noreturn]] void Damaged() {
    throw Exception(Local("录音文件已损坏，无法播放"));
}

} // namespace

std::vector<uint8_t> TakeFile::Encode(const PcmClip& take) {
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    std::vector<uint8_t> out;
    if (!encoder || take.Channels != 1 || take.Rate <= 0)
        throw Exception(Local("无法编码录音"));
    FLAC__stream_encoder_set_channels(encoder.get(), 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder.get(), 16);
    FLAC__stream_encoder_set_sample_rate(encoder.get(), static_cast<uint32_t>(take.Rate));
    FLAC__stream_encoder_set_compression_level(encoder.get(), 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder.get(),
                                                    static_cast<FLAC__uint64>(take.Frames()));
    if (FLAC__stream_encoder_init_stream(encoder.get(), &WriteBytes, nullptr, nullptr, nullptr,
                                         &out) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw Exception(Local("无法编码录音"));
    // libFLAC takes 32-bit samples, so the clip is widened. Because the stream is mono, the sample
    // count is the frame count, and an empty clip skips straight to finish.
    std::vector<FLAC__int32> wide(take.Samples.begin(), take.Samples.end());
    const bool ok = wide.empty() ||
                    FLAC__stream_encoder_process_interleaved(encoder.get(), wide.data(),
                                                             static_cast<uint32_t>(wide.size()));
    // Finishing writes the final STREAMINFO (length, MD5) through the
    // callback; without a seek callback it stays as first written, so the
    // estimate above must be the exact length.
    if (!FLAC__stream_encoder_finish(encoder.get()) || !ok)
        throw Exception(Local("无法编码录音"));
    return out;
}

PcmClip TakeFile::Decode(std::span<const uint8_t> bytes) {
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder)
        Damaged();
    Reading reading;
    reading.bytes = bytes;
    // With MD5 checking on, finish returns false when the decoded audio does not match the
    // signature in STREAMINFO.
    FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
    if (FLAC__stream_decoder_init_stream(decoder.get(), &ReadBytes, nullptr, nullptr, nullptr,
                                         nullptr, &WriteFrame, &Metadata, &Error,
                                         &reading) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        Damaged();
    const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    const bool md5Matches = FLAC__stream_decoder_finish(decoder.get());
    // The stream must also decode to exactly the frames STREAMINFO declares, so a truncated file,
    // or one declaring 0 frames but holding audio, counts as damaged.
    if (!processed || !md5Matches || reading.failed || reading.clip.Rate <= 0 ||
        reading.clip.Channels != 1 ||
        reading.declaredFrames != static_cast<uint64_t>(reading.clip.Samples.size()))
        Damaged();
    return std::move(reading.clip);
}

void TakeFile::Write(FileStorage& storage, const std::string& path, const PcmClip& take) {
    const std::vector<uint8_t> bytes = Encode(take);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // errno is cleared so that a value left by earlier calls is not reported as the reason Replace
    // failed; if Replace leaves it at 0, the text for EIO is used.
    errno = 0;
    if (FileReplacement::Replace(storage, path, path + ".part", view))
        return;
    if (errno == ENOSPC || errno == EDQUOT)
        throw Exception(Local("磁盘已满，录音没有保存"));
    throw Exception(Local("无法保存录音：") + std::strerror(errno != 0 ? errno : EIO));
}

PcmClip TakeFile::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception(Local("找不到录音文件"));
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the size cannot be found, which the check below treats as damage; the
    // cap works out to 86,400,000 bytes.
    const auto size = static_cast<std::streamoff>(in.tellg());
    // FLAC never stores a frame in much more than its two bytes.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFrames * 3)
        Damaged();
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A short read leaves the stream failed, so the file counts as damaged.
    if (!in)
        Damaged();
    return Decode(bytes);
}

} // namespace vorel
