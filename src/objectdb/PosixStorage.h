#pragma once

#include "objectdb/DatabaseStorage.h"

namespace vorel {

// DatabaseStorage over the operating system's files.
class PosixStorage : public DatabaseStorage {
public:
    std::unique_ptr<StorageFile> Open(const std::string& name, bool create) override;
    bool Exists(const std::string& name) override;
    bool Remove(const std::string& name) override;
    bool SyncFolderOf(const std::string& name) override;
};

} // namespace vorel
