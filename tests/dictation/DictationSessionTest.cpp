/*
 * Tests DictationSessionClass over the fixture lesson. The session is opened on a paragraph, plays
 * the current sentence the set number of times, and on next or previous stores the typed answer on
 * the sentence it leaves and returns the answer stored on the one it reaches. The fixture's OnDone
 * hook counts finished plays and forwards them to the session, which is how button states change
 * after a play. Other tests cover saving to the database, keeping answers after a failed save,
 * clearing entries when the session is destroyed, keeping a play error, and DictationOpeningClass
 * restoring the window state.
 */
#include "AudioTestSupport.h"
#include "DictationFixture.h"
#include "LessonPortStub.h"
#include "dictation/DictationOpeningClass.h"
#include "dictation/DictationSessionClass.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorel::test {
namespace {

class DictationSession : public ::testing::Test {
protected:
    DictationSession() : lesson(tree) {
        // The session may not exist yet when a play ends, so the forward is guarded; done is what
        // PumpUntil waits on.
        lesson.AudioOut.OnDone = [this](AudioOutputClass&) {
            ++done;
            if (session)
                session->PlayDone();
        };
    }

    DictationSessionClass& Open(LinkNode* start) {
        session = std::make_unique<DictationSessionClass>(tree, start, Local("课程 - 第一课"),
                                                          lesson.AudioIn, lesson.AudioOut);
        // With two loops each sentence plays twice, which is why the played byte counts below are
        // doubled.
        session->SetLoopCount(2);
        return *session;
    }

    static const std::string& Foreign(const LinkNode* node) {
        return InfoListClass1::Record(node)->ForeignText;
    }

    InfoListClass1 tree;
    DictationLesson lesson;
    std::unique_ptr<DictationSessionClass> session;
    int done = 0;
};

TEST_F(DictationSession, PathTextNamesTheParagraphsFromTheTopDown) {
    EXPECT_EQ(DictationSessionClass::PathText(tree, lesson.A2), Local("第一节 - A2"));
    EXPECT_EQ(DictationSessionClass::PathText(tree, lesson.B), "B");
    // A paragraph with an empty title still gets its " - " separator, so the path ends in it.
    LinkNode* deep = tree.AddParagraph(lesson.A2, "", 0, 0, "", "");
    EXPECT_EQ(DictationSessionClass::PathText(tree, deep), Local("第一节 - A2 - "));
}

TEST_F(DictationSession, PlaysEachSentenceRepeatCountTimesAndMovesInTreeOrder) {
    DictationSessionClass& s = Open(lesson.A);
    // Opening on a section starts at its first sentence.
    EXPECT_EQ(s.Current(), lesson.A1);
    EXPECT_EQ(s.CurrentPath(), Local("第一节 - A1"));
    EXPECT_TRUE(s.NextEnabled);
    EXPECT_FALSE(s.PrevEnabled);

    s.PlayCurrent();
    EXPECT_FALSE(s.ReplayEnabled);
    EXPECT_TRUE(s.PauseEnabled && s.StopEnabled);
    lesson.PlayToEnd();
    // Draining the device is not enough; the button states change only after OnDone has been
    // delivered.
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_TRUE(s.ReplayEnabled);
    EXPECT_FALSE(s.PauseEnabled || s.StopEnabled);
    EXPECT_EQ(static_cast<int64_t>(lesson.Device->Played().size()),
              2 * lesson.PassBytes(lesson.A1));

    // Moving on returns the answer already stored on the next sentence, empty here, and starts
    // playing it, so the device's bytes accumulate.
    const auto shown = s.NextSentence("one two");
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, "");
    EXPECT_EQ(s.Current(), lesson.A2);
    EXPECT_TRUE(s.PrevEnabled);
    lesson.PlayToEnd();
    ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
    EXPECT_EQ(static_cast<int64_t>(lesson.Device->Played().size()),
              2 * (lesson.PassBytes(lesson.A1) + lesson.PassBytes(lesson.A2)));

    ASSERT_TRUE(s.NextSentence("four"));
    lesson.PlayToEnd();
    ASSERT_TRUE(PumpUntil([&] { return done == 3; }));
    const size_t played = lesson.Device->Played().size();

