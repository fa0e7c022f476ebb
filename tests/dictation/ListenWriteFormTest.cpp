/*
 * Drives the dictation window, which plays a lesson sentence by sentence, takes typed answers and
 * saves them as one record. The fixture sets up a stub lesson port, a lesson with audio in and
 * out, and a database in a temporary folder, and installs a counting OnDone that stands in for the
 * main window's handler. Most tests open the window through StartDictation, which runs it modally,
 * so their checks run inside a zero-delay timer. After it returns they confirm that the loop
 * count, column flags and OnDone the window changed are back. DictationKeys instead builds and
 * shows a form directly, to test keys and button states.
 */
#include "dictation/qt/ListenWriteForm.h"
#include "AudioTestSupport.h"
#include "DictationFixture.h"
#include "LessonPortStub.h"
#include "audio/TAuThread.h"
#include "dictation/ListenItemClass.h"
#include "dictation/qt/DictationCommands.h"
#include "dictation/qt/ListenViewForm.h"
#include "dictation/qt/ListenViewModel.h"
#include "dictation/qt/ListenViewTree.h"
#include "foundation/TextCodec.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"
#include "support/AccessibilityAudit.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace vorel::test {
namespace {

class DictationWindow : public ::testing::Test {
protected:
    // This sets up the main window's state that a dictation must restore: a practice loop count of
    // 5 and an OnDone that counts its calls in mainDone.
    DictationWindow() : lesson(port.paragraphs) {
        dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
        port.SetLessonTitle(Local("课程 - 第一课"));
        lesson.AudioIn.SetPractice(PracticeSettings{.LoopCount = 5});
        lesson.AudioOut.OnDone = [this](AudioOutputClass&) { ++mainDone; };
    }

    // Opens the window as the lesson view does and runs drive inside it.
    int Dictate(LinkNode* start, const std::function<void(ListenWriteForm&)>& drive) {
        bool driven = false;
        // The timer fires once StartDictation's modal loop runs, when the dictation form is the
        // active modal widget. If it is not, drive never runs and driven stays false, which fails
        // the test.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<ListenWriteForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            driven = true;
            drive(*form);
        });
        const int result =
            StartDictation(nullptr, port, start, lesson.AudioIn, lesson.AudioOut, dbms);
        EXPECT_TRUE(driven);
        return result;
    }

    // The result viewer that follows a save: looked for until it is modal
    // (a bounded number of tries), read and closed.
    struct SeenResult {
        bool seen = false;
        QString title;
        QString result;
        QString score;
        int records = -1;
        bool newestChosen = false;
        bool answerShown = false;
    };
    static void ReadResultViewer(SeenResult& seen, int triesLeft = 200) {
        // Re-arms itself every 5 ms until the viewer is modal or the tries run out, so a viewer
        // that never appears leaves seen.seen false. seen is captured by reference and must
        // outlive every retry.
        QTimer::singleShot(5, [&seen, triesLeft] {
            auto* viewer = qobject_cast<ListenViewForm*>(QApplication::activeModalWidget());
            if (!viewer) {
                if (triesLeft > 0)
                    ReadResultViewer(seen, triesLeft - 1);
                return;
            }
            seen.seen = true;
            seen.title = viewer->windowTitle();
            // The result label counts only when it is shown; a hidden label reads as empty.
            seen.result =
                viewer->ResultLabel->isVisibleTo(viewer) ? viewer->ResultLabel->text() : QString();
            const ListenViewModel& model = viewer->Tree().Model();
            seen.records = model.rowCount();
            const QModelIndex newest = model.index(0, ListenViewModel::DateColumn);
            seen.score = model.index(0, ListenViewModel::ScoreColumn).data().toString();
            // The newest record is row 0, and the viewer must make its date cell current.
            seen.newestChosen = viewer->Tree().currentIndex() == newest;
            // The marked answer lines are open under the record.
            seen.answerShown = model.rowCount(newest) > 0 && viewer->Tree().isExpanded(newest);
            viewer->close();
        });
    }

    void ExpectMainWindowStateBack() {
        // While open, the window changes the loop count to 2 and the column flags to 2. Both must
        // be back at 5 and 3 afterwards.
        EXPECT_EQ(lesson.AudioIn.LoopCount(), 5);
        EXPECT_EQ(port.ColumnFlags(), 3u);
        ASSERT_TRUE(lesson.AudioOut.OnDone);
        // Calling the current OnDone must raise mainDone by one. This proves the fixture's own
        // handler is installed again, not the window's.
        const int before = mainDone;
        lesson.AudioOut.OnDone(lesson.AudioOut);
        EXPECT_EQ(mainDone, before + 1);
    }

    static QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

    TempDir dir;
    ObjectDBMSClass dbms;
    LessonPortStub port;
    DictationLesson lesson;
    int mainDone = 0;
};

