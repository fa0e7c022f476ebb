/*
 * Declares the abstract record set that concrete sets implement. Navigation, editing and table
 * maintenance are all pure virtual. The base class keeps only the cursor flags, the record number,
 * the default page size and the connection, and the subclasses update these fields directly. A set
 * holds a reference to its row object, so it must not outlive that object.
 */
#pragma once

#include <cstdint>

namespace vorel {

class BaseObjectClass;
class VirtualConnectionClass;

// The numeric values are given explicitly, and 4 is left without a name.
enum class SetState : uint8_t {
    Closed = 0,
    Browsing = 1,
    Appending = 2,
    Modifying = 3,
    Inserting = 5,
    BeginInserting = 6
};

// A cursor over the rows of one table. "object" arguments may be null, which
// means the row object the set was created on.
class VirtualSetClass {
public:
    static constexpr int32_t kDefaultGranule = 4096;

    // Only a reference is kept. The row object must stay alive as long as the set does.
    explicit VirtualSetClass(BaseObjectClass& tableObject) : tableObject_(tableObject) {}
    VirtualSetClass(const VirtualSetClass&) = delete;
    VirtualSetClass& operator=(const VirtualSetClass&) = delete;
    virtual ~VirtualSetClass() = default;

    virtual SetState GetState() const = 0;
    virtual int32_t RecordCount() const = 0;
    // Returns 0 until SetDefaultPageSize is called.
    virtual int32_t GetDefaultPageSize() const { return defaultPageSize_; }
    virtual int32_t GetGranule() const = 0;
    // The default goes through MoveTo and always loads the set's own row object.
    virtual void SetRecNo(int32_t index);
    virtual void SetDefaultPageSize(int32_t size) { defaultPageSize_ = size; }
    virtual void SetGranule(int32_t size) = 0;
    virtual void Append(BaseObjectClass* object) = 0;
    virtual void Insert(BaseObjectClass* object) = 0;
    virtual void Close() = 0;
    virtual void Delete(bool refresh, BaseObjectClass* object) = 0;
    virtual void DropTable() = 0;
    virtual void Modify(BaseObjectClass* object) = 0;
    virtual void EmptyTable() = 0;
    virtual void MoveFirst(bool load, BaseObjectClass* object) = 0;
    virtual void MoveTo(int32_t index, bool load, BaseObjectClass* object) = 0;
    virtual void BeginInsert(bool before) = 0;
    virtual void MoveLast(bool load, BaseObjectClass* object) = 0;
    virtual void MoveNext(bool load, BaseObjectClass* object) = 0;
    virtual void Open(bool load, BaseObjectClass* object) = 0;
    virtual void MovePrior(bool load, BaseObjectClass* object) = 0;
    // Overwrites the table's unused space with zeros, so that rows removed by
    // EmptyTable leave nothing readable behind.
    virtual void WipeFreeSpace() {}

    // These accessors only report the protected fields below, which the subclasses maintain.
    bool Active() const { return active_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    int32_t RecNo() const { return recNo_; }
    // Null until SetConnection or AttachAndOpen supplies a connection.
    VirtualConnectionClass* Connection() const { return connection_; }
    void SetConnection(VirtualConnectionClass* connection) { connection_ = connection; }
    BaseObjectClass& TableObject() const { return tableObject_; }
    void AttachAndOpen(VirtualConnectionClass& connection, BaseObjectClass* object, bool load);

protected:
    // Before any Open, a set is inactive, at both Bof and Eof, with recNo_ -1, and has no
    // connection.
    bool active_ = false;
    int32_t defaultPageSize_ = 0;
    bool bof_ = true;
    VirtualConnectionClass* connection_ = nullptr;
    bool eof_ = true;
    BaseObjectClass& tableObject_;
    int32_t recNo_ = -1;
};

} // namespace vorel
