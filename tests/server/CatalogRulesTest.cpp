#include "server/CatalogRules.h"
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "server/LessonFileCheck.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

struct Entry {
    Entry(std::string n, int32_t i, std::vector<Entry> c = {})
        : name(std::move(n)), id(i), children(std::move(c)) {}
    std::string name;
    int32_t id = 0;
    std::vector<Entry> children;
};

void AddEntries(DirListClass1& tree, LinkNode* parent, const std::vector<Entry>& entries) {
    for (const auto& entry : entries) {
        tree.NewCurrent();
        tree.SetCurrentName(entry.name);
        tree.SetCurrentDescription("d " + entry.name);
        tree.SetCurrentId(entry.id);
        AddEntries(tree, tree.AddCurrent(parent), entry.children);
    }
}

std::string CatalogOf(const std::vector<Entry>& entries) {
    DirListClass1 tree;
    AddEntries(tree, nullptr, entries);
    MemoryStreamClass bytes;
    tree.SaveToStream(bytes, nullptr);
    return Bytes(bytes);
}

// Lessons 1 and 2 are the uploader's; 7 and 8 another user's.
bool Mine(int32_t id) {
    return id == 1 || id == 2;
}

} // namespace

TEST(CatalogRulesTest, PlainUsersMayOnlyAddTheirOwnEntries) {
    using V = CatalogRules::Verdict;
    const std::vector<Entry> stored = {{"English", 0, {{"L7", 7}, {"L8", 8}}}, {"Misc", 0, {}}};
    struct Case {
        const char* what;
        std::vector<Entry> uploaded;
        V expected;
    };
    const std::vector<Case> cases = {
        {"unchanged", stored, V::Accepted},
        {"own lesson at the top level",
         {{"English", 0, {{"L7", 7}, {"L8", 8}}}, {"Misc", 0, {}}, {"Mine", 1}},
         V::Accepted},
        {"own lesson inside a category",
         {{"English", 0, {{"L7", 7}, {"New", 2}, {"L8", 8}}}, {"Misc", 0, {{"Cat", 0}}}},
         V::Accepted},
        {"another user's lesson added",
         {{"English", 0, {{"L7", 7}, {"L8", 8}}}, {"Misc", 0, {}}, {"Copy", 7}},
         V::ForeignLesson},
        {"entry deleted", {{"English", 0, {{"L7", 7}}}, {"Misc", 0, {}}}, V::ChangesEntries},
        {"entry renamed",
         {{"English", 0, {{"L7x", 7}, {"L8", 8}}}, {"Misc", 0, {}}},
         V::ForeignLesson},
        {"entries reordered",
         {{"English", 0, {{"L8", 8}, {"L7", 7}}}, {"Misc", 0, {}}},
         V::ForeignLesson},
        {"entry moved", {{"English", 0, {{"L7", 7}}}, {"Misc", 0, {{"L8", 8}}}}, V::ChangesEntries},
        {"everything deleted", {}, V::ChangesEntries},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatalogRules::Check(CatalogOf(stored), CatalogOf(c.uploaded), false, Mine),
                  c.expected)
            << c.what;
    // An administrator may change anything that is a whole catalog.
    EXPECT_EQ(CatalogRules::Check(CatalogOf(stored), CatalogOf({}), true, Mine), V::Accepted);
    EXPECT_EQ(CatalogRules::Check("", CatalogOf({{"Mine", 1}}), false, Mine), V::Accepted);
}

TEST(CatalogRulesTest, OnlyCompleteFilesAreAccepted) {
    const std::string good = CatalogOf({{"English", 0, {{"L1", 1}}}});
    EXPECT_TRUE(CatalogRules::IsComplete(good));
    EXPECT_TRUE(CatalogRules::IsComplete(""));
    const std::vector<std::string> bad = {
        good + "x",                      // trailing garbage
        good.substr(0, good.size() - 1), // truncated
        good.substr(0, 9),
        "garbage",
        "B\xff\xff\xff\x7f",                                  // huge string length
        std::string("B\xfe\xff\xff\xff", 5) + good.substr(5), // negative string length
    };
    for (const auto& bytes : bad) {
        EXPECT_FALSE(CatalogRules::IsComplete(bytes)) << bytes.size();
        EXPECT_EQ(CatalogRules::Check(good, bytes, true, Mine), CatalogRules::Verdict::Malformed);
    }
}

TEST(CatalogRulesTest, RepeatInformationMustLoadCompletely) {
    InfoListClass1 info;
    LinkNode* section = info.AddParagraph(nullptr, "s", 0, 20, "", "");
    info.AddParagraph(section, "a", 0, 10, "Hello.", Local("你好。"));
    MemoryStreamClass bytes;
    info.SaveToStream(bytes, nullptr);
    const std::string good = Bytes(bytes);
    EXPECT_TRUE(LessonFileCheck::IsCompleteInfo(good));
    EXPECT_FALSE(LessonFileCheck::IsCompleteInfo(good + "E"));
    EXPECT_FALSE(LessonFileCheck::IsCompleteInfo(good.substr(0, good.size() - 3)));
    EXPECT_FALSE(LessonFileCheck::IsCompleteInfo("not a tree"));
    EXPECT_FALSE(LessonFileCheck::IsPlayableAudio("not audio at all"));
    EXPECT_FALSE(LessonFileCheck::IsPlayableAudio(""));
}
