/*
 * Tests the DirListClass1 catalog tree: saving and loading its byte format, joining catalog paths,
 * inserting the current entry, loading truncated bytes, and FindLesson on a very deep chain. Save
 * and Load pass the tree through a MemoryStreamClass, and Add builds each entry through the
 * current-entry steps.
 */
#include "lesson/DirListClass1.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel::test {
namespace {

std::vector<uint8_t> Save(DirListClass1& tree) {
    MemoryStreamClass stream;
    tree.SaveToStream(stream, nullptr);
    const auto* p = reinterpret_cast<const uint8_t*>(stream.Memory());
    return {p, p + stream.GetSize()};
}

void Load(DirListClass1& tree, const std::vector<uint8_t>& bytes) {
    MemoryStreamClass stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(0);
    // Clearing the children first leaves the tree holding only what these bytes load.
    tree.DeleteChildren(tree.Root(), true);
    tree.LoadFromStream(stream, nullptr);
}

LinkNode* Add(DirListClass1& tree, LinkNode* parent, const std::string& name, int32_t id,
              const std::string& description = {}) {
    tree.NewCurrent();
    tree.SetCurrentName(name);
    tree.SetCurrentDescription(description);
    tree.SetCurrentId(id);
    return tree.AddCurrent(parent);
}

// A category 'English' holding the lesson 'Lesson 1' with id 7.
const std::vector<uint8_t> kOneCategory = {
    'B', 7, 0, 0, 0,   'E', 'n', 'g', 'l', 'i', 's', 'h', // name
    0,   0, 0, 0,                                         // description
    0,   0, 0, 0,                                         // id 0
    0,   0, 0, 0,                                         // extra
    'C', 8, 0, 0, 0,   'L', 'e', 's', 's', 'o', 'n', ' ', '1', 0, 0, 0, 0, 7, 0, 0, 0, // id 7
    0,   0, 0, 0, 'U', 'U', 'E'};

TEST(Catalog, TheOneCategoryExampleSavesByteForByte) {
    DirListClass1 tree;
    LinkNode* english = Add(tree, nullptr, "English", 0);
    Add(tree, english, "Lesson 1", 7);
    EXPECT_EQ(Save(tree), kOneCategory);
}

TEST(Catalog, LoadsTheExampleAndKeepsExtraBytes) {
    auto bytes = kOneCategory;
    // Save must write this byte back unchanged, so bytes are kept even when they are not zero.
    bytes[bytes.size() - 4] = 0xAB; // last byte of the lesson's extra block
    DirListClass1 tree;
    Load(tree, bytes);
    const LinkNode* english = tree.Root()->FirstChild;
    ASSERT_NE(english, nullptr);
    const LinkNode* lesson = english->FirstChild;
    ASSERT_NE(lesson, nullptr);
    EXPECT_EQ(DirListClass1::Record(english)->Name, "English");
    EXPECT_EQ(DirListClass1::Record(lesson)->Id, 7);
    EXPECT_EQ(DirListClass1::Record(lesson)->Extra[3], 0xAB);
    EXPECT_EQ(Save(tree), bytes);
}

TEST(Catalog, CatalogPathJoinsNamesFromTheTop) {
    DirListClass1 tree;
    LinkNode* english = Add(tree, nullptr, "English", 0);
    LinkNode* book = Add(tree, english, "Book 2", 0);
    LinkNode* lesson = Add(tree, book, "Lesson 1", 9);
    EXPECT_EQ(DirListClass1::CatalogPath(lesson), "English - Book 2 - Lesson 1");
    EXPECT_EQ(DirListClass1::CatalogPath(english), "English");
    EXPECT_EQ(DirListClass1::CatalogPath(tree.Root()), "");
    EXPECT_EQ(DirListClass1::CatalogPath(nullptr), "");
}

TEST(Catalog, CurrentIsTakenOverByOneInsertion) {
    DirListClass1 tree;
    LinkNode* first = Add(tree, nullptr, "A", 1);
    EXPECT_FALSE(tree.HasCurrent());
    // CurrentId throws when there is no current entry, and a new one starts with id 0.
    EXPECT_THROW(tree.CurrentId(), Exception);

    tree.NewCurrent();
    tree.SetCurrentName("B");
    EXPECT_EQ(tree.CurrentId(), 0);
    EXPECT_NE(tree.InsertCurrent(first, InsertMode::Before), nullptr);
    tree.NewCurrent();
    tree.SetCurrentName("C");
    // Inserting next to a null node returns null and leaves the entry current. It is then placed
    // after A, so B before A and C after it give "BAC".
    EXPECT_EQ(tree.InsertCurrent(nullptr, InsertMode::After), nullptr);
    EXPECT_TRUE(tree.HasCurrent()); // nothing took it over
    EXPECT_NE(tree.InsertCurrent(first, InsertMode::After), nullptr);

    std::string order;
    for (const LinkNode* n = tree.Root()->FirstChild; n; n = n->Next)
        order += DirListClass1::Record(n)->Name;
    EXPECT_EQ(order, "BAC");

    tree.NewCurrent();
    // FreeCurrent drops a current entry that was never inserted.
    tree.FreeCurrent();
    EXPECT_FALSE(tree.HasCurrent());
}

TEST(Catalog, TruncatedCatalogsLoadWithoutCrashing) {
    // Every prefix of the example loads into a consistent tree or an empty one.
    for (size_t n = 0; n < kOneCategory.size(); ++n) {
        DirListClass1 tree;
        Load(tree, {kOneCategory.begin(), kOneCategory.begin() + static_cast<long>(n)});
        // Counting top-level nodes plus their direct children covers every node, because the
        // example is only two levels deep. The count must match DescendantCount and never exceed
        // the example's two entries.
        int count = 0;
        for (const LinkNode* a = tree.Root()->FirstChild; a; a = a->Next)
            count += 1 + a->ChildCount;
        EXPECT_EQ(count, tree.Root()->DescendantCount) << "prefix " << n;
        EXPECT_LE(count, 2);
    }
}

TEST(Catalog, FindLessonTakesTheFirstLessonWithTheIdAndSkipsCategories) {
    DirListClass1 tree;
    LinkNode* english = Add(tree, nullptr, "English", 7); // a category with the id
    LinkNode* book = Add(tree, english, "Book", 0);
    LinkNode* first = Add(tree, book, "Lesson 1", 7);
    Add(tree, english, "Lesson 1 again", 7);
    LinkNode* french = Add(tree, nullptr, "French", 0);
    LinkNode* last = Add(tree, french, "Lesson 9", 9);
    // English has children, so its id 7 is skipped, and the pre-order search reaches "Lesson 1"
    // under Book before "Lesson 1 again".
    EXPECT_EQ(DirListClass1::FindLesson(tree.Root(), 7), first);
    EXPECT_EQ(DirListClass1::FindLesson(tree.Root(), 9), last);
    EXPECT_EQ(DirListClass1::FindLesson(tree.Root(), 8), nullptr);
    // Below a subtree only: never past its end.
    EXPECT_EQ(DirListClass1::FindLesson(french, 7), nullptr);
    EXPECT_EQ(DirListClass1::FindLesson(nullptr, 7), nullptr);

    // A chain far deeper than any stack would take, as a hostile server
    // could send: found without recursion.
    constexpr int kDepth = 200'000;
    // Each item repeats the layout of kOneCategory's entries, with the one-letter name "x", an
    // empty description, the id in the first id byte and a zero extra block, for 18 bytes in all.
    const auto entry = [](std::vector<uint8_t>& bytes, uint8_t marker, uint8_t id) {
        const uint8_t item[] = {marker, 1, 0, 0, 0, 'x', 0, 0, 0, 0, id, 0, 0, 0, 0, 0, 0, 0};
        bytes.insert(bytes.end(), std::begin(item), std::end(item));
    };
    std::vector<uint8_t> bytes;
    entry(bytes, 'B', 0);
    // Levels 1 to 199,999 each get a 'C' item, and only the deepest carries id 5. As in the
    // example, one 'U' per level and a final 'E' close the bytes.
    for (int level = 1; level < kDepth; ++level)
        entry(bytes, 'C', level == kDepth - 1 ? 5 : 0);
    bytes.insert(bytes.end(), kDepth, 'U');
    bytes.push_back('E');
    DirListClass1 deep;
    Load(deep, bytes);
    const LinkNode* found = DirListClass1::FindLesson(deep.Root(), 5);
    ASSERT_NE(found, nullptr);
    // Each parent step is counted up to the root. The first item sits at depth 1, so the deepest
    // item is at 200,000.
    int depth = 0;
    for (const LinkNode* n = found; n != deep.Root(); n = n->Parent)
        ++depth;
    EXPECT_EQ(depth, kDepth);
}

} // namespace
} // namespace vorel::test
