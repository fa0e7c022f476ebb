/*
 * Gives one table's page a byte stream over the database file, reading and writing rows through
 * the connection's pager at absolute file positions. Reads, seeks and raw writes move position_.
 * Every typed write first calls EnsureSpace, which grows the page at the end of the file or copies
 * it there, under the connection mutex. Row headers are checked against the page header on every
 * read. FinishRowWrite then fixes the body length, links the row into the page's doubly linked
 * chain and returns the set to browsing.
 */
#include "objectdb/FileRowClass.h"

#include "objectdb/DatabasePager.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FilePageClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/eObjectDB.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vorel {

// Every access goes through the connection's pager, which makes the writes of
// one save reach the file together or not at all.
FileRowClass::FileRowClass(FilePageClass& page)
    : pager_(page.Owner().FileConnection().Pager()), page_(page) {}

// Origin 0 counts from the file start, 1 from position_ and 2 from the pager's size; e.g. at 100,
// Seek(-20, 1) gives 80. An unknown origin returns the current position unchanged, and a target
// outside 0..kMaxSize returns -1 without moving.
int32_t FileRowClass::Seek(int32_t offset, int origin) {
    int64_t target = offset;
    if (origin == 1)
        target += position_;
    else if (origin == 2)
        target += pager_.Size();
    else if (origin != 0)
        return static_cast<int32_t>(position_);
    if (target < 0 || target > kMaxSize)
        return -1;
    position_ = target;
    return static_cast<int32_t>(target);
}

int32_t FileRowClass::Read(void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    // Only bytes actually read advance the position, so a short or failed read leaves the stream
    // where the data stopped.
    const int32_t n = pager_.Read(position_, buffer, count);
    if (n > 0)
        position_ += n;
    return n;
}

int32_t FileRowClass::RawWrite(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    // Refused with -1 before anything is written; otherwise the whole count is treated as written.
    if (position_ + count > kMaxSize)
        return -1;
    pager_.Write(position_, buffer, count);
    position_ += count;
    return count;
}

int32_t FileRowClass::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    EnsureSpace(count);
    // A short write would leave a row that reads back wrong; refuse it.
    if (RawWrite(buffer, count) != count)
        throw eObjectDB(dbmsg::RowWriteError());
    return count;
}

void FileRowClass::SetSize(int64_t newSize) {
    pager_.SetSize(newSize);
    // The stream ends up at the new end of the file; callers that go on writing must seek back
    // themselves.
    position_ = newSize;
}

void FileRowClass::SeekInPage(int64_t offset) {
    const int64_t target = page_.PagePos + offset;
    // The kMaxSize test comes before the narrowing cast to int32_t, and a negative offset would
    // reach before the page start.
    if (offset < 0 || target > kMaxSize || Seek(static_cast<int32_t>(target), 0) != target)
        throw eObjectDB(dbmsg::RowDamaged());
}

int64_t FileRowClass::PositionInPage() {
    return position_ - page_.PagePos;
}

RowHeader FileRowClass::ReadHeaderAt(int32_t offset) {
    const PageHeader& page = page_.Header;
    // The offset must lie past the page header and leave a whole row header before DataEnd.
    if (offset < PageHeader::kSize || offset > page.DataEnd - RowHeader::kSize)
        throw eObjectDB(dbmsg::RowDamaged());
    std::array<uint8_t, RowHeader::kSize> bytes{};
    SeekInPage(offset);
    if (Read(bytes.data(), RowHeader::kSize) != RowHeader::kSize)
        throw eObjectDB(dbmsg::RowDamaged());
    const RowHeader h = RowHeader::Decode(bytes.data());
    // A link is valid if it is 0 (no neighbour) or another header position inside the data area; a
    // row linking to itself is rejected.
    const auto linkInPage = [&](int32_t link) {
        return link == 0 || (link >= PageHeader::kSize && link <= page.DataEnd - RowHeader::kSize &&
                             link != offset);
    };
    // For a row at 100 with a 30-byte body, bodyEnd is 130 plus RowHeader::kSize and must not pass
    // DataEnd; the 64-bit sum avoids overflow on a damaged length.
    const int64_t bodyEnd = static_cast<int64_t>(offset) + RowHeader::kSize + h.BodyLength;
    if (h.SelfOffset != offset || h.BodyLength < 0 || bodyEnd > page.DataEnd ||
        !linkInPage(h.PrevRow) || !linkInPage(h.NextRow))
        throw eObjectDB(dbmsg::RowDamaged());
    return h;
}

