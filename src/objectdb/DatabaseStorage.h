#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorel {

// One open file of the database (the database itself or its journal). Every
// operation reports failure instead of raising, so that the pager decides
// what a failure means for the save in progress.
class StorageFile {
public:
    virtual ~StorageFile() = default;
    // The file's size; -1 when it cannot be determined.
    virtual int64_t Size() = 0;
    // Bytes read at position (fewer at the end of the file); -1 on failure.
    virtual int32_t ReadAt(int64_t position, void* buffer, int32_t count) = 0;
    virtual bool WriteAt(int64_t position, const void* buffer, int32_t count) = 0;
    virtual bool Truncate(int64_t size) = 0;
    // Returns once everything written has reached the disk.
    virtual bool Sync() = 0;
};

// The file system under the database: real files in the program, a file
// system that fails on request in tests.
class DatabaseStorage {
public:
    virtual ~DatabaseStorage() = default;
    // Opens the file for reading and writing, creating it (private to the
    // user) when create is true; null when it cannot be opened.
    virtual std::unique_ptr<StorageFile> Open(const std::string& name, bool create) = 0;
    virtual bool Exists(const std::string& name) = 0;
    virtual bool Remove(const std::string& name) = 0;
    // Makes the creation of a file in the folder of name durable.
    virtual bool SyncFolderOf(const std::string& name) = 0;

    // The operating system's files.
    static DatabaseStorage& Files();
};

} // namespace vorel
