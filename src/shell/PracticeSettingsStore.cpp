/*
 * Keeps PracticeSettings and the time-column flag in the one practice row. Load and LoadTimeColumn
 * each open the table for reading and look at its row. Save and SaveTimeColumn both go through
 * Write, and each first reads the part it leaves alone, so saving one never resets the other.
 * Write replaces the table's content in one transaction.
 */
#include "shell/PracticeSettingsStore.h"

#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"
#include "shell/PracticeObject.h"

namespace vorel {

std::optional<PracticeSettings> PracticeSettingsStore::Load() {
    PracticeObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    // An empty table or a row that failed its checks gives none, and the caller picks defaults.
    if (set->Eof() || !row.Valid)
        return std::nullopt;
    PracticeSettings settings;
    settings.TempoPercent = row.TempoPercent;
    settings.LadderOn = row.LadderOn;
    settings.LadderSteps = row.LadderSteps;
    // The stored byte is cast back to the enum as is; Normalized is applied to the whole result
    // before it is returned.
    settings.Pause = static_cast<PracticeSettings::PauseMode>(row.PauseMode);
    settings.PauseMs = row.PauseMs;
    settings.PausePercent = row.PausePercent;
    return settings.Normalized();
}

void PracticeSettingsStore::Save(const PracticeSettings& settings) {
    // The stored flag is read first, so saving the settings keeps it.
    Write(settings, LoadTimeColumn());
}

bool PracticeSettingsStore::LoadTimeColumn() {
    PracticeObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    // Shown when there is no row or the row is damaged.
    return set->Eof() || !row.Valid || row.ShowTimeColumn;
}

void PracticeSettingsStore::SaveTimeColumn(bool shown) {
    // The stored settings, or the defaults when none are usable, are written again beside the new
    // flag.
    Write(Load().value_or(PracticeSettings{}), shown);
}

void PracticeSettingsStore::Write(const PracticeSettings& settings, bool showTimeColumn) {
    const PracticeSettings n = settings.Normalized();
    PracticeObject row;
    auto set = dbms_.OpenTable(row);
    // One save: emptied and refilled together, or not at all.
    DatabaseTransaction transaction(dbms_.Connection());
    set->Open(false, nullptr);
    // Emptying first leaves the table with exactly one row after Append.
    set->EmptyTable();
    row.TempoPercent = n.TempoPercent;
    row.LadderOn = n.LadderOn;
    row.LadderSteps = n.LadderSteps;
    row.PauseMode = static_cast<uint8_t>(n.Pause);
    row.PauseMs = n.PauseMs;
    row.PausePercent = n.PausePercent;
    row.ShowTimeColumn = showTimeColumn;
    set->Append(nullptr);
    transaction.Commit();
}

} // namespace vorel
