#pragma once

#include "foundation/FileStorage.h"

#include <filesystem>

namespace vorel {

// FileStorage over the operating system's files.
class PosixFileStorage : public FileStorage {
public:
    std::unique_ptr<StorageFile> Open(const std::string& name, bool create) override;
    std::unique_ptr<StorageFile> CreateNew(const std::string& name) override;
    bool Exists(const std::string& name) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool SyncFolderOf(const std::string& name) override;

    // Flushes a folder (empty: the current one), so that the names made or
    // renamed in it last; false when that failed.
    static bool SyncFolder(const std::filesystem::path& folder);
    // Flushes a file's contents; false when that failed.
    static bool SyncFile(const std::filesystem::path& file);
};

} // namespace vorel
