/*
 * Drives the catalog tree view through its public calls and through synthetic key, mouse and
 * context-menu events, then checks what the model, the popup actions and the recording lesson view
 * show. Each fixture logs in as "77", scripts the loopback server with the compressed sample
 * catalog and downloads it before the view is shown, so every test starts from the same two
 * top-level rows. A QAbstractItemModelTester watches the model for the whole test and stops it at
 * the first inconsistent index or signal. The last plain test checks the entry form's file
 * choosing apart from the tree.
 */
#include "lesson/qt/DirTreeCtrl.h"

#include "CatalogTestSupport.h"
#include "foundation/ActionTable.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/KeyHelpWindow.h"
#include "lesson/qt/DirForm.h"
#include "lesson/qt/DirItemModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

class DirTreeCtrlTest : public ::testing::Test, public NetFixture {
protected:
    RecordingLessonView lesson;
    RecordingMessageHelpers boxes;
    std::vector<ViewRequest> requests;
    int stops = 0;
    ActionTable actions;
    // Declared after every object it is handed, because members are built in declaration order and
    // net comes from the base; the lambda counts the playback stops the view asks for.
    DirTreeCtrl view{lesson, net, [this] { ++stops; }, actions};
    // Built after view so the model it checks already exists; Fatal mode aborts the test at the
    // first broken model rule.
    QAbstractItemModelTester tester{&view.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};

    DirTreeCtrlTest() {
        // Keeps every ViewRequest the view emits, in order, for later comparison.
        QObject::connect(&view, &DirTreeCtrl::Requested,
                         [this](ViewRequest request) { requests.push_back(request); });
        LogIn("77");
        // The first scripted reply answers the catalog request that DownloadCatalog makes on the
        // next line.
        server.Script({LoopbackServer::Ok(Compressed(CatalogBytes(SampleCatalog())))});
        view.DownloadCatalog();
        view.resize(400, 300);
        view.show();
    }
    // Walks down from the invisible root in column 0, one row per level, so At({0, 0, 1}) is the
    // second child of the first child of the first top-level row, the sample's Lesson 2.
    QModelIndex At(std::initializer_list<int> rows) {
        QModelIndex index;
        for (int row : rows)
            index = view.Model().index(row, 0, index);
        return index;
    }
    // The event goes straight to the view with no modifier; the shifted variants of letter keys
    // are pressed here with an upper-case text instead.
    void Press(int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&view, &event);
    }
};

} // namespace

TEST_F(DirTreeCtrlTest, ShowsTheCatalogInTwoColumns) {
    DirItemModel& model = view.Model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" 分类"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral(" 说明"));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(At({0}).data().toString(), QStringLiteral("English"));
    EXPECT_EQ(At({0}).siblingAtColumn(1).data().toString(), QStringLiteral("about English"));
    EXPECT_EQ(At({0, 0, 1}).data().toString(), QStringLiteral("Lesson 2"));
    EXPECT_FALSE(view.isExpanded(At({0})));
    // The first column keeps 200 both here and in the wider pane below.
    EXPECT_EQ(view.columnWidth(0), 200);
    // In a wide pane the descriptions fill it.
    view.resize(640, 400);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.columnWidth(0), 200);
    // The description column takes whatever the viewport leaves after the first column.
    EXPECT_EQ(view.columnWidth(0) + view.columnWidth(1), view.viewport()->width());
    // In a narrow one both columns shrink: no sideways scrolling.
    view.resize(300, 400);
    QCoreApplication::processEvents();
    // A maximum of 0 means nothing scrolls sideways, while the description column still keeps at
    // least 80.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(view.columnWidth(1), 80);
}

