/*
 * Exercises the string list: splitting entries into name and value at a settable separator,
 * keeping an int beside each string, index checks that raise an Exception carrying a localized
 * message ending in the bad index, and byte-exact storage. Each test builds its own list, so no
 * state is shared between tests.
 */
#include "foundation/Exception.h"
#include "foundation/StringListClass.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

namespace vorel {
namespace {

struct NameValueCase {
    const char* text;
    char separator;
    const char* name;
    const char* value;
};

class NameValue : public testing::TestWithParam<NameValueCase> {};

// The separator is assigned before Add and the lookups; the cases show the name is kept exactly as
// written while the value loses blanks and line ends on both sides, so "user = alice " gives "user
// " and "alice".
TEST_P(NameValue, SplitsAtTheFirstSeparator) {
    StringListClass list;
    list.NameValueSeparator = GetParam().separator;
    list.Add(GetParam().text);
    EXPECT_EQ(list.Names(0), GetParam().name);
    EXPECT_EQ(list.ValueFromIndex(0), GetParam().value);
}

// Without a separator the whole text becomes the value and the name is empty; only the first
// separator splits, so "a=b=c" gives the value "b=c".
INSTANTIATE_TEST_SUITE_P(StringList, NameValue,
                         testing::Values(NameValueCase{"user = alice ", '=', "user ", "alice"},
                                         NameValueCase{"novalue", '=', "", "novalue"},
                                         NameValueCase{"a=b=c", '=', "a", "b=c"},
                                         NameValueCase{"k=\t x y \r\n", '=', "k", "x y"},
                                         NameValueCase{"k=  ", '=', "k", ""},
                                         NameValueCase{"key:val=ue", ':', "key", "val=ue"},
                                         NameValueCase{"", '=', "", ""}));

TEST(StringList, EntriesKeepTextAndValue) {
    StringListClass list;
    EXPECT_EQ(list.NameValueSeparator, '=');
    EXPECT_EQ(list.Add("first", 7), 0);
    EXPECT_EQ(list.Add("second"), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "first");
    EXPECT_EQ(list.Values(0), 7);
    EXPECT_EQ(list.Values(1), 0);
    list.SetString(1, "changed");
    list.SetValue(1, -3);
    EXPECT_EQ(list.Strings(1), "changed");
    EXPECT_EQ(list.Values(1), -3);
}

TEST(StringList, ValueFromANegativeIndexIsEmpty) {
    StringListClass list;
    list.Add("a=b");
    EXPECT_EQ(list.ValueFromIndex(-1), "");
}

TEST(StringList, AccessOutsideTheEntriesRaisesTheIndexMessage) {
    StringListClass list;
    list.Add("a=b");
    const std::string expected = Local("List 索引超出范围:") + "1";
    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list has a single element type to loop over.
    for (auto access :
         {+[](StringListClass& l) { l.Strings(1); }, +[](StringListClass& l) { l.Values(1); },
          +[](StringListClass& l) { l.Names(1); }, +[](StringListClass& l) { l.ValueFromIndex(1); },
          +[](StringListClass& l) { l.SetString(1, "x"); },
          +[](StringListClass& l) { l.SetValue(1, 1); }}) {
        try {
            access(list);
            // Reached only when the access did not throw, which counts as a failure for that
            // accessor.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
}

TEST(StringList, ClearRemovesEveryEntry) {
    StringListClass list;
    list.Add("a");
    list.Add("b");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add("c"), 0);
}

TEST(StringList, KeepsBytesThatAreNotText) {
    StringListClass list;
    // The explicit length 6 keeps the embedded NUL, where construction from a plain C string would
    // stop.
    const std::string bytes("\xFF\x00\x81=\xD6\xD0", 6);
    list.Add(bytes);
    EXPECT_EQ(list.Strings(0), bytes);
    EXPECT_EQ(list.ValueFromIndex(0), "\xD6\xD0");
}

} // namespace
} // namespace vorel
