#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// Where a command's key works.
enum class ActionPlace : uint8_t { LessonView, Catalog };

// How the key help groups the commands, in this order.
enum class ActionGroup : uint8_t { Browse, Play, Review, Record, Edit, Catalog, Menu };

// A key as the views see it: a lower-case letter, ' ', '\r' (Return and
// Enter), '[' or ']', with or without Shift, optionally with Ctrl.
struct ActionKey {
    enum class Shift : uint8_t { Any, Without, With };

    char key = 0; // 0: the command has no key
    Shift shift = Shift::Any;
    bool ctrl = false;

    // Whether both keys can be typed with the same keystroke.
    bool Overlaps(const ActionKey& other) const;
    // "Ctrl+Z", "Shift+N", "Space", "Enter", "H".
    std::string Text() const;
};

// One command a learner can reach: registered once, by the part of the
// program that performs it; menus, pop-ups, keys and the key help all come
// from its row. Every field has a default, so that a row names only what it
// needs.
struct ActionRow {
    std::string id{}; // unique in the table
    ActionPlace place = ActionPlace::LessonView;
    ActionGroup group = ActionGroup::Edit;
    // The first is the default key, the one menus show; none: menus only.
    std::vector<ActionKey> keys{};
    std::string caption{};   // in menus (UTF-8); empty: in no menu
    std::string helpLabel{}; // "label：help" in the key help; empty: not listed
    std::string help{};
    // Without a focused sentence (or catalog row) the key does nothing.
    bool needsFocus = false;
    std::function<void()> run{};
};

// The commands of the main window and its views. A row whose key another
// row of the same place already takes is refused, so that no command hides
// behind another.
class ActionTable {
public:
    ActionTable() = default;
    ActionTable(const ActionTable&) = delete;
    ActionTable& operator=(const ActionTable&) = delete;

    // Raises std::logic_error for a second row with the same id or an
    // overlapping key in the same place.
    const ActionRow& Add(ActionRow row);
    // Forgets the row (a feature going away); false when there was none.
    bool Remove(std::string_view id);

    // The row of a typed key in place; null for none.
    const ActionRow* Find(ActionPlace place, char key, bool shift, bool ctrl) const;
    const ActionRow* Row(std::string_view id) const;
    // Runs the row's command; false when there is no such row.
    bool Run(std::string_view id) const;
    // Rows of place in the order they were added.
    std::vector<const ActionRow*> Rows(ActionPlace place) const;
    // "label：help" lines of place (UTF-8), by group, within a group in the
    // order the rows were added.
    std::string HelpText(ActionPlace place) const;

private:
    std::vector<std::unique_ptr<ActionRow>> rows_;
};

} // namespace vorel