TEST_F(DirTreeCtrlTest, RowsAreReachedInAnyOrder) {
    DirItemModel& model = view.Model();
    // Every row of every parent, last row first, parents taken in turn.
    std::vector<QModelIndex> parents{QModelIndex()};
    // Breadth-first walk: parents grows while it is read, because every row visited is queued as a
    // parent in turn.
    for (size_t p = 0; p < parents.size(); ++p) {
        const QModelIndex parent = parents[p];
        const LinkNode* node =
            parent.isValid() ? model.Node(parent) : view.Logic().Catalog().Root();
        // The expected rows come from the node's FirstChild and Next links, independently of the
        // model.
        std::vector<const LinkNode*> chain;
        for (const LinkNode* child = node->FirstChild; child; child = child->Next)
            chain.push_back(child);
        ASSERT_EQ(model.rowCount(parent), static_cast<int>(chain.size()));
        // Asking for the last row first and in column 1 shows that an index is right even when its
        // earlier siblings were never asked for.
        for (int row = model.rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex index = model.index(row, 1, parent);
            EXPECT_EQ(model.Node(index), chain[static_cast<size_t>(row)]);
            EXPECT_EQ(index.row(), row);
            parents.push_back(index.siblingAtColumn(0));
        }
        // One row past the end must give an invalid index.
        EXPECT_FALSE(model.index(static_cast<int>(chain.size()), 0, parent).isValid());
    }
    // The root plus more than four rows, so the walk went below the top level.
    EXPECT_GT(parents.size(), 5u);
}

TEST_F(DirTreeCtrlTest, EnterLoadsTheFocusedLessonAndMarksIt) {
    view.expandAll();
    view.setCurrentIndex(At({0, 0, 0}));
    // Scripts the rights-check reply; "0 1" allows editing, which posts ShowSave.
    Answer("0 1");
    Press(Qt::Key_Return);
    // At({0, 0, 0}) is Lesson 1, whose id is 7.
    EXPECT_EQ(lesson.lessonId, "7");
    EXPECT_EQ(At({0, 0, 0}).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // Rows that are not loaded carry no check-state data at all, rather than Unchecked.
    EXPECT_FALSE(At({0, 0, 1}).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(requests, (std::vector<ViewRequest>{ViewRequest::ShowSave}));

    // The mark moves; a re-login forgets it with the rows.
    view.setCurrentIndex(At({1, 0}));
    Answer("0 0");
    // The keypad Enter loads just like Return, here Physics/Unit.
    Press(Qt::Key_Enter);
    EXPECT_FALSE(At({0, 0, 0}).data(Qt::CheckStateRole).isValid());
    EXPECT_TRUE(At({1, 0}).data(Qt::CheckStateRole).isValid());
    // Clearing drops every row together with the loaded mark.
    view.ClearCatalog();
    EXPECT_EQ(view.Model().rowCount(), 0);
    EXPECT_EQ(view.Logic().LoadedNode(), nullptr);
}

TEST_F(DirTreeCtrlTest, CAddsAnEntryOnlyWithoutAFocusedRow) {
    int dialogs = 0;
    // The runner replaces showing the dialog; it fills in a name and accepts.
    view.SetEntryDialogRunner([&](DirForm& form) {
        ++dialogs;
        form.NameEdit()->setText(QStringLiteral("我的课文"));
        return true;
    });
    view.setCurrentIndex(At({0}));
    // With a row focused, c opens no dialog.
    Press(Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(dialogs, 0);
    view.setCurrentIndex(QModelIndex());
    // Upper-case C adds an entry as well.
    Press(Qt::Key_C, QStringLiteral("C"));
    EXPECT_EQ(dialogs, 1);
    // The new entry is appended after the two sample rows, as row 2.
    ASSERT_EQ(view.Model().rowCount(), 3);
    EXPECT_EQ(At({2}).data().toString(), QStringLiteral("我的课文"));
    EXPECT_TRUE(view.CatalogModified());
    // The entry has no info file, so a lesson with id 0 is started.
    EXPECT_EQ(lesson.lessonId, "0");

    // A cancelled dialog changes nothing.
    view.SetEntryDialogRunner([](DirForm&) { return false; });
    Press(Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(view.Model().rowCount(), 3);
}

TEST_F(DirTreeCtrlTest, PopupEntriesFollowTheFocusedRow) {
    view.setCurrentIndex(At({0}));
    // PreparedPopup refreshes the actions for the current row and hands back the same menu each
    // time, which is read again further down.
    QMenu& menu = view.PreparedPopup();
    EXPECT_FALSE(view.LoadAction()->isEnabled());
    EXPECT_TRUE(view.ToggleAction()->isEnabled());
    // The toggle's text offers expanding while the row is collapsed and collapsing once it is
    // expanded.
    EXPECT_EQ(view.ToggleAction()->text(), QStringLiteral("展开"));
    view.ToggleAction()->trigger();
    EXPECT_TRUE(view.isExpanded(At({0})));
    view.PreparedPopup();
    EXPECT_EQ(view.ToggleAction()->text(), QStringLiteral("折叠"));
    view.ExpandAllAction()->trigger();
    EXPECT_TRUE(view.isExpanded(At({0, 0})));
    // Collapse all closes the focused row itself as well as everything below it.
    view.CollapseAllAction()->trigger();
    EXPECT_FALSE(view.isExpanded(At({0, 0})));
    EXPECT_FALSE(view.isExpanded(At({0})));

    view.expandAll();
    // On a leaf only the load action is enabled.
    view.setCurrentIndex(At({0, 0, 1}));
    view.PreparedPopup();
    EXPECT_TRUE(view.LoadAction()->isEnabled());
    EXPECT_FALSE(view.ToggleAction()->isEnabled());
    EXPECT_FALSE(view.ExpandAllAction()->isEnabled());
    EXPECT_FALSE(view.CollapseAllAction()->isEnabled());
    QStringList texts;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    // Five entries in this order once separators are skipped.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("载入"), QStringLiteral("展开"),
                                  QStringLiteral("全部展开"), QStringLiteral("全部折叠"),
                                  QStringLiteral("键盘操作帮助")}));
    // One line per key, then the Enter and double-click and the right-click lines.
    EXPECT_EQ(view.KeyHelp(), QStringLiteral("i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\n"
                                             "回车键、双击：载入课文\n右键：菜单"));
}

// Each key of the catalog finds its row; a row that needs a focused entry
// leaves the key to the tree without one.
TEST_F(DirTreeCtrlTest, KeysFindTheirRows) {
    struct Case {
        char key;
        bool shift;
        const char* id; // null: no row
        bool needsFocus;
    };
    // Each case gives the key, whether Shift is held, the expected row id or null, and whether
    // that row needs a focused entry.
    const std::vector<Case> cases = {
        {'\r', false, "catalog-load", true},
        {'\r', true, "catalog-load", true},
        {'c', false, "catalog-new-entry", false},
        {'c', true, "catalog-new-entry", false},
        {'i', false, "catalog-move-up", true},
        {'j', false, "catalog-move-down", true},
        {'k', false, "catalog-collapse", true},
        {'l', false, "catalog-expand", true},
        {'l', true, "catalog-expand-all", true},
        {'x', false, nullptr, false},
        {'i', true, nullptr, false},
        {'k', true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.shift ? " with shift" : ""));
        const ActionRow* row = actions.Find(ActionPlace::Catalog, c.key, c.shift, false);
        // A row must exist exactly when an id is expected.
        ASSERT_EQ(row != nullptr, c.id != nullptr);
        if (!row)
            continue;
        EXPECT_EQ(row->id, c.id);
        EXPECT_EQ(row->needsFocus, c.needsFocus);
        // The lesson view's keys are a place of their own.
        EXPECT_EQ(actions.Find(ActionPlace::LessonView, c.key, c.shift, false), nullptr);
    }
}

