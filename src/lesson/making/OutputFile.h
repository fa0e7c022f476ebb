#pragma once

#include <string>
#include <string_view>

namespace vorel {

// Writes a whole file or nothing: the bytes go to a new temporary file
// beside path (path.writing and a random ending), are synced and renamed
// over path; on any failure the temporary file is removed and path is as it
// was.
class OutputFile {
public:
    static void Write(const std::string& path, std::string_view bytes);
};

} // namespace vorel
