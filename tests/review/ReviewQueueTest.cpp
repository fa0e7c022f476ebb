/*
 * Tests for the review queue, run against a real database in a temporary folder or against storage
 * doubles that fail or lose power. Session plays one program start: the manager, program database,
 * store and queue are built in that order on one manager, and the rows are loaded at once.
 * HandClock lets each test move the day by hand, so that scheduling and due lists can be checked.
 * The tests cover restarts, due order, the change callback, dictation scores, the byte layout of a
 * row, damaged rows, failed saves and power cuts during a grade.
 */
#include "review/ReviewQueue.h"
#include "review/ReviewStore.h"

#include "StorageDoubles.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/StreamClass.h"
#include "objectdb/DatabaseVerifier.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/ProgramDatabase.h"
#include "objectdb/VirtualSetClass.h"
#include "review/ReviewObject.h"
#include "support/DatabaseOnStorage.h"
#include "support/TempDir.h"
#include "support/WholeFileSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace vorel::test {
namespace {

// Whole day number. Adding 0.4 or 1.2 picks a time within day 0 or day 1.
constexpr double kDay0 = 45000.0;

// A clock moved by hand.
struct HandClock {
    // This starts partway through day 0, so anything queued now falls due on day 1.
    double now = kDay0 + 0.4;
    ReviewQueue::Clock Clock() {
        // The lambda captures this, so the HandClock must outlive every queue given this clock.
        // Later changes to now are seen by the next call.
        return [this] { return now; };
    }
};

// One start of the program on the database in dir.
struct Session {
    // Members are built in declaration order. The manager must come first, because program and
    // store hold it, and store must exist before queue takes its address.
    ObjectDBMSClass manager;
    ProgramDatabase program{manager};
    ReviewStore store{manager};
    ReviewQueue queue;
    std::vector<int32_t> damaged;
    Session(const TempDir& dir, HandClock& clock) : queue(&store, clock.Clock()) {
        // The database folder is opened before Load, so the queue reads the rows already in dir.
        program.Open(dir.Path());
        // Load returns the numbers of rows it could not read; these are kept so that tests can
        // check them.
        damaged = queue.Load();
    }
};

LessonRef Catalog(const std::string& id) {
    return {LessonRef::Kind::Catalog, id, "课程 " + id};
}

LessonRef LocalLesson() {
    return {LessonRef::Kind::Local, "/home/learner/lessons/Lesson 3.info", "Lesson 3"};
}

SentenceRef Sentence(std::vector<int32_t> position, const std::string& text, int64_t start = 0) {
    // The end position is always 20,000,000 after the start, and the description is a fixed text.
    // Two calls with the same arguments therefore compare equal.
    return {std::move(position), start, start + 20'000'000, text, "句子"};
}

std::vector<std::string> DueTexts(const ReviewQueue& queue) {
    // Foreign texts in the order Due() returns them, so a test can check both which sentences are
    // due and their order.
    std::vector<std::string> texts;
    for (const auto& item : queue.Due())
        texts.push_back(item.Entry.Sentence.ForeignText);
    return texts;
}

TEST(ReviewQueue, QueueSurvivesARestartWithItsSchedules) {
    TempDir dir;
    HandClock clock;
    ReviewState graded;
    {
        Session first(dir, clock);
        EXPECT_TRUE(first.queue.Items().empty());
        first.program.WriteLoopCount(3);
        EXPECT_EQ(first.queue.MarkHard(Catalog("7"), Sentence({0, 1}, "Good morning.")),
                  ReviewQueue::Change::Added);
        EXPECT_EQ(first.queue.MarkHard(LocalLesson(), Sentence({2}, "How are you?", 50'000'000)),
                  ReviewQueue::Change::Added);
        EXPECT_EQ(first.queue.MarkHard(Catalog("7"), Sentence({0, 1}, "Good morning.")),
                  ReviewQueue::Change::AlreadyQueued);
        // On the day it was queued (kDay0 + 0.4), an entry is not yet due. It becomes due once the
        // clock reaches day 1.
        EXPECT_EQ(first.queue.DueCount(), 0) << "nothing is due on the day it was queued";
        clock.now = kDay0 + 1.2;
        EXPECT_EQ(first.queue.DueCount(), 2);
        // The front of the due list is "Good morning.", queued first.
        ASSERT_TRUE(first.queue.Grade(first.queue.Due().front().Id, ReviewGrade::Good));
        graded = first.queue.Items().front().Entry.State;
        // A first "good" answer on day 1 gives a four-day interval, so the entry is due on day 5.
        EXPECT_EQ(graded.Due, kDay0 + 5);
        EXPECT_EQ(first.queue.DueCount(), 1);
    }
    // The second start reuses the same clock, still at kDay0 + 1.2. Only the ungraded entry is due
    // then.
    Session second(dir, clock);
    EXPECT_TRUE(second.damaged.empty());
    EXPECT_EQ(second.program.ReadLoopCount(), 3);
    ASSERT_EQ(second.queue.Items().size(), 2u);
    const ReviewEntry& a = second.queue.Items()[0].Entry;
    EXPECT_EQ(a.Lesson, Catalog("7"));
    EXPECT_EQ(a.Lesson.Title, "课程 7");
    EXPECT_EQ(a.Sentence, Sentence({0, 1}, "Good morning."));
    EXPECT_EQ(a.State, graded);
    // The time the entry was queued comes back exactly, fraction of the day included.
    EXPECT_EQ(a.Added, kDay0 + 0.4);
    const ReviewEntry& b = second.queue.Items()[1].Entry;
    EXPECT_EQ(b.Lesson, LocalLesson());
    EXPECT_EQ(b.Sentence, Sentence({2}, "How are you?", 50'000'000));
    EXPECT_EQ(b.State.Reviews, 0);
    EXPECT_EQ(DueTexts(second.queue), (std::vector<std::string>{"How are you?"}));
    // Closes the check by verifying the database file itself, after both sessions wrote to it.
    EXPECT_NO_THROW(DatabaseVerifier::VerifyFile(dir.File(ProgramDatabase::kFileName)));
}

TEST(ReviewQueue, DueListIsOldestFirstAcrossLessons) {
    TempDir dir;
    HandClock clock;
    Session session(dir, clock);
    session.queue.MarkHard(Catalog("7"), Sentence({0}, "first, graded later"));
    clock.now = kDay0 + 0.6;
    session.queue.MarkHard(LocalLesson(), Sentence({1}, "second"));
    clock.now = kDay0 + 2.1;
    session.queue.MarkHard(Catalog("9"), Sentence({3}, "queued on day 2"));
    // Graded "again" on day 2: due on day 3, after the two that waited since day 1.
    session.queue.Grade(session.queue.Items()[0].Id, ReviewGrade::Again);
    clock.now = kDay0 + 3.5;
    // On day 3, "second" (due since day 1) comes first. Of the two due on day 3, the one queued
    // earlier comes before the other.
    EXPECT_EQ(DueTexts(session.queue),
              (std::vector<std::string>{"second", "first, graded later", "queued on day 2"}));
    EXPECT_EQ(session.queue.DueCount(), 3);
    // Removes "first, graded later", which sits at index 1 of the due list.
    ASSERT_TRUE(session.queue.Remove(session.queue.Due()[1].Id));
    EXPECT_EQ(DueTexts(session.queue), (std::vector<std::string>{"second", "queued on day 2"}));
    // An id that no entry has makes Remove and Grade return false.
    EXPECT_FALSE(session.queue.Remove(999));
    EXPECT_FALSE(session.queue.Grade(999, ReviewGrade::Good));
}

TEST(ReviewQueue, ChangeCallbackFollowsEveryChange) {
    TempDir dir;
    HandClock clock;
    Session session(dir, clock);
    int calls = 0;
    session.queue.SetChanged([&] { ++calls; });
    session.queue.MarkHard(Catalog("7"), Sentence({0}, "a"));
    session.queue.MarkHard(Catalog("7"), Sentence({0}, "a"));
    // The duplicate MarkHard returns AlreadyQueued and does not fire the callback. The Grade and
    // Remove that follow bring the count to 3.
    EXPECT_EQ(calls, 1);
    session.queue.Grade(session.queue.Items()[0].Id, ReviewGrade::Hard);
    session.queue.Remove(session.queue.Items()[0].Id);
    EXPECT_EQ(calls, 3);
}

struct ScoreCase {
    int32_t percent;
    bool queuedBefore;
    bool due;
    ReviewQueue::Change change;
    // A value of -1 means the queue must stay empty afterwards.
    int reviews; // of the entry afterwards (-1: no entry)
};

// Dictation answers: a miss queues a sentence; the score grades a queued
// sentence that is due, and only then.
TEST(ReviewQueue, DictationScoresQueueAndGradeSentences) {
    using C = ReviewQueue::Change;
    // Rules these cases pin down. Below 80 % with nothing queued adds the sentence with no
    // reviews. A score of 80 % or more, or -1, adds nothing. A queued sentence is graded only when
    // it is due. A score of -1 never grades.
    const ScoreCase cases[] = {
        {79, false, false, C::Added, 0},      {0, false, false, C::Added, 0},
        {80, false, false, C::Unchanged, -1}, {100, false, false, C::Unchanged, -1},
        {-1, false, false, C::Unchanged, -1}, {95, true, true, C::Graded, 1},
        {95, true, false, C::Unchanged, 0},   {40, true, false, C::Unchanged, 0},
        {40, true, true, C::Graded, 1},       {-1, true, true, C::Unchanged, 0},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + (c.queuedBefore ? " queued" : "") +
                     (c.due ? " due" : ""));
        TempDir dir;
        HandClock clock;
        Session session(dir, clock);
        const SentenceRef sentence = Sentence({1, 0}, "Where is the station?");
        if (c.queuedBefore)
            session.queue.MarkHard(Catalog("3"), sentence);
        // Moving to day 1 makes a sentence queued on day 0 due.
        if (c.due)
            clock.now += 1;
        EXPECT_EQ(session.queue.DictationScored(Catalog("3"), sentence, c.percent), c.change);
        if (c.reviews < 0) {
            EXPECT_TRUE(session.queue.Items().empty());
            continue;
        }
        ASSERT_EQ(session.queue.Items().size(), 1u);
        const ReviewState& state = session.queue.Items()[0].Entry.State;
        EXPECT_EQ(state.Reviews, c.reviews);
        if (c.change == C::Graded) {
            // The expected state is the new state at queue time (kDay0 + 0.4), advanced by the
            // score's grade at the present clock.
            EXPECT_EQ(state,
                      ReviewSchedule::Next(ReviewSchedule::NewState(kDay0 + 0.4),
                                           ReviewQueue::GradeForScore(c.percent), clock.now));
        }
    }
}

