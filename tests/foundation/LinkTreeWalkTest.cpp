#include "StringTree.h"

#include "foundation/LinkTreeClass.h"
#include "foundation/MemoryStreamClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorel {
namespace {

using test::ExampleTree;
using test::StringTree;
using test::WriteChain;

// Each visit as "text@depth", "-" for the root's missing item.
std::string Walked(const LinkNode* top, const std::string& stopAt = "") {
    std::string out;
    LinkTreeClass::WalkSubtree(top, [&](const LinkNode* node, int32_t depth) {
        const std::string text = node->Data ? StringTree::Text(node) : "-";
        out += text + "@" + std::to_string(depth) + " ";
        return text != stopAt;
    });
    return out;
}

TEST(LinkTree, WalkSubtreeGoesInPreOrderWithDepthsAndStaysBelowItsTop) {
    ExampleTree t;
    EXPECT_EQ(Walked(t.tree.Root()), "-@0 A@1 A1@2 A2@2 B@1 ");
    // A's sibling B is not part of A's subtree; a leaf is a subtree alone.
    EXPECT_EQ(Walked(t.a), "A@0 A1@1 A2@1 ");
    EXPECT_EQ(Walked(t.a2), "A2@0 ");
    EXPECT_EQ(Walked(nullptr), "");
    // A visit that answers false ends the walk there, and the walk says so.
    EXPECT_EQ(Walked(t.tree.Root(), "A1"), "-@0 A@1 A1@2 ");
    EXPECT_FALSE(LinkTreeClass::WalkSubtree(t.a, [](const LinkNode*, int32_t) { return false; }));
    EXPECT_TRUE(LinkTreeClass::WalkSubtree(t.a, [](const LinkNode*, int32_t) { return true; }));
    EXPECT_EQ(LinkTreeClass::SubtreeDepth(t.tree.Root()), 2);
    EXPECT_EQ(LinkTreeClass::SubtreeDepth(t.a), 1);
    EXPECT_EQ(LinkTreeClass::SubtreeDepth(t.b), 0);
}

TEST(LinkTree, WalkSubtreeOfAVeryDeepChainNeedsNoStack) {
    constexpr int kDepth = 1'000'000;
    // Loaded, not added: adding one node under another counts up the chain.
    MemoryStreamClass stream;
    WriteChain(stream, kDepth);
    StringTree tree;
    tree.LoadFromStream(stream, nullptr);
    tree.Add(nullptr, "sibling");
    int64_t visits = 0;
    int32_t deepest = 0;
    LinkTreeClass::WalkSubtree(tree.Root(), [&](const LinkNode*, int32_t depth) {
        ++visits;
        deepest = std::max(deepest, depth);
        return true;
    });
    EXPECT_EQ(visits, kDepth + 2);
    EXPECT_EQ(deepest, kDepth);
    EXPECT_EQ(LinkTreeClass::SubtreeDepth(tree.Root()), kDepth);
}

} // namespace
} // namespace vorel
