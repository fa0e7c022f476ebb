/*
 * Builds the sound device's wave format record from a channel count, a sample rate and a sample
 * size, and lays the record out as 40 little-endian bytes.
 */
#include "audio/WaveFormatRecord.h"

#include "foundation/ByteOrder.h"

namespace vorel {

namespace {

// {00000001-0000-0010-8000-00AA00389B71} in its memory layout.
constexpr std::array<uint8_t, 16> kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t ChannelMaskFor(int channels) {
    switch (channels) {
    case 2:
        return 0x3;
    case 6:
        return 0x3F;
    case 8:
        return 0xFF;
    default:
        // Any other channel count, 1, 3, 4, 5 and 7 included, gets mask 0.
        return 0;
    }
}

template <typename T>
void Put(std::array<uint8_t, WaveFormatRecord::kSize>& out, std::size_t at, T value) {
    byteorder::Store(out.data() + at, value);
}

} // namespace

WaveFormatRecord WaveFormatRecord::Build(int channels, int sampleRate, int bitsPerSample) {
    WaveFormatRecord r;
    const bool extensible = channels >= 3 || bitsPerSample == 24;
    r.FormatTag = extensible ? kTagExtensible : kTagPcm;
    r.Channels = static_cast<uint16_t>(channels);
    r.SamplesPerSec = static_cast<uint32_t>(sampleRate);
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz AvgBytesPerSec becomes
    // 176400.
    r.BlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    r.AvgBytesPerSec = r.SamplesPerSec * r.BlockAlign;
    r.BitsPerSample = static_cast<uint16_t>(bitsPerSample);
    if (extensible) {
        // These are the 22 bytes after the 18-byte base: valid bits (2), channel mask (4) and
        // sub-format (16).
        r.ExtraSize = 22;
        r.ChannelMask = ChannelMaskFor(channels);
        r.SubFormat = kPcmSubFormat;
    }
    return r;
}

std::array<uint8_t, WaveFormatRecord::kSize> WaveFormatRecord::Bytes() const {
    // The array starts zero-filled, so a plain PCM record still yields all 40 bytes, with a zero
    // tail.
    std::array<uint8_t, kSize> out{};
    Put(out, 0, FormatTag);
    Put(out, 2, Channels);
    Put(out, 4, SamplesPerSec);
    Put(out, 8, AvgBytesPerSec);
    Put(out, 12, BlockAlign);
    Put(out, 14, BitsPerSample);
    Put(out, 16, ExtraSize);
    Put(out, 18, ValidBitsPerSample);
    Put(out, 20, ChannelMask);
    for (std::size_t i = 0; i < SubFormat.size(); ++i)
        out[24 + i] = SubFormat[i];
    return out;
}

} // namespace vorel
