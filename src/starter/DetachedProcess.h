#pragma once

#include <string>

namespace vorel {

// Starts a program file by its path, without arguments and without a shell,
// as a process of its own that outlives the caller; returns without waiting
// for it. False when the program could not be started.
class DetachedProcess {
public:
    // workingDirectory: the program's current directory (empty: the caller's).
    static bool Start(const std::string& programPath, const std::string& workingDirectory = {});
};

} // namespace vorel
