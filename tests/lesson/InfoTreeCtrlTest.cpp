#include "lesson/qt/InfoTreeCtrl.h"

#include "AudioTestSupport.h"
#include "NetTestSupport.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/KeyHelpWindow.h"
#include "foundation/qt/QtText.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/PlaybackController.h"
#include "lesson/PositionFields.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeModel.h"
#include "net/RequestEncoder.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace vorel::test {
namespace {

constexpr int64_t kSecond = 10'000'000;

// What the editor showed when it opened.
struct EditorSeen {
    int64_t start = 0;
    int64_t end = 0;
    std::string description;
};

// A lesson view over its document on a recording device, with the fixture's
// audio loaded and a model tester watching every change.
struct ViewRig {
    TWMIn in;
    TDXAudioOut out;
    RecordingSoundDevice* device = nullptr;
    std::optional<LessonDocument> lesson;
    std::optional<PlaybackController> playback;
    std::optional<InfoTreeCtrl> view;
    std::optional<QAbstractItemModelTester> tester;
    std::vector<ViewRequest> commands;
    std::vector<EditorSeen> editors;
    // What the editor does before OK; nullopt answers Cancel.
    std::function<bool(InfoInputForm&)> editorAction = [](InfoInputForm&) { return true; };

    explicit ViewRig(bool withAudio = true) {
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        lesson.emplace(in, out, nullptr);
        playback.emplace(in, out);
        view.emplace(*lesson, *playback, in, out);
        playback->SetFocus({[this] { return view->FocusedParagraph(); }, {}});
        tester.emplace(&view->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QObject::connect(&*view, &InfoTreeCtrl::Requested,
                         [this](ViewRequest request) { commands.push_back(request); });
        view->SetEditorRunner([this](InfoInputForm& form) {
            editors.push_back({form.StartValue(), form.EndValue(),
                               QtText::FromQString(form.DescriptionEdit()->text())});
            return editorAction(form);
        });
        view->resize(800, 600);
        if (withAudio)
            lesson->LoadAudioFile(AudioFixturePath("cbr48-mono.mp3"));
    }
    ~ViewRig() {
        tester.reset();
        view.reset();
        lesson.reset();
    }

    LinkNode* Find(const std::string& description, const LinkNode* under = nullptr) {
        if (!under)
            under = lesson->Paragraphs().Root();
        for (LinkNode* n = under->FirstChild; n; n = n->Next) {
            if (InfoListClass1::Record(n)->Description == description)
                return n;
            if (LinkNode* found = Find(description, n))
                return found;
        }
        return nullptr;
    }
    // Section P [20 s, 30 s) with sentences "Lesson 9" [20, 25) and "Lesson 10"
    // [25, 30); section Q [30, 40) without children.
    void TwoSections() {
        InfoListClass1& p = lesson->Paragraphs();
        lesson->ClearLesson(false);
        LinkNode* section = p.AddParagraph(nullptr, "P", 20 * kSecond, 30 * kSecond, "", "");
        p.AddParagraph(section, "Lesson 9", 20 * kSecond, 25 * kSecond, "foreign", "");
        p.AddParagraph(section, "Lesson 10", 25 * kSecond, 30 * kSecond, "", "");
        p.AddParagraph(nullptr, "Q", 30 * kSecond, 40 * kSecond, "", "");
        view->RebuildRows();
        // As loaded: nothing to save.
        lesson->SetInfoModified(false);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&*view, key, modifiers);
    }
    std::string Focused() {
        const InfoRec1* r = InfoListClass1::Record(view->FocusedParagraph());
        return r ? r->Description : "<none>";
    }
    int64_t Start(const std::string& d) { return InfoListClass1::Record(Find(d))->StartPos; }
    int64_t End(const std::string& d) { return InfoListClass1::Record(Find(d))->EndPos; }
};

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
    EXPECT_TRUE(sentence.data(InfoTreeModel::MultiLineRole).toBool());
    EXPECT_FALSE(model.IndexOf(rig.Find("P")).data(InfoTreeModel::MultiLineRole).toBool());
    rig.lesson->SetColumnFlags(2);
    EXPECT_EQ(sentence.data().toString(), QString());
    rig.lesson->SetColumnFlags(3);
    EXPECT_TRUE(rig.view->isExpanded(model.IndexOf(rig.Find("P"))));
    EXPECT_EQ(rig.lesson->LessonId(), "-1");
}

