// The main window's action table with every part that adds rows to it.

#include "foundation/ActionTable.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "support/ClosedPort.h"
#include "support/TempDir.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

struct WindowRig {
    TempDir programDir;
    ClosedPort noServer;
    ProgramObjects objects{noServer.Root()};
    LearnForm form{objects, programDir.Path().string()};
};

// Each key of each row finds that row in its place, and no key of one row
// overlaps a key of another row of the same place: no command hides behind
// another.
TEST(MainWindowActions, EveryRowIsReachedByEachOfItsKeysAndNoKeyIsShared) {
    WindowRig rig;
    const ActionTable& actions = rig.form.Actions();
    int keys = 0;
    for (const ActionPlace place : {ActionPlace::LessonView, ActionPlace::Catalog}) {
        const std::vector<const ActionRow*> rows = actions.Rows(place);
        for (const ActionRow* row : rows) {
            for (const ActionKey& key : row->keys) {
                SCOPED_TRACE(row->id + " " + key.Text());
                for (const bool shift : {false, true}) {
                    if (key.shift != ActionKey::Shift::Any &&
                        (key.shift == ActionKey::Shift::With) != shift)
                        continue;
                    EXPECT_EQ(actions.Find(place, key.key, shift, key.ctrl), row);
                }
                ++keys;
                for (const ActionRow* other : rows) {
                    if (other == row)
                        continue;
                    for (const ActionKey& taken : other->keys)
                        EXPECT_FALSE(key.Overlaps(taken)) << other->id;
                }
            }
        }
    }
    // All keys of both places, the speaking, review and practice parts'
    // among them: one more with each new key.
    EXPECT_EQ(keys, 28);
}

TEST(MainWindowActions, TheKeyHelpListsEveryPartsKeysByGroup) {
    WindowRig rig;
    EXPECT_EQ(rig.form.LessonView().KeyHelpText(),
              QStringLiteral("i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\nr：从头播放\n"
                             "[space]：播放、暂停\n[：放慢\n]：加快\nh：标为难句，加入复习\n"
                             "v：录音（再按停止）\nb：原音 → 我的\n右键：菜单"));
    EXPECT_EQ(rig.form.CatalogView().KeyHelp(),
              QStringLiteral("i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\n"
                             "回车键、双击：载入课文\n右键：菜单"));
}

// The edit menu and the lesson view's pop-up run the same rows: undo and
// redo name their keys in the menu.
TEST(MainWindowActions, TheEditMenuShowsTheRowsWithTheirKeys) {
    WindowRig rig;
    QMenu* edit = nullptr;
    for (QAction* menu : rig.form.menuBar()->actions())
        if (menu->text() == QStringLiteral("(&E)编辑"))
            edit = menu->menu();
    ASSERT_NE(edit, nullptr);
    QStringList texts;
    for (QAction* item : edit->actions())
        texts << item->text();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("撤销\tCtrl+Z"));
    EXPECT_EQ(texts[1], QStringLiteral("重做\tCtrl+Y"));
    EXPECT_EQ(rig.form.UndoItem(), edit->actions()[0]);
}

} // namespace
} // namespace vorel::test