// The catalog's key help shows in a window that stays until it is closed.
TEST_F(DirTreeCtrlTest, KeyHelpShowsInAWindowThatStays) {
    view.show();
    QMenu& menu = view.PreparedPopup();
    QAction* help = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("键盘操作帮助"))
            help = action;
    ASSERT_NE(help, nullptr);
    help->trigger();
    // Triggering twice must not open a second window.
    help->trigger();
    const auto helps = view.findChildren<KeyHelpWindow*>();
    ASSERT_EQ(helps.size(), 1);
    EXPECT_TRUE(helps[0]->isVisible());
    EXPECT_EQ(helps[0]->TextLabel()->text(), view.KeyHelp());
    view.setCurrentIndex(At({0}));
    // A key handled by the tree leaves the help window open.
    Press(Qt::Key_L, QStringLiteral("l"));
    QApplication::processEvents();
    EXPECT_TRUE(helps[0]->isVisible());
    // Only its own close button hides it.
    helps[0]->CloseButton()->click();
    EXPECT_FALSE(helps[0]->isVisible());
}

TEST_F(DirTreeCtrlTest, KeysOfTheTreeNavigation) {
    view.setCurrentIndex(At({0}));
    Press(Qt::Key_L, QStringLiteral("l"));
    EXPECT_TRUE(view.isExpanded(At({0})));
    // j steps into the just expanded row, to its first child.
    Press(Qt::Key_J, QStringLiteral("j"));
    EXPECT_EQ(view.currentIndex(), At({0, 0}));
    // Upper-case L expands everything below the focused row.
    Press(Qt::Key_L, QStringLiteral("L"));
    EXPECT_TRUE(view.isExpanded(At({0, 0})));
    // i steps back up to the parent.
    Press(Qt::Key_I, QStringLiteral("i"));
    EXPECT_EQ(view.currentIndex(), At({0}));
    // k collapses the focused row.
    Press(Qt::Key_K, QStringLiteral("k"));
    EXPECT_FALSE(view.isExpanded(At({0})));
}

