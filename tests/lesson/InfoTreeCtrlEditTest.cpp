/*
 * Drives the lesson view's editing commands through ViewRig and checks both the tree and what the
 * editor dialog was opened with. Each test builds the two-section fixture, focuses a paragraph,
 * then presses a key or calls the view. rig.editorAction fills in or cancels the InfoInputForm,
 * and rig.editors records the start, end and description the form was opened with. Expected bounds
 * trace how a new or edited paragraph moves its neighbours so they stay contiguous. InfoModified
 * tells whether the lesson differs from its saved tree, including across undo and redo.
 */
#include "LessonViewRig.h"

#include <gtest/gtest.h>

// The lesson view's edits: new paragraphs, the editor's write-back, delete, undo and redo.

namespace vorel::test {
namespace {

// Lesson 9 gets 100 s to 125 s so the new bounds can be traced. N opens the editor at its end, 125
// s, with the same 25 s length, ending at 150 s, and proposes the next number, "Lesson 10", as
// description.
TEST(InfoTreeCtrl, NewParagraphAfterAndBeforeTakeTheNumberedSuccessor) {
    ViewRig rig;
    rig.TwoSections();
    InfoRec1* nine = InfoListClass1::Record(rig.Find("Lesson 9"));
    nine->StartPos = 100'000'000;
    nine->EndPos = 125'000'000;
    rig.view->FocusParagraph(rig.Find("Lesson 9"));
    // The editor replaces the proposed description, so the new row is found, and focused, as
    // "new".
    rig.editorAction = [](InfoInputForm& form) {
        form.DescriptionEdit()->setText(QStringLiteral("new"));
        return true;
    };
    rig.Key(Qt::Key_N);
    ASSERT_EQ(rig.editors.size(), 1u);
    EXPECT_EQ(rig.editors[0].start, 125'000'000);
    EXPECT_EQ(rig.editors[0].end, 150'000'000);
    EXPECT_EQ(rig.editors[0].description, "Lesson 10");
    EXPECT_EQ(rig.Focused(), "new");
    // The sibling after it now starts at its end.
    EXPECT_EQ(rig.Start("Lesson 10"), 150'000'000);
    EXPECT_TRUE(rig.lesson->InfoModified());

    rig.view->FocusParagraph(rig.Find("Lesson 9"));
    rig.editorAction = [](InfoInputForm& form) {
        form.DescriptionEdit()->setText(QStringLiteral("before"));
        return true;
    };
    // Shift+N on the same reference inserts the new paragraph as the sibling directly before it.
    rig.Key(Qt::Key_N, Qt::ShiftModifier);
    LinkNode* before = rig.Find("before");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Next, rig.Find("Lesson 9"));
}

// Shift+N: the new paragraph ends where the reference starts, as long as
// the reference where there is room, and is numbered down; the reference
// keeps its bounds.
TEST(InfoTreeCtrl, NewParagraphBeforeEndsWhereTheReferenceStarts) {
    ViewRig rig;
    rig.TwoSections();
    // Q now runs 36 s to 40 s. That leaves a 6 s gap after P's end at 30 s, and a paragraph of Q's
    // 4 s length fits at 32 s to 36 s.
    InfoListClass1::Record(rig.Find("Q"))->StartPos = 36 * kSecond;
    // The count is read inside the action, after the view has recorded the opening, so the
    // paragraphs are named "new 1" and then "new 2".
    rig.editorAction = [&rig](InfoInputForm& form) {
        form.DescriptionEdit()->setText(QStringLiteral("new %1").arg(rig.editors.size()));
        return true;
    };
    rig.view->FocusParagraph(rig.Find("Q"));
    rig.Key(Qt::Key_N, Qt::ShiftModifier);
    rig.view->FocusParagraph(rig.Find("Lesson 10"));
    rig.Key(Qt::Key_N, Qt::ShiftModifier);
    ASSERT_EQ(rig.editors.size(), 2u);
    // Q's 4 s fit between P's end and Q.
    EXPECT_EQ(rig.editors[0].start, 32 * kSecond);
    EXPECT_EQ(rig.editors[0].end, 36 * kSecond);
    EXPECT_EQ(rig.editors[0].description, "Q");
    EXPECT_EQ(rig.Start("Q"), 36 * kSecond);
    EXPECT_EQ(rig.End("Q"), 40 * kSecond);
    // Between contiguous sentences there is no room: an empty one at the
    // boundary, named for the place before "Lesson 10".
    EXPECT_EQ(rig.editors[1].start, 25 * kSecond);
    EXPECT_EQ(rig.editors[1].end, 25 * kSecond);
    EXPECT_EQ(rig.editors[1].description, "Lesson 9");
    // Lesson 10 keeps its start at 25 s, the point where the empty new sentence both starts and
    // ends.
    EXPECT_EQ(rig.Start("Lesson 10"), 25 * kSecond);
    // P, and with it its last sentence, reach the paragraph before Q.
    EXPECT_EQ(rig.End("Lesson 10"), 32 * kSecond);
    EXPECT_EQ(rig.Start("new 1"), 32 * kSecond);
    // The second new paragraph becomes the sibling right before Lesson 10, inside P.
    EXPECT_EQ(rig.Find("new 2")->Next, rig.Find("Lesson 10"));
}

// C on Q adds a child covering 30 s to 34 s, Q's end follows it to 34 s, and the model shows one
// row under Q.
TEST(InfoTreeCtrl, NewChildParagraphs) {
    ViewRig rig;
    rig.TwoSections();
    rig.view->FocusParagraph(rig.Find("Q"));
    rig.Key(Qt::Key_C);
    ASSERT_EQ(rig.editors.size(), 1u);
    EXPECT_EQ(rig.editors[0].start, 30 * kSecond);
    EXPECT_EQ(rig.editors[0].end, 34 * kSecond);
    EXPECT_EQ(rig.End("Q"), 34 * kSecond);
    EXPECT_EQ(rig.view->Model().rowCount(rig.view->Model().IndexOf(rig.Find("Q"))), 1);

    // A section with a following one: the next section starts at the new end.
    rig.view->FocusParagraph(rig.Find("Lesson 10"));
    // P's end and Q's start move together to 29 s, so the two sections still touch.
    rig.Key(Qt::Key_C);
    EXPECT_EQ(rig.End("P"), 29 * kSecond);
    EXPECT_EQ(rig.Start("Q"), 29 * kSecond);

    // An empty lesson: the whole recording, appended at the top level.
    ViewRig empty;
    // With no current index, C appends at the top level over the whole recording. EXPECT_GT below
    // rules out a zero duration making the end check pass trivially.
    empty.view->setCurrentIndex({});
    empty.Key(Qt::Key_C);
    ASSERT_EQ(empty.editors.size(), 1u);
    EXPECT_EQ(empty.editors[0].start, 0);
    EXPECT_EQ(empty.editors[0].end, empty.in.Duration());
    EXPECT_GT(empty.in.Duration(), 0);
    EXPECT_EQ(empty.view->Model().rowCount(), 1);
}

// Three ways no paragraph is added: a rig without audio shows an information box and opens no
// editor; the description "Take 99999999999" makes NewParagraph throw; and an editor that returns
// false cancels.
TEST(InfoTreeCtrl, NewParagraphRefusals) {
    {
        ViewRig rig(false);
        RecordingMessageHelpers boxes;
        rig.Key(Qt::Key_C);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Info);
        EXPECT_EQ(boxes.boxes[0].text, Local("音频文件未设置"));
        EXPECT_TRUE(rig.editors.empty());
    }
    {
        ViewRig rig;
        rig.TwoSections();
        InfoListClass1::Record(rig.Find("Q"))->Description = "Take 99999999999";
        rig.view->FocusParagraph(rig.Find("Take 99999999999"));
        // The throw comes before any editor opens or the tree changes, so the lesson stays
        // unmodified.
        EXPECT_THROW(rig.view->NewParagraph(NewParagraphMode::After, rig.view->FocusedParagraph()),
                     Exception);
        EXPECT_TRUE(rig.editors.empty());
        EXPECT_FALSE(rig.lesson->InfoModified());
    }
    {
        ViewRig rig;
        rig.TwoSections();
        rig.view->FocusParagraph(rig.Find("Q"));
        // Cancelling leaves the two top-level rows and the unmodified flag as they were.
        rig.editorAction = [](InfoInputForm&) { return false; };
        rig.Key(Qt::Key_N);
        EXPECT_EQ(rig.view->Model().rowCount(), 2);
        EXPECT_FALSE(rig.lesson->InfoModified());
    }
}

