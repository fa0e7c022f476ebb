#pragma once

#include "foundation/FileStorage.h"

#include <cstdint>
#include <string>

namespace vorel {

// Walks a database file completely, reading only: the system row, the
// allocation table and every row chain in both directions, whose length must
// match the page's row count. Damage raises eObjectDB. The only write is the
// rollback of a save that a crash interrupted (its journal beside the file).
class DatabaseVerifier {
public:
    // The number of rows visited. The file must exist.
    static int64_t VerifyFile(const std::string& fileName,
                              FileStorage& storage = FileStorage::Files());
};

} // namespace vorel
