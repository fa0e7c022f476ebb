#pragma once

#include "objectdb/BaseObjectClass.h"
#include "objectdb/VersionClass.h"

#include <cstdint>

namespace vorel {

// The one row of the system table: where the allocation table page is.
class SystemObjectClass : public BaseObjectClass {
public:
    static const TableEntry& kTable;

    SystemObjectClass();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    int32_t FATPos = 0;
    VersionClass Version;
    // The caption as the row holds it, written back unchanged so that a
    // rewrite keeps the body's length.
    std::string StoredCaption;
};

} // namespace vorel
