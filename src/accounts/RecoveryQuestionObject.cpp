/*
 * Reads and writes one recovery question row as a version number, the user name and three question
 * texts, in that order; Valid records whether the last row read can be used.
 */
#include "accounts/RecoveryQuestionObject.h"

#include "foundation/StreamClass.h"

namespace vorel {

const TableEntry& RecoveryQuestionObject::kTable = TableRegistry::Register<RecoveryQuestionObject>(
    "{9977A78F-0CD7-407D-A780-E0855860A06D}", "密码问题表");

RecoveryQuestionObject::RecoveryQuestionObject() : BaseObjectClass(kTable) {}

void RecoveryQuestionObject::LoadFromStream(StreamClass& stream) {
    // A row of another version is read no further than its version and is marked invalid.
    Valid = stream.ReadLongInt() == kVersion;
    if (!Valid)
        return;
    UserName = stream.ReadString();
    for (std::string& question : Questions)
        question = stream.ReadString();
    Valid = !stream.AtEnd() && !UserName.empty();
}

void RecoveryQuestionObject::SaveToStream(StreamClass& stream) {
    stream.WriteLongInt(kVersion);
    stream.WriteString(UserName);
    for (const std::string& question : Questions)
        stream.WriteString(question);
}

} // namespace vorel
