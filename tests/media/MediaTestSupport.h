#pragma once

#include "foundation/MemoryStreamClass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

std::string AudioFixturePath(const std::string& name);
std::vector<uint8_t> ReadFixtureBytes(const std::string& name);
std::unique_ptr<MemoryStreamClass> StreamOf(const std::vector<uint8_t>& bytes);

// Full decode of an MP3 file straight through libmpg123, as 16-bit PCM.
struct Decoded {
    int Rate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples;
    int64_t Frames() const {
        return Channels ? static_cast<int64_t>(Samples.size()) / Channels : 0;
    }
    std::vector<uint8_t> Bytes(int64_t firstFrame, int64_t endFrame) const;
};
Decoded ReferenceDecode(const std::vector<uint8_t>& mp3);

// The frame at time ticks (100 ns), rounded down.
int64_t FrameAt(int64_t ticks, int rate);

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes);
// Largest difference between two PCM byte blocks read as 16-bit samples.
int MaxSampleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// An MP3 fixture and what its decode must show.
struct Mp3Fixture {
    const char* name;
    int rate;
    int channels;
    // Mono decoding after a seek may round a sample differently by one; a
    // position error shows as a difference of thousands.
    int tolerance;
};
// The fixtures of every rate, channel count and encoding.
std::vector<Mp3Fixture> Mp3Fixtures();
// The MP3 fixture after 30 bytes that start a tag whose size points far
// beyond the data: a decoder gives up at byte 0 and must find the audio.
std::vector<uint8_t> Mp3AfterABrokenTag(const std::string& name);
// A test name for a parameter from its file name ("cbr44-stereo.mp3": cbr44stereo).
std::string FixtureTestName(const char* fileName);
// Pitch of the stretch (Hz) from its zero crossings.
double EstimatePitch(const std::vector<int16_t>& samples, int channels, int channel,
                     int64_t firstFrame, int64_t frames, int rate);

} // namespace vorel::test
