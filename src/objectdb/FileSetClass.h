#pragma once

#include "objectdb/VirtualSetClass.h"

#include <memory>

namespace vorel {

class FileConnectionClass;
class FilePageClass;

// A record set over the page of one table in the database file.
class FileSetClass : public VirtualSetClass {
public:
    explicit FileSetClass(BaseObjectClass& tableObject);
    ~FileSetClass() override;

    ::vorel::SetState GetState() const override { return state_; }
    int32_t RecordCount() const override;
    int32_t GetGranule() const override { return granule_; }
    void SetGranule(int32_t size) override;
    void Append(BaseObjectClass* object) override;
    // Never used by the program; raises "不支持的操作".
    void Insert(BaseObjectClass* object) override;
    void Close() override;
    void Delete(bool refresh, BaseObjectClass* object) override;
    void DropTable() override;
    void Modify(BaseObjectClass* object) override;
    void EmptyTable() override;
    void MoveFirst(bool load, BaseObjectClass* object) override;
    void MoveTo(int32_t index, bool load, BaseObjectClass* object) override;
    // Never used by the program; raises "不支持的操作".
    void BeginInsert(bool before) override;
    void MoveLast(bool load, BaseObjectClass* object) override;
    void MoveNext(bool load, BaseObjectClass* object) override;
    void Open(bool load, BaseObjectClass* object) override;
    void MovePrior(bool load, BaseObjectClass* object) override;
    void WipeFreeSpace() override;

    // Overwrites the current row's body with object's state, which must have
    // exactly the stored length (used to record a moved page's position).
    void RewriteCurrentRow(BaseObjectClass& object);

    // The open page; null while the set is closed.
    FilePageClass* Page() const { return page_.get(); }
    FileConnectionClass& FileConnection() const;
    void SetWriteState(::vorel::SetState state) { state_ = state; }
    bool IsSystemTable() const;
    bool IsAllocationTable() const;

private:
    void CheckActive();
    void OpenTablePage();
    void LoadCurrent(bool load, BaseObjectClass* object);
    // MoveFirst and MoveLast: the same steps from either end of the chain.
    void MoveToEnd(bool last, bool load, BaseObjectClass* object);
    void WalkTo(int32_t target);
    void WriteRow(BaseObjectClass* object);
    // Runs write as one transaction; after a dropped save the set reads its
    // page again.
    template <typename Write> void Save(Write write);
    void Resync();
    int32_t CurrentRowPos() const;

    std::unique_ptr<FilePageClass> page_;
    ::vorel::SetState state_ = SetState::Closed;
    int32_t granule_ = kDefaultGranule;
    // Position in the chain of the row whose header is in memory, counted from
    // the first row; bounds every walk by RowCount even in a damaged file.
    int32_t chainIndex_ = -1;
    // The transaction in which this set last wrote; 0 = none pending.
    uint64_t writeSerial_ = 0;
};

} // namespace vorel