TEST(InfoTreeCtrl, FocusPostsEnableAndDisablePlay) {
    ViewRig rig;
    rig.TwoSections();
    rig.commands.clear();
    rig.view->FocusParagraph(rig.Find("Q"));
    rig.view->setCurrentIndex({});
    EXPECT_EQ(rig.commands,
              (std::vector<ViewRequest>{ViewRequest::EnablePlay, ViewRequest::DisablePlay}));
}

TEST(InfoTreeCtrl, KeysWithAndWithoutAFocusedRow) {
    struct Case {
        const char* name;
        Qt::Key key;
        bool focused;
        std::vector<ViewRequest> posted;
        size_t editors;
        size_t rowsAfter; // top-level rows
    };
    const std::vector<Case> cases = {
        {"space", Qt::Key_Space, true, {ViewRequest::Play}, 0, 2},
        {"space without focus", Qt::Key_Space, false, {}, 0, 2},
        {"r", Qt::Key_R, true, {ViewRequest::Play}, 0, 2},
        {"r without focus", Qt::Key_R, false, {}, 0, 2},
        {"e", Qt::Key_E, true, {}, 1, 2},
        {"enter", Qt::Key_Return, true, {}, 1, 2},
        {"e without focus", Qt::Key_E, false, {}, 0, 2},
        {"n", Qt::Key_N, true, {}, 1, 3},
        {"n without focus", Qt::Key_N, false, {}, 0, 2},
        {"c without focus", Qt::Key_C, false, {}, 1, 3},
        {"d", Qt::Key_D, true, {}, 0, 1},
        {"d without focus", Qt::Key_D, false, {}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig;
        rig.TwoSections();
        if (c.focused)
            rig.view->FocusParagraph(rig.Find("Q"));
        else
            rig.view->setCurrentIndex({});
        rig.commands.clear();
        rig.Key(c.key);
        std::erase_if(rig.commands, [](ViewRequest command) {
            return command == ViewRequest::EnablePlay || command == ViewRequest::DisablePlay;
        });
        EXPECT_EQ(rig.commands, c.posted);
        EXPECT_EQ(rig.editors.size(), c.editors);
        EXPECT_EQ(rig.view->Model().rowCount(), static_cast<int>(c.rowsAfter));
    }
}

TEST(InfoTreeCtrl, LetterKeysMoveCollapseAndExpand) {
    ViewRig rig;
    rig.TwoSections();
    const QModelIndex p = rig.view->Model().IndexOf(rig.Find("P"));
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
    EXPECT_EQ(InfoTreeCtrl::KeyHelpText().split(QLatin1Char('\n')).size(), 10);
    EXPECT_TRUE(InfoTreeCtrl::KeyHelpText().contains(QStringLiteral("[：放慢\n]：加快")));
    EXPECT_TRUE(InfoTreeCtrl::KeyHelpText().startsWith(
        QStringLiteral("i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\nr：从头播放")));
}

// "键盘操作帮助" shows the key table's help in a window that stays while the
// learner works in the view, until it is closed; asking again reuses it.
TEST(InfoTreeCtrl, KeyHelpShowsInAWindowThatStays) {
    ViewRig rig;
    rig.TwoSections();
    rig.view->show();
    QAction* help = nullptr;
    for (QAction* action : rig.view->PopupMenu()->actions())
        if (action->text() == QStringLiteral("键盘操作帮助"))
            help = action;
    ASSERT_NE(help, nullptr);
    help->trigger();
    const auto windows = rig.view->findChildren<KeyHelpWindow*>();
    ASSERT_EQ(windows.size(), 1);
    KeyHelpWindow* window = windows[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->TextLabel()->text(), InfoTreeCtrl::KeyHelpText());
    rig.view->activateWindow();
    rig.view->FocusParagraph(rig.Find("Q"));
    rig.Key(Qt::Key_I);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    help->trigger();
    EXPECT_EQ(rig.view->findChildren<KeyHelpWindow*>().size(), 1);
    QTest::mouseClick(window->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST(InfoTreeCtrl, NewParagraphAfterAndBeforeTakeTheNumberedSuccessor) {
    ViewRig rig;
    rig.TwoSections();
    InfoRec1* nine = InfoListClass1::Record(rig.Find("Lesson 9"));
    nine->StartPos = 100'000'000;
    nine->EndPos = 125'000'000;
    rig.view->FocusParagraph(rig.Find("Lesson 9"));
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
    InfoListClass1::Record(rig.Find("Q"))->StartPos = 36 * kSecond;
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
    EXPECT_EQ(rig.Start("Lesson 10"), 25 * kSecond);
    // P, and with it its last sentence, reach the paragraph before Q.
    EXPECT_EQ(rig.End("Lesson 10"), 32 * kSecond);
    EXPECT_EQ(rig.Start("new 1"), 32 * kSecond);
    EXPECT_EQ(rig.Find("new 2")->Next, rig.Find("Lesson 10"));
}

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
    rig.Key(Qt::Key_C);
    EXPECT_EQ(rig.End("P"), 29 * kSecond);
    EXPECT_EQ(rig.Start("Q"), 29 * kSecond);

    // An empty lesson: the whole recording, appended at the top level.
    ViewRig empty;
    empty.view->setCurrentIndex({});
    empty.Key(Qt::Key_C);
    ASSERT_EQ(empty.editors.size(), 1u);
    EXPECT_EQ(empty.editors[0].start, 0);
    EXPECT_EQ(empty.editors[0].end, empty.in.Duration());
    EXPECT_GT(empty.in.Duration(), 0);
    EXPECT_EQ(empty.view->Model().rowCount(), 1);
}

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
        EXPECT_THROW(rig.view->NewParagraph(NewParagraphMode::After, rig.view->FocusedParagraph()),
                     Exception);
        EXPECT_TRUE(rig.editors.empty());
        EXPECT_FALSE(rig.lesson->InfoModified());
    }
    {
        ViewRig rig;
        rig.TwoSections();
        rig.view->FocusParagraph(rig.Find("Q"));
        rig.editorAction = [](InfoInputForm&) { return false; };
        rig.Key(Qt::Key_N);
        EXPECT_EQ(rig.view->Model().rowCount(), 2);
        EXPECT_FALSE(rig.lesson->InfoModified());
    }
}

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
    EXPECT_TRUE(enabled(QStringLiteral("重做")));
    // Undo back to before the sections: the empty lesson, unsaved.
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.view->Model().rowCount(), 0);
    EXPECT_TRUE(rig.lesson->InfoModified());
    EXPECT_FALSE(enabled(QStringLiteral("撤销")));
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
    EXPECT_FALSE(item(QStringLiteral("听写"))->isVisible());
    rig.view->SetDictationCommands([](LinkNode*) {}, [] {});
    EXPECT_TRUE(item(QStringLiteral("听写"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("查看听写记录"))->isVisible());

    rig.view->UpdatePopupMenu();
    EXPECT_TRUE(item(QStringLiteral("播放"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("暂停"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("停止"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("展开"))->isEnabled());
    // On a sentence "全部" folds the whole lesson; the focus stays visible.
    ASSERT_TRUE(item(QStringLiteral("全部展开"))->isEnabled());
    ASSERT_TRUE(item(QStringLiteral("全部折叠"))->isEnabled());
    item(QStringLiteral("全部折叠"))->trigger();
    const QModelIndex section = rig.view->Model().index(0, 0);
    ASSERT_GT(rig.view->Model().rowCount(section), 0);
    EXPECT_FALSE(rig.view->isExpanded(section));
    EXPECT_FALSE(rig.view->currentIndex().parent().isValid());
    item(QStringLiteral("全部展开"))->trigger();
    EXPECT_TRUE(rig.view->isExpanded(section));
    rig.view->FocusParagraph(rig.Find("Lesson 9"));

    rig.in.StartTime = 0;
    rig.in.EndTime = 0;
    rig.out.Run();
    ASSERT_TRUE(WaitForWorker(rig.out, *rig.device));
    rig.out.Pause();
    ASSERT_EQ(rig.out.Status(), AudioStatus::Paused);
    // The menu follows the playback controller, which takes over the state.
    rig.view->UpdatePopupMenu();
    EXPECT_FALSE(item(QStringLiteral("停止"))->isEnabled());
    rig.playback->Resync();
    rig.view->FocusParagraph(rig.Find("P"));
    rig.view->UpdatePopupMenu();
    EXPECT_TRUE(item(QStringLiteral("播放"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("暂停"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("停止"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("折叠"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("全部折叠"))->isEnabled());
    rig.out.Stop(false);
}

TEST(InfoTreeCtrl, NewParagraphWithoutAudioSaysSo) {
    ViewRig rig;
    rig.lesson->ClearLesson(true);
    RecordingMessageHelpers boxes;
    rig.Key(Qt::Key_C);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Local("音频文件未设置"));
    EXPECT_EQ(rig.view->Model().rowCount(), 0);
}

TEST(InfoInputForm, ConvertsPositionsAndRefusesAReversedRange) {
    TWMIn in;
    TDXAudioOut out;
    auto recording = std::make_unique<RecordingSoundDevice>();
    RecordingSoundDevice* device = recording.get();
    out.CreateDevice(std::move(recording));
    auto mp3 = StreamOf(ReadFixtureBytes("cbr48-mono.mp3"));
    in.SetStream(mp3.get());
    in.OpenSource();
    out.SetInput(&in);
    InfoInputForm form(in, out);

    form.SetStart(12'345'678'900);
    EXPECT_EQ(form.StartMinEdit()->value(), 20);
    EXPECT_EQ(form.StartSecEdit()->value(), 34);
    EXPECT_EQ(form.StartMsEdit()->value(), 567);
    EXPECT_EQ(form.StartValue(), 12'345'678'900);
    form.StartMsEdit()->setValue(568);
    form.StartMsEdit()->setValue(567);
    EXPECT_EQ(form.StartValue(), 12'345'670'000);

    form.StartMinEdit()->setValue(1);
    form.StartSecEdit()->setValue(2);
    form.StartMsEdit()->setValue(3);
    EXPECT_EQ(form.StartValue(), 620'030'000);

    QTest::mouseClick(form.EndLabel(), Qt::LeftButton);
    EXPECT_EQ(form.EndValue(), in.Duration());
    form.StepEdit()->setValue(50);
    EXPECT_EQ(form.EndMsEdit()->singleStep(), 50);

    form.SetEnd(3 * kSecond);
    form.TailSecondsEdit()->setValue(2);
    form.PlayTail();
    EXPECT_EQ(in.StartTime.load(), 1 * kSecond);
    EXPECT_EQ(in.EndTime.load(), 3 * kSecond);
    ASSERT_TRUE(WaitForWorker(out, *device));
    out.Stop(false);

    RecordingMessageHelpers boxes;
    form.SetStart(2 * kSecond);
    form.SetEnd(1 * kSecond);
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
    form.SetEnd(3 * kSecond);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    out.SetInput(nullptr);
}

// An end past the recording is cut to its length on OK, with a word and the
// dialog still open; an end within it passes silently.
TEST(InfoInputForm, EndPastTheRecordingIsCutAndSaid) {
    TWMIn in;
    TDXAudioOut out;
    out.CreateDevice(std::make_unique<RecordingSoundDevice>());
    auto mp3 = StreamOf(ReadFixtureBytes("cbr48-mono.mp3"));
    in.SetStream(mp3.get());
    in.OpenSource();
    const int64_t duration = in.Duration();
    ASSERT_GT(duration, kSecond);
    InfoInputForm form(in, out);
    RecordingMessageHelpers boxes;
    form.SetStart(kSecond / 2);

    form.SetEnd(duration + 3 * kSecond);
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.EndValue(), duration);
    const PositionParts parts = PositionFields::Split(duration);
    EXPECT_EQ(form.EndSecEdit()->value(), parts.Seconds);
    EXPECT_EQ(form.EndMsEdit()->value(), parts.Milliseconds);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Info);
    EXPECT_NE(boxes.boxes[0].text.find(Local("录音")), std::string::npos);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.EndValue(), duration);
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // Typed into the edits as the learner does.
    form.setResult(QDialog::Rejected);
    form.EndMinEdit()->setValue(99);
    form.accept();
    EXPECT_EQ(form.EndValue(), duration);
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

} // namespace
} // namespace vorel::test

namespace vorel::test {
namespace {

TEST(InfoTreeCtrl, DoubleClickEditsWhenAllowedOtherwisePlaysFromTheStart) {
    for (const bool mayEdit : {true, false}) {
        SCOPED_TRACE(mayEdit);
        ViewRig rig;
        rig.TwoSections();
        rig.lesson->SetMayEdit(mayEdit);
        rig.view->show();
        QApplication::processEvents();
        const QRect row = rig.view->visualRect(rig.view->Model().IndexOf(rig.Find("Q")));
        rig.commands.clear();
        QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        EXPECT_EQ(rig.Focused(), "Q");
        EXPECT_EQ(rig.editors.size(), mayEdit ? 1u : 0u);
        const bool played =
            std::count(rig.commands.begin(), rig.commands.end(), ViewRequest::Play) == 1;
        EXPECT_EQ(played, !mayEdit);
    }
}

// An empty lesson shows a hint line fitting its state, and its pop-up menu
// offers "新建段落" for the first paragraph.
TEST(InfoTreeCtrl, EmptyLessonShowsAHintAndOffersTheFirstParagraph) {
    struct Case {
        bool audio, mayEdit;
        const char* hintPart;
    };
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
    rig.view->FocusParagraph(rig.Find("first"));
    rig.view->UpdatePopupMenu();
    EXPECT_FALSE(add->isVisible());
}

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
    const QPoint below(5, rig.view->viewport()->height() - 5);
    QTest::mouseClick(rig.view->viewport(), Qt::RightButton, Qt::NoModifier, below);
    EXPECT_FALSE(rig.view->PopupMenu()->isVisible());
}

} // namespace
} // namespace vorel::test

namespace vorel::test {
namespace {

// Runs work on a thread with a small stack: a walk that recursed once per
// level would overflow it long before the tree's end.
void OnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto* call = const_cast<std::function<void()>*>(&work);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      (*static_cast<std::function<void()>*>(argument))();
                      return nullptr;
                  },
                  call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST(InfoTreeModelTest, DeepParagraphTreesAreWalkedWithoutRecursion) {
    constexpr int kDepth = 20000;
    TWMIn in;
    TDXAudioOut out;
    out.CreateDevice(std::make_unique<RecordingSoundDevice>());
    LessonDocument lesson(in, out, nullptr);
    InfoListClass1& paragraphs = lesson.Paragraphs();
    InfoTreeModel model(lesson);
    OnSmallStack([&] {
        MemoryStreamClass bytes;
        bytes.WriteByte(LinkTreeClass::kBegin);
        InfoRec1 record;
        for (int i = 0; i < kDepth; ++i) {
            if (i > 0)
                bytes.WriteByte(LinkTreeClass::kChild);
            paragraphs.SaveItem(bytes, &record);
        }
        for (int i = 0; i < kDepth; ++i)
            bytes.WriteByte(LinkTreeClass::kUp);
        bytes.WriteByte(LinkTreeClass::kEnd);
        bytes.SetPosition(0);
        lesson.ReplaceParagraphs([&] { paragraphs.LoadFromStream(bytes, nullptr); });
        const LinkNode* top = paragraphs.Root()->FirstChild;
        const LinkNode* leaf = top;
        while (leaf->FirstChild)
            leaf = leaf->FirstChild;
        EXPECT_TRUE(model.IsMultiLine(leaf));
        EXPECT_FALSE(model.IsMultiLine(top));
        // Deleting the top paragraph forgets its whole chain.
        lesson.DeleteParagraph(paragraphs.Root()->FirstChild);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(paragraphs.Root()->DescendantCount, 0);
    });
}

} // namespace vorel::test
