/*
 * Drives a record set over one table's page: Open reads or creates the page, the Move methods walk
 * its doubly linked row chain, and Append, Modify, Delete and the other writers change it. All
 * write work goes through Save, which runs it in one transaction and records the pager's serial in
 * writeSerial_; if that serial is later reported rolled back, CheckActive calls Resync to reread
 * the page. The cursor state shared by all methods is the row header in the row stream, recNo_,
 * chainIndex_, eof_ and bof_. Writes need the Browsing state and leave the set browsing again.
 */
#include "objectdb/FileSetClass.h"

#include "foundation/MemoryStreamClass.h"
#include "objectdb/BaseObjectClass.h"
#include "objectdb/DatabasePager.h"
#include "objectdb/DatabaseTransaction.h"
#include "objectdb/FATObjectClass.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FilePageClass.h"
#include "objectdb/FileRowClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/SystemObjectClass.h"
#include "objectdb/eObjectDB.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vorel {

namespace {

// Returns the set to browsing however a row write ends.
class BrowsingOnExit {
public:
    // Holds a reference to the set only.
    explicit BrowsingOnExit(FileSetClass& set) : set_(set) {}
    // Runs whether the row write returns or throws, so a failed save never leaves the set
    // appending or modifying.
    ~BrowsingOnExit() { set_.SetWriteState(SetState::Browsing); }
    // Not copyable, so only one guard resets the state.
    BrowsingOnExit(const BrowsingOnExit&) = delete;
    BrowsingOnExit& operator=(const BrowsingOnExit&) = delete;

private:
    FileSetClass& set_;
};

} // namespace

FileSetClass::FileSetClass(BaseObjectClass& tableObject) : VirtualSetClass(tableObject) {}

FileSetClass::~FileSetClass() {
    Close();
}

FileConnectionClass& FileSetClass::FileConnection() const {
    // Any other connection type is treated as a manager that is not active.
    auto* connection = dynamic_cast<FileConnectionClass*>(connection_);
    if (connection == nullptr)
        throw eObjectDB(dbmsg::ManagerNotActive());
    return *connection;
}

bool FileSetClass::IsSystemTable() const {
    return tableObject_.ClassID() == SystemObjectClass::kTable.ClassID;
}

bool FileSetClass::IsAllocationTable() const {
    return tableObject_.ClassID() == FATObjectClass::kTable.ClassID;
}

int32_t FileSetClass::RecordCount() const {
    // -1 while the set is closed.
    return page_ ? page_->Header.RowCount : -1;
}

void FileSetClass::SetGranule(int32_t size) {
    // Rounds up to whole multiples of kDefaultGranule; zero or negative sizes clamp to one
    // granule, kDefaultGranule + 1 gives two.
    const int64_t granules = (static_cast<int64_t>(size) + kDefaultGranule - 1) / kDefaultGranule;
    granule_ = static_cast<int32_t>(std::clamp<int64_t>(granules, 1, 0x7FFFF) * kDefaultGranule);
}

void FileSetClass::CheckActive() {
    FileConnectionClass& connection = FileConnection();
    if (!connection.Connected())
        connection.Open();
    if (!active_)
        throw eObjectDB(dbmsg::SetNotActive());
    // A nonzero serial equal to the pager's last rolled-back one means this set's last save was
    // undone.
    if (writeSerial_ != 0 && writeSerial_ == connection.Pager().RolledBack())
        Resync();
}

void FileSetClass::Resync() {
    // A save of this set was dropped: the header and cursor in memory describe
    // a state the file never reached. Read the page again, as on opening.
    writeSerial_ = 0;
    // writeSerial_ was cleared just before, so the CheckActive inside MoveFirst does not resync
    // again.
    state_ = SetState::Browsing;
    page_->Rows().Header = RowHeader{};
    page_->Rows().RowPos = 0;
    DatabaseTransaction transaction(FileConnection());
    OpenTablePage();
    transaction.Commit();
    chainIndex_ = -1;
    MoveFirst(false, nullptr);
}

template <typename Write> void FileSetClass::Save(Write write) {
    try {
        DatabaseTransaction transaction(FileConnection());
        // Recorded before the write, so a rollback of this transaction can be matched later.
        writeSerial_ = FileConnection().Pager().Serial();
        write();
        transaction.Commit();
    } catch (...) {
        // Resync only when no outer transaction is still open (depth 0); inside one, the outer
        // level decides. A failed resync is swallowed and the original exception is rethrown.
        if (FileConnection().Pager().Depth() == 0 && active_) {
            try {
                Resync();
            } catch (...) {
                // Tried again on the next use of the set.
            }
        }
        throw;
    }
}

int32_t FileSetClass::CurrentRowPos() const {
    return page_->Rows().RowPos;
}

