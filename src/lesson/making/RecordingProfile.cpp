/*
 * Runs a recording through the decoder that DecoderChoice picks and feeds every 16-bit block to an
 * EnergyProfile and a WaveformPeaks together, finishing both only after a full pass. Analyse is
 * the cancellable core, and Decode runs it with a flag that is never set. The file entry points
 * check that the path is a regular file before opening it for reading.
 */
#include "lesson/making/RecordingProfile.h"

#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"
#include "foundation/TextCodec.h"
#include "media/DecoderChoice.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace vorel {

namespace {

std::unique_ptr<Decoder> OpenRecording(StreamClass& source) {
    std::unique_ptr<Decoder> decoder = DecoderChoice::Open(source);
    if (!decoder)
        throw Exception(Local("无法解码录音"));
    return decoder;
}

} // namespace

RecordingProfile::Result RecordingProfile::Decode(StreamClass& mp3) {
    const std::atomic<bool> never{false};
    // never is never set, so Analyse cannot return none and the dereference holds.
    return *Analyse(mp3, never);
}

std::optional<RecordingProfile::Result> RecordingProfile::Analyse(StreamClass& mp3,
                                                                  const std::atomic<bool>& cancel) {
    const std::unique_ptr<Decoder> reader = OpenRecording(mp3);
    // Only 16-bit PCM is reduced; any other sample size is reported as undecodable.
    if (reader->Format().BitsPerSample != 16)
        throw Exception(Local("无法解码录音"));
    const PcmFormat format = reader->Format();
    Result result{EnergyProfile(format.SampleRate, format.Channels),
                  WaveformPeaks(format.SampleRate, format.Channels), reader->Duration()};
    reader->SetRange(0, reader->LengthFrames());
    std::vector<int16_t> samples;
    while (!cancel.load(std::memory_order_relaxed)) {
        const uint8_t* data = nullptr;
        // Small blocks: a cancelled analysis stops within milliseconds.
        uint32_t bytes = 1u << 18;
        reader->Read(data, bytes);
        if (bytes == 0 || !data)
            break;
        // The decoder's buffer carries no alignment promise for int16_t.
        samples.resize(bytes / sizeof(int16_t));
        std::memcpy(samples.data(), data, samples.size() * sizeof(int16_t));
        result.Profile.Add(samples);
        result.Peaks.Add(samples);
    }
    // A pass cut short returns none before Finish, so a partial profile is never handed out.
    if (cancel.load())
        return std::nullopt;
    result.Profile.Finish();
    result.Peaks.Finish();
    return result;
}

namespace {

// Opening creates a missing file: check first.
const std::string& Existing(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a missing path as false instead of throwing, and the message
    // names the path.
    if (!std::filesystem::is_regular_file(path, error))
        throw Exception(Local("访问文件出错:") + path);
    return path;
}

} // namespace

RecordingProfile::Result RecordingProfile::DecodeFile(const std::string& path) {
    FileStreamClass file(Existing(path), FileStreamClass::kGenericRead,
                         FileStreamClass::kShareRead);
    return Decode(file);
}

int64_t RecordingProfile::DurationOfFile(const std::string& path) {
    FileStreamClass file(Existing(path), FileStreamClass::kGenericRead,
                         FileStreamClass::kShareRead);
    return OpenRecording(file)->Duration();
}

} // namespace vorel