void FileRowClass::WriteHeaderAt(int32_t offset, const RowHeader& header) {
    const auto bytes = header.Encode();
    SeekInPage(offset);
    WriteBuffer(bytes.data(), RowHeader::kSize);
}

void FileRowClass::ReadRowHeader() {
    if (RowPos == 0)
        throw eObjectDB(dbmsg::NoCurrentRowToRead());
    Header = ReadHeaderAt(RowPos);
}

int64_t FileRowClass::BodyLeft() {
    // Row start plus header size plus body length is the body's end within the page; subtracting
    // the in-page position leaves what is still unread.
    return static_cast<int64_t>(RowPos) + RowHeader::kSize + Header.BodyLength - PositionInPage();
}

void FileRowClass::WriteRowHeader() {
    // Stamping SelfOffset here is what lets ReadHeaderAt accept the header later.
    Header.SelfOffset = RowPos;
    WriteHeaderAt(RowPos, Header);
}

void FileRowClass::EnsureSpace(int64_t count) {
    const int64_t pageEnd = static_cast<int64_t>(page_.PagePos) + page_.PageSize();
    const int64_t position = position_;
    // Nothing to do while the write still fits inside the page's current size.
    if (position + count <= pageEnd)
        return;
    const int64_t granule = page_.Owner().GetGranule();
    // At least one granule beyond count: with a granule of 4096, count 100 grows by 4096 and count
    // 4096 by 8192.
    int64_t growth = (count / granule + 1) * granule;
    if (position + count > pageEnd + growth) // only after a seek past the page's end
        growth = ((position + count - pageEnd) / granule + 1) * granule;
    const int64_t newPageSize = page_.PageSize() + growth;
    // Growing changes the file size and page positions shared by every set on the connection, so
    // it runs under the connection mutex.
    std::lock_guard guard(page_.Owner().FileConnection().Mutex());
    // A page that already reaches the file's end can simply extend; any other page would overwrite
    // what follows it and is copied to the end instead.
    if (pageEnd >= page_.FileSize()) {
        if (page_.PagePos + newPageSize > kMaxSize)
            throw eObjectDB(dbmsg::AllocFailed());
        GrowInPlace(static_cast<int32_t>(newPageSize), position);
    } else {
        Relocate(static_cast<int32_t>(newPageSize), position);
    }
}

void FileRowClass::GrowInPlace(int32_t newPageSize, int64_t resumeAt) {
    SetSize(page_.PagePos + static_cast<int64_t>(newPageSize));
    page_.Header.PageSize = newPageSize;
    page_.WritePageHeader();
    // SetSize left the stream at the new file end, so it goes back to where the pending write
    // belongs.
    Seek(static_cast<int32_t>(resumeAt), 0);
}

void FileRowClass::Relocate(int32_t newPageSize, int64_t resumeAt) {
    // The system page is found only at offset 0; it can never move.
    if (page_.PagePos == 0)
        throw eObjectDB(dbmsg::AllocFailed());
    const int32_t oldPos = page_.PagePos;
    // The page moves to the current end of the file.
    const int64_t newPos = page_.FileSize();
    if (newPos + newPageSize > kMaxSize)
        throw eObjectDB(dbmsg::AllocFailed());

    // The old copy is marked Moved before any bytes are copied.
    page_.Header.State = static_cast<uint8_t>(PageState::Moved);
    page_.WritePageHeader();

    std::vector<uint8_t> chunk(kCopyChunk);
    // Only bytes up to the pending write are copied; e.g. oldPos 4096 and resumeAt 5000 copy 904
    // bytes in one chunk.
    const int64_t length = resumeAt - oldPos;
    for (int64_t done = 0; done < length;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kCopyChunk, length - done));
        if (!page_.ReadAt(oldPos + done, chunk.data(), n) ||
            !page_.WriteAt(newPos + done, chunk.data(), n))
            throw eObjectDB(dbmsg::PageWriteError());
        done += n;
    }

    page_.PagePos = static_cast<int32_t>(newPos);
    page_.Header.State = static_cast<uint8_t>(PageState::InUse);
    page_.Header.PageSize = newPageSize;
    page_.WritePageHeader();
    SetSize(newPos + newPageSize);
    // Lets the connection record the page's new position.
    page_.Owner().FileConnection().PageMoved(page_.Owner());
    // The stream resumes at the same in-page offset, now in the new copy.
    Seek(static_cast<int32_t>(newPos + length), 0);
}

