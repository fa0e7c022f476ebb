/*
 * Keeps one instance per name by holding an exclusive flock on name.lock, in the runtime directory
 * or a per-user /tmp folder. The constructor either keeps the locked descriptor in handle_ or
 * records whether another process holds the lock. Release, also run by the destructor, unlocks and
 * closes the descriptor once.
 */
#include "shell/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorel {

std::string SingleInstance::DefaultLockDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    // Named by user id so users do not share a lock folder; a failed mkdir, for example when the
    // folder exists, is ignored.
    std::string fallback = "/tmp/vorel-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    return fallback;
}

SingleInstance::SingleInstance(std::string name, std::string lockDirectory) {
    if (lockDirectory.empty())
        lockDirectory = DefaultLockDirectory();
    const std::string lockPath = lockDirectory + "/" + name + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // No lock is held, and alreadyExists_ is not set.
    if (fd < 0)
        return;
    int result;
    // Retried when a signal interrupts it; LOCK_NB makes a lock held elsewhere fail at once
    // instead of waiting.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        handle_ = fd;
        return;
    }
    // Only EWOULDBLOCK means another instance holds the lock; other errors leave alreadyExists_
    // false.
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
    // Reset to -1, so a second Release, such as the destructor's after an explicit call, does
    // nothing.
    handle_ = -1;
}

} // namespace vorel