TEST(ReviewQueue, ScoreGivesTheGrade) {
    struct Case {
        int32_t percent;
        ReviewGrade grade;
    };
    // Limits: below 60 gives Again, 60 to 79 Hard, 80 to 99 Good, and only 100 gives Easy.
    for (const Case c :
         {Case{0, ReviewGrade::Again}, Case{59, ReviewGrade::Again}, Case{60, ReviewGrade::Hard},
          Case{79, ReviewGrade::Hard}, Case{80, ReviewGrade::Good}, Case{99, ReviewGrade::Good},
          Case{100, ReviewGrade::Easy}})
        EXPECT_EQ(ReviewQueue::GradeForScore(c.percent), c.grade) << c.percent;
}

// A review row with a body of the test's choosing.
class RawReviewRow : public ReviewObject {
public:
    // When set, this replaces the whole row body, so a test can store any bytes under a review
    // row. When unset, the normal layout is written.
    std::function<void(StreamClass&)> Body;
    void SaveToStream(StreamClass& stream) override {
        if (Body)
            Body(stream);
        else
            ReviewObject::SaveToStream(stream);
    }
};

void FillGood(ReviewObject& row, const std::string& text) {
    ReviewEntry& entry = row.Entry;
    entry.Lesson.Type = LessonRef::Kind::Catalog;
    entry.Lesson.Key = "7";
    entry.Lesson.Title = "课程 7";
    entry.Sentence.Position = {0, 2};
    entry.Sentence.StartPos = 10;
    entry.Sentence.EndPos = 20;
    entry.Sentence.ForeignText = text;
    entry.Sentence.Description = "d";
    // These state values match those of a first "good" answer. Due is kDay0, so rows filled here
    // are due at once when loaded.
    entry.State.Stability = 3.7145;
    entry.State.Difficulty = 5.1618;
    entry.State.Reviews = 1;
    entry.State.Due = kDay0;
}

