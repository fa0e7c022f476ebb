#include "objectdb/DatabaseVerifier.h"

#include "objectdb/DatabasePager.h"

#include "objectdb/FATObjectClass.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/PageHeader.h"
#include "objectdb/eObjectDB.h"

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
    int64_t backward = 0;
    set.MoveLast(false, nullptr);
    while (!set.Bof() && set.RecNo() >= 0) {
        ++backward;
        set.MovePrior(false, nullptr);
    }
    // A row count above the chain's length makes the viewer show rows that
    // are not there and pick the wrong row to delete.
    if (forward != set.RecordCount() || backward != forward)
        throw eObjectDB(dbmsg::PageDamaged());
    return forward;
}

} // namespace

int64_t DatabaseVerifier::VerifyFile(const std::string& fileName, FileStorage& storage) {
    if (!storage.Exists(fileName))
        throw eObjectDB(dbmsg::FileDamaged(fileName));
    FileConnectionClass connection;
    connection.SetStorage(storage);
    connection.SetDatabaseName(fileName);
    connection.Open();
    const int64_t size = connection.Pager().Size();
    int64_t rows = 0;
    try {
        for (const auto& table : ListTables(connection)) {
            // A page listed where no header fits would be allocated afresh,
            // which is a write; a check never writes.
            if (table.firstPage < FileConnectionClass::kSystemPageSize ||
                static_cast<int64_t>(table.firstPage) + PageHeader::kSize > size)
                throw eObjectDB(dbmsg::PageDamaged());
            rows += WalkTable(connection, table);
        }
    } catch (const eObjectDB&) {
        throw eObjectDB(dbmsg::FileDamaged(fileName));
    }
    return rows;
}

} // namespace vorel
