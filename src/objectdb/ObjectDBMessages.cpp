/*
 * Each function returns one fixed message of the object database, passed through Local so that
 * callers get it as local text ready for an eObjectDB or a dialog. None of them keeps state, and
 * each call builds a new string. FileDamaged is the only one that takes an argument: a file name
 * appended after its fixed prefix.
 */
#include "objectdb/ObjectDBMessages.h"

#include "foundation/TextCodec.h"

namespace vorel::dbmsg {

std::string AllocFailed() {
    return Local("不能分配新数据页");
}
std::string PageReadError() {
    return Local("数据库页面读出错");
}
std::string PageWriteError() {
    return Local("数据库页面写出错");
}
std::string RowWriteError() {
    return Local("数据行写出错");
}
std::string NoCurrentRowToRead() {
    return Local("不能读取数据行");
}
std::string BadWriteState() {
    return Local("致命错误:记录行写入状态不正确");
}
std::string NoDatabaseName() {
    return Local("数据库名未指定");
}
std::string ConnectionOpen() {
    return Local("连接已打开");
}
std::string DataConnectionOpen() {
    return Local("数据连接已打开");
}
std::string SetNotActive() {
    return Local("数据集未激活");
}
std::string NotBrowsingAppend() {
    return Local("数据集不处于浏览状态，不能附加");
}
std::string NotBrowsingModify() {
    return Local("数据集不处于浏览状态，不能修改");
}
std::string NotBrowsingInsert() {
    return Local("数据集不处于浏览状态，不能插入");
}
std::string NothingToModify() {
    return Local("没有可修改的记录");
}
std::string NothingToDelete() {
    return Local("没有可删除的记录");
}
std::string SystemPageCannotEmpty() {
    return Local("系统页不能清除");
}
std::string Unsupported() {
    return Local("不支持的操作");
}
std::string ManagerNotActive() {
    return Local("数据库管理系统未打开");
}
std::string PageDamaged() {
    return Local("数据页已损坏");
}
std::string RowDamaged() {
    return Local("数据行已损坏");
}
std::string RowTooLong() {
    return Local("数据行长度超出文件");
}
// Only the fixed prefix passes through Local. fileName is appended unchanged, so it reaches the
// message in whatever encoding the caller passes.
std::string FileDamaged(const std::string& fileName) {
    return Local("数据库文件已损坏:") + fileName;
}

} // namespace vorel::dbmsg
