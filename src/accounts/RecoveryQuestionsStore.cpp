/*
 * Keeps per-user question texts by scanning the whole table: Load reads every row, and Save
 * rebuilds the table inside a transaction from the rows it keeps plus the new one.
 */
#include "accounts/RecoveryQuestionsStore.h"

#include "accounts/RecoveryQuestionObject.h"
#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"

#include <utility>
#include <vector>

namespace vorel {

std::optional<RecoveryQuestionsStore::Texts>
RecoveryQuestionsStore::Load(std::string_view userName) {
    RecoveryQuestionObject row;
    auto set = dbms_.OpenTable(row);
    set->Open(true, nullptr);
    std::optional<Texts> found;
    for (; !set->Eof(); set->MoveNext(true, nullptr))
        if (row.Valid && row.UserName == userName)
            found = row.Questions;
    return found;
}

void RecoveryQuestionsStore::Save(std::string_view userName, const Texts& questions) {
    RecoveryQuestionObject row;
    auto set = dbms_.OpenTable(row);
    DatabaseTransaction transaction(dbms_.Connection());
    std::vector<std::pair<std::string, Texts>> kept;
    set->Open(true, nullptr);
    for (; !set->Eof(); set->MoveNext(true, nullptr))
        if (row.Valid && row.UserName != userName)
            kept.emplace_back(row.UserName, row.Questions);
    // The newest row last; the oldest go when the table is full.
    kept.emplace_back(std::string(userName), questions);
    if (kept.size() > kMaxUsers)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kMaxUsers));
    set->EmptyTable();
    for (const auto& [name, texts] : kept) {
        row.UserName = name;
        row.Questions = texts;
        set->Append(nullptr);
    }
    transaction.Commit();
}

} // namespace vorel
