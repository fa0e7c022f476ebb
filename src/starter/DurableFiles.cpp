#include "starter/DurableFiles.h"

#include "foundation/PosixFileStorage.h"

#include <system_error>

namespace vorel {

namespace fs = std::filesystem;

namespace {

// A second name for file's contents: a hard link, or a flushed copy.
bool MakeSecondName(const fs::path& file, const fs::path& name) {
    std::error_code failure;
    fs::create_hard_link(file, name, failure);
    if (!failure)
        return true;
    return fs::copy_file(file, name, failure) && DurableFiles::SyncFile(name);
}

} // namespace

bool DurableFiles::SyncFolder(const fs::path& folder) {
    return PosixFileStorage::SyncFolder(folder);
}

bool DurableFiles::SyncFile(const fs::path& file) {
    return PosixFileStorage::SyncFile(file);
}

bool DurableFiles::MakeBackup(const fs::path& file, const fs::path& backup) {
    // Made under a name of its own and renamed over the old backup, so that a
    // backup is always whole; a folder in the backup's place makes it fail.
    const fs::path partial = backup.string() + ".partial";
    std::error_code failure;
    fs::remove(partial, failure);
    bool made = MakeSecondName(file, partial);
    if (made)
        fs::rename(partial, backup, failure);
    made = made && !failure;
    // Also when partial and backup were already the same file.
    fs::remove(partial, failure);
    return made && SyncFolder(backup.parent_path());
}

} // namespace vorel
