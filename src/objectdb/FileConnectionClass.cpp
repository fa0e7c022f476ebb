/*
 * Implements the connection over a database file, with every byte going through the pager. The
 * system row records where the allocation table is, and the allocation table maps each table id to
 * its first page. Opening checks the system row and walks the allocation table before anything is
 * written, while creation builds both built-in pages inside one transaction. Transactions are
 * handed to the pager; fatPos_ is saved when the outermost one begins, so a rollback or failed
 * commit puts the in-memory allocation position back in step with the file.
 */
#include "objectdb/FileConnectionClass.h"

#include "foundation/TextCodec.h"

#include "foundation/FileStorage.h"
#include "objectdb/DatabasePager.h"
#include "objectdb/DatabaseTransaction.h"
#include "objectdb/FATObjectClass.h"
#include "objectdb/FilePageClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/SystemObjectClass.h"
#include "objectdb/eObjectDB.h"

namespace vorel {

namespace {

// Accepts only a file set that already has a page; any other set, or one without a page, raises
// SetNotActive.
FileSetClass& AsFileSet(VirtualSetClass& set) {
    auto* fileSet = dynamic_cast<FileSetClass*>(&set);
    if (fileSet == nullptr || fileSet->Page() == nullptr)
        throw eObjectDB(dbmsg::SetNotActive());
    return *fileSet;
}

} // namespace

FileConnectionClass::FileConnectionClass() : storage_(&FileStorage::Files()) {}

FileConnectionClass::~FileConnectionClass() = default;

// The pager is built from storage_ in Attach, so switching storage while connected is refused.
void FileConnectionClass::SetStorage(FileStorage& storage) {
    if (Connected())
        throw eObjectDB(dbmsg::ConnectionOpen());
    storage_ = &storage;
}

DatabasePager& FileConnectionClass::Pager() const {
    if (!pager_)
        throw eObjectDB(dbmsg::SetNotActive());
    return *pager_;
}

void FileConnectionClass::Attach() {
    // Rolls back a save that a crash interrupted before anything reads.
    pager_ = std::make_unique<DatabasePager>(*storage_, DatabaseName());
}

void FileConnectionClass::Detach() noexcept {
    pager_.reset();
}

bool FileConnectionClass::DatabaseExists() {
    return storage_->Exists(DatabaseName());
}

bool FileConnectionClass::DatabaseHasContent() {
    // An empty file holds nothing to keep (a creation that never got going).
    return DatabaseExists() && Pager().Size() != 0;
}

// The journal is removed as well, so a database later created under the same name is not rolled
// back from it when opened.
void FileConnectionClass::DeleteDatabase() {
    if (Connected())
        throw eObjectDB(dbmsg::DataConnectionOpen());
    storage_->Remove(DatabaseName());
    storage_->Remove(DatabasePager::JournalName(DatabaseName()));
}

void FileConnectionClass::BeginTransaction() {
    EnsureOpen();
    // Only the outermost Begin saves fatPos_; nested Begins keep the value from before the whole
    // transaction.
    if (Pager().Depth() == 0)
        savedFatPos_ = fatPos_;
    pager_->Begin();
}

void FileConnectionClass::CommitTransaction() {
    try {
        Pager().Commit();
    } catch (...) {
        // A failed pager commit leaves the file as it was before the transaction, so fatPos_ goes
        // back to match it before the exception continues.
        fatPos_ = savedFatPos_;
        throw;
    }
}

// Must not throw because DatabaseTransaction's destructor calls it; with no pager there is nothing
// to undo.
void FileConnectionClass::RollbackTransaction() noexcept {
    if (!pager_)
        return;
    pager_->Rollback();
    fatPos_ = savedFatPos_;
}

void FileConnectionClass::EnsureOpen() {
    if (!Connected())
        Open();
}

void FileConnectionClass::CreateDatabase() {
    // creating_ stays set for the whole build and is cleared on both the success and the failure
    // path.
    creating_ = true;
    try {
        DatabaseTransaction transaction(*this);
        SystemObjectClass system;
        system.Version.CopyFrom(Version());
        // The system row records 1024 (kSystemPageSize) as the allocation table's position.
        system.FATPos = kSystemPageSize;
        fatPos_ = kSystemPageSize;
        {
            FileSetClass set(system);
            set.SetDefaultPageSize(kSystemPageSize);
            set.AttachAndOpen(*this, nullptr, false);
            set.Append(nullptr);
        }
        FATObjectClass allocation;
        FileSetClass set(allocation);
        set.SetDefaultPageSize(kAllocationPageSize);
        // The allocation set is only opened, not appended to, so the table starts with no rows.
        set.AttachAndOpen(*this, nullptr, false);
        transaction.Commit();
    } catch (...) {
        creating_ = false;
        throw;
    }
    creating_ = false;
}

void FileConnectionClass::OpenDatabase() {
    // Something that exists but cannot be read as a file is not damage.
    const int64_t size = Pager().Size();
    // A negative size means the file could not be measured; that is reported as an access error
    // naming the file, not as damage.
    if (size < 0)
        throw Exception(Local("访问文件出错:") + DatabaseName());
    // A file that does not hold a database of ours is refused as a whole,
    // before anything is written to it.
    try {
        // A file shorter than one system page cannot hold the system row, so for example a
        // 500-byte file is refused as damaged.
        if (size < kSystemPageSize)
            throw eObjectDB(dbmsg::PageDamaged());
        ReadSystemRow();
        WalkAllocationTable();
    } catch (const eObjectDB&) {
        // Any eObjectDB from the checks becomes FileDamaged naming the file; other exceptions pass
        // through unchanged.
        throw eObjectDB(dbmsg::FileDamaged(DatabaseName()));
    }
}

void FileConnectionClass::ReadSystemRow() {
    SystemObjectClass system;
    FileSetClass set(system);
    set.SetDefaultPageSize(kSystemPageSize);
    set.AttachAndOpen(*this, nullptr, true);
    // A missing system row, or an allocation position inside the system page (below 1024), is
    // damage; 1024 is the smallest accepted.
    if (set.Eof() || system.FATPos < kSystemPageSize)
        throw eObjectDB(dbmsg::PageDamaged());
    fatPos_ = system.FATPos;
}

void FileConnectionClass::OpenAllocationTable(FileSetClass& tables, bool load) {
    tables.SetDefaultPageSize(kAllocationPageSize);
    tables.AttachAndOpen(*this, nullptr, load);
}

bool FileConnectionClass::MoveToTableRow(FileSetClass& tables, const FATObjectClass& allocation,
                                         const Guid& tableID) {
    while (!tables.Eof()) {
        // The row that is current on entry is compared before any move, so the first row is
        // checked too.
        if (allocation.TableID == tableID)
            return true;
        tables.MoveNext(true, nullptr);
    }
    return false;
}

void FileConnectionClass::WalkAllocationTable() {
    FATObjectClass allocation;
    FileSetClass set(allocation);
    OpenAllocationTable(set, false);
    // The rows are only passed over (load false), so any error the set raises along the way
    // surfaces while the database is being opened.
    while (!set.Eof())
        set.MoveNext(false, nullptr);
}

bool FileConnectionClass::FindTable(VirtualSetClass& set) {
    FileSetClass& target = AsFileSet(set);
    FATObjectClass allocation;
    FileSetClass tables(allocation);
    OpenAllocationTable(tables, true);
    // A table without an allocation row returns false and leaves the target's page position
    // untouched.
    if (!MoveToTableRow(tables, allocation, set.TableObject().ClassID()))
        return false;
    // A recorded first page inside the system page raises damage instead of being used.
    if (allocation.FirstPage < kSystemPageSize)
        throw eObjectDB(dbmsg::PageDamaged());
    target.Page()->PagePos = allocation.FirstPage;
    return true;
}

void FileConnectionClass::CreateTable(BaseObjectClass& rowObject, VirtualSetClass& set) {
    EnsureOpen();
    FileSetClass& target = AsFileSet(set);
    // The page is allocated first so that its position can be stored as the new row's FirstPage.
    target.Page()->AllocPage();
    FATObjectClass allocation;
    FileSetClass tables(allocation);
    OpenAllocationTable(tables, false);
    allocation.TableID = rowObject.ClassID();
    allocation.FirstPage = target.Page()->PagePos;
    allocation.Created = Now();
    allocation.ReservedDate = 0;
    allocation.TableName = rowObject.Caption();
    tables.Append(nullptr);
}

void FileConnectionClass::PageMoved(VirtualSetClass& set) {
    FileSetClass& moved = AsFileSet(set);
    const int32_t position = moved.Page()->PagePos;
    // The position is rewritten in place: a new row copy would need room and
    // could move the page that records it in turn.
    if (moved.IsAllocationTable()) {
        SystemObjectClass system;
        FileSetClass systemSet(system);
        systemSet.SetDefaultPageSize(kSystemPageSize);
        systemSet.AttachAndOpen(*this, nullptr, true);
        system.FATPos = position;
        systemSet.RewriteCurrentRow(system);
        fatPos_ = position;
        return;
    }
    FATObjectClass allocation;
    FileSetClass tables(allocation);
    OpenAllocationTable(tables, true);
    // A table that has no allocation row is left unrecorded without error.
    if (MoveToTableRow(tables, allocation, set.TableObject().ClassID())) {
        allocation.FirstPage = position;
        tables.RewriteCurrentRow(allocation);
    }
}

} // namespace vorel
