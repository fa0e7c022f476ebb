/*
 * Implements FileStorage on POSIX descriptors. The storage opens, creates, removes and renames
 * files by name, and returns each open file as a PosixFile that owns one descriptor and reads and
 * writes at explicit offsets. Files() returns a single function-local PosixFileStorage. SyncFile
 * and SyncFolder flush through a short-lived read-only descriptor; the folder form makes creations
 * and renames in that folder durable.
 */
#include "foundation/PosixFileStorage.h"

#include <cstdio>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vorel {

namespace {

class PosixFile : public StorageFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    // Copying is deleted so each descriptor is closed by exactly one object.
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    int64_t Size() override {
        struct stat info {};
        return ::fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

    int32_t ReadAt(int64_t position, void* buffer, int32_t count) override {
        auto* bytes = static_cast<char*>(buffer);
        int32_t done = 0;
        // Retries interrupted calls and short reads. End of file stops the loop early: asking for
        // 100 bytes with 40 left returns 40. An error returns -1 even after partial progress.
        while (done < count) {
            const ssize_t n = ::pread(fd_, bytes + done, static_cast<size_t>(count - done),
                                      static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += static_cast<int32_t>(n);
        }
        return done;
    }

    bool WriteAt(int64_t position, const void* buffer, int32_t count) override {
        const auto* bytes = static_cast<const char*>(buffer);
        int32_t done = 0;
        while (done < count) {
            const ssize_t n = ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done),
                                       static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR)
                continue;
            // A zero-byte write would make no progress and loop forever, so it counts as a failure
            // like an error.
            if (n <= 0)
                return false;
            done += static_cast<int32_t>(n);
        }
        return true;
    }

    bool Truncate(int64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

    // fdatasync flushes the size with the bytes; the times may stay behind.
    bool Sync() override {
        int result;
        do {
            result = ::fdatasync(fd_);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }

private:
    int fd_;
};

} // namespace

FileStorage& FileStorage::Files() {
    static PosixFileStorage files;
    return files;
}

std::unique_ptr<StorageFile> FileStorage::CreateNew(const std::string& name) {
    // An existing name is reported as EEXIST, the errno an exclusive open gives.
    if (Exists(name)) {
        errno = EEXIST;
        return nullptr;
    }
    return Open(name, true);
}

std::unique_ptr<StorageFile> PosixFileStorage::CreateNew(const std::string& name) {
    // O_EXCL fails on any link under the name, dangling or not.
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<StorageFile> PosixFileStorage::Open(const std::string& name, bool create) {
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    // There is no O_TRUNC, so an existing file keeps its content. New files get mode 0600, subject
    // to the umask.
    const int fd = ::open(name.c_str(), flags, 0600);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixFile>(fd);
}

bool PosixFileStorage::Exists(const std::string& name) {
    std::error_code error;
    // The error_code overload turns an inaccessible path into false instead of an exception.
    return std::filesystem::exists(name, error);
}

bool PosixFileStorage::Remove(const std::string& name) {
    // A name that is already gone counts as removed.
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

bool PosixFileStorage::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileStorage::SyncFolderOf(const std::string& name) {
    // A bare file name has an empty parent, which SyncFolder replaces with ".".
    return SyncFolder(std::filesystem::path(name).parent_path());
}

namespace {

bool SyncPath(const std::filesystem::path& path, int flags) {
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

} // namespace

bool PosixFileStorage::SyncFolder(const std::filesystem::path& folder) {
    return SyncPath(folder.empty() ? std::filesystem::path(".") : folder, O_DIRECTORY);
}

bool PosixFileStorage::SyncFile(const std::filesystem::path& file) {
    return SyncPath(file, 0);
}

} // namespace vorel
