#include "objectdb/TableRegistry.h"

#include <deque>

namespace vorel {

namespace {

// Filled while the program's static objects are made, before main; a deque
// keeps the entries where the row classes' references point.
std::deque<TableEntry>& Entries() {
    static std::deque<TableEntry> entries;
    return entries;
}

} // namespace

const TableEntry& TableRegistry::Add(std::string_view classId, std::string_view caption,
                                     TableEntry::RowFactory makeRow) {
    // A mistyped identifier stops the program at its first start.
    return Entries().emplace_back(TableEntry{Guid::Parse(classId).value(), caption, makeRow});
}

std::vector<const TableEntry*> TableRegistry::Tables() {
    std::vector<const TableEntry*> tables;
    for (const TableEntry& entry : Entries())
        tables.push_back(&entry);
    return tables;
}

const TableEntry* TableRegistry::Find(const Guid& id) {
    for (const TableEntry& entry : Entries())
        if (entry.ClassID == id)
            return &entry;
    return nullptr;
}

} // namespace vorel
