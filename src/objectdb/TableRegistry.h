#pragma once

#include "foundation/Guid.h"

#include <memory>
#include <string_view>
#include <vector>

namespace vorel {

class BaseObjectClass;

// A table of the database file: the identifier of its row class, which names
// the table in every file written so far and so may never change, its
// caption (UTF-8; stored as local text) and how to make a row object that
// reads its rows.
struct TableEntry {
    using RowFactory = std::unique_ptr<BaseObjectClass> (*)();

    Guid ClassID;
    std::string_view Caption;
    RowFactory MakeRow = nullptr;
};

// Every table of the program. Each row class registers its own table once,
// beside its feature:
//   const TableEntry& ReviewObject::kTable =
//       TableRegistry::Register<ReviewObject>("{...}", "复习队列表");
// The tests check that no two tables share an identifier and that none
// changed.
class TableRegistry {
public:
    template <class Row>
    static const TableEntry& Register(std::string_view classId, std::string_view caption) {
        return Add(classId, caption,
                   [] { return std::unique_ptr<BaseObjectClass>(std::make_unique<Row>()); });
    }

    // In the order of registration; a program holds the tables of the row
    // classes it links.
    static std::vector<const TableEntry*> Tables();
    // The first table registered with id; null when none is.
    static const TableEntry* Find(const Guid& id);

private:
    static const TableEntry& Add(std::string_view classId, std::string_view caption,
                                 TableEntry::RowFactory makeRow);
};

} // namespace vorel
