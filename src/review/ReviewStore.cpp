#include "review/ReviewStore.h"

#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"
#include "review/ReviewObject.h"

namespace vorel {

namespace {

ReviewEntry EntryOf(const ReviewObject& row) {
    ReviewEntry entry;
    entry.Lesson.Type = static_cast<LessonRef::Kind>(row.LessonKind);
    entry.Lesson.Key = row.LessonKey;
    entry.Lesson.Title = row.LessonTitle;
    entry.Sentence.Position = row.Position;
    entry.Sentence.StartPos = row.StartPos;
    entry.Sentence.EndPos = row.EndPos;
    entry.Sentence.ForeignText = row.ForeignText;
    entry.Sentence.Description = row.Description;
    entry.State.Stability = row.Stability;
    entry.State.Difficulty = row.Difficulty;
    entry.State.Reviews = row.Reviews;
    entry.State.Lapses = row.Lapses;
    entry.State.LastReview = row.LastReview;
    entry.State.Due = row.Due;
    entry.Added = row.Added;
    return entry;
}

void Fill(ReviewObject& row, const ReviewEntry& entry) {
    row.Valid = true;
    row.LessonKind = static_cast<uint8_t>(entry.Lesson.Type);
    row.LessonKey = entry.Lesson.Key;
    row.LessonTitle = entry.Lesson.Title;
    row.Position = entry.Sentence.Position;
    row.StartPos = entry.Sentence.StartPos;
    row.EndPos = entry.Sentence.EndPos;
    row.ForeignText = entry.Sentence.ForeignText;
    row.Description = entry.Sentence.Description;
    row.Stability = entry.State.Stability;
    row.Difficulty = entry.State.Difficulty;
    row.Reviews = entry.State.Reviews;
    row.Lapses = entry.State.Lapses;
    row.Added = entry.Added;
    row.LastReview = entry.State.LastReview;
    row.Due = entry.State.Due;
}

} // namespace

ReviewStore::Loaded ReviewStore::Load() {
    Loaded loaded;
    damaged_.clear();
    ReviewObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    for (int32_t number = 1; !set->Eof(); ++number, set->MoveNext(true, nullptr)) {
        if (row.Valid) {
            loaded.Entries.push_back(EntryOf(row));
        } else {
            loaded.DamagedRows.push_back(number);
            damaged_.push_back(row.Raw);
        }
    }
    return loaded;
}

void ReviewStore::Save(const std::vector<ReviewEntry>& entries) {
    ReviewObject row;
    auto set = dbms_.OpenTable(row);
    DatabaseTransaction transaction(dbms_.Connection());
    set->Open(false, nullptr);
    set->EmptyTable();
    for (const ReviewEntry& entry : entries) {
        Fill(row, entry);
        set->Append(nullptr);
    }
    row.Valid = false;
    for (const std::string& bytes : damaged_) {
        row.Raw = bytes;
        set->Append(nullptr);
    }
    transaction.Commit();
}

} // namespace vorel