void FileSetClass::Open(bool load, BaseObjectClass* object) {
    FileConnectionClass& connection = FileConnection();
    if (!connection.Connected())
        connection.Open();
    // An already open set only moves to its first row.
    if (!active_) {
        page_ = std::make_unique<FilePageClass>(*this);
        try {
            page_->OpenRowStream();
            DatabaseTransaction transaction(connection);
            OpenTablePage();
            transaction.Commit();
        } catch (...) {
            // Dropping the page keeps the set closed if opening fails.
            page_.reset();
            throw;
        }
        state_ = SetState::Browsing;
        active_ = true;
        chainIndex_ = -1;
        writeSerial_ = 0;
    }
    MoveFirst(load, object);
}

void FileSetClass::OpenTablePage() {
    FileConnectionClass& connection = FileConnection();
    const bool builtIn = IsSystemTable() || IsAllocationTable();
    if (builtIn) {
        // The system table always sits at 0 and the allocation table where the connection says;
        // other tables are looked up or created.
        page_->PagePos = IsSystemTable() ? 0 : connection.FATPos();
    } else if (!connection.FindTable(*this)) {
        connection.CreateTable(tableObject_, *this);
        return;
    }
    if (page_->ReadPageHeader()) {
        page_->CheckHeader();
        return;
    }
    // The built-in pages exist in every database; only a new one lacks them.
    if (builtIn && !connection.Creating())
        throw eObjectDB(dbmsg::PageDamaged());
    // Allocation may place the page elsewhere than the listing says, so a user table's new
    // position is recorded.
    const int32_t listedAt = page_->PagePos;
    page_->AllocPage();
    if (!builtIn && page_->PagePos != listedAt)
        connection.PageMoved(*this);
}

void FileSetClass::Close() {
    // Closing twice does nothing.
    if (!active_)
        return;
    page_.reset();
    state_ = SetState::Closed;
    active_ = false;
}

void FileSetClass::LoadCurrent(bool load, BaseObjectClass* object) {
    // Reads from the row stream, which ReadRowHeader left at the body.
    if (load)
        (object != nullptr ? *object : tableObject_).LoadFromStream(page_->Rows());
}

void FileSetClass::MoveFirst(bool load, BaseObjectClass* object) {
    MoveToEnd(false, load, object);
}

void FileSetClass::MoveLast(bool load, BaseObjectClass* object) {
    MoveToEnd(true, load, object);
}

void FileSetClass::MoveToEnd(bool last, bool load, BaseObjectClass* object) {
    CheckActive();
    FileRowClass& rows = page_->Rows();
    const PageHeader& h = page_->Header;
    rows.RowPos = last ? h.LastRow : h.FirstRow;
    // An empty page has no last row; then eof_ is set and recNo_ becomes -1.
    eof_ = h.LastRow == 0;
    bof_ = h.FirstRow == 0;
    if (eof_) {
        recNo_ = -1;
        return;
    }
    rows.ReadRowHeader();
    chainIndex_ = last ? h.RowCount - 1 : 0;
    LoadCurrent(load, object);
    recNo_ = last ? RecordCount() - 1 : 0;
}

void FileSetClass::MoveNext(bool load, BaseObjectClass* object) {
    CheckActive();
    if (eof_)
        return;
    FileRowClass& rows = page_->Rows();
    rows.RowPos = rows.Header.NextRow;
    eof_ = rows.RowPos == 0;
    // A chain shorter than RowCount would show rows that are not there and
    // make an index name the wrong row.
    if (eof_ && chainIndex_ != page_->Header.RowCount - 1)
        throw eObjectDB(dbmsg::RowDamaged());
    if (!eof_) {
        // A chain longer than RowCount loops or is damaged.
        if (chainIndex_ + 1 >= page_->Header.RowCount)
            throw eObjectDB(dbmsg::RowDamaged());
        rows.ReadRowHeader();
        ++chainIndex_;
        LoadCurrent(load, object);
        ++recNo_;
    }
    bof_ = false;
}

void FileSetClass::MovePrior(bool load, BaseObjectClass* object) {
    CheckActive();
    if (bof_)
        return;
    FileRowClass& rows = page_->Rows();
    rows.RowPos = rows.Header.PrevRow;
    bof_ = rows.RowPos == 0;
    // Reaching the chain's start is only valid at index 0, or on an empty page.
    if (bof_ && chainIndex_ != 0 && page_->Header.RowCount > 0)
        throw eObjectDB(dbmsg::RowDamaged());
    if (!bof_) {
        if (chainIndex_ <= 0)
            throw eObjectDB(dbmsg::RowDamaged());
        rows.ReadRowHeader();
        --chainIndex_;
        LoadCurrent(load, object);
        --recNo_;
    }
    eof_ = false;
}

