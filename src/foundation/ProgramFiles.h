#pragma once

#include <string>

namespace vorel {

// Names and places of the program's own files.
class ProgramFiles {
public:
#ifdef _WIN32
    static constexpr const char* kStarterName = "Starter.exe";
#else
    static constexpr const char* kStarterName = "Starter";
#endif

    // Directory of the running program file, without a trailing separator.
    static std::string ProgramDirectory();
    // Deletes a Starter left over from a self-update; the outcome is ignored
    // because the file is usually absent.
    static void RemoveLeftoverStarter(const std::string& directory);
};

} // namespace vorel
