#pragma once

#include "dictation/ListenItemClass.h"
#include "foundation/VirtualListClass.h"

namespace vorel {

class VirtualSetClass;

// One page of dictation records, newest first, in ten slots made at
// construction.
class ListenListClass : public RecordListClass<ListenItemClass> {
public:
    static constexpr int32_t kPageSize = 10;

    ListenListClass();

    ListenItemClass& Slot(int32_t index) const;

    // Loads the records start, start - 1, ... into the slots, at most a page.
    // Filled is -1 when there is no record at start. A record whose answers
    // are damaged shows what could be read (its Damaged flag set).
    void LoadPage(int32_t start, VirtualSetClass& records);
    // Empties the slots filled by the last load.
    void ClearPage();

    int32_t Filled = 0;
};

} // namespace vorel