    // Next on the last sentence stores the answer and plays nothing.
    EXPECT_FALSE(s.NextSentence("six"));
    EXPECT_FALSE(s.NextEnabled);
    EXPECT_EQ(s.Current(), lesson.A3);
    EXPECT_EQ(lesson.AudioOut.Status(), AudioStatus::Idle);
    EXPECT_EQ(lesson.Device->Played().size(), played);
    // The answer given with the last, refused Next is still stored, making three entries.
    ASSERT_EQ(s.Record().Count(), 3);
    EXPECT_EQ(s.Record().GetForeignText(2), "six");
    EXPECT_EQ(s.Record().GetAnswer(2), "six");
}

TEST_F(DictationSession, PreviousRestoresTheAnswersAndKeepsTheirPlaces) {
    DictationSessionClass& s = Open(lesson.A);
    ASSERT_EQ(s.NextSentence("one"), "");
    ASSERT_EQ(s.NextSentence("four"), "");
    // "six?" is stored on A3 and the answer earlier stored on A2 comes back.
    EXPECT_EQ(s.PrevSentence("six?"), "four");
    EXPECT_TRUE(s.NextEnabled);
    EXPECT_EQ(s.PrevSentence("four five"), "one");
    EXPECT_EQ(s.Current(), lesson.A1);
    // At the first sentence Prev returns nothing, and the answer is then replaced by the next
    // call's "one two three".
    EXPECT_FALSE(s.PrevSentence("one two"));
    EXPECT_FALSE(s.PrevEnabled);
    EXPECT_EQ(s.NextSentence("one two three"), "four five");
    EXPECT_EQ(s.NextSentence("four five"), "six?");

    ListenItemClass& record = s.Record();
    ASSERT_EQ(record.Count(), 3);
    // Entries stay in sentence order with their last answers, whatever order they were typed in.
    const char* answers[] = {"one two three", "four five", "six?"};
    const LinkNode* nodes[] = {lesson.A1, lesson.A2, lesson.A3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record.GetAnswer(i), answers[i]);
        EXPECT_EQ(record.GetForeignText(i), Foreign(nodes[i]));
    }
}

TEST_F(DictationSession, AOneSentenceDictation) {
    // B1 has no sibling sentences, so both directions stay disabled and the session never leaves
    // it.
    DictationSessionClass& s = Open(lesson.B1);
    EXPECT_EQ(s.Current(), lesson.B1);
    EXPECT_FALSE(s.NextSentence("seven"));
    EXPECT_FALSE(s.NextEnabled);
    EXPECT_FALSE(s.PrevEnabled);
    EXPECT_FALSE(s.PrevSentence("seven"));
    EXPECT_EQ(s.Current(), lesson.B1);
    ASSERT_EQ(s.Record().Count(), 1);
}

TEST_F(DictationSession, SavingWithoutTypingStoresOneEmptyAnswer) {
    TempDir dir;
    ObjectDBMSClass dbms;
    dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
    DictationSessionClass& s = Open(lesson.A);
    s.PlayCurrent();
    // The answer passed to Save is stored for the current sentence even when empty, and saving
    // stops playback.
    s.Save(dbms, 45000.5, "");
    EXPECT_EQ(lesson.AudioOut.Status(), AudioStatus::Idle);

    ListenItemClass loaded;
    auto set = dbms.OpenTable(*loaded.RowObject);
    set->Open(true, nullptr);
    ASSERT_EQ(set->RecordCount(), 1);
    loaded.LoadRecord();
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetForeignText(0), "one two three");
    EXPECT_EQ(loaded.GetAnswer(0), "");
    EXPECT_EQ(loaded.GetLessonTitle(), Local("课程 - 第一课"));
    // The dictation title is the path of the section the sentences belong to.
    EXPECT_EQ(loaded.GetDictationTitle(), Local("第一节"));
    EXPECT_EQ(loaded.GetDictationDate(), 45000.5);
}

