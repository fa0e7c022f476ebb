#include "objectdb/ProgramDatabase.h"

#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "objectdb/ConfigObject.h"
#include "objectdb/DatabaseTransaction.h"
#include "objectdb/DatabaseVerifier.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/eObjectDB.h"

#include <cstdio>

namespace vorel {

namespace {

FileStorage& StorageOf(VirtualConnectionClass& connection) {
    if (auto* file = dynamic_cast<FileConnectionClass*>(&connection))
        return file->Storage();
    return FileStorage::Files();
}

bool HasContent(FileStorage& storage, const std::string& fileName) {
    const auto file = storage.Exists(fileName) ? storage.Open(fileName, false) : nullptr;
    return file && file->Size() > 0;
}

} // namespace

ProgramDatabase::OpenStatus ProgramDatabase::Open(const std::filesystem::path& directory) {
    movedAsideTo_.clear();
    const std::string fileName = (directory / kFileName).string();
    VirtualConnectionClass& connection = dbms_.Connection();
    connection.SetDatabaseName(fileName);
    // A file that cannot be accessed at all raises the file stream's message:
    // the program cannot run without its database.
    try {
        FileStorage& storage = StorageOf(connection);
        if (HasContent(storage, fileName))
            DatabaseVerifier::VerifyFile(fileName, storage);
    } catch (const eObjectDB&) {
        return Recover(fileName);
    }
    connection.Open();
    return OpenStatus::Opened;
}

std::string ProgramDatabase::DamagedName(const std::string& fileName) const {
    const DateTimeParts t = DateTime::Decode(dbms_.Connection().Now());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return fileName + ".damaged-" + stamp;
}

ProgramDatabase::OpenStatus ProgramDatabase::Recover(const std::string& fileName) {
    const std::string target = DamagedName(fileName);
    FileStorage& storage = StorageOf(dbms_.Connection());
    // The new name must be durable before a new file takes the old one: a
    // power cut could otherwise keep the new file and lose the rename.
    const bool moved =
        !storage.Exists(target) && storage.Rename(fileName, target) && storage.SyncFolderOf(target);
    if (!moved) {
        // Nothing may write to the damaged file: it holds the user's records.
        dbms_.SetActive(false);
        ShowError(Local("数据库文件“") + fileName +
                  Local("”已损坏，且无法改名保存。程序不会改动该文件，本次运行不能读取或保存"
                        "用户、设置和听写记录。"));
        return OpenStatus::Unavailable;
    }
    movedAsideTo_ = target;
    dbms_.Connection().Open();
    ShowError(Local("数据库文件“") + fileName + Local("”已损坏，已改名为“") + target +
              Local("”保留，程序已新建数据库。原有的用户、设置和听写记录在改名后的文件中。"));
    return OpenStatus::MovedAside;
}

std::optional<int32_t> ProgramDatabase::ReadLoopCount() {
    ConfigObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    if (set->Eof())
        return std::nullopt;
    return row.LoopCount;
}

void ProgramDatabase::WriteLoopCount(int32_t loopCount) {
    ConfigObject row;
    auto set = dbms_.OpenTable(row);
    DatabaseTransaction transaction(dbms_.Connection());
    set->Open(false, nullptr);
    set->EmptyTable();
    row.LoopCount = loopCount;
    set->Append(nullptr);
    transaction.Commit();
}

} // namespace vorel
