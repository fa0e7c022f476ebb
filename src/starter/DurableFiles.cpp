#include "starter/DurableFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vorel {

namespace fs = std::filesystem;

namespace {

bool SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    ::close(fd);
    return result == 0;
}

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
    return SyncPath(folder.empty() ? fs::path(".") : folder, O_DIRECTORY);
}

bool DurableFiles::SyncFile(const fs::path& file) {
    return SyncPath(file, 0);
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