void FileSetClass::WalkTo(int32_t target) {
    if (CurrentRowPos() == 0)
        MoveFirst(false, nullptr);
    const int64_t c = recNo_;
    const int64_t t = target;
    const int64_t n = RecordCount();
    // Each loop also ends at either end of the chain, so an index outside the
    // table cannot keep it going.
    if (c > t) {
        // Going back, restarting from the first row is cheaper when the target is nearer the
        // start: from 90 to 10, 10 steps forward beat 80 back.
        if (c - t > t) {
            MoveFirst(false, nullptr);
            while (recNo_ != t && recNo_ >= 0 && !eof_)
                MoveNext(false, nullptr);
        } else {
            while (recNo_ != t && recNo_ >= 0 && !bof_)
                MovePrior(false, nullptr);
        }
    } else if (c < t) {
        // Going forward, from the last row is cheaper when the target is nearer the end: with 100
        // rows from 10 to 90, MoveLast and 9 steps back beat 80 forward.
        if (n - t > t - c) {
            while (recNo_ != t && recNo_ >= 0 && !eof_)
                MoveNext(false, nullptr);
        } else {
            MoveLast(false, nullptr);
            while (recNo_ > t && recNo_ >= 0 && !bof_)
                MovePrior(false, nullptr);
        }
    }
}

void FileSetClass::MoveTo(int32_t index, bool load, BaseObjectClass* object) {
    CheckActive();
    // A page that no longer fits in the file was cut short behind the
    // program's back; its rows may still sit in the read cache.
    if (page_->PagePos + static_cast<int64_t>(page_->Header.DataEnd) > page_->FileSize())
        throw eObjectDB(dbmsg::RowDamaged());
    WalkTo(index);
    if (eof_ || CurrentRowPos() == 0) {
        recNo_ = -1;
        return;
    }
    // The walk moved without loading, so the header is reread to put the stream at the body.
    page_->Rows().ReadRowHeader();
    LoadCurrent(load, object);
    recNo_ = index;
}

void FileSetClass::WriteRow(BaseObjectClass* object) {
    // A failure anywhere drops the whole row (the save is one transaction).
    FileRowClass& rows = page_->Rows();
    // The header goes first with a provisional length; FinishRowWrite rewrites it once the body's
    // size is known.
    rows.WriteRowHeader();
    (object != nullptr ? *object : tableObject_).SaveToStream(rows);
    rows.FinishRowWrite(false);
}

void FileSetClass::Append(BaseObjectClass* object) {
    CheckActive();
    if (state_ != SetState::Browsing)
        throw eObjectDB(dbmsg::NotBrowsingAppend());
    std::lock_guard guard(FileConnection().Mutex());
    Save([&] {
        BrowsingOnExit browsing(*this);
        state_ = SetState::Appending;
        FileRowClass& rows = page_->Rows();
        rows.Header = RowHeader{};
        // New rows go at the data end and link back to the current last row.
        rows.Header.PrevRow = page_->Header.LastRow;
        rows.RowPos = page_->Header.DataEnd;
        WriteRow(object);
    });
    // The appended row becomes current, at the last index.
    recNo_ = RecordCount() - 1;
    chainIndex_ = RecordCount() - 1;
    eof_ = false;
    bof_ = false;
}

void FileSetClass::Modify(BaseObjectClass* object) {
    CheckActive();
    if (state_ != SetState::Browsing)
        throw eObjectDB(dbmsg::NotBrowsingModify());
    if (CurrentRowPos() == 0)
        throw eObjectDB(dbmsg::NothingToModify());
    std::lock_guard guard(FileConnection().Mutex());
    Save([&] {
        BrowsingOnExit browsing(*this);
        state_ = SetState::Modifying;
        FileRowClass& rows = page_->Rows();
        // The new copy keeps the old row's links, so LinkNeighbours splices it into the old row's
        // place; the old bytes stay in the page.
        rows.Header.Replaces = rows.RowPos;
        rows.RowPos = page_->Header.DataEnd;
        WriteRow(object);
    });
}

