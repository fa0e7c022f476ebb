/*
 * Checks the key table that maps a character and a shift state to a lesson action: lookups with
 * Find, Ctrl lookups with FindWithCtrl, that no key and shift pair belongs to two rows, and the
 * help text built from the table. A row that is found carries its action and whether it needs a
 * focused paragraph.
 */
#include "lesson/LessonKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace vorel::test {
namespace {

using Action = LessonKeyAction;

TEST(LessonKeys, EachKeyFindsItsAction) {
    struct Case {
        char key;
        bool shift;
        Action action;
        bool needsFocus;
    };
    // Some keys act the same with or without shift (i, c, h), while l and n switch to another
    // action with shift; e is tested only with shift.
    const Case cases[] = {
        {'i', false, Action::MoveUp, false},       {'i', true, Action::MoveUp, false},
        {'j', false, Action::MoveDown, false},     {'k', false, Action::Collapse, true},
        {'l', false, Action::Expand, true},        {'l', true, Action::ExpandAll, true},
        {'r', false, Action::PlayFromStart, true}, {' ', false, Action::PlayPause, true},
        {'[', false, Action::Slower, false},       {']', false, Action::Faster, false},
        {'\r', false, Action::Edit, true},         {'e', true, Action::Edit, true},
        {'n', false, Action::NewAfter, true},      {'n', true, Action::NewBefore, true},
        {'c', false, Action::NewChild, false},     {'c', true, Action::NewChild, false},
        {'d', false, Action::Delete, true},        {'h', false, Action::MarkHard, true},
        {'h', true, Action::MarkHard, true},       {'v', false, Action::RecordTake, true},
        {'b', true, Action::CompareTake, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.shift ? " with shift" : ""));
        const LessonKeys::Row* row = LessonKeys::Find(c.key, c.shift);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->action, c.action);
        EXPECT_EQ(row->needsFocus, c.needsFocus);
    }
    for (const char unused : {'a', 'x', 'z', '\t', '\0'})
        EXPECT_EQ(LessonKeys::Find(unused, false), nullptr) << int(unused);
}

TEST(LessonKeys, CtrlKeysUndoAndRedo) {
    struct Case {
        char key;
        bool shift;
        const LessonKeys::Row* (*find)(char, bool);
        bool found;
        Action action;
    };
    // Ctrl+z undoes and Ctrl+Shift+z redoes, while y redoes with or without shift; the same
    // letters without Ctrl find nothing. The action listed in rows that expect no match is never
    // read.
    const Case cases[] = {
        {'z', false, &LessonKeys::FindWithCtrl, true, Action::Undo},
        {'z', true, &LessonKeys::FindWithCtrl, true, Action::Redo},
        {'y', false, &LessonKeys::FindWithCtrl, true, Action::Redo},
        {'y', true, &LessonKeys::FindWithCtrl, true, Action::Redo},
        {'d', false, &LessonKeys::FindWithCtrl, false, Action::Undo},
        {'z', false, &LessonKeys::Find, false, Action::Undo},
        {'y', false, &LessonKeys::Find, false, Action::Undo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.shift ? " with shift" : ""));
        const LessonKeys::Row* row = c.find(c.key, c.shift);
        ASSERT_EQ(row != nullptr, c.found);
        if (row) {
            EXPECT_EQ(row->action, c.action);
        }
    }
}

TEST(LessonKeys, NoKeyIsTakenTwice) {
    std::set<std::pair<char, bool>> seen;
    for (const LessonKeys::Row& row : LessonKeys::Table()) {
        // Rows with a zero key cannot be reached by a key press, so they are skipped.
        if (row.key == 0)
            continue;
        for (const bool shift : {false, true}) {
            // A pair counts only when Find returns this very row for it, and each pair may be
            // counted once.
            if (LessonKeys::Find(row.key, shift) != &row)
                continue;
            EXPECT_TRUE(seen.insert({row.key, shift}).second) << row.key;
        }
    }
}

TEST(LessonKeys, TheHelpListsTheLabelledRowsInOrder) {
    // The help lists only the labelled rows, one per line in table order, with no newline after
    // the last one.
    EXPECT_EQ(LessonKeys::HelpText(),
              "i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\nr：从头播放\n"
              "[space]：播放、暂停\n[：放慢\n]：加快\nh：标为难句，加入复习\n"
              "v：录音（再按停止）\nb：原音 → 我的\n右键：菜单");
}

} // namespace
} // namespace vorel::test
