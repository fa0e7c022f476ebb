/*
 * Tests the server's checks on uploaded catalogs and lesson info files. Catalogs are built as real
 * DirListClass1 trees from nested Entry lists and serialised, so the checks see the bytes a client
 * writes. The tests cover what a plain user may change compared with the stored catalog, and which
 * byte strings count as complete. They also cover how deep a tree may go, the limits on size and
 * on added entries, and what happens when the stored catalog is damaged. Mine decides which lesson
 * ids belong to the uploader.
 */
#include "server/CatalogRules.h"
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"
#include "lesson/DirTreeLogic.h"
#include "lesson/InfoListClass1.h"
#include "server/LessonFileCheck.h"
#include "support/TreeChain.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Id 0 marks a category in these tests. Any other id is a lesson that Mine judges.
struct Entry {
    Entry(std::string n, int32_t i, std::vector<Entry> c = {})
        : name(std::move(n)), id(i), children(std::move(c)) {}
    std::string name;
    int32_t id = 0;
    std::vector<Entry> children;
};

// Recurses depth-first. Each entry becomes the tree's current item, with the description "d " plus
// its name, and is added under parent. Its children then go under the node just added.
void AddEntries(DirListClass1& tree, LinkNode* parent, const std::vector<Entry>& entries) {
    for (const auto& entry : entries) {
        tree.NewCurrent();
        tree.SetCurrentName(entry.name);
        tree.SetCurrentDescription("d " + entry.name);
        tree.SetCurrentId(entry.id);
        AddEntries(tree, tree.AddCurrent(parent), entry.children);
    }
}

// Returns the serialised tree's bytes. An empty list gives the bytes of an empty tree.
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
    // In the expected verdicts, adding your own lessons or a new category passes, and adding a
    // lesson with a foreign id does not. Renaming or reordering foreign lessons also counts as a
    // foreign lesson, while deleting or moving an entry counts as changing entries.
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
    // Every case is checked as a plain user, the false flag, against the same stored catalog.
    for (const auto& c : cases)
        EXPECT_EQ(CatalogRules::Check(CatalogOf(stored), CatalogOf(c.uploaded), false, Mine),
                  c.expected)
            << c.what;
    // An administrator may change anything that is a whole catalog.
    EXPECT_EQ(CatalogRules::Check(CatalogOf(stored), CatalogOf({}), true, Mine), V::Accepted);
    // With nothing stored, a plain user's first catalog holding one own lesson is accepted.
    EXPECT_EQ(CatalogRules::Check("", CatalogOf({{"Mine", 1}}), false, Mine), V::Accepted);
}

TEST(CatalogRulesTest, OnlyCompleteFilesAreAccepted) {
    const std::string good = CatalogOf({{"English", 0, {{"L1", 1}}}});
    EXPECT_TRUE(CatalogRules::IsComplete(good));
    // Empty input counts as complete.
    EXPECT_TRUE(CatalogRules::IsComplete(""));
    const std::vector<std::string> bad = {
        good + "x",                      // trailing garbage
        good.substr(0, good.size() - 1), // truncated
        good.substr(0, 9),
        "garbage",
        "B\xff\xff\xff\x7f",                                  // huge string length
        std::string("B\xfe\xff\xff\xff", 5) + good.substr(5), // negative string length
    };
    // Each bad string must fail IsComplete, and it must be Malformed even with the administrator
    // flag set, so completeness is checked whatever the permission.
    for (const auto& bytes : bad) {
        EXPECT_FALSE(CatalogRules::IsComplete(bytes)) << bytes.size();
        EXPECT_EQ(CatalogRules::Check(good, bytes, true, Mine), CatalogRules::Verdict::Malformed);
    }
}

