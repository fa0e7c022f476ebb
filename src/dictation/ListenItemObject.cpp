/*
 * Reads and writes a dictation record row: the date, the note and the two titles, then the answer
 * block as a length followed by that many bytes. LoadFromStream must read in the order that
 * SaveToStream writes.
 */
#include "dictation/ListenItemObject.h"

#include "objectdb/FileRowClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/eObjectDB.h"

namespace vorel {

const TableEntry& ListenItemObject::kTable = TableRegistry::Register<ListenItemObject>(
    "{D6B6622C-4513-4488-B3C4-D41C136F9964}", "听写记录表");

ListenItemObject::ListenItemObject() : BaseObjectClass(kTable) {}

void ListenItemObject::LoadFromStream(StreamClass& stream) {
    DictationDate = stream.ReadDouble();
    Note = stream.ReadString();
    LessonTitle = stream.ReadString();
    DictationTitle = stream.ReadString();
    const int32_t length = stream.ReadInteger();
    // Answers is reset first, so a row at its end or with a zero or negative length loads with an
    // empty block.
    Answers.Reset();
    if (stream.AtEnd() || length <= 0)
        return;
    // The stored length is trusted only as far as the bytes that follow it,
    // in the row when the stream is one.
    auto* row = dynamic_cast<FileRowClass*>(&stream);
    const int64_t left = row ? row->BodyLeft() : stream.GetSize() - stream.GetPosition();
    // A stored length of 1000 with 200 bytes left raises before Answers is sized, so a damaged
    // length cannot claim memory.
    if (length > left)
        throw eObjectDB(dbmsg::RowTooLong());
    Answers.SetSize(length);
    stream.ReadBuffer(Answers.Memory(), length);
    Answers.SetPosition(0);
}

void ListenItemObject::SaveToStream(StreamClass& stream) {
    stream.WriteDouble(DictationDate);
    stream.WriteString(Note);
    stream.WriteString(LessonTitle);
    stream.WriteString(DictationTitle);
    const auto length = static_cast<int32_t>(Answers.GetSize());
    stream.WriteInteger(length);
    if (length > 0)
        stream.WriteBuffer(Answers.Memory(), length);
}

} // namespace vorel