TEST_F(DictationWindow, EveryControlHasAName) {
    ListenWriteForm form(nullptr, port.paragraphs, lesson.A, "lesson", lesson.AudioIn,
                         lesson.AudioOut, dbms);
    EXPECT_EQ(UnnamedControls(form).join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(form.NextButton->accessibleName(), QStringLiteral("下一句"));
}

TEST_F(DictationWindow, ATakenDictationIsSavedShownScoredAndTheLessonViewGetsItsStateBack) {
    AudioOutputClass::Handler windowHandler;
    SeenResult seen;
    // Inside the window the loop count drops to 2 and the spin box shows it. PathLabel names the
    // section and the first sentence, A1.
    const int result = Dictate(lesson.A, [&](ListenWriteForm& form) {
        // Copies the handler the window installed, so it can be called after the window is gone.
        windowHandler = lesson.AudioOut.OnDone;
        EXPECT_EQ(lesson.AudioIn.LoopCount(), 2);
        EXPECT_EQ(form.FLoopCountEdit->value(), 2);
        EXPECT_EQ(port.ColumnFlags(), 2u);
        EXPECT_EQ(form.PathLabel->text(), Text("第一节 - A1"));
        EXPECT_FALSE(form.ReplayButton->isEnabled()); // the first sentence plays
        EXPECT_TRUE(form.StopButton->isEnabled());
        EXPECT_FALSE(form.PrevButton->isEnabled());

        QTest::keyClicks(form.AnswerEdit, QStringLiteral("one two"));
        // Return moves to the next sentence and clears the edit for it, while "one two" stays with
        // A1.
        QTest::keyClick(form.AnswerEdit, Qt::Key_Return);
        EXPECT_EQ(form.PathLabel->text(), Text("第一节 - A2"));
        EXPECT_EQ(form.AnswerEdit->toPlainText(), QString());
        QTest::keyClicks(form.AnswerEdit, QStringLiteral("for five"));
        // Ctrl+P shows the previous sentence's answer and Ctrl+N comes back, and the unsaved "for
        // five" is kept for A2.
        QTest::keyClick(form.AnswerEdit, Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(form.AnswerEdit->toPlainText(), QStringLiteral("one two"));
        QTest::keyClick(form.AnswerEdit, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(form.AnswerEdit->toPlainText(), QStringLiteral("for five"));

        // Changing the spin box sets AudioIn's loop count at once.
        form.FLoopCountEdit->setValue(3);
        EXPECT_EQ(lesson.AudioIn.LoopCount(), 3);
        // Armed before Save because the result viewer opens its own modal loop from inside the
        // click.
        ReadResultViewer(seen);
        form.SaveButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // "one two" of "one two three" and "five" of "four five": 3 of 5 words.
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.title.endsWith(QStringLiteral(" - 听写结果")));
    EXPECT_EQ(seen.result, QStringLiteral("本次听写：正确率 60%"));
    EXPECT_EQ(seen.score, QStringLiteral("正确率 60%"));
    EXPECT_EQ(seen.records, 1);
    EXPECT_TRUE(seen.newestChosen);
    EXPECT_TRUE(seen.answerShown);
    ExpectMainWindowStateBack();
    // A handler copied before the window went finds no window.
    ASSERT_TRUE(windowHandler);
    // The copied handler must find no window to act on and must leave the output idle.
    windowHandler(lesson.AudioOut);
    EXPECT_EQ(lesson.AudioOut.Status(), AudioStatus::Idle);

    ListenItemClass saved;
    // Exactly one record holds the two answers, together with the lesson and section titles taken
    // from the port.
    auto set = dbms.OpenTable(*saved.RowObject);
    set->Open(true, nullptr);
    ASSERT_EQ(set->RecordCount(), 1);
    saved.LoadRecord();
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.GetAnswer(0), "one two");
    EXPECT_EQ(saved.GetAnswer(1), "for five");
    EXPECT_EQ(saved.GetLessonTitle(), Local("课程 - 第一课"));
    EXPECT_EQ(saved.GetDictationTitle(), Local("第一节"));
    // Saving clears each sentence's DictationEntry, so no sentence is left pointing into the
    // finished session.
    for (const LinkNode* node : {lesson.A1, lesson.A2})
        EXPECT_EQ(InfoListClass1::Record(node)->DictationEntry, nullptr);
}

TEST_F(DictationWindow, AFailingFirstPlayIsShownInTheWindowAndEverythingIsRestored) {
    // With no input set, the first play fails inside the window instead of stopping it from
    // opening.
    lesson.AudioOut.SetInput(nullptr);
    const int result = Dictate(lesson.B, [&](ListenWriteForm& form) {
        // The failure text appears in ErrorLabel. Replay is offered and Pause is not, since
        // nothing is playing.
        EXPECT_EQ(form.ErrorLabel->text(), QStringLiteral("Input is not assigned"));
        EXPECT_TRUE(form.ReplayButton->isEnabled());
        EXPECT_FALSE(form.PauseButton->isEnabled());
        // Closing the window directly gives Rejected, and the state is restored just as it is
        // after a save.
        form.close();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ExpectMainWindowStateBack();
}

// Cancel asks before typed answers go; kept, the window stays with them.
TEST_F(DictationWindow, CancelAsksWhenSomethingWasTypedAndSavesNothing) {
    // answers is given to the confirm boxes front first, where true lets the typed answers go.
    // questions is the number of boxes expected.
    struct Case {
        const char* name;
        QString typed; // in the first sentence's edit
        bool moveOn;   // to the next sentence before cancelling
        std::deque<bool> answers;
        size_t questions;
    };
    // Blanks count as nothing typed, even after moving on. A real answer asks once for each
    // Cancel, and a false reply keeps the window, so Cancel is pressed again.
    const std::vector<Case> cases = {
        {"nothing typed", {}, false, {}, 0},
        {"blanks only", QStringLiteral("  "), true, {}, 0},
        {"typed, let go", QStringLiteral("one"), false, {true}, 1},
        {"typed in an earlier sentence, kept once", QStringLiteral("one"), true, {false, true}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        bool stayed = false;
        const int result = Dictate(lesson.A, [&](ListenWriteForm& form) {
            QTest::keyClicks(form.AnswerEdit, c.typed);
            if (c.moveOn)
                form.NextButton->click();
            form.CancelButton->click();
            // A first reply of false keeps the window open with its answers, which stayed records,
            // and a second Cancel closes it.
            if (!c.answers.empty() && !c.answers.front()) {
                stayed = form.isVisible();
                form.CancelButton->click();
            }
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(boxes.boxes.size(), c.questions);
        for (const auto& box : boxes.boxes)
            EXPECT_EQ(box.kind, RecordingMessageHelpers::Kind::Confirm);
        EXPECT_EQ(stayed, !c.answers.empty() && !c.answers.front());
        // After Cancel the output is idle in every case.
        EXPECT_EQ(lesson.AudioOut.Status(), AudioStatus::Idle);
        ExpectMainWindowStateBack();
    }
    ListenItemClass saved;
    auto set = dbms.OpenTable(*saved.RowObject);
    set->Open(false, nullptr);
    // Across all four cases, nothing reached the table.
    EXPECT_EQ(set->RecordCount(), 0);
}

TEST_F(DictationWindow, TheCloseBoxLeavesAPlayingSentenceAlone) {
    Dictate(lesson.A, [&](ListenWriteForm& form) { form.close(); });
    ExpectMainWindowStateBack();
    // The sentence plays on, as often as counted when it started.
    lesson.PlayToEnd();
    // Two passes, because the window set the loop count to 2 when the sentence started.
    EXPECT_EQ(static_cast<int64_t>(lesson.Device->Played().size()),
              2 * lesson.PassBytes(lesson.A1));
}

TEST_F(DictationWindow, AnOnDoneOnItsWayWhenTheWindowClosesReachesTheMainWindow) {
    // Counted from here: the OnDone may already arrive while the window's
    // own event loop winds down.
    const int before = mainDone;
    Dictate(lesson.A, [&](ListenWriteForm& form) {
        form.close();
        // The sentence ends while the main thread is busy here: its OnDone
        // waits until the window is gone.
        while (lesson.AudioOut.Busy() || !lesson.AudioOut.Worker()->IsParked()) {
            if (lesson.Device->WorkerWaiting())
                lesson.Device->Advance(4096);
        }
    });
    ExpectMainWindowStateBack(); // calls the handler once itself
    // Two calls past before: one made by ExpectMainWindowStateBack and one from the sentence's
    // end. The second must reach the restored main handler, not the closed window.
    ASSERT_TRUE(PumpUntil([&] { return mainDone == before + 2; }));
}

class DictationKeys : public DictationWindow {
protected:
    // Builds the window directly, without StartDictation, so no state is saved or restored. OnDone
    // goes straight to the form's PlayDone so the buttons follow the playback.
    DictationKeys()
        : form(nullptr, port.paragraphs, lesson.A, "", lesson.AudioIn, lesson.AudioOut, dbms) {
        lesson.AudioOut.OnDone = [this](AudioOutputClass&) { form.PlayDone(); };
        form.show();
    }
    // Stops playback in the destructor's body, which runs before the form member is destroyed.
    ~DictationKeys() override { lesson.AudioOut.Stop(false); }

    ListenWriteForm form;
};

TEST_F(DictationKeys, EnterMovesOnAndNeverBreaksTheLine) {
    QTest::keyClicks(form.AnswerEdit, QStringLiteral("one"));
    // Enter and Return each move one sentence on, from A1 past A2 to A3.
    QTest::keyClick(form.AnswerEdit, Qt::Key_Enter);
    QTest::keyClick(form.AnswerEdit, Qt::Key_Return);
    EXPECT_EQ(form.Session().Current(), lesson.A3);
    QTest::keyClicks(form.AnswerEdit, QStringLiteral("six"));
    // On the last sentence Enter has nowhere to go and still types nothing.
    QTest::keyClick(form.AnswerEdit, Qt::Key_Return);
    // On the last sentence neither Return nor Ctrl+Return adds a line break, and Next stays
    // disabled.
    QTest::keyClick(form.AnswerEdit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(form.NextButton->isEnabled());
    EXPECT_EQ(form.AnswerEdit->toPlainText(), QStringLiteral("six"));
    // There is one entry for each sentence passed through: A1, A2 and A3.
    EXPECT_EQ(form.Session().Record().Count(), 3);
}

TEST_F(DictationKeys, ReplayKeyAndButtonsFollowThePlayback) {
    EXPECT_FALSE(form.ReplayButton->isEnabled());
    const size_t before = lesson.Device->Played().size();
    QTest::keyClick(form.AnswerEdit, Qt::Key_R, Qt::ControlModifier); // disabled: not acted on
    EXPECT_EQ(form.AnswerEdit->toPlainText(), QString());
    // Waits until the worker is really playing before pausing.
    ASSERT_TRUE(WaitForWorker(lesson.AudioOut, *lesson.Device));
    form.PauseButton->click();
    EXPECT_EQ(lesson.AudioOut.Status(), AudioStatus::Paused);
    EXPECT_TRUE(form.ReplayButton->isEnabled());
    EXPECT_FALSE(form.PauseButton->isEnabled());
    EXPECT_TRUE(form.StopButton->isEnabled());
    form.StopButton->click();
    EXPECT_EQ(lesson.AudioOut.Status(), AudioStatus::Idle);
    // Ctrl+R replays from idle, which disables Replay again while the sentence plays.
    QTest::keyClick(form.AnswerEdit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(form.ReplayButton->isEnabled());
    lesson.PlayToEnd();
    // Replay comes back only when PlayDone runs from the queued OnDone, so events must be pumped.
    ASSERT_TRUE(PumpUntil([&] { return form.ReplayButton->isEnabled(); }));
    EXPECT_FALSE(form.StopButton->isEnabled());
    // Played bytes are counted from before the first play, and the difference must equal two
    // passes of A1.
    EXPECT_EQ(static_cast<int64_t>(lesson.Device->Played().size() - before),
              2 * lesson.PassBytes(lesson.A1));
}

TEST_F(DictationKeys, ADatabaseErrorWhileSavingKeepsTheWindowAndTheAnswers) {
    RecordingMessageHelpers boxes;
    // A database file inside a missing folder makes the save fail.
    dbms.Connection().SetDatabaseName(dir.File("missing/Vorel.xDB"));
    QTest::keyClicks(form.AnswerEdit, QStringLiteral("one two three"));
    form.SaveButton->click();
    // Exactly one error box appears, and the window stays open with the typed answer.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.AnswerEdit->toPlainText(), QStringLiteral("one two three"));
    // With the path restored, a second Save succeeds and the form is accepted.
    dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
    form.SaveButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
} // namespace vorel::test
