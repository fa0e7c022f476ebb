/*
 * Builds every stream's typed reads and writes on a subclass's Read, Write and Seek. A read that
 * gets fewer bytes than asked sets the AtEnd flag, and fixed-size values then read as zero.
 * Fixed-size writes pass their byte count straight to Write without checking the result, while
 * WriteBuffer raises on a short write. Positions map onto Seek with origin 0 (start), 1 (current)
 * or 2 (end).
 */
#include "foundation/StreamClass.h"

#include "foundation/ByteOrder.h"
#include "foundation/Exception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vorel {

using byteorder::Load;
using byteorder::Store;

int64_t StreamClass::GetPosition() {
    return Seek(0, 1);
}

// Saves the position, seeks to the end to learn the size, then seeks back; AtEnd is left as that
// last Seek sets it.
int64_t StreamClass::GetSize() {
    int32_t position = Seek(0, 1);
    int32_t size = Seek(0, 2);
    Seek(position, 0);
    return size;
}

int64_t StreamClass::CopyFrom(StreamClass& source, int64_t count) {
    // A count of 0 copies the whole source from its start; for 100000 bytes the buffer is 61440
    // bytes and the chunks are 61440 and 38560.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    if (count <= 0)
        return 0;
    const auto bufferSize = static_cast<int32_t>(std::min<int64_t>(count, kCopyChunk));
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    int64_t total = 0;
    while (count != 0) {
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(bufferSize, count));
        const int32_t n = source.ReadBuffer(buffer.data(), chunk);
        if (n <= 0)
            break;
        WriteBuffer(buffer.data(), n);
        total += n;
        // Stops after writing the piece on which the source reached its end.
        if (source.AtEnd())
            break;
        count -= n;
    }
    return total;
}

void StreamClass::Flush() {
    throw Exception("Unsupport Operate");
}

void StreamClass::Lock(int32_t, int32_t) {
    throw Exception("Unsupport Operate");
}

void StreamClass::Unlock() {
    throw Exception("Unsupport Operator");
}

// Zero-filling keeps ReadInteger, ReadDouble and the rest returning 0 after a short read.
bool StreamClass::ReadExact(void* buffer, int32_t count) {
    if (Read(buffer, count) == count)
        return true;
    std::memset(buffer, 0, static_cast<size_t>(count));
    atEnd_ = true;
    return false;
}

uint8_t StreamClass::ReadByte() {
    uint8_t b = 0;
    ReadExact(&b, 1);
    return b;
}

// A count of 0 or less returns -1 without reading; a short read still returns the bytes that
// arrived.
int32_t StreamClass::ReadBuffer(void* buffer, int32_t count) {
    if (count <= 0)
        return -1;
    const int32_t n = Read(buffer, count);
    if (n < count)
        atEnd_ = true;
    return n;
}

int32_t StreamClass::ReadInteger() {
    uint8_t b[4];
    ReadExact(b, 4);
    return Load<int32_t>(b);
}

int64_t StreamClass::ReadInt64() {
    uint8_t b[8];
    ReadExact(b, 8);
    return Load<int64_t>(b);
}

bool StreamClass::ReadBoolean() {
    return ReadByte() != 0;
}

double StreamClass::ReadDouble() {
    uint8_t b[8];
    ReadExact(b, 8);
    return byteorder::LoadDouble(b);
}

Guid StreamClass::ReadGUID() {
    uint8_t b[16];
    ReadExact(b, 16);
    return Guid::FromBytes(b);
}

int32_t StreamClass::ReadLongInt() {
    return ReadInteger();
}

