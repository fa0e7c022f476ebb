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
    EXPECT_THROW(tree.CurrentId(), Exception);

    tree.NewCurrent();
    tree.SetCurrentName("B");
    EXPECT_EQ(tree.CurrentId(), 0);
    EXPECT_NE(tree.InsertCurrent(first, InsertMode::Before), nullptr);
    tree.NewCurrent();
    tree.SetCurrentName("C");
    EXPECT_EQ(tree.InsertCurrent(nullptr, InsertMode::After), nullptr);
    EXPECT_TRUE(tree.HasCurrent()); // nothing took it over
    EXPECT_NE(tree.InsertCurrent(first, InsertMode::After), nullptr);

    std::string order;
    for (const LinkNode* n = tree.Root()->FirstChild; n; n = n->Next)
        order += DirListClass1::Record(n)->Name;
    EXPECT_EQ(order, "BAC");

    tree.NewCurrent();
    tree.FreeCurrent();
    EXPECT_FALSE(tree.HasCurrent());
}

TEST(Catalog, TruncatedCatalogsLoadWithoutCrashing) {
    // Every prefix of the example loads into a consistent tree or an empty one.
    for (size_t n = 0; n < kOneCategory.size(); ++n) {
        DirListClass1 tree;
        Load(tree, {kOneCategory.begin(), kOneCategory.begin() + static_cast<long>(n)});
        int count = 0;
        for (const LinkNode* a = tree.Root()->FirstChild; a; a = a->Next)
            count += 1 + a->ChildCount;
        EXPECT_EQ(count, tree.Root()->DescendantCount) << "prefix " << n;
        EXPECT_LE(count, 2);
    }
}

} // namespace
} // namespace vorel::test
