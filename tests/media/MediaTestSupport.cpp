/*
 * Loads audio fixtures into memory streams, decodes MP3 data independently through libmpg123 with
 * in-memory read and seek callbacks, and compares or measures 16-bit PCM. ReferenceDecode fills a
 * Decoded with interleaved samples. Bytes, AsSamples and MaxSampleDifference convert between that
 * form and raw byte blocks. Mp3Fixtures lists the files with the format each must decode to.
 */
#include "MediaTestSupport.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/types.h>

namespace vorel::test {

std::string AudioFixturePath(const std::string& name) {
    return std::string(VOREL_AUDIO_FIXTURES) + "/" + name;
}

std::vector<uint8_t> ReadFixtureBytes(const std::string& name) {
    std::ifstream in(AudioFixturePath(name), std::ios::binary);
    // A file that cannot be opened throws with its name instead of yielding empty data.
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<MemoryStreamClass> StreamOf(const std::vector<uint8_t>& bytes) {
    auto stream = std::make_unique<MemoryStreamClass>();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Rewinds after writing so that readers start at the first byte.
    stream->SetPosition(0);
    return stream;
}

std::vector<uint8_t> Decoded::Bytes(int64_t firstFrame, int64_t endFrame) const {
    // Both bounds are clamped into the decoded length, and end is never before first. Example:
    // stereo frames 10 to 13 copy 3 × 2 × 2 = 12 bytes starting at sample 20.
    firstFrame = std::clamp<int64_t>(firstFrame, 0, Frames());
    endFrame = std::clamp<int64_t>(endFrame, firstFrame, Frames());
    std::vector<uint8_t> out(static_cast<size_t>((endFrame - firstFrame) * Channels * 2));
    if (!out.empty())
        std::memcpy(out.data(), Samples.data() + firstFrame * Channels, out.size());
    return out;
}

namespace {

struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

ssize_t ReadMemory(void* handle, void* buffer, size_t count) {
    auto* r = static_cast<MemoryReader*>(handle);
    // Copies at most what remains after position, so 0 marks the end of the stream.
    const size_t n = std::min(count, r->bytes->size() - r->position);
    std::memcpy(buffer, r->bytes->data() + r->position, n);
    r->position += n;
    return static_cast<ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(handle);
    // Any other whence counts from the end. Targets outside 0..size return -1 and leave position
    // unchanged.
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off_t>(r->position)
                                            : static_cast<off_t>(r->bytes->size());
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(r->bytes->size()))
        return -1;
    r->position = static_cast<size_t>(target);
    return target;
}

} // namespace

Decoded ReferenceDecode(const std::vector<uint8_t>& mp3) {
    Decoded result;
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // A resync limit of -1 lets mpg123 search without limit for the first frame.
    mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0);
    mpg123_format_none(mh);
    mpg123_format2(mh, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    MemoryReader reader{&mp3};
    mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr);
    long rate = 0;
    int encoding = 0;
    if (mpg123_open_handle(mh, &reader) == MPG123_OK &&
        mpg123_getformat(mh, &rate, &result.Channels, &encoding) == MPG123_OK) {
        result.Rate = static_cast<int>(rate);
        std::vector<unsigned char> buffer(1 << 16);
        while (true) {
            size_t done = 0;
            const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
            // Samples are appended before the return code is checked, so data from the call that
            // ends the loop is kept.
            result.Samples.insert(result.Samples.end(), s, s + done / 2);
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
    }
    // If opening fails, the result stays at rate 0 with no samples.
    mpg123_close(mh);
    mpg123_delete(mh);
    return result;
}

int64_t FrameAt(int64_t ticks, int rate) {
    // The 128-bit product does not overflow, and the division truncates. Example: 2267 ticks at
    // 44100 Hz gives 99,974,700 / 10,000,000 = 9.
    return static_cast<int64_t>(static_cast<__int128>(ticks) * rate / 10'000'000);
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

int MaxSampleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const auto sa = AsSamples(a);
    const auto sb = AsSamples(b);
    int worst = 0;
    // Only the common prefix is compared, and empty input gives 0.
    for (size_t i = 0; i < std::min(sa.size(), sb.size()); ++i)
        worst = std::max(worst, std::abs(sa[i] - sb[i]));
    return worst;
}

std::vector<Mp3Fixture> Mp3Fixtures() {
    return {{"cbr44-stereo.mp3", 44100, 2, 0},   {"vbr44-stereo.mp3", 44100, 2, 0},
            {"cbr48-mono.mp3", 48000, 1, 1},     {"vbr48-stereo.mp3", 48000, 2, 0},
            {"cbr22-mono.mp3", 22050, 1, 1},     {"vbr22-mono.mp3", 22050, 1, 1},
            {"noinfo44-stereo.mp3", 44100, 2, 0}};
}

std::vector<uint8_t> Mp3AfterABrokenTag(const std::string& name) {
    // Ten header bytes are copied over thirty zeros, leaving twenty zero bytes before the MP3
    // data.
    std::vector<uint8_t> bytes(30, 0);
    const uint8_t header[] = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    const auto mp3 = ReadFixtureBytes(name);
    bytes.insert(bytes.end(), mp3.begin(), mp3.end());
    return bytes;
}

std::string FixtureTestName(const char* fileName) {
    std::string name = fileName;
    // Cuts from the first dot and drops dashes, so noinfo44-stereo.mp3 becomes noinfo44stereo.
    name = name.substr(0, name.find('.'));
    std::erase(name, '-');
    return name;
}

double EstimatePitch(const std::vector<int16_t>& samples, int channels, int channel,
                     int64_t firstFrame, int64_t frames, int rate) {
    int crossings = 0;
    // A sign change between neighbouring frames of the channel counts as a crossing, with zero
    // counted as non-negative.
    for (int64_t f = firstFrame + 1; f < firstFrame + frames; ++f) {
        const int16_t a = samples[static_cast<size_t>((f - 1) * channels + channel)];
        const int16_t b = samples[static_cast<size_t>(f * channels + channel)];
        if ((a < 0) != (b < 0))
            ++crossings;
    }
    // There are two crossings per cycle. 88 crossings in 4800 frames at 48000 Hz give 44 cycles in
    // 0.1 s, so 440 Hz. frames must be above zero.
    return crossings / 2.0 * rate / static_cast<double>(frames);
}

} // namespace vorel::test