std::string StreamClass::ReadString() {
    const int32_t n = ReadLongInt();
    // Stops when the count itself was cut short or is not positive.
    if (atEnd_ || n <= 0)
        return {};
    // A count larger than what the stream still holds is a short read; the
    // string grows with the bytes that arrive, never by the declared count.
    std::string result;
    // Reading in 64 KiB pieces keeps memory to what actually arrives: a declared count of 150000
    // reads 65536, 65536 and then 18928.
    constexpr int32_t kStep = 1 << 16;
    int32_t remaining = n;
    while (remaining > 0) {
        const int32_t chunk = std::min(remaining, kStep);
        const size_t old = result.size();
        result.resize(old + static_cast<size_t>(chunk));
        const int32_t got = Read(result.data() + old, chunk);
        const int32_t kept = std::max(got, 0);
        result.resize(old + static_cast<size_t>(kept));
        if (kept < chunk) {
            atEnd_ = true;
            break;
        }
        remaining -= chunk;
    }
    return result;
}

void StreamClass::WriteByte(uint8_t value) {
    Write(&value, 1);
}

// As in ReadBuffer, a count of 0 or less returns -1; writing fewer bytes than asked raises.
int32_t StreamClass::WriteBuffer(const void* buffer, int32_t count) {
    if (count <= 0)
        return -1;
    const int32_t n = Write(buffer, count);
    if (n < count)
        throw Exception("Stream Write Error");
    return n;
}

void StreamClass::WriteInteger(int32_t value) {
    uint8_t b[4];
    Store(b, value);
    Write(b, 4);
}

void StreamClass::WriteBoolean(bool value) {
    const uint8_t b = value ? 1 : 0;
    Write(&b, 1);
}

void StreamClass::WriteDouble(double value) {
    uint8_t b[8];
    byteorder::StoreDouble(b, value);
    Write(b, 8);
}

void StreamClass::WriteGUID(const Guid& value) {
    const auto bytes = value.ToBytes();
    Write(bytes.data(), 16);
}

void StreamClass::WriteLongInt(int32_t value) {
    WriteInteger(value);
}

void StreamClass::WriteInt64(int64_t value) {
    uint8_t b[8];
    Store(b, value);
    Write(b, 8);
}

// For example, "ab" is written as the 4-byte count 2 followed by 'a' and 'b'.
void StreamClass::WriteString(std::string_view value) {
    if (value.size() > static_cast<size_t>(kMaxSize))
        throw Exception("Stream Write Error");
    const auto count = static_cast<int32_t>(value.size());
    uint8_t b[4];
    Store(b, count);
    Write(b, 4);
    if (count > 0)
        Write(value.data(), count);
}

// Writes byte by byte until it reaches maxCount bytes or a NUL, and never writes the terminator; a
// null text writes nothing.
void StreamClass::WritePChar(const char* text, uint32_t maxCount) {
    if (text == nullptr)
        return;
    for (uint32_t i = 0; i < maxCount && text[i] != '\0'; ++i)
        Write(&text[i], 1);
}

void StreamClass::WriteText(std::string_view value) {
    if (value.size() > static_cast<size_t>(kMaxSize))
        throw Exception("Stream Write Error");
    if (!value.empty())
        Write(value.data(), static_cast<int32_t>(value.size()));
}

void StreamClass::SetPosition(int64_t position) {
    Seek(static_cast<int32_t>(position), 0);
}

// A negative position counts from the end: SeekTo(-4) becomes Seek(-4, 2).
void StreamClass::SeekTo(int64_t position) {
    Seek(static_cast<int32_t>(position), position >= 0 ? 0 : 2);
}

int64_t StreamClass::SeekWithin(int64_t position, int64_t size, int32_t offset, int origin) {
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position += offset;
        break;
    case 2:
        position = size + offset;
        break;
    default:
        break;
    }
    // For example, size 10, position 8, origin 1 and offset 5 give 13, which is clamped to 10 with
    // AtEnd set.
    position = std::clamp<int64_t>(position, 0, size);
    SetAtEnd(position == size);
    return position;
}

// Copies all of this stream, from its start, to the destination's current position; an empty
// stream copies nothing.
void StreamClass::SaveToStream(StreamClass& destination) {
    if (GetSize() != 0)
        destination.CopyFrom(*this, 0);
}

} // namespace vorel
