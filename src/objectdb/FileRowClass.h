#pragma once

#include "foundation/FileStreamClass.h"
#include "objectdb/RowHeader.h"

#include <cstdint>

namespace vorel {

class DatabasePager;
class FilePageClass;

// A file stream on the database file that reads and writes the rows of one
// page. Every write first makes room in the page, growing or moving it.
class FileRowClass : public FileStreamClass {
public:
    static constexpr int32_t kCopyChunk = 8192;

    explicit FileRowClass(FilePageClass& page);

    void SeekInPage(int64_t offset);
    int64_t PositionInPage();
    // Reads the header of the row at RowPos; the stream is then at its body.
    void ReadRowHeader();
    // The bytes of the current row's body from the stream's position on.
    int64_t BodyLeft();
    void WriteRowHeader();
    void FinishRowWrite(bool insertion);
    void EnsureSpace(int64_t count);

    // The validated header of the row at offset, leaving the stream after it.
    RowHeader ReadHeaderAt(int32_t offset);
    void WriteHeaderAt(int32_t offset, const RowHeader& header);

    int64_t GetPosition() override { return position_; }
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int origin) override;
    void SetSize(int64_t newSize) override;
    // Writes at the current position without making room first.
    int32_t RawWrite(const void* buffer, int32_t count);

    void WriteByte(uint8_t value) override;
    int32_t WriteBuffer(const void* buffer, int32_t count) override;
    void WriteInteger(int32_t value) override;
    void WriteBoolean(bool value) override;
    void WriteDouble(double value) override;
    void WriteGUID(const Guid& value) override;
    void WriteLongInt(int32_t value) override;
    void WriteInt64(int64_t value) override;
    void WriteString(std::string_view value) override;
    void WritePChar(const char* text, uint32_t maxCount) override;
    void WriteText(std::string_view value) override;

    RowHeader Header;
    int32_t RowPos = 0;

private:
    void GrowInPlace(int32_t newPageSize, int64_t resumeAt);
    void Relocate(int32_t newPageSize, int64_t resumeAt);
    void LinkNeighbours();

    DatabasePager& pager_;
    FilePageClass& page_;
    int64_t position_ = 0;
};

} // namespace vorel