void FileRowClass::FinishRowWrite(bool insertion) {
    const SetState state = page_.Owner().GetState();
    const bool append = state == SetState::Appending;
    // Insertion is always refused; a row can only be finished while appending or modifying.
    if (insertion || (!append && state != SetState::Modifying))
        throw eObjectDB(dbmsg::BadWriteState());

    PageHeader& page = page_.Header;
    // The stream stands just after the body, so that point becomes the page's new DataEnd.
    page.DataEnd = static_cast<int32_t>(PositionInPage());
    Header.BodyLength = page.DataEnd - (RowPos + RowHeader::kSize);
    WriteRowHeader();
    LinkNeighbours();
    // A modified row replaces one already counted, so only an append adds to RowCount.
    if (append)
        ++page.RowCount;
    page_.WritePageHeader();
    page_.Owner().SetWriteState(SetState::Browsing);
}

void FileRowClass::LinkNeighbours() {
    PageHeader& page = page_.Header;
    // With a previous row, its forward link is pointed here; without one this row becomes the
    // chain's first.
    if (Header.PrevRow > 0) {
        RowHeader previous = ReadHeaderAt(Header.PrevRow);
        previous.NextRow = RowPos;
        WriteHeaderAt(Header.PrevRow, previous);
    } else {
        page.FirstRow = RowPos;
    }
    // Only a modified row keeps a successor; an appended row, or a modified last row, becomes
    // LastRow.
    if (page_.Owner().GetState() == SetState::Modifying && Header.NextRow > 0) {
        RowHeader next = ReadHeaderAt(Header.NextRow);
        next.PrevRow = RowPos;
        WriteHeaderAt(Header.NextRow, next);
    } else {
        page.LastRow = RowPos;
    }
}

void FileRowClass::WriteByte(uint8_t value) {
    // Each typed write reserves exactly the bytes the base class writes for it before delegating.
    EnsureSpace(1);
    FileStreamClass::WriteByte(value);
}

int32_t FileRowClass::WriteBuffer(const void* buffer, int32_t count) {
    if (count > 0)
        EnsureSpace(count);
    return FileStreamClass::WriteBuffer(buffer, count);
}

void FileRowClass::WriteInteger(int32_t value) {
    EnsureSpace(4);
    FileStreamClass::WriteInteger(value);
}

void FileRowClass::WriteBoolean(bool value) {
    EnsureSpace(1);
    FileStreamClass::WriteBoolean(value);
}

void FileRowClass::WriteDouble(double value) {
    EnsureSpace(8);
    FileStreamClass::WriteDouble(value);
}

void FileRowClass::WriteGUID(const Guid& value) {
    EnsureSpace(16);
    FileStreamClass::WriteGUID(value);
}

void FileRowClass::WriteLongInt(int32_t value) {
    EnsureSpace(4);
    FileStreamClass::WriteLongInt(value);
}

void FileRowClass::WriteInt64(int64_t value) {
    EnsureSpace(8);
    FileStreamClass::WriteInt64(value);
}

void FileRowClass::WriteString(std::string_view value) {
    // Four bytes are reserved beyond the text itself.
    EnsureSpace(static_cast<int64_t>(value.size()) + 4);
    FileStreamClass::WriteString(value);
}

void FileRowClass::WritePChar(const char* text, uint32_t maxCount) {
    if (text == nullptr)
        return;
    // Counts characters up to the first NUL or maxCount, whichever comes first, to size the
    // reservation.
    uint32_t length = 0;
    while (length < maxCount && text[length] != '\0')
        ++length;
    EnsureSpace(length);
    FileStreamClass::WritePChar(text, maxCount);
}

void FileRowClass::WriteText(std::string_view value) {
    EnsureSpace(static_cast<int64_t>(value.size()));
    FileStreamClass::WriteText(value);
}

} // namespace vorel
