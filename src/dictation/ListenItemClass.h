#pragma once

#include "dictation/ListenItemObject.h"
#include "dictation/ListenSaveRec.h"
#include "foundation/DateTime.h"
#include "foundation/VirtualListClass.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorel {

class ObjectDBMSClass;

// One dictation record in memory: its answers in order, and the row object
// that carries the stored fields.
class ListenItemClass : public RecordListClass<ListenSaveRec> {
public:
    // Far more than any dictation's typed answers and foreign texts.
    static constexpr int64_t kMaxReadableAnswers = 32 * 1024 * 1024;

    ListenItemClass();

    // The dictation window keeps the returned record to fill in the answer.
    ListenSaveRec& AddAnswer(std::string_view foreignText, std::string_view answer);
    const std::string& GetAnswer(int32_t index) const;
    const std::string& GetForeignText(int32_t index) const;

    const std::string& GetLessonTitle() const { return RowObject->LessonTitle; }
    TDateTime GetDictationDate() const { return RowObject->DictationDate; }
    const std::string& GetDictationTitle() const { return RowObject->DictationTitle; }
    void SetLessonTitle(std::string_view title) { RowObject->SetLessonTitle(title); }
    void SetDictationDate(TDateTime date) { RowObject->SetDictationDate(date); }
    void SetDictationTitle(std::string_view title) { RowObject->SetDictationTitle(title); }

    // Appends the answers held in RowObject's answer block; the list is not
    // emptied first. A block that does not decompress raises EZlibError.
    void LoadRecord();
    // As LoadRecord, but a block that does not decompress, ends inside an
    // answer or would inflate beyond limit keeps what could be read and sets
    // Damaged instead of raising.
    void LoadReadable(int64_t limit = kMaxReadableAnswers);

    // Compresses the answers into RowObject and appends it as a new row.
    void SaveRecord(ObjectDBMSClass& dbms);

    const std::unique_ptr<ListenItemObject> RowObject;
    // The last LoadReadable found the answer block damaged.
    bool Damaged = false;

private:
    const ListenSaveRec& Record(int32_t index, const char* message) const;
};

} // namespace vorel
