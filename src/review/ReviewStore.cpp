/*
 * Moves the review queue between the database table and lists of ReviewEntry. Load reads every row
 * through one ReviewObject and remembers the bytes of rows that did not parse. Save rewrites the
 * whole table in one transaction: first the given entries, then those remembered bytes. Damaged
 * rows therefore survive every save until the next Load.
 */
#include "review/ReviewStore.h"

#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"
#include "review/ReviewObject.h"

namespace vorel {

ReviewStore::Loaded ReviewStore::Load() {
    Loaded loaded;
    damaged_.clear();
    ReviewObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    // Each row read fills the shared row object; number counts rows from 1 for the damage report.
    for (int32_t number = 1; !set->Eof(); ++number, set->MoveNext(true, nullptr)) {
        if (row.Valid) {
            loaded.Entries.push_back(row.Entry);
        } else {
            loaded.DamagedRows.push_back(number);
            damaged_.push_back(row.Raw);
        }
    }
    return loaded;
}

void ReviewStore::Save(const std::vector<ReviewEntry>& entries) {
    ReviewObject row;
    auto set = dbms_.OpenTable(row);
    DatabaseTransaction transaction(dbms_.Connection());
    set->Open(false, nullptr);
    // Emptying and refilling happen inside one transaction, which is committed only after the last
    // append.
    set->EmptyTable();
    row.Valid = true;
    for (const ReviewEntry& entry : entries) {
        row.Entry = entry;
        set->Append(nullptr);
    }
    // With Valid false, SaveToStream writes Raw as it stands, so each damaged row goes back byte
    // for byte.
    row.Valid = false;
    for (const std::string& bytes : damaged_) {
        row.Raw = bytes;
        set->Append(nullptr);
    }
    transaction.Commit();
}

} // namespace vorel