TEST(CatalogRulesTest, RepeatInformationMustLoadCompletely) {
    InfoListClass1 info;
    // One section spanning 0–20 with one sentence at 0–10.
    LinkNode* section = info.AddParagraph(nullptr, "s", 0, 20, "", "");
    info.AddParagraph(section, "a", 0, 10, "Hello.", Local("你好。"));
    MemoryStreamClass bytes;
    info.SaveToStream(bytes, nullptr);
    const std::string good = Bytes(bytes);
    EXPECT_TRUE(LessonFileCheck::IsCompleteInfo(good));
    // Both an extra trailing byte and a string missing its last three bytes make the info
    // incomplete.
    EXPECT_FALSE(LessonFileCheck::IsCompleteInfo(good + "E"));
    EXPECT_FALSE(LessonFileCheck::IsCompleteInfo(good.substr(0, good.size() - 3)));
    EXPECT_FALSE(LessonFileCheck::IsCompleteInfo("not a tree"));
    EXPECT_FALSE(LessonFileCheck::IsPlayableAudio("not audio at all"));
    EXPECT_FALSE(LessonFileCheck::IsPlayableAudio(""));
}

namespace {

// Serialises a one-item catalog tree and takes that single item's bytes. The test below repeats
// them with TreeChain to reach a chosen depth.
std::string CategoryItem() {
    DirListClass1 tree;
    tree.NewCurrent();
    tree.AddCurrent(nullptr);
    return TreeItemOf(tree);
}

std::string ParagraphItem() {
    InfoListClass1 tree;
    tree.AddParagraph(nullptr, "", 0, 0, "", "");
    return TreeItemOf(tree);
}

// Builds count top-level categories named c0, c1, and so on, all with id 0.
std::vector<Entry> Categories(int count) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(std::string("c").append(std::to_string(i)), 0);
    return entries;
}

} // namespace

TEST(CatalogRulesTest, TreesDeeperThanTheClientShowsAreRefusedWithoutRecursion) {
    using V = CatalogRules::Verdict;
    using R = TreeCheck::Result;
    const std::string category = CategoryItem();
    const std::string paragraph = ParagraphItem();
    struct Case {
        int depth;
        V catalog;
        R info;
    };
    // The limit is exactly kMaxDepth: that depth passes and one more is TooDeep. At 200,000 levels
    // the verdict is still TooDeep rather than a stack overflow.
    const std::vector<Case> cases = {
        {1, V::Accepted, R::Complete},
        {TreeCheck::kMaxDepth, V::Accepted, R::Complete},
        {TreeCheck::kMaxDepth + 1, V::TooDeep, R::TooDeep},
        {200000, V::TooDeep, R::TooDeep},
    };
    for (const auto& c : cases) {
        const std::string catalog = TreeChain(category, c.depth);
        // Asserting first that an administrator's check is not Malformed keeps a broken chain from
        // passing for a depth verdict.
        ASSERT_TRUE(CatalogRules::Check("", catalog, true, Mine) != V::Malformed) << c.depth;
        EXPECT_EQ(CatalogRules::Check("", catalog, false, Mine), c.catalog) << c.depth;
        EXPECT_EQ(CatalogRules::Check("", catalog, true, Mine), c.catalog) << c.depth;
        EXPECT_EQ(LessonFileCheck::CheckInfo(TreeChain(paragraph, c.depth)), c.info) << c.depth;
    }
    // The catalog view refuses the same depth.
    EXPECT_EQ(TreeCheck::kMaxDepth, DirTreeLogic::kMaxDepth);
    // A deep catalog stored before the limit is matched without recursion.
    const std::string deep = TreeChain(category, 200000);
    // The upload drops every stored entry, so the verdict is ChangesEntries. Reaching it means the
    // 200,000-level stored tree was loaded.
    EXPECT_EQ(CatalogRules::Check(deep, CatalogOf({{"Mine", 1}}), false, Mine), V::ChangesEntries);
}

