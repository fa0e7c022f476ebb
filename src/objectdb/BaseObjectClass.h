#pragma once

#include "foundation/Guid.h"
#include "foundation/TextCodec.h"
#include "objectdb/TableRegistry.h"

#include <string>

namespace vorel {

class StreamClass;

// A row object: its class identifier names its table, its caption names the
// table for people, and it writes and reads its own row body.
class BaseObjectClass {
public:
    BaseObjectClass(const Guid& classId, std::string caption)
        : classId_(classId), caption_(std::move(caption)) {}
    // A row of a registered table.
    explicit BaseObjectClass(const TableEntry& table)
        : classId_(table.ClassID), caption_(Local(table.Caption)) {}
    BaseObjectClass(const BaseObjectClass&) = delete;
    BaseObjectClass& operator=(const BaseObjectClass&) = delete;
    virtual ~BaseObjectClass() = default;

    virtual void LoadFromStream(StreamClass&) {}
    virtual void SaveToStream(StreamClass&) {}
    // Called by Delete after the row left the chain and before it does.
    virtual void AfterDelete() {}
    virtual void BeforeDelete() {}

    const Guid& ClassID() const { return classId_; }
    const std::string& Caption() const { return caption_; }
    void SetClassID(const Guid& id) { classId_ = id; }

private:
    Guid classId_;
    std::string caption_;
};

} // namespace vorel
