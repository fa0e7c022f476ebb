#pragma once

#include "audio/PracticeSettings.h"

#include <optional>

namespace vorel {

class ObjectDBMSClass;

// Keeps the practice settings in the database's practice table, one row.
class PracticeSettingsStore {
public:
    explicit PracticeSettingsStore(ObjectDBMSClass& dbms) : dbms_(dbms) {}

    // The stored settings, normalised; none when the table holds no usable row.
    std::optional<PracticeSettings> Load();
    // Rewrites the table with exactly one row.
    void Save(const PracticeSettings& settings);

private:
    ObjectDBMSClass& dbms_;
};

} // namespace vorel
