#include "foundation/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorel {

namespace {

// A folder in a shared place is used only when it is really ours: a folder
// (not a link to one) owned by this user that nobody else may write to.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string SingleInstance::DefaultLockDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    // Another user may have created (or planted a link at) the shared name;
    // then the home folder takes its place.
    std::string fallback = "/tmp/vorel-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    if (IsPrivateFolder(fallback))
        return fallback;
    if (const char* home = std::getenv("HOME"); home && *home) {
        fallback = std::string(home) + "/.vorel";
        ::mkdir(fallback.c_str(), 0700);
        if (IsPrivateFolder(fallback))
            return fallback;
    }
    return {};
}

SingleInstance::SingleInstance(std::string name, std::string lockDirectory) {
    if (lockDirectory.empty())
        lockDirectory = DefaultLockDirectory();
    if (lockDirectory.empty())
        return;
    const std::string lockPath = lockDirectory + "/" + name + ".lock";
    // Never follows a link, and a file of another user is not ours to lock:
    // it must not keep this user's program from starting.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        handle_ = fd;
        return;
    }
    alreadyExists_ = errno == EWOULDBLOCK;
    ::close(fd);
}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    if (handle_ < 0)
        return;
    ::flock(handle_, LOCK_UN);
    ::close(handle_);
    handle_ = -1;
}

} // namespace vorel
