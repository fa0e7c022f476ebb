#pragma once

#include "foundation/Guid.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// Abstract byte stream carrying the one value encoding of the system:
// little-endian integers, IEEE doubles, one-byte booleans, 16-byte GUIDs and
// strings as a 32-bit byte count followed by the bytes.
// Positions are 32-bit signed inside; the interface speaks 64-bit.
class StreamClass {
public:
    static constexpr int32_t kMaxSize = 2147483647;
    static constexpr int32_t kCopyChunk = 0xF000;

    StreamClass() = default;
    StreamClass(const StreamClass&) = delete;
    StreamClass& operator=(const StreamClass&) = delete;
    virtual ~StreamClass() = default;

    virtual int64_t GetPosition();
    virtual int64_t GetSize();
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual void SetSize(int64_t newSize) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual void Clear() {}
    virtual int64_t CopyFrom(StreamClass& source, int64_t count);
    virtual void Flush();
    virtual void Lock(int32_t offset, int32_t length);
    virtual uint8_t ReadByte();
    virtual int32_t ReadBuffer(void* buffer, int32_t count);
    virtual int32_t ReadInteger();
    virtual int64_t ReadInt64();
    virtual bool ReadBoolean();
    virtual double ReadDouble();
    virtual Guid ReadGUID();
    virtual int32_t ReadLongInt();
    virtual std::string ReadString();
    virtual int32_t Seek(int32_t offset, int origin) = 0;
    virtual void Unlock();
    virtual void WriteByte(uint8_t value);
    virtual int32_t WriteBuffer(const void* buffer, int32_t count);
    virtual void WriteInteger(int32_t value);
    virtual void WriteBoolean(bool value);
    virtual void WriteDouble(double value);
    virtual void WriteGUID(const Guid& value);
    virtual void WriteLongInt(int32_t value);
    virtual void WriteInt64(int64_t value);
    virtual void WriteString(std::string_view value);
    virtual void WritePChar(const char* text, uint32_t maxCount);
    virtual void WriteText(std::string_view value);

    bool AtEnd() const { return atEnd_; }
    void SetPosition(int64_t position);
    void SeekTo(int64_t position);
    void SaveToStream(StreamClass& destination);

protected:
    void SetAtEnd(bool value) { atEnd_ = value; }
    // The one positioning rule of the streams that hold their bytes: origin
    // 0 from the start, 1 from position, 2 from the end, the offset added in
    // each case (negative moves back); any other origin stays. The result is
    // clamped to [0, size], and AtEnd tells whether it is size.
    int64_t SeekWithin(int64_t position, int64_t size, int32_t offset, int origin);

private:
    // Reads exactly count bytes or zero-fills the target and sets AtEnd.
    bool ReadExact(void* buffer, int32_t count);

    bool atEnd_ = false;
};

} // namespace vorel
