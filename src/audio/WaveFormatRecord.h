#pragma once

#include <array>
#include <cstdint>

namespace vorel {

// The 40-byte extensible wave format record handed to the sound device:
// plain PCM for up to two channels of 8 or 16 bits, the extensible form with
// a channel mask for more channels or 24-bit samples.
struct WaveFormatRecord {
    static constexpr uint16_t kTagPcm = 1;
    static constexpr uint16_t kTagExtensible = 0xFFFE;
    static constexpr std::size_t kSize = 40;

    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraSize = 0;
    uint16_t ValidBitsPerSample = 0;
    uint32_t ChannelMask = 0;
    std::array<uint8_t, 16> SubFormat{};

    static WaveFormatRecord Build(int channels, int sampleRate, int bitsPerSample);
    // The record's bytes, little-endian, as the device reads them.
    std::array<uint8_t, kSize> Bytes() const;
};

} // namespace vorel
