#pragma once

#include <string>

namespace vorel {

// The program-wide named semaphore that keeps one copy of the program
// running. On POSIX it is an exclusive lock on a file in the user's runtime
// directory: the kernel drops it when the process dies, even by SIGKILL, so a
// crash never locks the user out (a POSIX named semaphore would outlive it).
class SingleInstance {
public:
    static constexpr const char* kName = "Vorel";

    // Takes the semaphore in lockDirectory (empty: the user's runtime directory).
    explicit SingleInstance(std::string name = kName, std::string lockDirectory = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another running process already holds the semaphore.
    // A semaphore that cannot be created at all counts as a first instance.
    bool IsFirstInstance() const { return !alreadyExists_; }
    // Signals the semaphore once (the Starter waits for this). Later calls and
    // calls without a semaphore do nothing.
    void Release();

    static std::string DefaultLockDirectory();

private:
    int handle_ = -1;
    bool alreadyExists_ = false;
};

} // namespace vorel
