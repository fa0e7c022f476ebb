/*
 * Two fixed tables map a typed key and its Shift state to a lesson action. Find and FindWithCtrl
 * scan one table in order and take the first row that matches, so the order of rows that share a
 * key decides the result. Table and HelpText read the plain-key table only, and the help lists
 * just the rows with a label.
 */
#include "lesson/LessonKeys.h"

#include <array>

namespace vorel {

namespace {

using Action = LessonKeyAction;
using Shift = LessonKeys::Shift;

// The help lists the rows in this order and stays within its small area, so
// the editing keys (shown in the pop-up's own entries) are not listed.
constexpr std::array<LessonKeys::Row, 19> kRows = {{
    {'i', Shift::Any, Action::MoveUp, false, "i", "上移"},
    {'j', Shift::Any, Action::MoveDown, false, "j", "下移"},
    {'k', Shift::Any, Action::Collapse, true, "k", "折叠"},
    {'l', Shift::Without, Action::Expand, true, "l", "展开"},
    {'l', Shift::With, Action::ExpandAll, true, "L", "全部展开"},
    {'r', Shift::Any, Action::PlayFromStart, true, "r", "从头播放"},
    {' ', Shift::Any, Action::PlayPause, true, "[space]", "播放、暂停"},
    {'[', Shift::Any, Action::Slower, false, "[", "放慢"},
    {']', Shift::Any, Action::Faster, false, "]", "加快"},
    {'h', Shift::Any, Action::MarkHard, true, "h", "标为难句，加入复习"},
    {'v', Shift::Any, Action::RecordTake, true, "v", "录音（再按停止）"},
    {'b', Shift::Any, Action::CompareTake, true, "b", "原音 → 我的"},
    {0, Shift::Any, Action::Menu, false, "右键", "菜单"},
    {'\r', Shift::Any, Action::Edit, true, "", ""},
    {'e', Shift::Any, Action::Edit, true, "", ""},
    {'n', Shift::Without, Action::NewAfter, true, "", ""},
    {'n', Shift::With, Action::NewBefore, true, "", ""},
    {'c', Shift::Any, Action::NewChild, false, "", ""},
    {'d', Shift::Any, Action::Delete, true, "", ""},
}};

// Ctrl+Shift+Z redoes as well, as many programs have it.
constexpr std::array<LessonKeys::Row, 3> kCtrlRows = {{
    {'z', Shift::Without, Action::Undo, false, "Ctrl+Z", "撤销"},
    {'z', Shift::With, Action::Redo, false, "Ctrl+Y", "重做"},
    {'y', Shift::Any, Action::Redo, false, "", ""},
}};

// Any accepts both states; With needs shift held and Without needs it released.
bool ShiftMatches(Shift wanted, bool shift) {
    return wanted == Shift::Any || (wanted == Shift::With) == shift;
}

} // namespace

// The whole table, unlabelled editing rows included, so callers see every key and not only those
// in the help.
std::span<const LessonKeys::Row> LessonKeys::Table() {
    return kRows;
}

namespace {

// Key 0 returns null before the scan, so the help-only right-button row can never be hit by a key.
// For 'l' with shift the first 'l' row wants no shift and is skipped, and the next one gives
// ExpandAll.
const LessonKeys::Row* FindIn(std::span<const LessonKeys::Row> rows, char key, bool shift) {
    if (key == 0)
        return nullptr;
    for (const LessonKeys::Row& row : rows)
        if (row.key == key && ShiftMatches(row.shift, shift))
            return &row;
    return nullptr;
}

} // namespace

// Keys typed with Ctrl are not searched here; a Ctrl+Z must go through FindWithCtrl to reach Undo.
const LessonKeys::Row* LessonKeys::Find(char key, bool shift) {
    return FindIn(kRows, key, shift);
}

std::span<const LessonKeys::Row> LessonKeys::CtrlTable() {
    return kCtrlRows;
}

const LessonKeys::Row* LessonKeys::FindWithCtrl(char key, bool shift) {
    return FindIn(kCtrlRows, key, shift);
}

// Only the plain-key rows are read, so the Ctrl rows never appear in this text.
std::string LessonKeys::HelpText() {
    std::string text;
    for (const Row& row : kRows) {
        // The Return, e, n, c and d rows have empty labels and are left out.
        if (row.label.empty())
            continue;
        // The separator goes before every line but the first, so the text has no trailing newline.
        if (!text.empty())
            text += '\n';
        text.append(row.label).append("：").append(row.help);
    }
    return text;
}

} // namespace vorel