// The editor opens with P's own bounds, 20 s to 30 s, and the form widens them to 18 s and 32 s.
// The first sentence's start, the last sentence's end and Q's start all follow, keeping the chain
// contiguous.
TEST(InfoTreeCtrl, EditWritesBackAndKeepsNeighboursContiguous) {
    ViewRig rig;
    rig.TwoSections();
    rig.view->FocusParagraph(rig.Find("P"));
    rig.editorAction = [](InfoInputForm& form) {
        form.TranslationEdit()->setText(QStringLiteral("段"));
        form.SetStart(18 * kSecond);
        form.SetEnd(32 * kSecond);
        return true;
    };
    rig.Key(Qt::Key_E);
    ASSERT_EQ(rig.editors.size(), 1u);
    EXPECT_EQ(rig.editors[0].start, 20 * kSecond);
    EXPECT_EQ(rig.editors[0].end, 30 * kSecond);
    EXPECT_EQ(rig.editors[0].description, "P");
    EXPECT_EQ(InfoListClass1::Record(rig.Find("P"))->Translation, Local("段"));
    EXPECT_EQ(rig.Start("Lesson 9"), 18 * kSecond);
    EXPECT_EQ(rig.End("Lesson 10"), 32 * kSecond);
    EXPECT_EQ(rig.Start("Q"), 32 * kSecond);
    EXPECT_TRUE(rig.lesson->InfoModified());
}

