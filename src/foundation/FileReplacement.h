#pragma once

#include "foundation/FileStorage.h"

#include <functional>
#include <string>
#include <string_view>

namespace vorel {

// Replaces a whole file so that a crash or a power cut at any moment leaves
// either the old or the new bytes under its name: the bytes go to a
// temporary file that is flushed, renamed over the target, and the folder is
// flushed so that the rename survives too.
class FileReplacement {
public:
    // The temporary file is prefix plus a random ending, created anew as
    // mkstemp does: nothing planted under a name beside the target (a link
    // to another file) is ever written through. False on failure (errno
    // tells why): the temporary file is removed, and the target holds its
    // old bytes unless only the last flush of the folder failed (then it
    // holds the new bytes, not yet durable).
    static bool Replace(FileStorage& storage, const std::string& target, const std::string& prefix,
                        std::string_view bytes);

    // Calls create with prefix plus a random ending until it returns true
    // or fails with another error than EEXIST (a name that is taken); the
    // name created, or empty with errno telling why.
    static std::string CreateTemporary(const std::string& prefix,
                                       const std::function<bool(const std::string&)>& create);
};

} // namespace vorel