// The row's body byte for byte, and the entry it reads back: every value
// distinct, so that two fields that trade places show.
TEST(ReviewObject, RowBodyKeepsItsLayout) {
    ReviewObject row;
    ReviewEntry& entry = row.Entry;
    entry.Lesson = {LessonRef::Kind::Local, "k", "t"};
    // The fields in order are position, start, end, foreign text and description. Start and end
    // use distinct bytes, so a swap would show in the hex.
    entry.Sentence = {{3, 1}, 0x0102, 0x0203, "f", "d"};
    entry.State.Stability = 1.5;
    entry.State.Difficulty = 2.5;
    entry.State.Reviews = 4;
    entry.State.Lapses = 5;
    entry.Added = 10;
    entry.State.LastReview = 11;
    entry.State.Due = 12;
    MemoryStreamClass body;
    row.SaveToStream(body);
    const std::string hex =
        "0100000001010000006b01000000740200000003000000010000000201000000000000"
        "030200000000000001000000660100000064000000000000f83f00000000000004400400"
        "000005000000000000000000244000000000000026400000000000002840";
    std::string written;
    for (int64_t i = 0; i < body.GetSize(); ++i) {
        char byte[3];
        // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into
        // longer hex strings.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(body.Memory()[i]));
        written += byte;
    }
    EXPECT_EQ(written, hex);

    ReviewObject loaded;
    // Rewinds the stream; without this, loading would start at the end of what was just written.
    body.SetPosition(0);
    loaded.LoadFromStream(body);
    ASSERT_TRUE(loaded.Valid);
    EXPECT_EQ(loaded.Entry.Lesson.Type, LessonRef::Kind::Local);
    EXPECT_EQ(loaded.Entry.Lesson.Title, "t");
    EXPECT_EQ(loaded.Entry.Lesson, entry.Lesson);
    EXPECT_EQ(loaded.Entry.Sentence, entry.Sentence);
    EXPECT_EQ(loaded.Entry.State, entry.State);
    EXPECT_EQ(loaded.Entry.Added, entry.Added);
}

