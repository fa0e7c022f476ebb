/*
 * Test storage that passes every call through to the real files but charges each write that
 * lengthens a file against one shared byte budget; a write that would exceed the budget fails with
 * errno set to ENOSPC and writes nothing.
 */
#include "FullDiskStorage.h"

#include <cerrno>

namespace vorel::test {

class FullDiskStorage::File : public StorageFile {
public:
    File(std::unique_ptr<StorageFile> inner, int64_t& capacity)
        : inner_(std::move(inner)), capacity_(capacity) {}
    int64_t Size() override { return inner_->Size(); }
    int32_t ReadAt(int64_t p, void* b, int32_t c) override { return inner_->ReadAt(p, b, c); }
    bool WriteAt(int64_t position, const void* buffer, int32_t count) override {
        // Only bytes past the current end count: for a 50-byte file and a capacity of 100, writing
        // 80 bytes at position 40 grows it by 70 and leaves 30; an overwrite inside the file has a
        // negative growth and costs nothing.
        const int64_t grows = position + count - inner_->Size();
        if (grows > capacity_) {
            errno = ENOSPC;
            return false;
        }
        if (grows > 0)
            capacity_ -= grows;
        return inner_->WriteAt(position, buffer, count);
    }
    bool Truncate(int64_t size) override { return inner_->Truncate(size); }
    bool Sync() override { return inner_->Sync(); }

private:
    std::unique_ptr<StorageFile> inner_;
    // A reference to the owning storage's counter, so every file opened from one FullDiskStorage
    // draws on the same budget; the storage must outlive its files.
    int64_t& capacity_;
};

std::unique_ptr<StorageFile> FullDiskStorage::Open(const std::string& name, bool create) {
    auto inner = Files().Open(name, create);
    if (!inner)
        return nullptr;
    return std::make_unique<File>(std::move(inner), capacity_);
}

} // namespace vorel::test
