#pragma once

#include <string>

namespace vorel {

// Starts a program file by its path, without arguments and without a shell,
// as a process of its own that outlives the caller; returns without waiting
// for it. False when the program could not be started.
class DetachedProcess {
public:
    static bool Start(const std::string& programPath);
};

} // namespace vorel
