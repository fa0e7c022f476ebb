#pragma once

#include "dictation/AnswerScoreClass.h"
#include "dictation/DispRec.h"
#include "dictation/ListenListClass.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorel {

class ObjectDBMSClass;
class VirtualSetClass;

// What the record viewer shows and does, without widgets: the page of
// records shown (newest first, ten at a time), their lines and scores, and
// the paging and deletion rules. The page on show always matches TopIndex:
// a page that cannot be read leaves both as they were, so a deletion acts
// on the record the user sees.
class ListenPagerClass {
public:
    // One shown record: its child lines (foreign text, answer, ...), the
    // score of each answer and the share of its foreign words heard right.
    struct Shown {
        std::vector<DispRec> Lines;
        std::vector<AnswerScoreRec> Scores;
        int32_t Right = 0;
        int32_t ForeignWords = 0;
        int32_t Percent() const { return AnswerScoreClass::Percent(Right, ForeignWords); }
    };

    static constexpr int32_t kPageSize = ListenListClass::kPageSize;

    // Opens the record set for the pager's life; TopIndex is the newest
    // record (-1 for an empty table). Nothing is loaded yet.
    explicit ListenPagerClass(ObjectDBMSClass& dbms);
    ~ListenPagerClass();
    ListenPagerClass(const ListenPagerClass&) = delete;
    ListenPagerClass& operator=(const ListenPagerClass&) = delete;

    int32_t TopIndex() const { return topIndex_; }
    int32_t RecordCount() const;
    // Records on show.
    int32_t Count() const { return static_cast<int32_t>(shown_.size()); }
    const ListenItemClass& Record(int32_t row) const;
    const Shown& Lines(int32_t row) const { return shown_.at(static_cast<size_t>(row)); }
    // Index in the table of the record shown at row.
    int32_t RecordIndex(int32_t row) const { return topIndex_ - row; }

    // Shows the records start, start - 1, ...; TopIndex becomes start only
    // when the page was read.
    void Reload(int32_t start);
    // Deletes the record shown at row (no question asked) and shows the page
    // from the newest record not above TopIndex.
    void DeleteRecord(int32_t row);
    void DeleteAll();
    bool OlderPage();
    bool NewerPage();

private:
    void Show(std::unique_ptr<ListenListClass> page, int32_t start);
    void ClearShown();

    std::unique_ptr<ListenItemObject> rowObject_;
    std::unique_ptr<VirtualSetClass> records_;
    std::unique_ptr<ListenListClass> page_;
    std::vector<Shown> shown_;
    int32_t topIndex_ = -1;
};

} // namespace vorel
