#pragma once

#include <string>

namespace vorel::dbmsg {

// The fixed messages of the object database, as local text.
std::string AllocFailed();
std::string PageReadError();
std::string PageWriteError();
std::string RowWriteError();
std::string NoCurrentRowToRead();
std::string BadWriteState();
std::string NoDatabaseName();
std::string ConnectionOpen();
std::string DataConnectionOpen();
std::string SetNotActive();
std::string NotBrowsingAppend();
std::string NotBrowsingModify();
std::string NotBrowsingInsert();
std::string NothingToModify();
std::string NothingToDelete();
std::string SystemPageCannotEmpty();
std::string Unsupported();
std::string ManagerNotActive();
std::string PageDamaged();
std::string RowDamaged();
std::string RowTooLong();
// "The database file <name> is damaged"
std::string FileDamaged(const std::string& fileName);

} // namespace vorel::dbmsg
