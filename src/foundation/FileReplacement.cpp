#include "foundation/FileReplacement.h"

#include <algorithm>
#include <cerrno>

namespace vorel {

namespace {

constexpr size_t kChunk = 1 << 20;

bool WriteDurably(StorageFile& file, std::string_view bytes) {
    if (!file.Truncate(0))
        return false;
    for (size_t done = 0; done < bytes.size();) {
        const size_t n = std::min(kChunk, bytes.size() - done);
        if (!file.WriteAt(static_cast<int64_t>(done), bytes.data() + done, static_cast<int32_t>(n)))
            return false;
        done += n;
    }
    return file.Sync();
}

} // namespace

bool FileReplacement::Replace(FileStorage& storage, const std::string& target,
                              const std::string& temporary, std::string_view bytes) {
    bool written = false;
    if (auto file = storage.Open(temporary, true))
        written = WriteDurably(*file, bytes);
    if (!written || !storage.Rename(temporary, target)) {
        // The caller may tell a full disk from other failures by errno.
        const int error = errno;
        storage.Remove(temporary);
        errno = error;
        return false;
    }
    return storage.SyncFolderOf(target);
}

} // namespace vorel
