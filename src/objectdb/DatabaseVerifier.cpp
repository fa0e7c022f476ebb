#include "objectdb/DatabaseVerifier.h"

#include "objectdb/FATObjectClass.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/PageHeader.h"
#include "objectdb/eObjectDB.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vorel {

namespace {

struct ListedTable {
    Guid id;
    int32_t firstPage;
};

std::vector<ListedTable> ListTables(FileConnectionClass& connection) {
    FATObjectClass row;
    FileSetClass tables(row);
    tables.AttachAndOpen(connection, nullptr, true);
    std::vector<ListedTable> listed;
    while (!tables.Eof()) {
        bool seen = false;
        for (const auto& table : listed)
            seen = seen || table.id == row.TableID;
        // Only the first row of a table is ever used to find it.
        if (!seen)
            listed.push_back({row.TableID, row.FirstPage});
        tables.MoveNext(true, nullptr);
    }
    return listed;
}

int64_t WalkTable(FileConnectionClass& connection, const ListedTable& table) {
    BaseObjectClass probe(table.id, {});
    FileSetClass set(probe);
    set.AttachAndOpen(connection, nullptr, false);
    int64_t forward = 0;
    while (!set.Eof()) {
        ++forward;
        set.MoveNext(false, nullptr);
    }
    set.MoveLast(false, nullptr);
    while (!set.Bof() && set.RecNo() >= 0)
        set.MovePrior(false, nullptr);
    return forward;
}

} // namespace

int64_t DatabaseVerifier::VerifyFile(const std::string& fileName) {
    std::error_code error;
    const auto size = std::filesystem::file_size(fileName, error);
    if (error)
        throw eObjectDB(dbmsg::FileDamaged(fileName));
    FileConnectionClass connection;
    connection.SetDatabaseName(fileName);
    connection.Open();
    int64_t rows = 0;
    try {
        for (const auto& table : ListTables(connection)) {
            // A page listed where no header fits would be allocated afresh,
            // which is a write; a check never writes.
            if (table.firstPage < FileConnectionClass::kSystemPageSize ||
                static_cast<uint64_t>(table.firstPage) + PageHeader::kSize > size)
                throw eObjectDB(dbmsg::PageDamaged());
            rows += WalkTable(connection, table);
        }
    } catch (const eObjectDB&) {
        throw eObjectDB(dbmsg::FileDamaged(fileName));
    }
    return rows;
}

} // namespace vorel
