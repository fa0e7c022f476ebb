/*
 * Keeps one page's header and its position in the file, doing every read and write through the row
 * stream by seeking to an absolute position. Allocation adds a page at the current end of the file
 * under the connection's mutex. CheckHeader tests a decoded header against the page size, the
 * file's size and the owning table.
 */
#include "objectdb/FilePageClass.h"

#include "foundation/StreamClass.h"
#include "objectdb/BaseObjectClass.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FileRowClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/RowHeader.h"
#include "objectdb/eObjectDB.h"

#include <mutex>

namespace vorel {

FilePageClass::FilePageClass(FileSetClass& owner) : owner_(owner) {}

FilePageClass::~FilePageClass() = default;

void FilePageClass::OpenRowStream() {
    rows_ = std::make_unique<FileRowClass>(*this);
}

void FilePageClass::InitHeader() {
    Header = PageHeader{};
    Header.DataEnd = PageHeader::kSize;
    Header.TableID = owner_.TableObject().ClassID();
}

int32_t FilePageClass::PageSize() const {
    if (Header.PageSize != 0)
        return Header.PageSize;
    const int32_t preferred = owner_.GetDefaultPageSize();
    // A header size of 0 falls back to the owner's default, and a default of 0 to 4096.
    return preferred != 0 ? preferred : kDefaultPageSize;
}

int64_t FilePageClass::FileSize() {
    const int64_t position = rows_->GetPosition();
    const int64_t size = rows_->Seek(0, 2);
    // The stream is moved back afterwards, so a caller's position is kept.
    rows_->Seek(static_cast<int32_t>(position), 0);
    return size;
}

bool FilePageClass::ReadAt(int64_t position, void* buffer, int32_t count) {
    // Ranges ending past StreamClass::kMaxSize are refused before the int32 casts for Seek; a
    // short read also returns false.
    if (position < 0 || position + count > StreamClass::kMaxSize)
        return false;
    rows_->Seek(static_cast<int32_t>(position), 0);
    return rows_->Read(buffer, count) == count;
}

bool FilePageClass::WriteAt(int64_t position, const void* buffer, int32_t count) {
    if (position < 0 || position + count > StreamClass::kMaxSize)
        return false;
    rows_->Seek(static_cast<int32_t>(position), 0);
    return rows_->RawWrite(buffer, count) == count;
}

void FilePageClass::AllocPage() {
    // Holding the connection's mutex keeps other allocations from taking the same end of file at
    // the same time.
    std::lock_guard guard(owner_.FileConnection().Mutex());
    try {
        InitHeader();
        const int32_t preferred = owner_.GetDefaultPageSize();
        Header.PageSize = preferred > 0 ? preferred : kDefaultPageSize;
        const int64_t end = FileSize();
        if (end < 0 || end + Header.PageSize > StreamClass::kMaxSize)
            throw eObjectDB(dbmsg::AllocFailed());
        // With the file ending at 5120 and a 3072-byte page, PagePos becomes 5120 and the file
        // grows to 8192; any failure, including the header write, is reported as AllocFailed.
        PagePos = static_cast<int32_t>(end);
        WritePageHeader();
        rows_->SetSize(PagePos + Header.PageSize);
    } catch (...) {
        throw eObjectDB(dbmsg::AllocFailed());
    }
}

bool FilePageClass::ReadPageHeader() {
    // For PagePos 1024 the file must be at least 1045 bytes long; a file long enough for that but
    // too short for the whole header raises PageReadError.
    if (FileSize() <= static_cast<int64_t>(PagePos) + 20)
        return false;
    std::array<uint8_t, PageHeader::kSize> bytes{};
    if (!ReadAt(PagePos, bytes.data(), PageHeader::kSize))
        throw eObjectDB(dbmsg::PageReadError());
    Header = PageHeader::Decode(bytes.data());
    return true;
}

void FilePageClass::WritePageHeader() {
    Header.Stamp = owner_.FileConnection().Now();
    const auto bytes = Header.Encode();
    if (!WriteAt(PagePos, bytes.data(), PageHeader::kSize))
        throw eObjectDB(dbmsg::PageWriteError());
}

void FilePageClass::CheckHeader() {
    const int64_t size = PageSize();
    const PageHeader& h = Header;
    const auto rowInPage = [&](int32_t offset) {
        // Offset 0 means no row; any other offset must put a whole row header after the page
        // header and before DataEnd.
        return offset == 0 ||
               (offset >= PageHeader::kSize && offset <= h.DataEnd - RowHeader::kSize);
    };
    // Each row needs at least one row header, which bounds RowCount; first and last row are 0
    // exactly when the page is empty, and a TableID other than the owner's refuses another table's
    // page.
    const bool sound =
        PagePos >= 0 && size >= PageHeader::kSize && h.DataEnd >= PageHeader::kSize &&
        h.DataEnd <= size && static_cast<int64_t>(PagePos) + h.DataEnd <= FileSize() &&
        h.RowCount >= 0 && h.RowCount <= (h.DataEnd - PageHeader::kSize) / RowHeader::kSize &&
        rowInPage(h.FirstRow) && rowInPage(h.LastRow) && (h.FirstRow == 0) == (h.RowCount == 0) &&
        (h.LastRow == 0) == (h.RowCount == 0) && h.TableID == owner_.TableObject().ClassID();
    if (!sound)
        throw eObjectDB(dbmsg::PageDamaged());
}

} // namespace vorel
