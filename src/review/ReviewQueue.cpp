/*
 * Keeps the review queue in memory and sends every change through one copy-then-commit path. A
 * change edits a copy of items_, and Commit saves the copy through the store before swapping it
 * in, so an exception from Save leaves items_ as it was. Ids come from nextId_ at Load and Add and
 * are never stored. Each successful Commit and each Load with a store calls changed_.
 */
#include "review/ReviewQueue.h"

#include "review/ReviewStore.h"

#include <algorithm>

namespace vorel {

ReviewQueue::ReviewQueue(ReviewStore* store, Clock clock)
    : store_(store), clock_(std::move(clock)) {}

std::vector<int32_t> ReviewQueue::Load() {
    if (!store_)
        return {};
    ReviewStore::Loaded loaded = store_->Load();
    items_.clear();
    // Load replaces the queue but keeps counting ids upward, so an id from before a reload never
    // matches a new item.
    for (ReviewEntry& entry : loaded.Entries)
        items_.push_back({nextId_++, std::move(entry)});
    if (changed_)
        changed_();
    return loaded.DamagedRows;
}

std::vector<ReviewQueue::Item>::const_iterator
ReviewQueue::FindSentence(const LessonRef& lesson, const SentenceRef& sentence) const {
    return std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
        // A sentence counts as queued when its lesson, tree position and foreign text all match;
        // times and description are not compared.
        return item.Entry.Lesson == lesson && item.Entry.Sentence.Position == sentence.Position &&
               item.Entry.Sentence.ForeignText == sentence.ForeignText;
    });
}

void ReviewQueue::Commit(std::vector<Item> next) {
    if (store_) {
        std::vector<ReviewEntry> entries;
        entries.reserve(next.size());
        for (const Item& item : next)
            entries.push_back(item.Entry);
        // If Save throws, the lines below never run, so items_ and the callback stay untouched.
        store_->Save(entries);
    }
    items_ = std::move(next);
    if (changed_)
        changed_();
}

ReviewQueue::Change ReviewQueue::Add(const LessonRef& lesson, const SentenceRef& sentence) {
    const TDateTime now = clock_();
    std::vector<Item> next = items_;
    // nextId_ advances only after Commit returns, so a failed save uses up no id; the new entry is
    // due the day after now.
    next.push_back({nextId_, ReviewEntry{lesson, sentence, ReviewSchedule::NewState(now), now}});
    Commit(std::move(next));
    ++nextId_;
    return Change::Added;
}

ReviewQueue::Change ReviewQueue::MarkHard(const LessonRef& lesson, const SentenceRef& sentence) {
    if (FindSentence(lesson, sentence) != items_.end())
        return Change::AlreadyQueued;
    return Add(lesson, sentence);
}

ReviewQueue::Change ReviewQueue::DictationScored(const LessonRef& lesson,
                                                 const SentenceRef& sentence, int32_t percent) {
    // A negative percent means no score: it never queues and never grades. 79 counts as a miss; 80
    // does not.
    const bool missed = percent >= 0 && percent < kMissedBelowPercent;
    const auto found = FindSentence(lesson, sentence);
    if (found == items_.end())
        return missed ? Add(lesson, sentence) : Change::Unchanged;
    // Before its day a dictation does not count as a review of it.
    if (percent < 0 || !ReviewSchedule::IsDue(found->Entry.State, clock_()))
        return Change::Unchanged;
    // The score becomes the grade: 65 gives Hard, 95 Good and 100 Easy.
    Grade(found->Id, GradeForScore(percent));
    return Change::Graded;
}

bool ReviewQueue::Grade(uint64_t id, ReviewGrade grade) {
    // Grade works on a copy, so the new schedule becomes visible only after the save succeeds.
    std::vector<Item> next = items_;
    const auto item =
        std::find_if(next.begin(), next.end(), [id](const Item& i) { return i.Id == id; });
    if (item == next.end())
        return false;
    item->Entry.State = ReviewSchedule::Next(item->Entry.State, grade, clock_());
    Commit(std::move(next));
    return true;
}

bool ReviewQueue::Remove(uint64_t id) {
    std::vector<Item> next = items_;
    const auto item =
        std::find_if(next.begin(), next.end(), [id](const Item& i) { return i.Id == id; });
    if (item == next.end())
        return false;
    next.erase(item);
    Commit(std::move(next));
    return true;
}

std::vector<ReviewQueue::Item> ReviewQueue::Due() const {
    const TDateTime now = clock_();
    std::vector<Item> due;
    for (const Item& item : items_)
        if (ReviewSchedule::IsDue(item.Entry.State, now))
            due.push_back(item);
    // The earliest Due comes first, and equal days fall back to the earlier Added; stable_sort
    // keeps queue order for full ties.
    std::stable_sort(due.begin(), due.end(), [](const Item& a, const Item& b) {
        if (a.Entry.State.Due != b.Entry.State.Due)
            return a.Entry.State.Due < b.Entry.State.Due;
        return a.Entry.Added < b.Entry.Added;
    });
    return due;
}

int32_t ReviewQueue::DueCount() const {
    const TDateTime now = clock_();
    return static_cast<int32_t>(
        std::count_if(items_.begin(), items_.end(), [now](const Item& item) {
            return ReviewSchedule::IsDue(item.Entry.State, now);
        }));
}

std::optional<ReviewQueue::Item> ReviewQueue::Find(uint64_t id) const {
    for (const Item& item : items_)
        if (item.Id == id)
            return item;
    return std::nullopt;
}

ReviewGrade ReviewQueue::GradeForScore(int32_t percent) {
    // The thresholds are 0–59 Again, 60–79 Hard, 80–99 Good, and 100 or more Easy.
    if (percent < 60)
        return ReviewGrade::Again;
    if (percent < kMissedBelowPercent)
        return ReviewGrade::Hard;
    return percent < 100 ? ReviewGrade::Good : ReviewGrade::Easy;
}

} // namespace vorel
