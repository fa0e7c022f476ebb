#pragma once

#include "foundation/FileStorage.h"

#include <string>
#include <string_view>

namespace vorel {

// Replaces a whole file so that a crash or a power cut at any moment leaves
// either the old or the new bytes under its name: the bytes go to a
// temporary file that is flushed, renamed over the target, and the folder is
// flushed so that the rename survives too.
class FileReplacement {
public:
    // False on failure (errno tells why): the temporary file is removed, and the target holds
    // its old bytes unless only the last flush of the folder failed (then it
    // holds the new bytes, not yet durable).
    static bool Replace(FileStorage& storage, const std::string& target,
                        const std::string& temporary, std::string_view bytes);
};

} // namespace vorel
