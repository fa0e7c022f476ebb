#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vorel {

// An ordered array of item pointers. Items are released through FreeItem,
// which each derived list supplies. Failures leave the list unchanged.
class VirtualListClass {
public:
    static constexpr int32_t kMaxListSize = 134217727;

    VirtualListClass() = default;
    VirtualListClass(const VirtualListClass&) = delete;
    VirtualListClass& operator=(const VirtualListClass&) = delete;
    // Derived lists call Clear(OwnsItems()) in their own destructor, while
    // their FreeItem can still be reached.
    virtual ~VirtualListClass() = default;

    virtual void FreeItem(void* item) = 0;
    virtual void FreeAt(int32_t index);

    int32_t Capacity() const { return capacity_; }
    int32_t Count() const { return count_; }
    bool OwnsItems() const { return ownsItems_; }
    void SetOwnsItems(bool owns) { ownsItems_ = owns; }

    void* Get(int32_t index) const;
    int32_t Add(void* item);
    void Insert(int32_t index, void* item);
    void Delete(int32_t index, bool release);
    void SetCapacity(int32_t capacity);
    void SetCount(int32_t count, bool release);
    void Clear(bool release);
    void FreeAll();

private:
    void CheckIndex(int32_t index, int32_t limit) const;
    void Grow();

    int32_t capacity_ = 0;
    int32_t count_ = 0;
    bool ownsItems_ = true;
    std::vector<void*> items_;
};

// A list that never releases its items.
class ListClass : public VirtualListClass {
public:
    ~ListClass() override { Clear(false); }
    void FreeItem(void*) override {}
};

// A list that owns records of type T and releases them by destroying them.
template <typename T> class RecordListClass : public VirtualListClass {
public:
    ~RecordListClass() override { Clear(OwnsItems()); }

    void FreeItem(void* item) override { std::unique_ptr<T> released(static_cast<T*>(item)); }

    T* At(int32_t index) const { return static_cast<T*>(Get(index)); }
    int32_t Add(std::unique_ptr<T> item) {
        const int32_t index = VirtualListClass::Add(item.get());
        item.release();
        return index;
    }
    void Insert(int32_t index, std::unique_ptr<T> item) {
        VirtualListClass::Insert(index, item.get());
        item.release();
    }
};

} // namespace vorel
