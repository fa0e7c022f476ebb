/*
 * Replaces a file by creating a fresh temporary file under a random name, writing and syncing the
 * bytes, renaming it over the target and then syncing the folder. On each failure path errno is
 * kept, so the caller can tell why it failed.
 */
#include "foundation/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <random>

namespace vorel {

namespace {

constexpr size_t kChunk = 1 << 20;
// As mkstemp: six letters or digits, tried until a free name turns up.
constexpr int kEndingLength = 6;
constexpr int kAttempts = 100;

// Writes at explicit offsets in chunks of 1 MiB, so each count fits WriteAt's int32_t; 2.5 MiB
// goes as 1, 1 and 0.5 MiB before the sync.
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

std::string RandomEnding() {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once per thread.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string ending(1, '.');
    for (int i = 0; i < kEndingLength; ++i)
        ending.push_back(kLetters[pick(random)]);
    return ending;
}

} // namespace

std::string
FileReplacement::CreateTemporary(const std::string& prefix,
                                 const std::function<bool(const std::string&)>& create) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = prefix + RandomEnding();
        // Cleared so that a stale EEXIST from earlier is not mistaken for a taken name.
        errno = 0;
        if (create(name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    // All 100 names were taken, and EEXIST says so.
    errno = EEXIST;
    return {};
}

bool FileReplacement::Replace(FileStorage& storage, const std::string& target,
                              const std::string& prefix, std::string_view bytes) {
    std::unique_ptr<StorageFile> file;
    const std::string temporary = CreateTemporary(prefix, [&](const std::string& name) {
        file = storage.CreateNew(name);
        return file != nullptr;
    });
    if (temporary.empty())
        return false;
    const bool written = WriteDurably(*file, bytes);
    // The temporary file is closed before it is renamed or removed.
    file.reset();
    if (!written || !storage.Rename(temporary, target)) {
        // The caller may tell a full disk from other failures by errno.
        const int error = errno;
        // Remove may change errno, so the first failure's errno is restored afterwards.
        storage.Remove(temporary);
        errno = error;
        return false;
    }
    return storage.SyncFolderOf(target);
}

} // namespace vorel
