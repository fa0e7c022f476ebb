#pragma once

#include "objectdb/VirtualConnectionClass.h"

#include <cstdint>
#include <memory>

namespace vorel {

class DatabasePager;
class FileStorage;
class FATObjectClass;
class FileSetClass;
struct Guid;

// The connection to a database file: creates and opens it and finds, creates
// and relocates the pages of its tables through the two built-in tables.
class FileConnectionClass : public VirtualConnectionClass {
public:
    static constexpr int32_t kSystemPageSize = 1024;
    static constexpr int32_t kAllocationPageSize = 3072;

    void CreateDatabase() override;
    void OpenDatabase() override;
    bool FindTable(VirtualSetClass& set) override;
    void PageMoved(VirtualSetClass& set) override;
    void CreateTable(BaseObjectClass& rowObject, VirtualSetClass& set) override;
    bool DatabaseExists() override;
    void DeleteDatabase() override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() noexcept override;

    FileConnectionClass();
    ~FileConnectionClass() override;

    // The file system the database lives in (tests put one that fails on
    // request here); only while unconnected.
    void SetStorage(FileStorage& storage);
    FileStorage& Storage() const { return *storage_; }
    // Every read and write of the file goes through the pager while connected.
    DatabasePager& Pager() const;

    int32_t FATPos() const { return fatPos_; }
    // True while CreateDatabase builds the two built-in pages; only then may
    // they be allocated.
    bool Creating() const { return creating_; }

protected:
    bool DatabaseHasContent() override;
    void Attach() override;
    void Detach() noexcept override;

private:
    void EnsureOpen();
    void ReadSystemRow();
    void WalkAllocationTable();
    void OpenAllocationTable(FileSetClass& tables, bool load);
    // Walks the allocation table (loading each row into allocation) to the
    // row of tableID; false when the table has none.
    static bool MoveToTableRow(FileSetClass& tables, const FATObjectClass& allocation,
                               const Guid& tableID);

    FileStorage* storage_;
    std::unique_ptr<DatabasePager> pager_;
    int32_t fatPos_ = 0;
    // FATPos when the outermost transaction began: a rollback restores it.
    int32_t savedFatPos_ = 0;
    bool creating_ = false;
};

} // namespace vorel
