#include "review/DictationReview.h"
#include "review/ReviewQueue.h"
#include "review/ReviewStore.h"
#include "review/SentenceLocator.h"

#include "DictationFixture.h"
#include "foundation/TextCodec.h"
#include "objectdb/ObjectDBMSClass.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

constexpr double kNow = 45000.5;

// A saved dictation over section A: the real session scores the answers,
// and each sentence below 80 % enters the queue kept in the database file.
TEST(DictationReview, AnswersBelowEightyPercentEnterTheQueue) {
    InfoListClass1 tree;
    DictationLesson lesson(tree);
    InfoListClass1::Record(lesson.A3)->ForeignText = "six seven eight nine ten";
    TempDir dir;
    const LessonRef ref{LessonRef::Kind::Catalog, "12", Local("课程 - 第一课")};
    {
        ObjectDBMSClass dbms;
        dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
        DictationSessionClass session(tree, lesson.A, ref.Title, lesson.AudioIn, lesson.AudioOut);
        session.NextSentence("one two");                  // 2 of 3 words: 66 %
        session.NextSentence("four five");                // all: 100 %
        session.Save(dbms, kNow, "six seven eight nine"); // 4 of 5: 80 %
        const auto answered = session.Answered();
        ASSERT_EQ(answered.size(), 3u);
        EXPECT_EQ(answered[0].Sentence, lesson.A1);
        EXPECT_EQ(answered[0].Percent, 66);
        EXPECT_EQ(answered[1].Percent, 100);
        EXPECT_EQ(answered[2].Sentence, lesson.A3);
        EXPECT_EQ(answered[2].Percent, 80);

        ReviewStore store(dbms);
        ReviewQueue queue(&store, [] { return kNow; });
        const auto outcome = DictationReview::Apply(queue, tree, ref, answered);
        EXPECT_EQ(outcome.Added, 1);
        EXPECT_EQ(outcome.Graded, 0);
        // The same dictation saved again finds it queued and not yet due.
        EXPECT_EQ(DictationReview::Apply(queue, tree, ref, answered).Added, 0);
    }
    ObjectDBMSClass dbms;
    dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
    ReviewStore store(dbms);
    ReviewQueue queue(&store, [] { return kNow + 1; });
    EXPECT_TRUE(queue.Load().empty());
    ASSERT_EQ(queue.Items().size(), 1u);
    const ReviewEntry& entry = queue.Items()[0].Entry;
    EXPECT_EQ(entry.Lesson, ref);
    EXPECT_EQ(entry.Sentence.ForeignText, "one two three");
    EXPECT_EQ(entry.Sentence.Position, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(SentenceLocator::Find(tree, entry.Sentence), lesson.A1);
    EXPECT_EQ(queue.DueCount(), 1);

    // The next day's dictation of the sentence, all right, grades it "easy".
    const AnsweredSentence again[] = {{lesson.A1, 100}};
    EXPECT_EQ(DictationReview::Apply(queue, tree, ref, again).Graded, 1);
    EXPECT_EQ(queue.Items()[0].Entry.State.Reviews, 1);
    EXPECT_EQ(queue.Items()[0].Entry.State.Stability, ReviewSchedule::kWeights[3]);
    EXPECT_EQ(queue.DueCount(), 0);
}

// A sentence without foreign words has no score and is left alone.
TEST(DictationReview, SentenceWithoutForeignWordsIsNotQueued) {
    InfoListClass1 tree;
    DictationLesson lesson(tree);
    InfoListClass1::Record(lesson.B1)->ForeignText.assign(2, ' ');
    DictationSessionClass session(tree, lesson.B, "B", lesson.AudioIn, lesson.AudioOut);
    session.StoreAnswer("");
    const auto answered = session.Answered();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].Percent, -1);
    ReviewQueue queue(nullptr, [] { return kNow; });
    EXPECT_EQ(
        DictationReview::Apply(queue, tree, {LessonRef::Kind::Catalog, "1", "x"}, answered).Added,
        0);
    EXPECT_TRUE(queue.Items().empty());
}

} // namespace
} // namespace vorel::test
