/*
 * Declares the row type of the dictation record table, with its stored fields and accessors.
 * ListenItemClass reaches the fields through these setters.
 */
#pragma once

#include "foundation/DateTime.h"
#include "foundation/MemoryStreamClass.h"
#include "objectdb/BaseObjectClass.h"

namespace vorel {

// A row of the dictation record table. Answers holds the compressed answer
// block exactly as stored.
class ListenItemObject : public BaseObjectClass {
public:
    // Static table entry, registered once and handed to the base class by the constructor.
    static const TableEntry& kTable;

    ListenItemObject();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    const std::string& GetLessonTitle() const { return LessonTitle; }
    TDateTime GetDictationDate() const { return DictationDate; }
    const std::string& GetDictationTitle() const { return DictationTitle; }
    void SetLessonTitle(std::string_view title) { LessonTitle = title; }
    void SetDictationDate(TDateTime date) { DictationDate = date; }
    void SetDictationTitle(std::string_view title) { DictationTitle = title; }

    std::string LessonTitle;
    // Zero until set, for a row that was never given a date.
    TDateTime DictationDate = 0;
    std::string DictationTitle;
    std::string Note;
    MemoryStreamClass Answers;
};

} // namespace vorel
