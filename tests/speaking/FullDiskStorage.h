#pragma once

#include "foundation/FileStorage.h"

#include <cstdint>

namespace vorel::test {

// The real files, on a disk that holds only Capacity more bytes: a write
// beyond it fails with ENOSPC, as a full disk's does.
class FullDiskStorage : public FileStorage {
public:
    explicit FullDiskStorage(int64_t capacity) : capacity_(capacity) {}

    std::unique_ptr<StorageFile> Open(const std::string& name, bool create) override;
    bool Exists(const std::string& name) override { return Files().Exists(name); }
    bool Remove(const std::string& name) override { return Files().Remove(name); }
    bool Rename(const std::string& from, const std::string& to) override {
        return Files().Rename(from, to);
    }
    bool SyncFolderOf(const std::string& name) override { return Files().SyncFolderOf(name); }

private:
    class File;
    int64_t capacity_;
};

} // namespace vorel::test
