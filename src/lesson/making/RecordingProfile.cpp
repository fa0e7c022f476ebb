#include "lesson/making/RecordingProfile.h"

#include "audio/Mpg123ReaderClass.h"
#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"
#include "foundation/TextCodec.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace vorel {

RecordingProfile::Result RecordingProfile::Decode(StreamClass& mp3) {
    const std::atomic<bool> never{false};
    return *Analyse(mp3, never);
}

std::optional<RecordingProfile::Result> RecordingProfile::Analyse(StreamClass& mp3,
                                                                  const std::atomic<bool>& cancel) {
    Mpg123ReaderClass reader;
    reader.OpenReader(mp3);
    if (!reader.IsOpen() || !reader.HasAudio() || reader.BitsPerSample() != 16)
        throw Exception(Local("无法解码录音"));
    Result result{EnergyProfile(reader.SampleRate(), reader.Channels()),
                  WaveformPeaks(reader.SampleRate(), reader.Channels()), reader.Duration()};
    reader.SetRange(0, reader.LengthFrames());
    std::vector<int16_t> samples;
    while (!cancel.load(std::memory_order_relaxed)) {
        const uint8_t* data = nullptr;
        // Small blocks: a cancelled analysis stops within milliseconds.
        uint32_t bytes = 1u << 18;
        reader.ReadSample(data, bytes);
        if (bytes == 0 || !data)
            break;
        // The decoder's buffer carries no alignment promise for int16_t.
        samples.resize(bytes / sizeof(int16_t));
        std::memcpy(samples.data(), data, samples.size() * sizeof(int16_t));
        result.Profile.Add(samples);
        result.Peaks.Add(samples);
    }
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
    Mpg123ReaderClass reader;
    reader.OpenReader(file);
    if (!reader.IsOpen() || !reader.HasAudio())
        throw Exception(Local("无法解码录音"));
    return reader.Duration();
}

} // namespace vorel
