/*
 * Moves a dictation record's answers between the in-memory list of ListenSaveRec pairs and the row
 * object's compressed block. SaveRecord writes each pair as two strings, foreign text then answer,
 * compresses them into RowObject->Answers and appends the row. LoadRecord and LoadReadable inflate
 * that block and read the pairs back in the same order; the first raises on damage, and the second
 * keeps what it can. A local stream caps how far LoadReadable may inflate.
 */
#include "dictation/ListenItemClass.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "net/ZLibClass.h"
#include "objectdb/ObjectDBMSClass.h"

namespace vorel {

namespace {

// Refuses to grow past a limit, so that a damaged block cannot claim memory
// by inflating without end.
class LimitedMemoryStream : public MemoryStreamClass {
public:
    explicit LimitedMemoryStream(int64_t limit) : limit_(limit) {}

    // A write that would carry the position past limit writes nothing and returns 0. With the
    // default limit of 33,554,432 bytes, four bytes at position 33,554,430 are refused.
    // Zero-length writes always pass.
    int32_t Write(const void* buffer, int32_t count) override {
        if (count > 0 && GetPosition() + count > limit_)
            return 0;
        return MemoryStreamClass::Write(buffer, count);
    }

private:
    int64_t limit_;
};

} // namespace

ListenItemClass::ListenItemClass() : RowObject(std::make_unique<ListenItemObject>()) {}

ListenSaveRec& ListenItemClass::AddAnswer(std::string_view foreignText, std::string_view answer) {
    auto record = std::make_unique<ListenSaveRec>();
    record->Answer = answer;
    record->ForeignText = foreignText;
    // The reference taken before the move stays valid, because only the owning pointer moves, not
    // the record it points to.
    ListenSaveRec& added = *record;
    Add(std::move(record));
    return added;
}

const ListenSaveRec& ListenItemClass::Record(int32_t index, const char* message) const {
    // Valid indexes run from 0 to Count() - 1. With three answers, index 3 raises with the given
    // message.
    if (index < 0 || index >= Count())
        throw Exception(Local(message));
    return *At(index);
}

const std::string& ListenItemClass::GetAnswer(int32_t index) const {
    return Record(index, "取听写文本时，下标出界").Answer;
}

const std::string& ListenItemClass::GetForeignText(int32_t index) const {
    return Record(index, "取听写原文时，下标出界").ForeignText;
}

void ListenItemClass::LoadRecord() {
    MemoryStreamClass& answers = RowObject->Answers;
    if (answers.GetSize() == 0)
        return;
    answers.SetPosition(0);
    MemoryStreamClass plain;
    ZLibClass zlib;
    zlib.Decompress(answers, plain);
    plain.SetPosition(0);
    while (true) {
        std::string foreignText = plain.ReadString();
        if (plain.AtEnd())
            break;
        std::string answer = plain.ReadString();
        if (plain.AtEnd())
            break;
        AddAnswer(foreignText, answer);
    }
}

void ListenItemClass::LoadReadable(int64_t limit) {
    Damaged = false;
    MemoryStreamClass& answers = RowObject->Answers;
    if (answers.GetSize() == 0)
        return;
    answers.SetPosition(0);
    LimitedMemoryStream plain(limit);
    try {
        ZLibClass zlib;
        zlib.Decompress(answers, plain);
    } catch (const Exception&) {
        // What was inflated before the damage is still worth showing.
        Damaged = true;
    }
    plain.SetPosition(0);
    // The loop runs while bytes remain. A pair is added normally only when AtEnd stays false after
    // both reads. A short pair that holds any text is still kept, but it marks the record damaged.
    while (plain.GetPosition() < plain.GetSize()) {
        std::string foreignText = plain.ReadString();
        std::string answer = plain.AtEnd() ? std::string() : plain.ReadString();
        if (plain.AtEnd()) {
            Damaged = true;
            if (!foreignText.empty() || !answer.empty())
                AddAnswer(foreignText, answer);
            break;
        }
        AddAnswer(foreignText, answer);
    }
}

void ListenItemClass::SaveRecord(ObjectDBMSClass& dbms) {
    MemoryStreamClass plain;
    for (int32_t i = 0; i < Count(); ++i) {
        const auto& record = *At(i);
        // ForeignText then Answer is the order both loaders read back. Swapping it here would swap
        // the two texts on load.
        plain.WriteString(record.ForeignText);
        plain.WriteString(record.Answer);
    }
    plain.SetPosition(0);
    RowObject->Answers.Reset();
    ZLibClass zlib;
    zlib.Compress(plain, RowObject->Answers);
    auto set = dbms.OpenTable(*RowObject);
    set->Open(false, nullptr);
    set->Append(nullptr);
}

} // namespace vorel
