#pragma once

#include <string>

namespace vorel {

// Walks a database file completely, reading only: the system row, the
// allocation table and every row chain in both directions. Damage raises
// eObjectDB; nothing is ever written to the file.
class DatabaseVerifier {
public:
    // The number of rows visited. The file must exist.
    static int64_t VerifyFile(const std::string& fileName);
};

} // namespace vorel
