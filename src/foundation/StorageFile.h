#pragma once

#include <cstdint>

namespace vorel {

// One open file of a FileStorage. Every operation reports failure instead of
// raising, so that the caller decides what a failure means for the save in
// progress.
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

} // namespace vorel
