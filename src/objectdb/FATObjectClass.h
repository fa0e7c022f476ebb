#pragma once

#include "foundation/DateTime.h"
#include "objectdb/BaseObjectClass.h"
#include "objectdb/VersionClass.h"

#include <array>
#include <cstdint>

namespace vorel {

// One row of the allocation table: where the page of one user table is.
class FATObjectClass : public BaseObjectClass {
public:
    static const TableEntry& kTable;
    // TableID up to the reserved 16 bytes travel as one block.
    static constexpr int32_t kFixedBlockSize = 56;
    static constexpr int32_t kFirstPageOffset = 16;

    FATObjectClass();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    Guid TableID;
    int32_t FirstPage = 0;
    int32_t Reserved = 0;
    TDateTime Created = 0;
    TDateTime ReservedDate = 0;
    std::array<uint8_t, 16> Reserved16{};
    VersionClass Version;
    std::string TableName;
    std::string Extra;
};

} // namespace vorel
