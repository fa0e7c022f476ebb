#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vorel {

// Copies a SQLite data folder (every table and every stored file) into an
// empty PostgreSQL database in one transaction, then reads the copy back and
// compares it row by row and byte by byte. A database that holds any table
// is refused; a failure on the way leaves it as empty as it was. The server
// on the data folder must be stopped meanwhile.
class StoreMigration {
public:
    struct Counts {
        int64_t rows = 0;
        int64_t files = 0;
        int64_t fileBytes = 0;
    };

    // Raises with the reason when the copy is refused, fails or differs.
    static Counts Run(const std::filesystem::path& dataDirectory, const std::string& connection,
                      const std::function<void(const std::string&)>& progress = {});
};

} // namespace vorel
