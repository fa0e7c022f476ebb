#include "dictation/ListenListClass.h"

#include "objectdb/VirtualSetClass.h"

#include <memory>

namespace vorel {

ListenListClass::ListenListClass() {
    SetCapacity(kPageSize);
    for (int32_t i = 0; i < kPageSize; ++i) {
        auto slot = std::make_unique<ListenItemClass>();
        Add(slot.get());
        slot.release();
    }
}

ListenListClass::~ListenListClass() {
    Clear(OwnsItems());
}

void ListenListClass::FreeItem(void* item) {
    std::unique_ptr<ListenItemClass> released(static_cast<ListenItemClass*>(item));
}

ListenItemClass& ListenListClass::Slot(int32_t index) const {
    return *static_cast<ListenItemClass*>(Get(index));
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
        Slot(Filled).LoadRecord();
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