TEST(CatalogRulesTest, PlainUsersAddABoundedNumberOfEntriesToABoundedCatalog) {
    using V = CatalogRules::Verdict;
    // Here at most three entries may be added, the catalog may hold six, and its bytes are bounded
    // by 1000.
    const CatalogRules::Limits limits{3, 6, 1000};
    const std::string stored = CatalogOf({{"English", 0, {{"L7", 7}}}});
    struct Case {
        const char* what;
        std::string uploaded;
        V expected;
    };
    // "Seven entries" adds five, which is also over the three allowed, yet the verdict is
    // TooLarge, so the size limit is reported first. "A subtree of four" counts nested additions:
    // c, d, e and f make four, with six entries in total.
    const std::vector<Case> cases = {
        {"three added", CatalogOf({{"English", 0, {{"L7", 7}, {"a", 0}, {"b", 0}}}, {"c", 0}}),
         V::Accepted},
        {"four added",
         CatalogOf({{"English", 0, {{"L7", 7}, {"a", 0}, {"b", 0}}}, {"c", 0}, {"d", 0}}),
         V::TooManyAdded},
        {"a subtree of four",
         CatalogOf({{"English", 0, {{"L7", 7}}}, {"c", 0, {{"d", 0, {{"e", 0}, {"f", 0}}}}}}),
         V::TooManyAdded},
        {"seven entries",
         CatalogOf({{"English", 0, {{"L7", 7}}}, {"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}}),
         V::TooLarge},
        {"too many bytes", CatalogOf({{"English", 0, {{"L7", 7}}}, {std::string(1000, 'x'), 0}}),
         V::TooLarge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatalogRules::Check(stored, c.uploaded, false, Mine, limits), c.expected)
            << c.what;
    // Administrators are not bounded.
    for (const auto& c : cases)
        EXPECT_EQ(CatalogRules::Check(stored, c.uploaded, true, Mine, limits), V::Accepted)
            << c.what;
    // The defaults: a thousand new entries at once.
    const CatalogRules::Limits defaults;
    // With default limits, 1000 new top-level categories pass. 1001 give TooManyAdded rather than
    // TooLarge.
    EXPECT_EQ(CatalogRules::Check("", CatalogOf(Categories(1000)), false, Mine), V::Accepted);
    EXPECT_EQ(CatalogRules::Check("", CatalogOf(Categories(1001)), false, Mine), V::TooManyAdded);
    EXPECT_EQ(defaults.maxAddedEntries, 1000);
}

TEST(CatalogRulesTest, APlainUsersCatalogStopsLoadingPastTheEntryLimit) {
    using V = CatalogRules::Verdict;
    const CatalogRules::Limits limits{1000, 100, 1u << 20};
    // Bytes after the hundred-and-first entry are never read: the limit decides.
    const std::string wide = CatalogOf(Categories(150)) + "trailing garbage";
    EXPECT_EQ(CatalogRules::Check("", wide, false, Mine, limits), V::TooLarge);
    EXPECT_EQ(CatalogRules::LoadUpload(wide, false, limits).verdict, V::TooLarge);
    EXPECT_EQ(CatalogRules::Check("", wide, true, Mine, limits), V::Malformed);
    const auto hundred = CatalogRules::LoadUpload(CatalogOf(Categories(100)), false, limits);
    ASSERT_EQ(hundred.verdict, V::Accepted);
    // Exactly 100 entries is within the limit, and all of them are loaded under the root.
    EXPECT_EQ(hundred.tree->Root()->DescendantCount, 100);
}

TEST(CatalogRulesTest, ADamagedStoredCatalogIsLeftToAdministrators) {
    using V = CatalogRules::Verdict;
    const std::string upload = CatalogOf({{"Mine", 1}});
    // A stored catalog that fails to parse blocks plain users with StoredDamaged, while an
    // administrator's upload is accepted.
    EXPECT_EQ(CatalogRules::Check("garbage", upload, false, Mine), V::StoredDamaged);
    EXPECT_EQ(CatalogRules::Check("garbage", upload, true, Mine), V::Accepted);
}
