#include "shell/ProgramPlace.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vorel {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

ProgramPlace ProgramPlace::Choose(std::string_view programDirectory, bool programDirectoryWritable,
                                  std::string_view xdgDataHome, std::string_view home) {
    ProgramPlace place{std::string(programDirectory), std::string(programDirectory), true};
    if (programDirectoryWritable)
        return place;
    place.selfUpdating = false;
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        place.dataDirectory = std::string(xdgDataHome) + "/vorel";
    else if (!home.empty())
        place.dataDirectory = std::string(home) + "/.local/share/vorel";
    else
        // Without a home nothing else is known to be ours; opening the
        // database there fails with the system's own message.
        place.dataDirectory = std::string(programDirectory);
    return place;
}

ProgramPlace ProgramPlace::ForProgramDirectory(const std::string& programDirectory) {
    const bool writable = ::access(programDirectory.c_str(), W_OK) == 0;
    ProgramPlace place =
        Choose(programDirectory, writable, Environment("XDG_DATA_HOME"), Environment("HOME"));
    if (place.dataDirectory != place.programDirectory) {
        std::error_code ignored; // a failure shows when the database opens
        if (std::filesystem::create_directories(place.dataDirectory, ignored))
            std::filesystem::permissions(place.dataDirectory, std::filesystem::perms::owner_all,
                                         ignored);
    }
    return place;
}

} // namespace vorel
