#pragma once

#include "objectdb/BaseObjectClass.h"

#include <cstdint>

namespace vorel {

// The one row of the configuration table: the main window's loop count.
class ConfigObject : public BaseObjectClass {
public:
    static const TableEntry& kTable;

    ConfigObject();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    int32_t LoopCount = 0;
    uint8_t Spare = 0;
};

} // namespace vorel