TEST_F(DictationSession, AFailedSaveKeepsTheAnswersForAnotherTry) {
    TempDir dir;
    ObjectDBMSClass dbms;
    // The folder does not exist, so the save fails after both answers are stored; retrying
    // replaces A2's answer instead of adding a third entry.
    dbms.Connection().SetDatabaseName(dir.File("missing/Vorel.xDB"));
    DictationSessionClass& s = Open(lesson.A);
    ASSERT_TRUE(s.NextSentence("one"));
    EXPECT_THROW(s.Save(dbms, 45000.5, "four"), Exception);
    ASSERT_EQ(s.Record().Count(), 2);
    dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
    s.Save(dbms, 45000.5, "four five");
    ListenItemClass loaded;
    auto set = dbms.OpenTable(*loaded.RowObject);
    set->Open(true, nullptr);
    loaded.LoadRecord();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetAnswer(1), "four five");
}

TEST_F(DictationSession, ClosingClearsEveryEntryOfTheSubtree) {
    DictationSessionClass& s = Open(lesson.A);
    ASSERT_TRUE(s.NextSentence("one"));
    // StoreAnswer stores on the current sentence without moving.
    s.StoreAnswer("four");
    EXPECT_NE(InfoListClass1::Record(lesson.A1)->DictationEntry, nullptr);
    EXPECT_NE(InfoListClass1::Record(lesson.A2)->DictationEntry, nullptr);
    // Destroying the session clears the entry pointer on every node of the subtree, the section
    // included.
    session.reset();
    for (const LinkNode* node : {lesson.A, lesson.A1, lesson.A2, lesson.A3})
        EXPECT_EQ(InfoListClass1::Record(node)->DictationEntry, nullptr);
}

TEST_F(DictationSession, APlayFailureIsKeptForTheWindowToShow) {
    DictationSessionClass& s = Open(lesson.A);
    // Without an input the play fails; the message is kept for the window and the buttons go back
    // to their idle state.
    lesson.AudioOut.SetInput(nullptr);
    s.PlayCurrent();
    EXPECT_EQ(s.PlayError, "Input is not assigned");
    EXPECT_TRUE(s.ReplayEnabled);
    EXPECT_FALSE(s.PauseEnabled || s.StopEnabled);
    lesson.AudioOut.SetInput(&lesson.AudioIn);
    // A later successful play clears the kept error.
    s.PlayCurrent();
    EXPECT_EQ(s.PlayError, "");
}

// While an opening exists the column flags drop from 3 to 2; the first block leaves by an
// exception to show that the destructor restores the flags, the loop count and the OnDone handler.
TEST_F(DictationSession, OpeningHidesTheForeignTextAndRestoresEverythingOnEveryPath) {
    LessonPortStub port;
    lesson.AudioIn.SetPractice(PracticeSettings{.LoopCount = 7});
    int mainDone = 0;
    lesson.AudioOut.OnDone = [&](AudioOutputClass&) { ++mainDone; };
    try {
        DictationOpeningClass opening(port, lesson.AudioIn, lesson.AudioOut);
        EXPECT_EQ(port.ColumnFlags(), 2u);
        lesson.AudioIn.SetPractice(PracticeSettings{.LoopCount = 2});
        lesson.AudioOut.OnDone = nullptr;
        throw std::runtime_error("window failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(port.ColumnFlags(), 3u);
    EXPECT_EQ(lesson.AudioIn.LoopCount(), 7);
    ASSERT_TRUE(lesson.AudioOut.OnDone);
    // Calling the restored handler shows it is the main window's own and not the one set inside
    // the block.
    lesson.AudioOut.OnDone(lesson.AudioOut);
    EXPECT_EQ(mainDone, 1);

    DictationOpeningClass opening(port, lesson.AudioIn, lesson.AudioOut);
    lesson.AudioIn.SetPractice(PracticeSettings{.LoopCount = 2});
    // The first Restore undoes the opening's changes; a second call does nothing, so a later
    // change of loop count stays.
    opening.Restore();
    lesson.AudioIn.SetPractice(
        PracticeSettings{.LoopCount = 4}); // a later change of the main window
    opening.Restore();                     // restores once only
    EXPECT_EQ(lesson.AudioIn.LoopCount(), 4);
    EXPECT_EQ(port.ColumnFlags(), 3u);
}

} // namespace
} // namespace vorel::test
