#include "AudioTestSupport.h"

#include "audio/TAuThread.h"
#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/types.h>
#include <thread>

namespace vorel::test {

std::string AudioFixturePath(const std::string& name) {
    return std::string(VOREL_AUDIO_FIXTURES) + "/" + name;
}

std::vector<uint8_t> ReadFixtureBytes(const std::string& name) {
    std::ifstream in(AudioFixturePath(name), std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<MemoryStreamClass> StreamOf(const std::vector<uint8_t>& bytes) {
    auto stream = std::make_unique<MemoryStreamClass>();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

std::vector<uint8_t> Decoded::Bytes(int64_t firstFrame, int64_t endFrame) const {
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
    const size_t n = std::min(count, r->bytes->size() - r->position);
    std::memcpy(buffer, r->bytes->data() + r->position, n);
    r->position += n;
    return static_cast<ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(handle);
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
            result.Samples.insert(result.Samples.end(), s, s + done / 2);
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return result;
}

int64_t FrameAt(int64_t ticks, int rate) {
    return static_cast<int64_t>(static_cast<__int128>(ticks) * rate / 10'000'000);
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

double EstimatePitch(const std::vector<int16_t>& samples, int channels, int channel,
                     int64_t firstFrame, int64_t frames, int rate) {
    int crossings = 0;
    for (int64_t f = firstFrame + 1; f < firstFrame + frames; ++f) {
        const int16_t a = samples[static_cast<size_t>((f - 1) * channels + channel)];
        const int16_t b = samples[static_cast<size_t>(f * channels + channel)];
        if ((a < 0) != (b < 0))
            ++crossings;
    }
    return crossings / 2.0 * rate / static_cast<double>(frames);
}

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitForWorker(TDXAudioOut& out, RecordingSoundDevice& device) {
    return PumpUntil(
        [&] { return device.WorkerWaiting() || (!out.Busy() && out.Worker()->IsParked()); });
}

void PlayOut(TDXAudioOut& out, RecordingSoundDevice& device, int64_t maxBytes, uint32_t stepBytes) {
    const int64_t start = device.ClockBytes();
    while (device.ClockBytes() - start < maxBytes) {
        if (!WaitForWorker(out, device))
            throw std::runtime_error("worker did not settle");
        if (!out.Busy() && out.Worker()->IsParked())
            return;
        const int64_t left = maxBytes - (device.ClockBytes() - start);
        device.Advance(static_cast<uint32_t>(std::min<int64_t>(stepBytes, left)));
    }
}

int64_t GapBytes(RecordingSoundDevice& device) {
    const auto segments = device.Segments();
    int64_t gap = 0;
    bool seenPlayed = false;
    int64_t pendingSilence = 0;
    for (const auto& s : segments) {
        if (s.Silent) {
            if (seenPlayed)
                pendingSilence += s.Bytes;
        } else {
            gap += pendingSilence;
            pendingSilence = 0;
            seenPlayed = true;
        }
    }
    return gap;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& bytes, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

PatternInput::PatternInput(int channels, int rate, int bits, uint32_t totalBytes)
    : channels_(channels), rate_(rate), bits_(bits), data_(totalBytes) {
    for (uint32_t i = 0; i < totalBytes; ++i)
        data_[i] = static_cast<uint8_t>(i % 251);
    SetFrameSize(static_cast<uint16_t>(bits / 8 * channels));
}

void PatternInput::OpenForRun() {
    if (Busy())
        throw Exception("busy");
    SetBusy(true);
    position_ = 0;
}

void PatternInput::ReadRaw(const uint8_t*& data, uint32_t& bytes) {
    if (FailAfter >= 0 && position_ >= FailAfter)
        throw Exception("Pattern read failed");
    bytes = std::min<uint32_t>(bytes, static_cast<uint32_t>(data_.size()) - position_);
    data = data_.data() + position_;
    position_ += bytes;
}

} // namespace vorel::test
