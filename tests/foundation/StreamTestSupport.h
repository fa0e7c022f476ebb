#pragma once

#include "foundation/MemoryStreamClass.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vorel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(MemoryStreamClass& stream) {
    const auto* data = reinterpret_cast<const uint8_t*>(stream.Memory());
    return data ? Bytes(data, data + stream.GetSize()) : Bytes{};
}

inline Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Fills a memory stream with bytes and rewinds it.
inline void Fill(MemoryStreamClass& stream, const Bytes& bytes) {
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SeekTo(0);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The bytes WriteString produces for text.
inline Bytes EncodedString(std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    Bytes bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A memory stream that records the count of every Read and Write call.
class RecordingStream : public MemoryStreamClass {
public:
    int32_t Read(void* buffer, int32_t count) override {
        reads.push_back(count);
        return MemoryStreamClass::Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override {
        writes.push_back(count);
        return MemoryStreamClass::Write(buffer, count);
    }
    std::vector<int32_t> reads;
    std::vector<int32_t> writes;
};

// A memory stream that accepts at most limit bytes per Write call.
class ShortWriteStream : public MemoryStreamClass {
public:
    explicit ShortWriteStream(int32_t limit) : limit_(limit) {}
    int32_t Write(const void* buffer, int32_t count) override {
        return MemoryStreamClass::Write(buffer, count < limit_ ? count : limit_);
    }

private:
    int32_t limit_;
};

} // namespace vorel::test