void FileSetClass::Delete(bool refresh, BaseObjectClass* object) {
    CheckActive();
    if (state_ != SetState::Browsing)
        throw eObjectDB(dbmsg::NotBrowsingModify());
    if (CurrentRowPos() == 0)
        throw eObjectDB(dbmsg::NothingToDelete());
    BaseObjectClass& target = object != nullptr ? *object : tableObject_;
    // Called before any change, and AfterDelete only once the links and cursor are updated.
    target.BeforeDelete();

    std::lock_guard guard(FileConnection().Mutex());
    FileRowClass& rows = page_->Rows();
    PageHeader& h = page_->Header;
    const RowHeader removed = rows.Header;
    Save([&] {
        if (removed.PrevRow > 0) {
            // The integer four bytes into the previous row's header takes the removed row's
            // successor, and the one at the start of the next row's header takes its predecessor.
            rows.SeekInPage(removed.PrevRow + 4);
            rows.WriteInteger(removed.NextRow);
        } else {
            h.FirstRow = removed.NextRow;
        }
        if (removed.NextRow > 0) {
            rows.SeekInPage(removed.NextRow);
            rows.WriteInteger(removed.PrevRow);
        } else {
            h.LastRow = removed.PrevRow;
        }
        --h.RowCount;
        page_->WritePageHeader();
    });

    // The following rows shift down one index, so moving to the next row keeps recNo_; deleting
    // the last of rows 0..2 moves to row 1 and lowers the indices.
    if (removed.NextRow > 0) {
        rows.RowPos = removed.NextRow;
    } else {
        rows.RowPos = removed.PrevRow;
        --recNo_;
        --chainIndex_;
    }
    if (h.RowCount == 0 || rows.RowPos == 0) {
        rows.RowPos = 0;
        recNo_ = -1;
        chainIndex_ = -1;
    }
    eof_ = h.LastRow == 0;
    bof_ = h.FirstRow == 0;
    // The new current row's header replaces the deleted one's, so that the
    // next step starts from the row that is now current.
    if (rows.RowPos != 0) {
        rows.ReadRowHeader();
        LoadCurrent(refresh, object);
    }
    target.AfterDelete();
}

void FileSetClass::EmptyTable() {
    CheckActive();
    if (IsSystemTable() || IsAllocationTable())
        throw eObjectDB(dbmsg::SystemPageCannotEmpty());
    std::lock_guard guard(FileConnection().Mutex());
    Save([&] {
        const int32_t size = page_->Header.PageSize;
        const uint8_t state = page_->Header.State;
        // Only the size and state survive; the row bytes remain in the file but the header no
        // longer reaches them.
        page_->InitHeader();
        page_->Header.PageSize = size;
        page_->Header.State = state;
        page_->WritePageHeader();
    });
    page_->Rows().RowPos = 0;
    page_->Rows().Header = RowHeader{};
    bof_ = true;
    eof_ = true;
    recNo_ = -1;
    chainIndex_ = -1;
}

void FileSetClass::DropTable() {
    CheckActive();
    // The system page at 0 is never dropped; the call returns without error.
    if (page_->PagePos == 0)
        return;
    Save([&] {
        // The set stays open on the dropped page.
        page_->Header.State = static_cast<uint8_t>(PageState::Dropped);
        page_->WritePageHeader();
    });
}

void FileSetClass::RewriteCurrentRow(BaseObjectClass& object) {
    CheckActive();
    FileRowClass& rows = page_->Rows();
    if (rows.RowPos == 0)
        throw eObjectDB(dbmsg::NothingToModify());
    MemoryStreamClass body;
    // The object is serialized in memory first so its length can be compared before anything is
    // written; a mismatch writes nothing.
    object.SaveToStream(body);
    if (body.GetSize() != rows.Header.BodyLength)
        throw eObjectDB(dbmsg::RowDamaged());
    std::lock_guard guard(FileConnection().Mutex());
    Save([&] {
        // Overwrites the body in place, starting just after the row header.
        rows.SeekInPage(static_cast<int64_t>(rows.RowPos) + RowHeader::kSize);
        if (body.GetSize() > 0)
            rows.WriteBuffer(body.Memory(), static_cast<int32_t>(body.GetSize()));
    });
}

void FileSetClass::WipeFreeSpace() {
    CheckActive();
    std::lock_guard guard(FileConnection().Mutex());
    const int64_t begin = static_cast<int64_t>(page_->PagePos) + page_->Header.DataEnd;
    // The end is clipped to the file size, so a page whose size reaches past the file is not
    // zeroed beyond it.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(page_->PagePos) + page_->PageSize(),
                                          page_->FileSize());
    const std::vector<uint8_t> zeros(FileRowClass::kCopyChunk, 0);
    Save([&] {
        // Zeroes from DataEnd to the page end in chunks of kCopyChunk bytes.
        for (int64_t at = begin; at < end;) {
            const auto n = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(zeros.size()), end - at));
            if (!page_->WriteAt(at, zeros.data(), n))
                throw eObjectDB(dbmsg::PageWriteError());
            at += n;
        }
    });
}

void FileSetClass::Insert(BaseObjectClass*) {
    CheckActive();
    throw eObjectDB(dbmsg::Unsupported());
}

void FileSetClass::BeginInsert(bool) {
    CheckActive();
    // A set that is not browsing reports that first; otherwise the operation is unsupported.
    if (state_ != SetState::Browsing)
        throw eObjectDB(dbmsg::NotBrowsingInsert());
    throw eObjectDB(dbmsg::Unsupported());
}

} // namespace vorel
