#pragma once

#include <string>
#include <string_view>

namespace vorel {

// Where the program keeps its database and whether it replaces its own file
// on an update. A program in a folder the user may write to (unpacked or
// built) keeps everything beside itself, as always; an installed one (e.g.
// /usr/bin) keeps its data in the user's data folder and leaves updates to
// the package manager.
struct ProgramPlace {
    std::string programDirectory;
    std::string dataDirectory;
    bool selfUpdating = true;

    // The decision itself, from what the caller found out about the system.
    // xdgDataHome and home are the environment's values (empty when unset).
    static ProgramPlace Choose(std::string_view programDirectory, bool programDirectoryWritable,
                               std::string_view xdgDataHome, std::string_view home);

    // Choose() for this process; creates an installed program's data folder.
    static ProgramPlace ForProgramDirectory(const std::string& programDirectory);
};

} // namespace vorel