TEST(DirFormTest, BrowseFillsNameAndFullPath) {
    DirForm form;
    QStringList filters;
    // The chooser records each filter it is asked with and returns a path only the first time, so
    // the audio choice gets an empty string as if it were cancelled.
    form.SetFileChooser([&](QWidget*, const QString& f) {
        filters << f;
        return filters.size() == 1 ? QStringLiteral("/data/课文/one.info") : QString();
    });
    form.ChooseInfoFile();
    form.ChooseAudioFile(); // nothing chosen
    // The edit shows only the file name, while InfoPath keeps the full path.
    EXPECT_EQ(form.InfoFileEdit()->text(), QStringLiteral("one.info"));
    EXPECT_EQ(form.InfoPath(), QStringLiteral("/data/课文/one.info"));
    EXPECT_TRUE(form.AudioFileEdit()->text().isEmpty());
    EXPECT_EQ(filters, (QStringList{DirForm::InfoFilters(), DirForm::AudioFilters()}));
    EXPECT_TRUE(DirForm::InfoFilters().contains(QStringLiteral("*.info")));
    EXPECT_TRUE(DirForm::AudioFilters().contains(QStringLiteral("全部文件(*.*)")));
    form.NameEdit()->setText(QStringLiteral("名"));
    const DirEntryInput input = form.Input();
    EXPECT_EQ(input.InfoFileName, "one.info");
    // The path goes out as QFile::encodeName bytes and the name through Local.
    EXPECT_EQ(input.InfoPath,
              QFile::encodeName(QStringLiteral("/data/课文/one.info")).toStdString());
    EXPECT_EQ(input.Name, Local("名"));
}

TEST_F(DirTreeCtrlTest, MouseDoubleClickLoadsAndRightClickOpensTheMenu) {
    view.expandAll();
    QApplication::processEvents();
    // Events are processed after expanding so that the layout exists before row rectangles are
    // read.
    const QPoint leaf = view.visualRect(At({1, 0})).center();
    Answer("0 1");
    // A double-click on Physics/Unit loads lesson 9 and focuses its row.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, leaf);
    EXPECT_EQ(lesson.lessonId, "9");
    EXPECT_EQ(view.currentIndex().siblingAtColumn(0), At({1, 0}));

    const QPoint category = view.visualRect(At({0})).center();
    // A right click on a category opens the menu with loading disabled.
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, category);
    QMenu& menu = view.PreparedPopup();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_FALSE(view.LoadAction()->isEnabled());
    menu.close();

    // A click beside the rows leaves no row focused.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, view.viewport()->height() - 3));
    EXPECT_FALSE(view.currentIndex().isValid());
}

// Without a mouse: the window system turns the menu key (and Shift+F10) into
// a keyboard menu event for the window, which hands it to the focused view.
TEST_F(DirTreeCtrlTest, KeyboardMenuEventOpensTheMenuUnderTheFocusedEntry) {
    view.expandAll();
    view.activateWindow();
    // The event is sent to the QWindow, which passes it only to the focused widget, so the window
    // must be active and the view focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    view.setCurrentIndex(At({1, 0}));
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(view.windowHandle(), &event);
    QMenu& menu = view.PreparedPopup();
    ASSERT_TRUE(menu.isVisible());
    // The menu opens at the bottom-left corner of the focused row, mapped to global coordinates.
    EXPECT_EQ(menu.pos(),
              view.viewport()->mapToGlobal(view.visualRect(view.currentIndex()).bottomLeft()));
    EXPECT_TRUE(view.LoadAction()->isEnabled());
    menu.close();

    // Without a focused row the same event opens no menu.
    view.setCurrentIndex({});
    QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(view.windowHandle(), &again);
    EXPECT_FALSE(view.PreparedPopup().isVisible());
}
