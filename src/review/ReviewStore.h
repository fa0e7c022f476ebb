#pragma once

#include "review/ReviewEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

class ObjectDBMSClass;

// Keeps the review queue in the database's review table, one row per
// sentence. Rows that do not read are reported and written back unchanged.
class ReviewStore {
public:
    struct Loaded {
        std::vector<ReviewEntry> Entries;
        // Row numbers (from 1) of the rows that did not read.
        std::vector<int32_t> DamagedRows;
    };

    explicit ReviewStore(ObjectDBMSClass& dbms) : dbms_(dbms) {}

    Loaded Load();
    // Rewrites the table as one save: the entries and the damaged rows'
    // bytes of the last Load, or nothing on a failure.
    void Save(const std::vector<ReviewEntry>& entries);

private:
    ObjectDBMSClass& dbms_;
    std::vector<std::string> damaged_;
};

} // namespace vorel