// Each case rebuilds the fixture, deletes one paragraph and checks where the focus lands: the next
// sibling first, then the previous one.
TEST(InfoTreeCtrl, DeleteFocusesNextSiblingElsePreviousElseParent) {
    struct Case {
        const char* deleted;
        const char* focused;
    };
    const std::vector<Case> cases = {
        {"Lesson 9", "Lesson 10"}, {"Lesson 10", "Lesson 9"}, {"P", "Q"}, {"Q", "P"}};
    for (const auto& c : cases) {
        ViewRig rig;
        rig.TwoSections();
        rig.view->FocusParagraph(rig.Find(c.deleted));
        rig.Key(Qt::Key_D);
        EXPECT_EQ(rig.Find(c.deleted), nullptr) << c.deleted;
        EXPECT_EQ(rig.Focused(), c.focused) << c.deleted;
        EXPECT_TRUE(rig.lesson->InfoModified());
    }
    // With Lesson 9 gone, Lesson 10 has no sibling, so the second delete falls back to the parent
    // P.
    ViewRig rig;
    rig.TwoSections();
    rig.view->FocusParagraph(rig.Find("Lesson 9"));
    rig.Key(Qt::Key_D);
    rig.Key(Qt::Key_D);
    EXPECT_EQ(rig.Focused(), "P");
}

TEST(InfoTreeCtrl, CtrlZAndCtrlYUndoAndRedoEditsAndTheMenuFollows) {
    ViewRig rig;
    QMenu* menu = rig.view->PopupMenu();
    // UpdatePopupMenu refreshes the items before their enabled state is read, and ADD_FAILURE
    // flags a caption missing from the menu.
    const auto enabled = [&](const QString& text) {
        rig.view->UpdatePopupMenu();
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a->isEnabled();
        ADD_FAILURE() << text.toStdString();
        return false;
    };
    // Nothing done yet: nothing to undo or redo.
    EXPECT_FALSE(enabled(QStringLiteral("撤销")));
    EXPECT_FALSE(enabled(QStringLiteral("重做")));
    // TwoSections is both an undoable step and the saved state. Undoing the delete below reports
    // the lesson unmodified, and one more undo reaches the empty lesson.
    rig.TwoSections();
    rig.view->FocusParagraph(rig.Find("Lesson 9"));
    rig.Key(Qt::Key_D);
    ASSERT_EQ(rig.Find("Lesson 9"), nullptr);
    EXPECT_TRUE(enabled(QStringLiteral("撤销")));
    EXPECT_FALSE(enabled(QStringLiteral("重做")));

    struct Step {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool deleted; // after the key
    };
    // The steps run in order on the same rig, and deleted is the state expected after each key, so
    // plain Z and Alt+Z leave the redone delete in place.
    const Step steps[] = {
        {"Ctrl+Z undoes the delete", Qt::ControlModifier, Qt::Key_Z, false},
        {"Ctrl+Y redoes it", Qt::ControlModifier, Qt::Key_Y, true},
        {"Ctrl+Z again", Qt::ControlModifier, Qt::Key_Z, false},
        {"Ctrl+Shift+Z redoes too", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, true},
        {"plain z does nothing", Qt::NoModifier, Qt::Key_Z, true},
        {"Alt+Z does nothing", Qt::AltModifier, Qt::Key_Z, true},
        {"Ctrl+Z", Qt::ControlModifier, Qt::Key_Z, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.Key(step.key, step.modifiers);
        EXPECT_EQ(rig.Find("Lesson 9") == nullptr, step.deleted);
        // Back at the saved tree the lesson is unmodified.
        EXPECT_EQ(rig.lesson->InfoModified(), step.deleted);
        // The focus stays at its place in the tree.
        EXPECT_EQ(rig.Focused(), step.deleted ? "Lesson 10" : "Lesson 9");
    }
    // After the last step the delete has been undone, so a redo is available.
    EXPECT_TRUE(enabled(QStringLiteral("重做")));
    // Undo back to before the sections: the empty lesson, unsaved.
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    // Undoing past the saved tree leaves no rows, marks the lesson modified again and leaves
    // nothing more to undo.
    EXPECT_EQ(rig.view->Model().rowCount(), 0);
    EXPECT_TRUE(rig.lesson->InfoModified());
    EXPECT_FALSE(enabled(QStringLiteral("撤销")));
}

TEST(InfoTreeCtrl, NewParagraphWithoutAudioSaysSo) {
    ViewRig rig;
    // After ClearLesson(true), C shows the same message as a rig built without audio and adds no
    // row.
    rig.lesson->ClearLesson(true);
    RecordingMessageHelpers boxes;
    rig.Key(Qt::Key_C);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Local("音频文件未设置"));
    EXPECT_EQ(rig.view->Model().rowCount(), 0);
}

} // namespace
} // namespace vorel::test
