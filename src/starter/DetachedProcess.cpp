#include "starter/DetachedProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorel {

namespace {

bool ReadAll(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// In the grandchild: run the program; on failure tell the parent why.
[[noreturn]] void Exec(const std::string& programPath, const std::string& workingDirectory,
                       int report) {
    char* const arguments[] = {const_cast<char*>(programPath.c_str()), nullptr};
    if (workingDirectory.empty() || ::chdir(workingDirectory.c_str()) == 0)
        ::execv(programPath.c_str(), arguments);
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

bool DetachedProcess::Start(const std::string& programPath, const std::string& workingDirectory) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        // A session of its own, and a second fork so that init adopts the
        // program: it outlives the caller and leaves no zombie behind.
        ::close(pipeEnds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            Exec(programPath, workingDirectory, pipeEnds[1]);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The write end closes on a successful exec: reading nothing means it ran.
    int failure = 0;
    const bool execFailed = ReadAll(pipeEnds[0], &failure, sizeof failure);
    ::close(pipeEnds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !execFailed;
}

} // namespace vorel