struct Damage {
    const char* name;
    std::function<void(StreamClass&)> body;
};

// The damaged row is reported by number, the others load, and the next save
// keeps its bytes.
TEST(ReviewQueue, DamagedRowIsReportedAndKeptWhileTheRestLoads) {
    // Builds a valid body from FillGood. The given change then writes an altered copy of its bytes
    // into the row.
    const auto goodBodyThen = [](std::function<void(StreamClass&, std::string&)> change) {
        return [change](StreamClass& s) {
            ReviewObject row;
            FillGood(row, "x");
            MemoryStreamClass body;
            row.SaveToStream(body);
            std::string bytes(body.Memory(), static_cast<size_t>(body.GetSize()));
            change(s, bytes);
        };
    };
    const std::vector<Damage> damages = {
        {"junk", [](StreamClass& s) { s.WriteString("not a review row"); }},
        {"empty", [](StreamClass&) {}},
        {"other version",
         [](StreamClass& s) {
             s.WriteLongInt(ReviewObject::kVersion + 1);
             s.WriteString("a later layout");
         }},
        {"cut short", goodBodyThen([](StreamClass& s, std::string& bytes) {
             // Writes all but the last five bytes of the valid body.
             s.Write(bytes.data(), static_cast<int32_t>(bytes.size() - 5));
         })},
        {"not a number", goodBodyThen([](StreamClass& s, std::string& bytes) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             // Overwrites the last eight bytes of the valid body with a NaN double.
             std::memcpy(bytes.data() + bytes.size() - 8, &nan, 8);
             s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
         })},
        {"deep position",
         [](StreamClass& s) {
             s.WriteLongInt(ReviewObject::kVersion);
             s.WriteByte(0);
             s.WriteString("7");
             s.WriteString("t");
             // The body ends after this value of 1,000,000,000, with nothing following it.
             s.WriteLongInt(1'000'000'000);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        HandClock clock;
        std::string damagedBytes;
        {
            Session writer(dir, clock);
            RawReviewRow row;
            auto set = writer.manager.OpenTable(row);
            set->Open(false, nullptr);
            for (const char* text : {"before", "", "after"}) {
                FillGood(row, text);
                // Only the middle row, whose text is empty, gets the damaged body. That makes it
                // row 2 of 3.
                row.Body = *text ? std::function<void(StreamClass&)>() : damage.body;
                set->Append(nullptr);
            }
            MemoryStreamClass bytes;
            damage.body(bytes);
            // An empty stream may have no memory, so the empty string is used in its place.
            damagedBytes.assign(bytes.Memory() ? bytes.Memory() : "",
                                static_cast<size_t>(bytes.GetSize()));
        }
        {
            Session second(dir, clock);
            // The damaged row is reported by its one-based number, and the two rows around it
            // still load.
            EXPECT_EQ(second.damaged, (std::vector<int32_t>{2}));
            EXPECT_EQ(DueTexts(second.queue), (std::vector<std::string>{"before", "after"}));
            // This forces a save while the damaged row is held in memory.
            second.queue.MarkHard(Catalog("8"), Sentence({0}, "new"));
        }
        Session third(dir, clock);
        // After the save, the damaged row comes after the three entries as row 4. MoveTo(3)
        // reaches it, and Raw still holds its bytes unchanged.
        EXPECT_EQ(third.damaged, (std::vector<int32_t>{4}));
        EXPECT_EQ(third.queue.Items().size(), 3u);
        ReviewObject row;
        auto set = third.manager.OpenTable(row);
        set->Open(true, nullptr);
        set->MoveTo(3, true, nullptr);
        EXPECT_FALSE(row.Valid);
        EXPECT_EQ(row.Raw, damagedBytes);
    }
}

std::unique_ptr<ObjectDBMSClass> Manager(FileStorage& files) {
    return DatabaseOnStorage(files);
}

// A save that fails (a full disk) raises and leaves the queue as it was.
TEST(ReviewQueue, FailedSaveLeavesTheQueueAsItWas) {
    MemoryStorage files;
    HandClock clock;
    {
        auto manager = Manager(files);
        ReviewStore store(*manager);
        ReviewQueue queue(&store, clock.Clock());
        queue.MarkHard(Catalog("7"), Sentence({0}, "kept"));
    }
    // Wraps the same files, so the earlier row is still readable but the saves that follow fail.
    FailingStorage failing(files, 0, true);
    auto manager = Manager(failing);
    ReviewStore store(*manager);
    ReviewQueue queue(&store, clock.Clock());
    queue.Load();
    int calls = 0;
    queue.SetChanged([&] { ++calls; });
    // A failed save raises and adds nothing, so "lost" never enters the queue.
    EXPECT_THROW(queue.MarkHard(Catalog("7"), Sentence({1}, "lost")), Exception);
    // Moving a day on makes "kept" due, so the Grade below does try to save.
    clock.now += 1;
    EXPECT_THROW(queue.Grade(queue.Items()[0].Id, ReviewGrade::Easy), Exception);
    ASSERT_EQ(queue.Items().size(), 1u);
    // The failed grade leaves the review count at 0, and the callback never fires.
    EXPECT_EQ(queue.Items()[0].Entry.State.Reviews, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(queue.MarkHard(Catalog("7"), Sentence({0}, "kept")),
              ReviewQueue::Change::AlreadyQueued);
}

// Each entry is shown as "text/reviews", so a grade shows up as a changed count.
std::vector<std::string> Texts(const ReviewQueue& queue) {
    std::vector<std::string> texts;
    for (const auto& item : queue.Items())
        texts.push_back(item.Entry.Sentence.ForeignText + "/" +
                        std::to_string(item.Entry.State.Reviews));
    return texts;
}

// A power cut at any moment of a grade leaves the old queue or the new one.
TEST(ReviewQueue, PowerCutLeavesTheOldOrTheNewQueue) {
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    HandClock clock;
    PowerCutStorage before;
    std::vector<std::string> old;
    {
        auto manager = Manager(before);
        ReviewStore store(*manager);
        ReviewQueue queue(&store, clock.Clock());
        for (int i = 0; i < 5; ++i)
            queue.MarkHard(Catalog("7"), Sentence({i}, "sentence " + std::to_string(i)));
        old = Texts(queue);
    }
    // Completes the setup writes before the sweep starts cutting power.
    before.Settle();
    clock.now += 1;
    const std::vector<std::string> graded = {"sentence 0/0", "sentence 1/0", "sentence 2/1",
                                             "sentence 3/0", "sentence 4/0"};
    // The first function runs with the power cut at each moment the plan chooses. The second
    // restarts and reads the queue, which must equal old or graded.
    SweepOldOrNew(
        plan, "review_queue", before,
        [&](PowerCutStorage& files) {
            auto manager = Manager(files);
            ReviewStore store(*manager);
            ReviewQueue queue(&store, clock.Clock());
            queue.Load();
            queue.Grade(queue.Items()[2].Id, ReviewGrade::Good);
        },
        [&](PowerCutStorage& restarted) {
            auto manager = Manager(restarted);
            ReviewStore store(*manager);
            ReviewQueue queue(&store, clock.Clock());
            // No cut may leave a row that cannot be read.
            EXPECT_TRUE(queue.Load().empty());
            return Texts(queue);
        },
        old, graded);
}

} // namespace
} // namespace vorel::test
