// A recorder of file steps at the operating system's edge, for the tests of
// the update hand-over: linked into a test (or preloaded into the Starter),
// it passes every call on to the C library and, while VOREL_FILE_STEPS names
// a file, appends one line per step to it: "rename FROM TO", "link FROM TO",
// "unlink PATH", "remove PATH", "fsync PATH", "exec PATH". A program started
// through exec records nothing. VOREL_FILE_STEPS_FAIL_LINK=1 makes every hard
// link fail with EPERM, as on a file system without them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kLogVariable = "VOREL_FILE_STEPS";

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Allocates nothing, so that it is safe in a child between fork and exec.
void NoteLine(const char* step, const char* path) {
    const char* log = std::getenv(kLogVariable);
    if (log == nullptr)
        return;
    const int saved = errno;
    char line[PATH_MAX + 64];
    const int length = std::snprintf(line, sizeof line, "%s %s\n", step, path);
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && length > 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(fd, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    }
    if (fd >= 0)
        ::close(fd);
    errno = saved;
}

void Note(const std::string& line) {
    const size_t space = line.find(' ');
    NoteLine(line.substr(0, space).c_str(), line.substr(space + 1).c_str());
}

std::string PathOf(int fd) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "?";
}

std::string At(int dirfd, const char* path) {
    if (path[0] == '/' || dirfd == AT_FDCWD)
        return path;
    return PathOf(dirfd) + "/" + path;
}

bool FailLinks() {
    const char* fail = std::getenv("VOREL_FILE_STEPS_FAIL_LINK");
    return fail != nullptr && std::strcmp(fail, "1") == 0;
}

// The environment without the log's name, for a program about to start;
// allocates nothing (a test's environment is far smaller than this).
struct QuietEnvironment {
    static constexpr size_t kMax = 1024;
    char* entries[kMax + 1] = {};

    explicit QuietEnvironment(char* const* environment) {
        const size_t length = std::strlen(kLogVariable);
        size_t kept = 0;
        for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry)
            if ((std::strncmp(*entry, kLogVariable, length) != 0 || (*entry)[length] != '=') &&
                kept < kMax)
                entries[kept++] = *entry;
    }
};

} // namespace

extern "C" {

int rename(const char* from, const char* to) {
    Note(std::string("rename ") + from + " " + to);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    Note("rename " + At(fromDir, from) + " " + At(toDir, to));
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int link(const char* from, const char* to) {
    Note(std::string("link ") + from + " " + to);
    if (FailLinks()) {
        errno = EPERM;
        return -1;
    }
    return Next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    Note("link " + At(fromDir, from) + " " + At(toDir, to));
    if (FailLinks()) {
        errno = EPERM;
        return -1;
    }
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir,
                                                                            to, flags);
}

int unlink(const char* path) {
    Note(std::string("unlink ") + path);
    return Next<int (*)(const char*)>("unlink")(path);
}

int remove(const char* path) {
    Note(std::string("remove ") + path);
    return Next<int (*)(const char*)>("remove")(path);
}

int fsync(int fd) {
    Note("fsync " + PathOf(fd));
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    Note("fsync " + PathOf(fd));
    return Next<int (*)(int)>("fdatasync")(fd);
}

int execve(const char* path, char* const argv[], char* const envp[]) {
    NoteLine("exec", path);
    const QuietEnvironment environment(envp);
    return Next<int (*)(const char*, char* const*, char* const*)>("execve")(path, argv,
                                                                            environment.entries);
}

int execv(const char* path, char* const argv[]) {
    NoteLine("exec", path);
    const QuietEnvironment environment(environ);
    return Next<int (*)(const char*, char* const*, char* const*)>("execve")(path, argv,
                                                                            environment.entries);
}

} // extern "C"
