// Opens a database file made of arbitrary bytes, checks it and walks every
// table it lists, loading each row into the program's row objects.
#include "foundation/Exception.h"
#include "objectdb/DatabaseVerifier.h"
#include "objectdb/FATObjectClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/TableRegistry.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vorel;

namespace {

// Every registered table reads its rows into its own row class; the target
// links every library that can hold one.
std::unique_ptr<BaseObjectClass> RowObjectFor(const Guid& id) {
    if (const TableEntry* table = TableRegistry::Find(id))
        return table->MakeRow();
    return std::make_unique<BaseObjectClass>(id, "probe");
}

void WalkEveryTable(const std::string& path) {
    ObjectDBMSClass dbms;
    dbms.Connection().SetDatabaseName(path);
    std::vector<Guid> ids;
    {
        FATObjectClass row;
        auto tables = dbms.OpenTable(row);
        tables->Open(true, nullptr);
        for (int guard = 0; !tables->Eof() && guard < 10000; ++guard) {
            ids.push_back(row.TableID);
            tables->MoveNext(true, nullptr);
        }
    }
    for (const Guid& id : ids) {
        try {
            auto object = RowObjectFor(id);
            auto set = dbms.OpenTable(*object);
            set->Open(true, nullptr);
            while (!set->Eof())
                set->MoveNext(true, nullptr);
            set->MoveLast(true, nullptr);
            while (!set->Bof())
                set->MovePrior(true, nullptr);
            set->MoveTo(set->RecordCount() / 2, true, nullptr);
        } catch (const Exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("fuzz_objectdb_" + std::to_string(getpid()) + ".xDB"))
                                 .string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        DatabaseVerifier::VerifyFile(path);
    } catch (const Exception&) {
    }
    try {
        WalkEveryTable(path);
    } catch (const Exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
