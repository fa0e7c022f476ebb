/*
 * Maps LastLesson to and from the single LastLessonObject row. Load opens the table for reading
 * and converts what the row holds. Save empties the table and appends one new row inside a single
 * transaction.
 */
#include "shell/LastLessonStore.h"

#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"
#include "shell/LastLessonObject.h"

namespace vorel {

std::optional<LastLesson> LastLessonStore::Load() {
    LastLessonObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    // Eof means the table holds no row; otherwise row.Valid tells whether the stored row passed
    // LoadFromStream's checks.
    if (set->Eof() || !row.Valid)
        return std::nullopt;
    LastLesson lesson;
    // Any kind but catalog maps to Local; LoadFromStream has already turned away kinds other than
    // 1 and 2.
    lesson.Source = row.Kind == LastLessonObject::kCatalog ? LastLesson::Kind::Catalog
                                                           : LastLesson::Kind::Local;
    lesson.Place = row.Place;
    lesson.Focus = row.Focus;
    return lesson;
}

void LastLessonStore::Save(const LastLesson& lesson) {
    LastLessonObject row;
    auto set = dbms_.OpenTable(row);
    // Taken before the table is emptied, so the delete and the append commit together; if either
    // raises, Commit is never reached.
    DatabaseTransaction transaction(dbms_.Connection());
    set->Open(false, nullptr);
    set->EmptyTable();
    row.Kind = lesson.Source == LastLesson::Kind::Catalog ? LastLessonObject::kCatalog
                                                          : LastLessonObject::kLocal;
    row.Place = lesson.Place;
    row.Focus = lesson.Focus;
    // The fields are set first because the set was opened on row.
    set->Append(nullptr);
    transaction.Commit();
}

} // namespace vorel
