#pragma once

#include "audio/PracticeSettings.h"

#include <optional>

namespace vorel {

class ObjectDBMSClass;

// Keeps the practice settings in the database's practice table, one row,
// and beside them whether the lesson view shows its time column.
class PracticeSettingsStore {
public:
    explicit PracticeSettingsStore(ObjectDBMSClass& dbms) : dbms_(dbms) {}

    // The stored settings, normalised; none when the table holds no usable row.
    std::optional<PracticeSettings> Load();
    // Rewrites the table with exactly one row.
    void Save(const PracticeSettings& settings);

    // Shown unless a stored row says otherwise.
    bool LoadTimeColumn();
    // Rewrites the row with the flag, keeping the stored settings.
    void SaveTimeColumn(bool shown);

private:
    void Write(const PracticeSettings& settings, bool showTimeColumn);

    ObjectDBMSClass& dbms_;
};

} // namespace vorel
