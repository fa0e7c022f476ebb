/*
 * Keeps the program's commands as owned rows and checks on each Add that ids are unique and that
 * no two rows of one place answer the same keystroke. Lookups go by typed key, by id and by place.
 * Rows sit behind unique_ptr, so references and pointers handed out stay valid while later rows
 * are added; only Remove frees a row.
 */
#include "foundation/ActionTable.h"

#include <algorithm>
#include <stdexcept>

namespace vorel {

namespace {

// Whether a key with this shift rule answers a keystroke typed with or without Shift: Any answers
// both, With answers only shifted keystrokes, and Without answers only unshifted ones.
bool Takes(ActionKey::Shift shift, bool shifted) {
    return shift == ActionKey::Shift::Any || (shift == ActionKey::Shift::With) == shifted;
}

} // namespace

bool ActionKey::Overlaps(const ActionKey& other) const {
    if (key == 0 || key != other.key || ctrl != other.ctrl)
        return false;
    // Keys overlap when both take some shift state. 'n' with Any overlaps 'n' With on the shifted
    // keystroke, while 'n' Without and 'n' With never meet.
    return (Takes(shift, false) && Takes(other.shift, false)) ||
           (Takes(shift, true) && Takes(other.shift, true));
}

std::string ActionKey::Text() const {
    std::string text;
    if (ctrl)
        text += "Ctrl+";
    if (shift == Shift::With)
        text += "Shift+";
    switch (key) {
    case ' ':
        return text + "Space";
    case '\r':
        return text + "Enter";
    default:
        break;
    }
    const bool letter = key >= 'a' && key <= 'z';
    // Letters are upper-cased for display, so 'z' with ctrl gives "Ctrl+Z". Shift::Without adds no
    // prefix.
    return text + static_cast<char>(letter ? key - 'a' + 'A' : key);
}

// Every check runs before the row is stored, so a refused row leaves the table unchanged. Ids are
// compared across all places, but keys only within the row's own place.
const ActionRow& ActionTable::Add(ActionRow row) {
    for (const ActionKey& key : row.keys)
        if (key.key == 0)
            throw std::logic_error(row.id + " has an empty key");
    for (const auto& existing : rows_) {
        if (existing->id == row.id)
            throw std::logic_error("two commands named " + row.id);
        if (existing->place != row.place)
            continue;
        for (const ActionKey& key : row.keys)
            for (const ActionKey& taken : existing->keys)
                if (key.Overlaps(taken))
                    throw std::logic_error(row.id + " takes the key " + key.Text() + " of " +
                                           existing->id);
    }
    for (std::size_t i = 0; i < row.keys.size(); ++i)
        for (std::size_t j = i + 1; j < row.keys.size(); ++j)
            if (row.keys[i].Overlaps(row.keys[j]))
                throw std::logic_error(row.id + " has the key " + row.keys[j].Text() + " twice");
    rows_.push_back(std::make_unique<ActionRow>(std::move(row)));
    return *rows_.back();
}

bool ActionTable::Remove(std::string_view id) {
    return std::erase_if(rows_, [id](const auto& row) { return row->id == id; }) > 0;
}

// Add refuses overlapping keys within a place, so at most one row of a place answers a keystroke,
// and the first match is the only one.
const ActionRow* ActionTable::Find(ActionPlace place, char key, bool shift, bool ctrl) const {
    if (key == 0)
        return nullptr;
    for (const auto& row : rows_) {
        if (row->place != place)
            continue;
        for (const ActionKey& taken : row->keys)
            if (taken.key == key && taken.ctrl == ctrl && Takes(taken.shift, shift))
                return row.get();
    }
    return nullptr;
}

const ActionRow* ActionTable::Row(std::string_view id) const {
    for (const auto& row : rows_)
        if (row->id == id)
            return row.get();
    return nullptr;
}

bool ActionTable::Run(std::string_view id) const {
    const ActionRow* row = Row(id);
    if (!row)
        return false;
    if (row->run)
        row->run();
    return true;
}

std::vector<const ActionRow*> ActionTable::Rows(ActionPlace place) const {
    std::vector<const ActionRow*> rows;
    for (const auto& row : rows_)
        if (row->place == place)
            rows.push_back(row.get());
    return rows;
}

std::string ActionTable::HelpText(ActionPlace place) const {
    std::vector<const ActionRow*> listed;
    for (const ActionRow* row : Rows(place))
        if (!row->helpLabel.empty())
            listed.push_back(row);
    // The sort goes by the enum value of group and, being stable, keeps the added order within a
    // group. Lines are joined by '\n' with no trailing newline, and the text is empty when no row
    // has a helpLabel.
    std::ranges::stable_sort(listed, {}, [](const ActionRow* row) { return row->group; });
    std::string text;
    for (const ActionRow* row : listed) {
        if (!text.empty())
            text += '\n';
        text.append(row->helpLabel).append("：").append(row->help);
    }
    return text;
}

} // namespace vorel
