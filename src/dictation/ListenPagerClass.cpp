/*
 * Pages through the dictation record table for the viewer. Reload reads a page into a fresh
 * ListenListClass and only then hands it to Show. Show builds the lines and scores, then swaps the
 * page, the lines and TopIndex in together, so a read that raises leaves all three as they were.
 * Deletion and paging compute a new top index and go through Reload.
 */
#include "dictation/ListenPagerClass.h"

#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"

#include <algorithm>

namespace vorel {

ListenPagerClass::ListenPagerClass(ObjectDBMSClass& dbms)
    : rowObject_(std::make_unique<ListenItemObject>()), records_(dbms.OpenTable(*rowObject_)),
      page_(std::make_unique<ListenListClass>()) {
    records_->Open(false, nullptr);
    topIndex_ = records_->RecordCount() - 1;
}

// The set goes before the row object it was made on.
ListenPagerClass::~ListenPagerClass() {
    records_.reset();
}

int32_t ListenPagerClass::RecordCount() const {
    return records_->RecordCount();
}

const ListenItemClass& ListenPagerClass::Record(int32_t row) const {
    return page_->Slot(row);
}

void ListenPagerClass::Reload(int32_t start) {
    auto page = std::make_unique<ListenListClass>();
    page->LoadPage(start, *records_);
    Show(std::move(page), start);
}

void ListenPagerClass::Show(std::unique_ptr<ListenListClass> page, int32_t start) {
    std::vector<Shown> shown;
    for (int32_t i = 0; i < page->Filled; ++i) {
        const ListenItemClass& record = page->Slot(i);
        Shown lines;
        for (int32_t j = 0; j < record.Count(); ++j) {
            const std::string& foreignText = record.GetForeignText(j);
            const std::string& answer = record.GetAnswer(j);
            lines.Lines.push_back(DispRec{DispRec::kForeignText, foreignText});
            lines.Lines.push_back(DispRec{DispRec::kAnswer, answer});
            // Right and ForeignWords are summed over all answers, so Percent scores the whole
            // record. Answers with 3 of 4 and 1 of 6 words right give Percent(4, 10), not an
            // average of the two shares.
            AnswerScoreRec score = AnswerScoreClass::Compare(foreignText, answer);
            lines.Right += score.Right;
            lines.ForeignWords += score.ForeignWords;
            lines.Scores.push_back(std::move(score));
        }
        shown.push_back(std::move(lines));
    }
    // Nothing is swapped in until every line and score is built, so a failure above leaves the
    // previous page on show.
    page_ = std::move(page);
    shown_ = std::move(shown);
    topIndex_ = start;
}

void ListenPagerClass::ClearShown() {
    page_ = std::make_unique<ListenListClass>();
    shown_.clear();
}

void ListenPagerClass::DeleteRecord(int32_t row) {
    if (row < 0 || row >= Count())
        return;
    // The table index counts down from the top: with TopIndex 25, row 3 is record 22.
    const int32_t index = RecordIndex(row);
    try {
        records_->MoveTo(index, true, nullptr);
        records_->Delete(true, nullptr);
        // With records 0 to 25 and TopIndex 25, deleting row 0 leaves 25 records, so TopIndex
        // becomes 24.
        topIndex_ = std::min(topIndex_, records_->RecordCount() - 1);
        Reload(topIndex_);
    } catch (...) {
        // The rows on show may no longer match the table: show none rather
        // than rows a later deletion would get wrong.
        ClearShown();
        throw;
    }
}

void ListenPagerClass::DeleteAll() {
    // The shown rows are dropped first, so none remain on show even if EmptyTable raises.
    ClearShown();
    records_->EmptyTable();
}

bool ListenPagerClass::OlderPage() {
    // TopIndex 25 moves to 15, and TopIndex 7 moves to 0.
    Reload(std::max(topIndex_ - kPageSize, 0));
    return true;
}

bool ListenPagerClass::NewerPage() {
    const int32_t newest = records_->RecordCount() - 1;
    if (topIndex_ >= newest)
        return false;
    // With newest record 29, TopIndex 15 moves to 25 and TopIndex 25 moves to 29.
    Reload(std::min(topIndex_ + kPageSize, newest));
    return true;
}

} // namespace vorel
