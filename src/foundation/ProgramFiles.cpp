/*
 * Finds the program's folder from the /proc/self/exe link, or the working folder when that link
 * cannot be read, and deletes a leftover Starter there, ignoring errors.
 */
#include "foundation/ProgramFiles.h"

#include <filesystem>

namespace vorel {

std::string ProgramFiles::ProgramDirectory() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path().string();
    return self.parent_path().string();
}

void ProgramFiles::RemoveLeftoverStarter(const std::string& directory) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(directory) / kStarterName, ignored);
}

} // namespace vorel
