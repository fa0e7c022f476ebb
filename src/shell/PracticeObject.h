#pragma once

#include "objectdb/BaseObjectClass.h"

#include <cstdint>
#include <vector>

namespace vorel {

// The one row of the practice table: how each pass of a paragraph is played
// (tempo in hundredths, the ladder of tempos, the pause after each pass).
// A table of its own, so that the configuration row keeps its layout and
// readers that do not know this table pass it by.
class PracticeObject : public BaseObjectClass {
public:
    static const TableEntry& kTable;
    static constexpr int32_t kVersion = 1;
    // More steps than this mark a damaged row.
    static constexpr int32_t kMaxStoredSteps = 64;
    // The time column's byte; never 0, which older rows end with.
    static constexpr uint8_t kTimeColumnHidden = 1;
    static constexpr uint8_t kTimeColumnShown = 2;

    PracticeObject();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    int32_t TempoPercent = 100;
    bool LadderOn = false;
    std::vector<int32_t> LadderSteps;
    uint8_t PauseMode = 0;
    int32_t PauseMs = 0;
    int32_t PausePercent = 100;
    // Whether the lesson view shows its time column. Written after the
    // fields above, so that readers that stop before it keep working; a row
    // without it shows the column.
    bool ShowTimeColumn = true;
    // False when the last row read was of another version or damaged.
    bool Valid = true;
};

} // namespace vorel
