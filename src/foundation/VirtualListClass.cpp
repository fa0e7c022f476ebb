/*
 * Keeps items in a vector whose size is the capacity, with the first count_ slots in use and the
 * slots past them null. Add and Insert grow the capacity through Grow and SetCapacity, never past
 * kMaxListSize. Delete closes the gap and clears the freed slot. SetCount and Clear shrink the
 * list by deleting from the end, and when release is set each dropped item goes to FreeItem, which
 * the derived list supplies. Range errors raise Exception before any slot changes.
 */
#include "foundation/VirtualListClass.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <algorithm>
#include <string>

namespace vorel {

namespace {

// Indices are checked before use; the vector counts in size_t.
size_t Slot(int32_t index) {
    return static_cast<size_t>(index);
}

[[noreturn]] void IndexError(int64_t index) {
    throw Exception(Local("List 索引超出范围:") + std::to_string(index));
}

[[noreturn]] void CountError(int64_t count) {
    throw Exception(Local("List Count不正确:") + std::to_string(count));
}

} // namespace

// limit is inclusive: callers pass count_ - 1 to reach an existing item and count_ to allow the
// position just past the end, as Insert does; on an empty list count_ - 1 is -1, so every index
// fails.
void VirtualListClass::CheckIndex(int32_t index, int32_t limit) const {
    if (index < 0 || index > limit)
        IndexError(index);
}

void VirtualListClass::FreeAt(int32_t index) {
    CheckIndex(index, count_ - 1);
    FreeItem(items_[Slot(index)]);
    items_[Slot(index)] = nullptr;
}

void* VirtualListClass::Get(int32_t index) const {
    CheckIndex(index, count_ - 1);
    return items_[Slot(index)];
}

// Grows by 4 up to capacity 8, by 16 up to 64, then by a quarter, so 100 grows to 125; the min
// holds the result at kMaxListSize.
void VirtualListClass::Grow() {
    int32_t delta = 4;
    if (capacity_ > 64)
        delta = capacity_ / 4;
    else if (capacity_ > 8)
        delta = 16;
    SetCapacity(std::min(capacity_ + delta, kMaxListSize));
}

int32_t VirtualListClass::Add(void* item) {
    if (count_ == capacity_)
        Grow();
    // Still full after Grow only at kMaxListSize.
    if (count_ == capacity_)
        IndexError(count_);
    items_[Slot(count_)] = item;
    return count_++;
}

void VirtualListClass::Insert(int32_t index, void* item) {
    CheckIndex(index, count_);
    if (count_ == capacity_)
        Grow();
    if (count_ == capacity_)
        IndexError(index);
    // Shifts the items at index..count_-1 up one slot; the slot at count_ exists because capacity
    // now exceeds count_.
    std::move_backward(items_.begin() + index, items_.begin() + count_,
                       items_.begin() + count_ + 1);
    items_[Slot(index)] = item;
    ++count_;
}

void VirtualListClass::Delete(int32_t index, bool release) {
    CheckIndex(index, count_ - 1);
    void* item = items_[Slot(index)];
    std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    --count_;
    // The move copies pointers, so the old last slot still holds one; nulling it keeps the slots
    // past count_ null.
    items_[Slot(count_)] = nullptr;
    if (release && item != nullptr)
        FreeItem(item);
}

// Refuses to go below count_ so no live item is lost; new slots start null, and a capacity of zero
// also gives back the vector's memory.
void VirtualListClass::SetCapacity(int32_t capacity) {
    if (capacity < count_ || capacity > kMaxListSize)
        IndexError(capacity);
    items_.resize(static_cast<size_t>(capacity), nullptr);
    if (capacity == 0)
        items_.shrink_to_fit();
    capacity_ = capacity;
}

// Shrinking deletes from the end one slot at a time, so going from 5 to 2 deletes slots 4, 3 and
// 2, and releases each one if release is set.
void VirtualListClass::SetCount(int32_t count, bool release) {
    if (count < 0 || count > kMaxListSize)
        CountError(count);
    if (count > capacity_)
        SetCapacity(count);
    if (count > count_)
        std::fill(items_.begin() + count_, items_.begin() + count, nullptr);
    while (count_ > count)
        Delete(count_ - 1, release);
    count_ = count;
}

// Empties the list and then drops its storage as well.
void VirtualListClass::Clear(bool release) {
    SetCount(0, release);
    SetCapacity(0);
}

// Unlike Clear, keeps the capacity and always releases the items.
void VirtualListClass::FreeAll() {
    SetCount(0, true);
}

} // namespace vorel
