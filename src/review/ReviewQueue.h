#pragma once

#include "review/ReviewEntry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vorel {

class ReviewStore;

// The sentences to review, across lessons, with their schedules. Every
// change is saved at once; a save that fails raises and leaves the queue as
// it was. The clock is injectable so that days can be moved by hand.
class ReviewQueue {
public:
    using Clock = std::function<TDateTime()>;
    // A dictation answer below this share of right words queues its sentence.
    static constexpr int32_t kMissedBelowPercent = 80;

    enum class Change { Added, AlreadyQueued, Graded, Unchanged };

    struct Item {
        uint64_t Id = 0; // valid while the program runs
        ReviewEntry Entry;
    };

    // store may be null (a database that cannot be written): then nothing is kept.
    ReviewQueue(ReviewStore* store, Clock clock);

    // Reads the stored queue; the row numbers that did not read.
    std::vector<int32_t> Load();

    // "难": queues the sentence unless it is queued already.
    Change MarkHard(const LessonRef& lesson, const SentenceRef& sentence);
    // A scored dictation answer: a miss queues the sentence; for a queued
    // sentence that is due the score is its grade.
    Change DictationScored(const LessonRef& lesson, const SentenceRef& sentence, int32_t percent);
    // The learner's answer for a queued sentence; false when it is not queued.
    bool Grade(uint64_t id, ReviewGrade grade);
    bool Remove(uint64_t id);

    // What is due today, the longest due first.
    std::vector<Item> Due() const;
    int32_t DueCount() const;
    std::optional<Item> Find(uint64_t id) const;
    const std::vector<Item>& Items() const { return items_; }
    TDateTime Now() const { return clock_(); }

    // Called after every change (and after Load).
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // The grade a dictation score gives: below 60 % again, below 80 % hard,
    // below 100 % good, all words right easy.
    static ReviewGrade GradeForScore(int32_t percent);

private:
    std::vector<Item>::const_iterator FindSentence(const LessonRef& lesson,
                                                   const SentenceRef& sentence) const;
    // Saves next and, once that worked, makes it the queue.
    void Commit(std::vector<Item> next);
    Change Add(const LessonRef& lesson, const SentenceRef& sentence);

    ReviewStore* store_;
    Clock clock_;
    std::vector<Item> items_;
    uint64_t nextId_ = 1;
    std::function<void()> changed_;
};

} // namespace vorel
