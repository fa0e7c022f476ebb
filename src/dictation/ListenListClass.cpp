#include "dictation/ListenListClass.h"

#include "objectdb/VirtualSetClass.h"

#include <memory>

namespace vorel {

ListenListClass::ListenListClass() {
    SetCapacity(kPageSize);
    for (int32_t i = 0; i < kPageSize; ++i)
        Add(std::make_unique<ListenItemClass>());
}

ListenItemClass& ListenListClass::Slot(int32_t index) const {
    return *At(index);
}

void ListenListClass::LoadPage(int32_t start, VirtualSetClass& records) {
    // An open set stays where the last page left it, so the walk to the next
    // page is a few steps instead of a walk from the first row.
    if (!records.Active())
        records.Open(false, nullptr);
    Filled = 0;
    records.MoveTo(start, true, Slot(0).RowObject.get());
    if (records.Eof()) {
        Filled = -1;
        return;
    }
    while (!records.Bof()) {
        Slot(Filled).LoadReadable();
        ++Filled;
        if (Filled >= Capacity())
            break;
        records.MovePrior(true, Slot(Filled).RowObject.get());
    }
}

void ListenListClass::ClearPage() {
    for (int32_t i = 0; i < Filled && i < Count(); ++i)
        Slot(i).Clear(true);
}

} // namespace vorel
