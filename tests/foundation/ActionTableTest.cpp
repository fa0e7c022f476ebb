/*
 * Checks the rules ActionTable keeps when rows are added, removed, looked up, run and listed for
 * help, plus how an ActionKey prints itself. Each test builds a fresh table through the Row
 * helper, which puts a row in LessonView unless told otherwise. Together the cases pin down which
 * key/shift/ctrl/place combinations count as the same key. They also show what Add refuses with
 * std::logic_error and how HelpText orders and formats labelled rows.
 */
#include "foundation/ActionTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

using Shift = ActionKey::Shift;

// Builds a row with only id, place and keys set, so each test states just the fields it is about;
// the rest keep their defaults.
ActionRow Row(std::string id, std::vector<ActionKey> keys,
              ActionPlace place = ActionPlace::LessonView) {
    ActionRow row;
    row.id = std::move(id);
    row.place = place;
    row.keys = std::move(keys);
    return row;
}

// A second row may not take a key the first already takes in the same
// place: before the table refused it, the earlier row silently hid it.
TEST(ActionTable, ARowThatWouldHideBehindAnotherIsRefused) {
    // One pair of keys per case: the first always goes in LessonView, the second in secondPlace.
    // The case says whether Add must refuse the second.
    struct Case {
        const char* name;
        ActionKey first;
        ActionKey second;
        ActionPlace secondPlace;
        bool refused;
    };
    // A key written without a shift state, like {'r'}, matches both shifted and unshifted presses.
    // It therefore overlaps either, while With and Without never overlap each other. Ctrl and
    // place each keep otherwise equal keys apart.
    const std::vector<Case> cases = {
        {"same key", {'r'}, {'r'}, ActionPlace::LessonView, true},
        {"any shift takes shift", {'r'}, {'r', Shift::With}, ActionPlace::LessonView, true},
        {"any shift takes no shift", {'r', Shift::Without}, {'r'}, ActionPlace::LessonView, true},
        {"shift and no shift",
         {'r', Shift::Without},
         {'r', Shift::With},
         ActionPlace::LessonView,
         false},
        {"with and without ctrl", {'z'}, {'z', Shift::Any, true}, ActionPlace::LessonView, false},
        {"other place", {'i'}, {'i'}, ActionPlace::Catalog, false},
        {"other key", {'i'}, {'j'}, ActionPlace::LessonView, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionTable table;
        table.Add(Row("first", {c.first}));
        if (c.refused) {
            // A refused Add must leave no trace: the second id is not in the table afterwards.
            EXPECT_THROW(table.Add(Row("second", {c.second}, c.secondPlace)), std::logic_error);
            EXPECT_EQ(table.Row("second"), nullptr);
        } else {
            EXPECT_NO_THROW(table.Add(Row("second", {c.second}, c.secondPlace)));
            // Find takes a plain bool for shift, so a second key left at Shift::Any is looked up
            // unshifted, which such a key also matches.
            EXPECT_EQ(
                table
                    .Find(c.secondPlace, c.second.key, c.second.shift == Shift::With, c.second.ctrl)
                    ->id,
                "second");
        }
    }
}

TEST(ActionTable, IdsAreUniqueAndARowsOwnKeysMayNotOverlap) {
    ActionTable table;
    table.Add(Row("edit", {{'\r'}, {'e'}}));
    // The second "edit" is refused even though its key is free, because ids must be unique.
    // "twice" is refused because its own two keys overlap, since a bare 'y' already takes shifted
    // 'y'. A row whose key is 0 is refused as empty.
    EXPECT_THROW(table.Add(Row("edit", {{'x'}})), std::logic_error);
    EXPECT_THROW(table.Add(Row("twice", {{'y'}, {'y', Shift::With}})), std::logic_error);
    EXPECT_THROW(table.Add(Row("empty", {{0}})), std::logic_error);
    // Every key of a row finds it.
    EXPECT_EQ(table.Find(ActionPlace::LessonView, '\r', false, false)->id, "edit");
    // 'e' was added with any shift, so a shifted press still finds "edit", but a ctrl press does
    // not.
    EXPECT_EQ(table.Find(ActionPlace::LessonView, 'e', true, false)->id, "edit");
    EXPECT_EQ(table.Find(ActionPlace::LessonView, 'e', false, true), nullptr);
    // Key 0 never finds anything, because no row can hold it.
    EXPECT_EQ(table.Find(ActionPlace::LessonView, 0, false, false), nullptr);
}

TEST(ActionTable, ARemovedRowNoLongerRunsOrTakesItsKey) {
    ActionTable table;
    int runs = 0;
    ActionRow row = Row("record", {{'v'}});
    // The lambda counts calls, so the test can see that Run after Remove does not reach the
    // callback.
    row.run = [&runs] { ++runs; };
    table.Add(std::move(row));
    EXPECT_TRUE(table.Run("record"));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(table.Remove("record"));
    // A second Remove of the same id returns false rather than throwing.
    EXPECT_FALSE(table.Remove("record"));
    EXPECT_FALSE(table.Run("record"));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(table.Find(ActionPlace::LessonView, 'v', false, false), nullptr);
    // The key is free again.
    EXPECT_NO_THROW(table.Add(Row("other", {{'v'}})));
}

TEST(ActionTable, TheHelpListsLabelledRowsByGroupThenInTheOrderAdded) {
    ActionTable table;
    // Adds a keyless row whose help text is its own id, so the expected strings show which row
    // each line came from.
    const auto add = [&table](const char* id, ActionGroup group, const char* label,
                              ActionPlace place = ActionPlace::LessonView) {
        ActionRow row = Row(id, {});
        row.group = group;
        row.place = place;
        row.helpLabel = label;
        row.help = std::string(id);
        table.Add(std::move(row));
    };
    add("menu", ActionGroup::Menu, "右键");
    add("play", ActionGroup::Play, "r");
    add("up", ActionGroup::Browse, "i");
    add("slower", ActionGroup::Play, "[");
    // An empty label keeps a row out of the help text, but the row is still listed by Rows, which
    // is why five rows are counted below.
    add("hidden", ActionGroup::Browse, "");
    add("load", ActionGroup::Catalog, "回车键", ActionPlace::Catalog);
    // The expected text puts Browse rows before Play rows before Menu rows. Within Play, "play"
    // comes before "slower" in the order they were added. Each line is the label, a full-width
    // colon, then the help, with lines joined by newlines and no trailing newline.
    EXPECT_EQ(table.HelpText(ActionPlace::LessonView), "i：up\nr：play\n[：slower\n右键：menu");
    EXPECT_EQ(table.HelpText(ActionPlace::Catalog), "回车键：load");
    EXPECT_EQ(table.Rows(ActionPlace::LessonView).size(), 5u);
}

TEST(ActionTable, KeysReadAsMenusShowThem) {
    struct Case {
        ActionKey key;
        const char* text;
    };
    // Letters print in upper case, and modifiers come first as "Ctrl+" or "Shift+". Shift::Without
    // and Shift::Any add no prefix. Space and carriage return get names, and other characters
    // print as they are.
    const std::vector<Case> cases = {
        {{'h'}, "H"},
        {{'z', Shift::Without, true}, "Ctrl+Z"},
        {{'y', Shift::Any, true}, "Ctrl+Y"},
        {{'n', Shift::With}, "Shift+N"},
        {{' '}, "Space"},
        {{'\r'}, "Enter"},
        {{'['}, "["},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key.Text(), c.text);
}

} // namespace
} // namespace vorel::test
