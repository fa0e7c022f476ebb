/*
 * Checks how the lesson view shows and handles things other than edits. That covers column headers
 * and flags, the time column and its toggle, how the text columns share the width, and when the
 * play button follows the focus. It also covers the key table and its help window, the popup
 * menu's items, and mouse and keyboard menu events. Each test builds a ViewRig, usually with the
 * two-section fixture, and many show the view and call processEvents, because layout and
 * focus-driven updates happen on a later turn. Menu items are found by caption after
 * UpdatePopupMenu refreshes them.
 */
#include "LessonViewRig.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

// The lesson view: columns, focus, keys and their help, the pop-up menu and the mouse.

namespace vorel::test {
namespace {

// Columns 0 to 2 carry the description, foreign text and translation headers. ColumnFlags 3 shows
// both text columns, and setting 2 blanks the foreign text read through the same index.
TEST(InfoTreeCtrl, ShowsThreeColumnsAndHidesTextsByColumnFlags) {
    ViewRig rig;
    rig.TwoSections();
    InfoTreeModel& model = rig.view->Model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" 说明"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral(" 外语原文"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral(" 中文翻译"));
    EXPECT_EQ(rig.lesson->ColumnFlags(), 3u);
    const QModelIndex sentence = model.IndexOf(rig.Find("Lesson 9"), 1);
    EXPECT_EQ(sentence.data().toString(), QStringLiteral("foreign"));
    // MultiLineRole is set for a sentence's foreign cell but not for the section P.
    EXPECT_TRUE(sentence.data(InfoTreeModel::MultiLineRole).toBool());
    EXPECT_FALSE(model.IndexOf(rig.Find("P")).data(InfoTreeModel::MultiLineRole).toBool());
    rig.lesson->SetColumnFlags(2);
    EXPECT_EQ(sentence.data().toString(), QString());
    rig.lesson->SetColumnFlags(3);
    EXPECT_TRUE(rig.view->isExpanded(model.IndexOf(rig.Find("P"))));
    EXPECT_EQ(rig.lesson->LessonId(), "-1");
}

// TimeText prints start–end as minutes:seconds with one decimal, then the span in seconds. 61.5 s
// and 75.04 s give 1:01.5–1:15.0 with a 13.54 s span shown as 13.5, and equal bounds print a
// single time with no span.
TEST(InfoTreeCtrl, TheTimeColumnShowsEachParagraphsSpanBesideItsDescription) {
    struct Case {
        int64_t start;
        int64_t end;
        const char* text;
    };
    const std::vector<Case> cases = {
        {20 * kSecond, 25 * kSecond, "0:20.0–0:25.0 / 5.0 秒"},
        {615 * kSecond / 10, 7504 * kSecond / 100, "1:01.5–1:15.0 / 13.5 秒"},
        {3 * kSecond, 3 * kSecond, "0:03.0"},
        {0, 0, "0:00.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InfoTreeModel::TimeText(c.start, c.end), QString::fromUtf8(c.text)) << c.text;

    ViewRig rig;
    rig.TwoSections();
    InfoTreeModel& model = rig.view->Model();
    EXPECT_EQ(model.headerData(InfoTreeModel::TimeColumn, Qt::Horizontal).toString(),
              QStringLiteral(" 时间"));
    // The time column sits at visual position 1, right after the description, whatever its logical
    // index.
    EXPECT_EQ(rig.view->header()->visualIndex(InfoTreeModel::TimeColumn), 1);
    const QModelIndex time = model.IndexOf(rig.Find("Lesson 10"), InfoTreeModel::TimeColumn);
    EXPECT_EQ(time.data().toString(), QStringLiteral("0:25.0–0:30.0 / 5.0 秒"));
    // The column follows an edit of the paragraph's bounds.
    rig.view->FocusParagraph(rig.Find("Lesson 10"));
    rig.editorAction = [](InfoInputForm& form) {
        form.SetEnd(28 * kSecond);
        return true;
    };
    // EditParagraph works on the focused row, and the index taken earlier shows the new end
    // without being fetched again.
    rig.view->EditParagraph();
    EXPECT_EQ(time.data().toString(), QStringLiteral("0:25.0–0:28.0 / 3.0 秒"));

    // Shown at first; the pop-up's checked item hides it and tells so.
    QAction* item = rig.view->TimeColumnItem();
    ASSERT_TRUE(rig.view->PopupMenu()->actions().contains(item));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(rig.view->TimeColumnShown());
    // told collects every TimeColumnToggled signal; the menu trigger and the direct
    // SetTimeColumnShown call each emit one.
    std::vector<bool> told;
    QObject::connect(&*rig.view, &InfoTreeCtrl::TimeColumnToggled,
                     [&](bool shown) { told.push_back(shown); });
    item->trigger();
    EXPECT_FALSE(rig.view->TimeColumnShown());
    EXPECT_TRUE(rig.view->isColumnHidden(InfoTreeModel::TimeColumn));
    rig.view->SetTimeColumnShown(true);
    EXPECT_TRUE(rig.view->TimeColumnShown());
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

// The text columns share a narrow view instead of pushing the translation
// out behind a scroll bar, until the learner sizes a column.
TEST(InfoTreeCtrl, TheTextColumnsFitTheViewUntilTheLearnerSizesOne) {
    ViewRig rig;
    rig.TwoSections();
    InfoTreeCtrl& view = *rig.view;
    QHeaderView& header = *view.header();
    // The view must be shown and exposed to get real header widths and scroll ranges.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // processEvents runs the pending layout before the scroll bar is read; a maximum of 0 means
    // nothing scrolls.
    const auto fits = [&] {
        QApplication::processEvents();
        return view.horizontalScrollBar()->maximum() == 0;
    };
    for (int width : {560, 700, 900}) {
        SCOPED_TRACE(width);
        view.resize(width, 400);
        // The message prints the viewport, header and section sizes so a failed fit shows where
        // the width went.
        EXPECT_TRUE(fits()) << view.viewport()->width() << " " << header.length() << " "
                            << header.sectionSize(0) << " " << header.sectionSize(1) << " "
                            << header.sectionSize(2) << " " << header.sectionSize(3) << " max "
                            << view.horizontalScrollBar()->maximum();
        EXPECT_GE(header.sectionSize(InfoTreeModel::DescriptionColumn), 80);
        EXPECT_GE(header.sectionSize(InfoTreeModel::TranslationColumn), 80);
    }
    // The time column hidden and shown again: still within the view.
    view.SetTimeColumnShown(false);
    view.SetTimeColumnShown(true);
    EXPECT_TRUE(fits());
    // Room enough: the preferred widths.
    view.resize(1600, 400);
    QApplication::processEvents();
    // At 1600 pixels the description and foreign text columns take their preferred 200 and 270
    // pixels.
    EXPECT_EQ(header.sectionSize(InfoTreeModel::DescriptionColumn), 200);
    EXPECT_EQ(header.sectionSize(InfoTreeModel::ForeignTextColumn), 270);

    // A column the learner drags keeps its width.
    QTest::mousePress(header.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    header.resizeSection(InfoTreeModel::DescriptionColumn, 330);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    view.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(header.sectionSize(InfoTreeModel::DescriptionColumn), 330);
}

// The play button follows the focus once the focus handler has returned.
TEST(InfoTreeCtrl, FocusEnablesAndDisablesPlayOnTheNextTurn) {
    // The play button changes only after processEvents. Right after FocusParagraph it still shows
    // the old state, and clearing the focus leaves it enabled until the next turn.
    ViewRig rig;
    rig.TwoSections();
    QApplication::processEvents();
    rig.view->FocusParagraph(rig.Find("Q"));
    EXPECT_FALSE(rig.playback->Buttons().PlayEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(rig.playback->Buttons().PlayEnabled());
    rig.view->setCurrentIndex({});
    EXPECT_TRUE(rig.playback->Buttons().PlayEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(rig.playback->Buttons().PlayEnabled());
}

// Each key is tried with Q focused or with no focus. editors counts the dialogs opened, and
// rowsAfter counts top-level rows, so n with focus and c without focus add one while d removes Q.
TEST(InfoTreeCtrl, KeysWithAndWithoutAFocusedRow) {
    struct Case {
        const char* name;
        Qt::Key key;
        bool focused;
        bool plays; // on the next turn, not inside the key handler
        size_t editors;
        size_t rowsAfter; // top-level rows
    };
    const std::vector<Case> cases = {
        {"space", Qt::Key_Space, true, true, 0, 2},
        {"space without focus", Qt::Key_Space, false, false, 0, 2},
        {"r", Qt::Key_R, true, true, 0, 2},
        {"r without focus", Qt::Key_R, false, false, 0, 2},
        {"e", Qt::Key_E, true, false, 1, 2},
        {"enter", Qt::Key_Return, true, false, 1, 2},
        {"e without focus", Qt::Key_E, false, false, 0, 2},
        {"n", Qt::Key_N, true, false, 1, 3},
        {"n without focus", Qt::Key_N, false, false, 0, 2},
        {"c without focus", Qt::Key_C, false, false, 1, 3},
        {"d", Qt::Key_D, true, false, 0, 1},
        {"d without focus", Qt::Key_D, false, false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps rows added or removed by one key out of the next case.
        ViewRig rig;
        rig.TwoSections();
        if (c.focused)
            rig.view->FocusParagraph(rig.Find("Q"));
        else
            rig.view->setCurrentIndex({});
        // Settles the deferred play-button update from the focus change before the key is pressed.
        QApplication::processEvents();
        rig.Key(c.key);
        // Still idle right after the key, because playing starts on the next turn.
        EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
        QApplication::processEvents();
        EXPECT_EQ(rig.playback->Playing(), c.plays);
        // Stops playback the key started before the rig goes out of scope.
        rig.out.Stop(false);
        EXPECT_EQ(rig.editors.size(), c.editors);
        EXPECT_EQ(rig.view->Model().rowCount(), static_cast<int>(c.rowsAfter));
    }
}

// Each key of the lesson view finds its row, with or without Shift and Ctrl
// as the row says; the view's rows are those of its own commands.
TEST(InfoTreeCtrl, EachKeyFindsItsRow) {
    // Looks each key up in the lesson view's action table. needsFocus marks commands that act on
    // the focused row, and a null id expects no row, as for Ctrl+D, plain z and y, and unbound
    // keys.
    ViewRig rig(false);
    struct Case {
        char key;
        bool shift, ctrl;
        const char* id; // null: no row
        bool needsFocus;
    };
    const std::vector<Case> cases = {
        {'i', false, false, "move-up", false},
        {'i', true, false, "move-up", false},
        {'j', false, false, "move-down", false},
        {'k', false, false, "collapse", true},
        {'l', false, false, "expand", true},
        {'l', true, false, "expand-all", true},
        {'r', false, false, "play-from-start", true},
        {' ', false, false, "play-pause", true},
        {'\r', false, false, "edit", true},
        {'e', true, false, "edit", true},
        {'n', false, false, "new-after", true},
        {'n', true, false, "new-before", true},
        {'c', false, false, "new-child", false},
        {'c', true, false, "new-child", false},
        {'d', false, false, "delete", true},
        {'z', false, true, "undo", false},
        {'z', true, true, "redo", false},
        {'y', false, true, "redo", false},
        {'y', true, true, "redo", false},
        {'d', false, true, nullptr, false},
        {'z', false, false, nullptr, false},
        {'y', false, false, nullptr, false},
        {'a', false, false, nullptr, false},
        {'x', false, false, nullptr, false},
        {'\t', false, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.shift ? " shift" : "") + (c.ctrl ? " ctrl" : ""));
        const ActionRow* row = rig.actions.Find(ActionPlace::LessonView, c.key, c.shift, c.ctrl);
        // Presence is asserted first, so a missing row stops the test before row is dereferenced.
        ASSERT_EQ(row != nullptr, c.id != nullptr);
        if (!row)
            continue;
        EXPECT_EQ(row->id, c.id);
        EXPECT_EQ(row->needsFocus, c.needsFocus);
    }
}

TEST(InfoTreeCtrl, LetterKeysMoveCollapseAndExpand) {
    ViewRig rig;
    rig.TwoSections();
    const QModelIndex p = rig.view->Model().IndexOf(rig.Find("P"));
    // From P, j moves to its first sentence Lesson 9 and i returns to P. k and l collapse and
    // expand P, and Shift+L expands it again after collapseAll.
    rig.view->FocusParagraph(rig.Find("P"));
    rig.Key(Qt::Key_J);
    EXPECT_EQ(rig.Focused(), "Lesson 9");
    rig.Key(Qt::Key_I);
    EXPECT_EQ(rig.Focused(), "P");
    rig.Key(Qt::Key_K);
    EXPECT_FALSE(rig.view->isExpanded(p));
    rig.Key(Qt::Key_L);
    EXPECT_TRUE(rig.view->isExpanded(p));
    rig.view->collapseAll();
    rig.Key(Qt::Key_L, Qt::ShiftModifier);
    EXPECT_TRUE(rig.view->isExpanded(p));
    // The view's own lines; the other parts' keys follow in the main window.
    EXPECT_EQ(rig.view->KeyHelpText(),
              QStringLiteral("i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\nr：从头播放\n"
                             "[space]：播放、暂停\n右键：菜单"));
}

// "键盘操作帮助" shows the key table's help in a window that stays while the
// learner works in the view, until it is closed; asking again reuses it.
// h and "标为难句" hand the focused paragraph to the review queue's command;
// without the command neither is there.
TEST(InfoTreeCtrl, KeyHAndThePopupMarkTheFocusedSentenceHard) {
    ViewRig rig;
    rig.TwoSections();
    // item refreshes the menu before searching, so each call sees the current rows and focus.
    const auto item = [&rig]() -> QAction* {
        rig.view->UpdatePopupMenu();
        for (QAction* action : rig.view->PopupMenu()->actions())
            if (action->text() == QStringLiteral("标为难句（加入复习）\tH"))
                return action;
        return nullptr;
    };
    // Before the mark-hard row exists the menu has no such item, and the first h finds no command.
    EXPECT_EQ(item(), nullptr);
    rig.view->FocusParagraph(rig.Find("Lesson 9"));
    rig.Key(Qt::Key_H);
    std::vector<std::string> marked;
    // As the review queue adds its row.
    rig.actions.Add({.id = "mark-hard",
                     .group = ActionGroup::Review,
                     .keys = {{'h'}},
                     .caption = "标为难句（加入复习）",
                     .needsFocus = true,
                     .run = [&] {
                         marked.push_back(
                             InfoListClass1::Record(rig.view->FocusedParagraph())->Description);
                     }});
    ASSERT_NE(item(), nullptr);
    EXPECT_TRUE(item()->isVisible());
    // h runs the row with Lesson 9 focused, and the menu item runs it with Lesson 10 focused,
    // giving the two names in that order.
    rig.Key(Qt::Key_H);
    rig.view->FocusParagraph(rig.Find("Lesson 10"));
    EXPECT_TRUE(item()->isEnabled());
    item()->trigger();
    EXPECT_EQ(marked, (std::vector<std::string>{"Lesson 9", "Lesson 10"}));
    // Without a focused row the item is disabled and h is ignored, so marked keeps two entries.
    rig.view->setCurrentIndex({});
    EXPECT_FALSE(item()->isEnabled());
    rig.Key(Qt::Key_H);
    EXPECT_EQ(marked.size(), 2u);
}

TEST(InfoTreeCtrl, KeyHelpShowsInAWindowThatStays) {
    ViewRig rig;
    rig.TwoSections();
    // The view is shown so its child help window can become visible.
    rig.view->show();
    QAction* help = nullptr;
    for (QAction* action : rig.view->PopupMenu()->actions())
        if (action->text() == QStringLiteral("键盘操作帮助"))
            help = action;
    ASSERT_NE(help, nullptr);
    help->trigger();
    // The help window is a child of the view, is not modal, and shows the same text as
    // KeyHelpText.
    const auto windows = rig.view->findChildren<KeyHelpWindow*>();
    ASSERT_EQ(windows.size(), 1);
    KeyHelpWindow* window = windows[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->TextLabel()->text(), rig.view->KeyHelpText());
    // Activating the view and pressing a key there must leave the help window open.
    rig.view->activateWindow();
    rig.view->FocusParagraph(rig.Find("Q"));
    rig.Key(Qt::Key_I);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    help->trigger();
    // A second trigger reuses the open window instead of creating another child.
    EXPECT_EQ(rig.view->findChildren<KeyHelpWindow*>().size(), 1);
    QTest::mouseClick(window->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST(InfoTreeCtrl, PopupMenuEntriesFollowPlaybackAndChildren) {
    ViewRig rig;
    rig.TwoSections();
    rig.view->FocusParagraph(rig.Find("Lesson 9"));
    QMenu* menu = rig.view->PopupMenu();
    const auto item = [menu](const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    rig.view->UpdatePopupMenu();
    // Dictation items appear only after the main window's rows are added to the action table.
    EXPECT_EQ(item(QStringLiteral("听写")), nullptr);
    // As the main window adds the dictation's rows.
    rig.actions.Add({.id = "dictation", .caption = "听写", .run = [] {}});
    rig.actions.Add({.id = "dictation-records", .caption = "查看听写记录", .run = [] {}});
    rig.view->UpdatePopupMenu();
    ASSERT_NE(item(QStringLiteral("听写")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("听写"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("查看听写记录"))->isVisible());

    // With nothing playing only play is enabled, and expand is disabled on the sentence Lesson 9.
    EXPECT_TRUE(item(QStringLiteral("播放"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("暂停"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("停止"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("展开"))->isEnabled());
    // On a sentence "全部" folds the whole lesson; the focus stays visible.
    ASSERT_TRUE(item(QStringLiteral("全部展开"))->isEnabled());
    ASSERT_TRUE(item(QStringLiteral("全部折叠"))->isEnabled());
    item(QStringLiteral("全部折叠"))->trigger();
    // Index (0, 0) is the first section. Collapsing all hides its children and moves the current
    // row to the top level, so its parent is invalid.
    const QModelIndex section = rig.view->Model().index(0, 0);
    ASSERT_GT(rig.view->Model().rowCount(section), 0);
    EXPECT_FALSE(rig.view->isExpanded(section));
    EXPECT_FALSE(rig.view->currentIndex().parent().isValid());
    item(QStringLiteral("全部展开"))->trigger();
    EXPECT_TRUE(rig.view->isExpanded(section));
    rig.view->FocusParagraph(rig.Find("Lesson 9"));

    // Runs the output over the rig's input, then pauses once the worker is running.
    rig.in.StartTime = 0;
    rig.in.EndTime = 0;
    rig.out.Run();
    ASSERT_TRUE(WaitForWorker(rig.out, *rig.device));
    rig.out.Pause();
    ASSERT_EQ(rig.out.Status(), AudioStatus::Paused);
    // The menu follows the playback controller, which takes over the state.
    rig.view->UpdatePopupMenu();
    // Before Resync the controller has not seen the pause, so stop stays disabled even though the
    // output is paused.
    EXPECT_FALSE(item(QStringLiteral("停止"))->isEnabled());
    rig.playback->Resync();
    // After Resync, with the section P focused, the paused state enables play and stop but not
    // pause, and P's collapse items are enabled.
    rig.view->FocusParagraph(rig.Find("P"));
    rig.view->UpdatePopupMenu();
    EXPECT_TRUE(item(QStringLiteral("播放"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("暂停"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("停止"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("折叠"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("全部折叠"))->isEnabled());
    // Stops the output so no worker is left running.
    rig.out.Stop(false);
}

TEST(InfoTreeCtrl, DoubleClickEditsWhenAllowedOtherwisePlaysFromTheStart) {
    // For each mayEdit, a double click focuses Q. With editing allowed it opens one editor;
    // otherwise it starts playback, which shows only after processEvents.
    for (const bool mayEdit : {true, false}) {
        SCOPED_TRACE(mayEdit);
        ViewRig rig;
        rig.TwoSections();
        rig.lesson->SetMayEdit(mayEdit);
        rig.view->show();
        QApplication::processEvents();
        const QRect row = rig.view->visualRect(rig.view->Model().IndexOf(rig.Find("Q")));
        QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        EXPECT_EQ(rig.Focused(), "Q");
        EXPECT_EQ(rig.editors.size(), mayEdit ? 1u : 0u);
        QApplication::processEvents();
        EXPECT_EQ(rig.playback->Playing(), !mayEdit);
        rig.out.Stop(false);
    }
}

// An empty lesson shows a hint line fitting its state, and its pop-up menu
// offers "新建段落" for the first paragraph.
TEST(InfoTreeCtrl, EmptyLessonShowsAHintAndOffersTheFirstParagraph) {
    struct Case {
        bool audio, mayEdit;
        const char* hintPart;
    };
    // Each case pairs the audio and edit settings with a fragment of the expected hint text.
    for (const Case& c : {Case{false, false, "载入课文"}, Case{true, false, "还没有句子"},
                          Case{true, true, "新建段落"}}) {
        SCOPED_TRACE(c.hintPart);
        ViewRig rig(c.audio);
        rig.lesson->SetMayEdit(c.mayEdit);
        EXPECT_TRUE(rig.view->EmptyHint().contains(QString::fromUtf8(c.hintPart)));
    }

    ViewRig rig;
    rig.lesson->SetMayEdit(true);
    rig.view->show();
    QApplication::processEvents();
    // The hint is drawn: the top of the empty viewport is not plain background.
    const QImage shown = rig.view->viewport()->grab().toImage();
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    bool drawn = false;
    for (int y = 0; y < 40 && !drawn; ++y)
        for (int x = 0; x < shown.width() / 2 && !drawn; ++x)
            drawn = shown.pixel(x, y) != background;
    EXPECT_TRUE(drawn);

    // In an empty lesson a right click opens the menu even without a focused row.
    QTest::mouseClick(rig.view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 100));
    QMenu* menu = rig.view->PopupMenu();
    EXPECT_TRUE(menu->isVisible());
    QAction* add = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("新建段落"))
            add = action;
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isVisible());
    EXPECT_TRUE(add->isEnabled());
    menu->close();
    // Triggering the item opens the editor over the whole audio, 0 to AudioDuration, and the new
    // row clears the hint.
    rig.editorAction = [](InfoInputForm& form) {
        form.DescriptionEdit()->setText(QStringLiteral("first"));
        return true;
    };
    add->trigger();
    ASSERT_EQ(rig.editors.size(), 1u);
    EXPECT_EQ(rig.editors[0].start, 0);
    EXPECT_EQ(rig.editors[0].end, rig.lesson->AudioDuration());
    ASSERT_NE(rig.Find("first"), nullptr);
    EXPECT_EQ(rig.view->EmptyHint(), QString());
    // With a paragraph focused, the first-paragraph item is hidden.
    rig.view->FocusParagraph(rig.Find("first"));
    rig.view->UpdatePopupMenu();
    EXPECT_FALSE(add->isVisible());
}

// A right click on a row focuses it and opens the menu. A click below the rows with no current
// index leaves the menu closed.
TEST(InfoTreeCtrl, RightButtonOpensThePopupOnlyOnAFocusedRow) {
    ViewRig rig;
    rig.TwoSections();
    rig.view->show();
    QApplication::processEvents();
    const QRect row = rig.view->visualRect(rig.view->Model().IndexOf(rig.Find("P")));
    QTest::mouseClick(rig.view->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
    EXPECT_TRUE(rig.view->PopupMenu()->isVisible());
    EXPECT_EQ(rig.Focused(), "P");
    rig.view->PopupMenu()->close();

    rig.view->setCurrentIndex({});
    // A point near the bottom of the viewport, below every row.
    const QPoint below(5, rig.view->viewport()->height() - 5);
    QTest::mouseClick(rig.view->viewport(), Qt::RightButton, Qt::NoModifier, below);
    EXPECT_FALSE(rig.view->PopupMenu()->isVisible());
}

// Without a mouse: the desktop's window system turns the menu key (and
// Shift+F10) into a keyboard menu event for the window, which hands it to
// the widget with the focus; the menu opens under the focused row.
TEST(InfoTreeCtrl, KeyboardMenuEventOpensThePopupUnderTheFocusedRow) {
    ViewRig rig;
    rig.TwoSections();
    rig.view->show();
    rig.view->activateWindow();
    // Waits until the window is active so the view can hold the keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*rig.view));
    rig.view->setFocus();
    rig.view->FocusParagraph(rig.Find("P"));
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    // The event goes to the window handle, and the view, having the keyboard focus, receives it.
    // The menu opens at the global bottom-left corner of the current row.
    QApplication::sendEvent(rig.view->windowHandle(), &event);
    QMenu* menu = rig.view->PopupMenu();
    ASSERT_TRUE(menu->isVisible());
    const QRect row = rig.view->visualRect(rig.view->currentIndex());
    EXPECT_EQ(menu->pos(), rig.view->viewport()->mapToGlobal(row.bottomLeft()));
    menu->close();

    // Without a focused row there is nothing to act on.
    rig.view->setCurrentIndex({});
    // Without a focused row the same event leaves the menu closed.
    QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(rig.view->windowHandle(), &again);
    EXPECT_FALSE(menu->isVisible());
}

} // namespace
} // namespace vorel::test
