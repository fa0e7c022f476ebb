/*
 * Tests the link tree: saving and loading its marker format, inserting and deleting nodes,
 * ChildAt, leaf navigation and walking. Most tests start from ExampleTree, whose root holds
 * A[A1,A2],B, or from a StringTree whose items are strings. StringTree records the texts of
 * released items in released and of walked items in visited. After each change CheckTree confirms
 * that links, Index, ChildCount and DescendantCount are still consistent, and Shape prints the
 * tree for comparison.
 */
#include "LinkTreeChecker.h"
#include "StreamTestSupport.h"
#include "StringTree.h"

#include "foundation/Exception.h"
#include "foundation/LinkTreeClass.h"
#include "foundation/MemoryStreamClass.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace vorel {
namespace {

using test::Bytes;
using test::BytesOf;
using test::CheckTree;
using test::Concat;
using test::EncodedString;
using test::ExampleTree;
using test::Fill;
using test::StringTree;
using test::WriteChain;

// One character as a single marker byte.
Bytes Marker(char marker) {
    return {static_cast<uint8_t>(marker)};
}

// B A C A1 S A2 U S B U E
Bytes ExampleBytes() {
    // As the expected bytes show, B opens a save, C puts the next item one level down, S puts it
    // beside the previous one, U climbs one level and E ends; a final U climbs out of the top
    // level, so there is always one U more than C.
    return Concat({Marker('B'), EncodedString("A"), Marker('C'), EncodedString("A1"), Marker('S'),
                   EncodedString("A2"), Marker('U'), Marker('S'), EncodedString("B"), Marker('U'),
                   Marker('E')});
}

// The tree as text: children in brackets, e.g. "A[A1,A2],B".
// An empty item shows as "<empty>".
std::string Shape(const LinkNode* node) {
    // Recurses once per level, so it is used only on shallow trees; the deep-chain test does not
    // call it.
    std::string text;
    for (const LinkNode* child = node->FirstChild; child; child = child->Next) {
        // A comma before every child but the first, e.g. "A1,A2".
        if (child != node->FirstChild)
            text += ",";
        const std::string item = StringTree::Text(child);
        text += item.empty() ? "<empty>" : item;
        if (child->FirstChild)
            text += "[" + Shape(child) + "]";
    }
    return text;
}

std::vector<int32_t> Indexes(const LinkNode* parent) {
    std::vector<int32_t> indexes;
    for (const LinkNode* child = parent->FirstChild; child; child = child->Next)
        indexes.push_back(child->Index);
    return indexes;
}

// DescendantCount 4 counts A, A1, A2 and B, ChildCount 2 counts A and B; A2 and B are each the
// second child of their parent, so Index 1.
TEST(LinkTree, ExampleHasTheCountsOfItsShape) {
    ExampleTree t;
    EXPECT_EQ(CheckTree(t.tree), "");
    const LinkNode* root = t.tree.Root();
    EXPECT_EQ(root->DescendantCount, 4);
    EXPECT_EQ(root->ChildCount, 2);
    EXPECT_EQ(t.a->DescendantCount, 2);
    EXPECT_EQ(t.a2->Index, 1);
    EXPECT_EQ(t.b->Index, 1);
    EXPECT_EQ(root->Data, nullptr);
}

TEST(LinkTree, SavesTheMarkerFormat) {
    ExampleTree t;
    MemoryStreamClass stream;
    // A null start saves from the root.
    t.tree.SaveToStream(stream, nullptr);
    EXPECT_EQ(BytesOf(stream), ExampleBytes());
}

TEST(LinkTree, SavesASubtreeFromItsStartNode) {
    ExampleTree t;
    MemoryStreamClass stream;
    // Starting at A saves only A's children, not A itself, framed by B and E as a whole save is.
    t.tree.SaveToStream(stream, t.a);
    EXPECT_EQ(BytesOf(stream), Concat({Marker('B'), EncodedString("A1"), Marker('S'),
                                       EncodedString("A2"), Marker('U'), Marker('E')}));
}

// Z is two levels below X, so two U climb back to X's level before S adds W, and the last U climbs
// out.
TEST(LinkTree, ClimbsSeveralLevelsWithOneUpEach) {
    StringTree tree;
    LinkNode* x = tree.Add(nullptr, "X");
    tree.Add(tree.Add(x, "Y"), "Z");
    tree.Add(nullptr, "W");
    MemoryStreamClass stream;
    tree.SaveToStream(stream, nullptr);
    EXPECT_EQ(BytesOf(stream),
              Concat({Marker('B'), EncodedString("X"), Marker('C'), EncodedString("Y"), Marker('C'),
                      EncodedString("Z"), Marker('U'), Marker('U'), Marker('S'), EncodedString("W"),
                      Marker('U'), Marker('E')}));
}

// An empty tree and the childless leaf B both write nothing at all, not even B and E.
TEST(LinkTree, ChildlessStartSavesNothing) {
    ExampleTree t;
    StringTree empty;
    MemoryStreamClass stream;
    empty.SaveToStream(stream, nullptr);
    t.tree.SaveToStream(stream, t.b);
    EXPECT_EQ(stream.GetSize(), 0);
}

// Stream position at the end shows that the load consumed the E marker.
TEST(LinkTree, LoadRebuildsTheExampleWithItsCounts) {
    MemoryStreamClass stream;
    Fill(stream, ExampleBytes());
    StringTree tree;
    tree.LoadFromStream(stream, nullptr);
    EXPECT_EQ(CheckTree(tree), "");
    EXPECT_EQ(Shape(tree.Root()), "A[A1,A2],B");
    EXPECT_EQ(tree.Root()->DescendantCount, 4);
    EXPECT_EQ(tree.Root()->FirstChild->DescendantCount, 2);
    EXPECT_EQ(Indexes(tree.Root()->FirstChild), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST(LinkTree, SaveLoadSaveGivesTheSameBytes) {
    ExampleTree t;
    t.tree.Add(t.a2, "deep");
    t.tree.Add(t.b, "B1");
    MemoryStreamClass first;
    t.tree.SaveToStream(first, nullptr);
    // Back to the start so the load reads what was just saved.
    first.SeekTo(0);
    StringTree copy;
    copy.LoadFromStream(first, nullptr);
    MemoryStreamClass second;
    copy.SaveToStream(second, nullptr);
    EXPECT_EQ(BytesOf(second), BytesOf(first));
    EXPECT_EQ(Shape(copy.Root()), "A[A1,A2[deep]],B[B1]");
}

// Loaded nodes are appended after A1 and A2, and every ancestor gains them: A has 2+4=6 below it,
// the root 4+4=8.
TEST(LinkTree, LoadAppendsAfterTheStartsChildrenAndCountsUpToTheRoot) {
    ExampleTree t;
    MemoryStreamClass stream;
    Fill(stream, ExampleBytes());
    t.tree.LoadFromStream(stream, t.a);
    EXPECT_EQ(CheckTree(t.tree), "");
    EXPECT_EQ(Shape(t.tree.Root()), "A[A1,A2,A[A1,A2],B],B");
    EXPECT_EQ(t.a->DescendantCount, 6);
    EXPECT_EQ(t.tree.Root()->DescendantCount, 8);
}

// With no byte to read the root stays childless.
TEST(LinkTree, LoadingAnEmptyStreamLoadsNothing) {
    MemoryStreamClass stream;
    StringTree tree;
    tree.LoadFromStream(stream, nullptr);
    EXPECT_EQ(tree.Root()->FirstChild, nullptr);
    EXPECT_EQ(tree.Root()->DescendantCount, 0);
}

// A stream that stops without E still keeps the item already read.
TEST(LinkTree, StreamEndingAfterTheFirstItemLoadsOneNode) {
    MemoryStreamClass stream;
    Fill(stream, Concat({Marker('B'), EncodedString("only")}));
    StringTree tree;
    tree.LoadFromStream(stream, nullptr);
    EXPECT_EQ(CheckTree(tree), "");
    EXPECT_EQ(Shape(tree.Root()), "only");
}

// A first byte other than B is read and the load stops, leaving the rest unread at position 1.
TEST(LinkTree, AnythingButBeginIsConsumedAndLoadsNothing) {
    MemoryStreamClass stream;
    Fill(stream, Concat({Marker('C'), Marker('B'), EncodedString("x"), Marker('E')}));
    StringTree tree;
    tree.LoadFromStream(stream, nullptr);
    EXPECT_EQ(tree.Root()->ChildCount, 0);
    EXPECT_EQ(stream.GetPosition(), 1);
}

// name labels the instance, bytes are loaded under B, and shape is what Shape(B) must then print.
struct MalformedCase {
    const char* name;
    Bytes bytes;
    const char* shape;
};

class MalformedLoad : public testing::TestWithParam<MalformedCase> {};

// Loading into leaf B means any damage would have to show inside B; the save and reload afterwards
// show the tree is still usable.
TEST_P(MalformedLoad, StopsWithAConsistentTree) {
    ExampleTree t;
    MemoryStreamClass stream;
    Fill(stream, GetParam().bytes);
    t.tree.LoadFromStream(stream, t.b);
    EXPECT_EQ(CheckTree(t.tree), "");
    EXPECT_EQ(Shape(t.b), GetParam().shape);
    // The rest of the tree is untouched and still saves and loads.
    EXPECT_EQ(Shape(t.a), "A1,A2");
    MemoryStreamClass saved;
    t.tree.SaveToStream(saved, nullptr);
    saved.SeekTo(0);
    StringTree copy;
    copy.LoadFromStream(saved, nullptr);
    EXPECT_EQ(Shape(copy.Root()), Shape(t.tree.Root()));
}

// The shapes show how each fault ends: a U above the start or an S at the start stops the load
// before the next item, a C back at the start adds a sibling, unknown bytes are skipped, and a
// stream cut short keeps the nodes read so far, a cut item or count still adding one node.
INSTANTIATE_TEST_SUITE_P(
    LinkTree, MalformedLoad,
    testing::Values(
        MalformedCase{"UpAboveTheStart",
                      Concat({Marker('B'), EncodedString("x"), Marker('U'), Marker('U'),
                              Marker('C'), EncodedString("lost"), Marker('E')}),
                      "x"},
        MalformedCase{"SiblingAtTheStart",
                      Concat({Marker('B'), EncodedString("x"), Marker('U'), Marker('S'),
                              EncodedString("lost"), Marker('E')}),
                      "x"},
        MalformedCase{"ChildAfterReturningToTheStart",
                      Concat({Marker('B'), EncodedString("x"), Marker('U'), Marker('C'),
                              EncodedString("y"), Marker('E')}),
                      "x,y"},
        MalformedCase{"TruncatedInsideAnItem",
                      Concat({Marker('B'), EncodedString("x"), Marker('C'), {0x09, 0, 0, 0, 'a'}}),
                      "x[a]"},
        MalformedCase{"TruncatedInsideACount",
                      Concat({Marker('B'), EncodedString("x"), Marker('S'), {0x09, 0}}),
                      "x,<empty>"},
        MalformedCase{"UnknownBytesAreSkipped",
                      Concat({Marker('B'), EncodedString("x"), Marker('?'), Marker(0), Marker('S'),
                              EncodedString("y"), Marker('U'), Marker('E')}),
                      "x,y"},
        MalformedCase{"NoEndMarker",
                      Concat({Marker('B'), EncodedString("x"), Marker('C'), EncodedString("y"),
                              Marker('C'), EncodedString("z")}),
                      "x[y[z]]"},
        MalformedCase{"NothingAfterBegin", Marker('B'), "<empty>"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A string tree whose LoadItem fails on the item "boom".
class FailingTree : public StringTree {
public:
    // Throws while reading an item, before any node exists for it, so the failure happens
    // mid-load.
    void* LoadItem(StreamClass& stream) override {
        std::string text = stream.ReadString();
        if (text == "boom")
            throw Exception("bad item");
        return NewItem(text);
    }
};

TEST(LinkTree, FailingLoadItemLeavesConsistentCounts) {
    FailingTree tree;
    tree.Add(nullptr, "before");
    MemoryStreamClass stream;
    Fill(stream, Concat({Marker('B'), EncodedString("x"), Marker('C'), EncodedString("y"),
                         Marker('C'), EncodedString("boom"), Marker('E')}));
    // x and y were added before the throw and stay, so the root counts before, x and y: 3.
    EXPECT_THROW(tree.LoadFromStream(stream, nullptr), Exception);
    EXPECT_EQ(CheckTree(tree), "");
    EXPECT_EQ(Shape(tree.Root()), "before,x[y]");
    EXPECT_EQ(tree.Root()->DescendantCount, 3);
}

TEST(LinkTree, DeepChainLoadsSavesAndDeletesWithoutRecursion) {
    // Deep enough that one stack frame per level in load, save, delete or CheckTree would risk
    // overflowing the stack.
    constexpr int kDepth = 200000;
    MemoryStreamClass stream;
    WriteChain(stream, kDepth);
    StringTree tree;
    tree.LoadFromStream(stream, nullptr);
    // One node per level below the root.
    EXPECT_EQ(tree.Root()->DescendantCount, kDepth);
    EXPECT_EQ(CheckTree(tree), "");
    MemoryStreamClass again;
    tree.SaveToStream(again, nullptr);
    // The same bytes back show the chain was saved exactly as it was loaded.
    EXPECT_EQ(BytesOf(again), BytesOf(stream));
    tree.DeleteChildren(nullptr, true);
    // Every node of the chain is released once.
    EXPECT_EQ(tree.released.size(), static_cast<size_t>(kDepth));
}

struct InsertCase {
    InsertMode mode;
    const char* rootShape;
};

class InsertNodeMode : public testing::TestWithParam<InsertCase> {};

// Before and After make N a sibling of A, FirstChild and LastChild a child of it; either way the
// root counts 4+1=5.
TEST_P(InsertNodeMode, PlacesTheNodeAndRenumbers) {
    ExampleTree t;
    LinkNode* node = t.tree.InsertNode(t.a, StringTree::NewItem("N"), GetParam().mode);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(StringTree::Text(node), "N");
    EXPECT_EQ(Shape(t.tree.Root()), GetParam().rootShape);
    EXPECT_EQ(CheckTree(t.tree), "");
    EXPECT_EQ(t.tree.Root()->DescendantCount, 5);
}

INSTANTIATE_TEST_SUITE_P(LinkTree, InsertNodeMode,
                         testing::Values(InsertCase{InsertMode::LastChild, "A[A1,A2,N],B"},
                                         InsertCase{InsertMode::FirstChild, "A[N,A1,A2],B"},
                                         InsertCase{InsertMode::Before, "N,A[A1,A2],B"},
                                         InsertCase{InsertMode::After, "A[A1,A2],N,B"}));

// Inserting before the first and after the last child must move A's FirstChild and LastChild, and
// FirstChild into childless B sets both ends to the new node.
TEST(LinkTree, InsertNodeUpdatesFirstAndLastChild) {
    ExampleTree t;
    LinkNode* first = t.tree.InsertNode(t.a1, StringTree::NewItem("F"), InsertMode::Before);
    LinkNode* last = t.tree.InsertNode(t.a2, StringTree::NewItem("L"), InsertMode::After);
    LinkNode* only = t.tree.InsertNode(t.b, StringTree::NewItem("O"), InsertMode::FirstChild);
    EXPECT_EQ(t.a->FirstChild, first);
    EXPECT_EQ(t.a->LastChild, last);
    EXPECT_EQ(t.b->FirstChild, only);
    EXPECT_EQ(t.b->LastChild, only);
    EXPECT_EQ(Indexes(t.a), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(CheckTree(t.tree), "");
}

// A null node, Before or After on the root, which has no siblings, and mode 4, outside the enum,
// all return nullptr and leave the tree as it was.
TEST(LinkTree, InsertNodeWithoutAPlaceInsertsNothing) {
    ExampleTree t;
    EXPECT_EQ(t.tree.InsertNode(nullptr, nullptr, InsertMode::LastChild), nullptr);
    EXPECT_EQ(t.tree.InsertNode(t.tree.Root(), nullptr, InsertMode::Before), nullptr);
    EXPECT_EQ(t.tree.InsertNode(t.tree.Root(), nullptr, InsertMode::After), nullptr);
    EXPECT_EQ(t.tree.InsertNode(t.a, nullptr, static_cast<InsertMode>(4)), nullptr);
    EXPECT_EQ(Shape(t.tree.Root()), "A[A1,A2],B");
    EXPECT_EQ(CheckTree(t.tree), "");
    // The root takes children in modes 0 and 1.
    EXPECT_NE(t.tree.InsertNode(t.tree.Root(), StringTree::NewItem("R"), InsertMode::FirstChild),
              nullptr);
    EXPECT_EQ(Shape(t.tree.Root()), "R,A[A1,A2],B");
}

// S goes directly after A1, pushing A2 to Index 2; a null node or the root give nullptr.
TEST(LinkTree, AddSiblingInsertsRightAfterTheNode) {
    ExampleTree t;
    LinkNode* s = t.tree.AddSibling(t.a1, StringTree::NewItem("S"));
    EXPECT_EQ(Shape(t.a), "A1,S,A2");
    EXPECT_EQ(s->Index, 1);
    EXPECT_EQ(t.a2->Index, 2);
    EXPECT_EQ(t.tree.AddSibling(nullptr, nullptr), nullptr);
    EXPECT_EQ(t.tree.AddSibling(t.tree.Root(), nullptr), nullptr);
    EXPECT_EQ(CheckTree(t.tree), "");
}

// Children are released before their parent, A1, A2, then A; B moves to Index 0 and the root
// counts 4-3=1.
TEST(LinkTree, DeleteNodeReleasesTheSubtreeInPostOrder) {
    ExampleTree t;
    t.tree.DeleteNode(t.a, true);
    EXPECT_EQ(t.tree.released, (std::vector<std::string>{"A1", "A2", "A"}));
    EXPECT_EQ(Shape(t.tree.Root()), "B");
    EXPECT_EQ(t.b->Index, 0);
    EXPECT_EQ(t.tree.Root()->DescendantCount, 1);
    EXPECT_EQ(t.tree.Root()->FirstChild, t.b);
    EXPECT_EQ(CheckTree(t.tree), "");
}

// Post-order over two levels: each subtree's children first, then its head, with X last.
TEST(LinkTree, DeleteNodeOrderWithGrandchildren) {
    StringTree tree;
    LinkNode* x = tree.Add(nullptr, "X");
    LinkNode* y = tree.Add(x, "Y");
    tree.Add(y, "Y1");
    tree.Add(y, "Y2");
    tree.Add(tree.Add(x, "Z"), "Z1");
    tree.DeleteNode(x, true);
    EXPECT_EQ(tree.released, (std::vector<std::string>{"Y1", "Y2", "Y", "Z1", "Z", "X"}));
    EXPECT_EQ(tree.Root()->DescendantCount, 0);
}

TEST(LinkTree, DeleteNodeWithoutReleaseLeavesTheItems) {
    ExampleTree t;
    // Without release the items stay allocated, so the test takes ownership of them here to read
    // A's text and free them afterwards.
    std::vector<std::unique_ptr<std::string>> items;
    for (LinkNode* n : {t.a1, t.a2, t.a})
        items.emplace_back(static_cast<std::string*>(n->Data));
    t.tree.DeleteNode(t.a, false);
    EXPECT_TRUE(t.tree.released.empty());
    EXPECT_EQ(*items[2], "A");
    EXPECT_EQ(CheckTree(t.tree), "");
}

// Removing the last child makes A1 last with no Next, and the root counts 4-1=3.
TEST(LinkTree, DeleteNodeOfTheLastChildMovesLastChild) {
    ExampleTree t;
    t.tree.DeleteNode(t.a2, true);
    EXPECT_EQ(t.a->LastChild, t.a1);
    EXPECT_EQ(t.a1->Next, nullptr);
    EXPECT_EQ(t.tree.Root()->DescendantCount, 3);
    EXPECT_EQ(CheckTree(t.tree), "");
}

// Both a null node and the root are refused: nothing is released and the shape is unchanged.
TEST(LinkTree, DeletingTheRootOrNothingChangesNothing) {
    ExampleTree t;
    t.tree.DeleteNode(nullptr, true);
    t.tree.DeleteNode(t.tree.Root(), true);
    EXPECT_TRUE(t.tree.released.empty());
    EXPECT_EQ(Shape(t.tree.Root()), "A[A1,A2],B");
    EXPECT_EQ(CheckTree(t.tree), "");
}

TEST(LinkTree, DeleteChildrenEmptiesTheTreeAndItStaysUsable) {
    ExampleTree t;
    // nullptr stands for the root, whose whole subtree is released in post-order while the root
    // itself stays.
    t.tree.DeleteChildren(nullptr, true);
    EXPECT_EQ(t.tree.released, (std::vector<std::string>{"A1", "A2", "A", "B"}));
    EXPECT_EQ(t.tree.Root()->DescendantCount, 0);
    EXPECT_EQ(t.tree.Root()->ChildCount, 0);
    EXPECT_EQ(t.tree.Root()->LastChild, nullptr);
    t.tree.Add(nullptr, "again");
    EXPECT_EQ(CheckTree(t.tree), "");
}

TEST(LinkTree, DeleteChildrenOfAMillionSiblingsReleasesThemInOrder) {
    // One by one, each deletion renumbered the remaining siblings: a million
    // siblings took hours; all at once it is one pass.
    constexpr int kSiblings = 1000000;
    StringTree tree;
    LinkNode* parent = tree.Add(nullptr, "parent");
    for (int i = 0; i < kSiblings; ++i)
        tree.Add(parent, std::to_string(i));
    tree.Add(nullptr, "after");
    // The children are released in chain order, while parent and the later sibling "after" remain,
    // so the root counts 2.
    tree.DeleteChildren(parent, true);
    ASSERT_EQ(tree.released.size(), static_cast<size_t>(kSiblings));
    EXPECT_EQ(tree.released.front(), "0");
    EXPECT_EQ(tree.released[kSiblings / 2], std::to_string(kSiblings / 2));
    EXPECT_EQ(tree.released.back(), std::to_string(kSiblings - 1));
    EXPECT_EQ(Shape(tree.Root()), "parent,after");
    EXPECT_EQ(tree.Root()->DescendantCount, 2);
    EXPECT_EQ(CheckTree(tree), "");
    // parent takes children again after being emptied.
    tree.Add(parent, "again");
    EXPECT_EQ(CheckTree(tree), "");
}

TEST(LinkTree, DeleteNodeRenumbersTheSiblingsAfterIt) {
    StringTree tree;
    for (const char* name : {"a", "b", "c", "d"})
        tree.Add(nullptr, name);
    // Deleting b at row 1 moves c and d to Index 1 and 2.
    tree.DeleteNode(tree.ChildAt(nullptr, 1), true);
    EXPECT_EQ(Shape(tree.Root()), "a,c,d");
    EXPECT_EQ(Indexes(tree.Root()), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(CheckTree(tree), "");
}

// Every child of every node, by ChildAt and by walking the chain.
void ExpectChildAtMatchesTheChain(const StringTree& tree) {
    // An explicit stack of parents reaches every node without recursion.
    std::vector<const LinkNode*> parents{tree.Root()};
    while (!parents.empty()) {
        const LinkNode* parent = parents.back();
        parents.pop_back();
        int32_t row = 0;
        for (const LinkNode* child = parent->FirstChild; child; child = child->Next, ++row) {
            ASSERT_EQ(tree.ChildAt(parent, row), child) << StringTree::Text(child);
            parents.push_back(child);
        }
        // One past the last row and -1 both give nullptr.
        EXPECT_EQ(tree.ChildAt(parent, row), nullptr);
        EXPECT_EQ(tree.ChildAt(parent, -1), nullptr);
    }
}

TEST(LinkTree, ChildAtFollowsEveryKindOfChange) {
    ExampleTree t;
    // A null parent stands for the root, so row 1 is B.
    EXPECT_EQ(t.tree.ChildAt(nullptr, 1), t.b);
    EXPECT_EQ(t.tree.ChildAt(t.a, 0), t.a1);
    ExpectChildAtMatchesTheChain(t.tree);
    // One change of each kind, including a load and deletions of all children; after each, every
    // ChildAt lookup must still agree with the chain.
    const std::vector<std::function<void()>> changes = {
        [&] { t.tree.InsertNode(t.a1, StringTree::NewItem("before A1"), InsertMode::Before); },
        [&] { t.tree.InsertNode(t.a, StringTree::NewItem("first"), InsertMode::FirstChild); },
        [&] { t.tree.AddSibling(t.a, StringTree::NewItem("after A")); },
        [&] { t.tree.Add(t.b, "B1"); },
        [&] { t.tree.DeleteNode(t.a2, true); },
        [&] {
            MemoryStreamClass stream;
            Fill(stream, ExampleBytes());
            t.tree.LoadFromStream(stream, t.b);
        },
        [&] { t.tree.DeleteChildren(t.a, true); },
        [&] { t.tree.DeleteChildren(nullptr, true); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        // Labels any failure with the index of the change just applied.
        SCOPED_TRACE(i);
        ExpectChildAtMatchesTheChain(t.tree);
    }
}

// The leaves in order are A1, A2 and B; stepping crosses parents and gives nullptr past either
// end.
TEST(LinkTree, LeafNavigation) {
    ExampleTree t;
    EXPECT_EQ(t.tree.NextLeaf(t.a1, nullptr), t.a2);
    EXPECT_EQ(t.tree.NextLeaf(t.a2, nullptr), t.b);
    EXPECT_EQ(t.tree.NextLeaf(t.b, nullptr), nullptr);
    EXPECT_EQ(t.tree.PrevLeaf(t.b, nullptr), t.a2);
    EXPECT_EQ(t.tree.PrevLeaf(t.a2, nullptr), t.a1);
    EXPECT_EQ(t.tree.PrevLeaf(t.a1, nullptr), nullptr);
}

// With A as stop node, navigation never leaves A: nothing follows A2, and A itself has no next
// leaf inside A.
TEST(LinkTree, LeafNavigationStaysInsideTheStopNode) {
    ExampleTree t;
    EXPECT_EQ(t.tree.NextLeaf(t.a2, t.a), nullptr);
    EXPECT_EQ(t.tree.NextLeaf(t.a, t.a), nullptr);
    EXPECT_EQ(t.tree.NextLeaf(t.a1, t.a), t.a2);
    EXPECT_EQ(t.tree.PrevLeaf(t.a1, t.a), nullptr);
    EXPECT_EQ(t.tree.NextLeaf(nullptr, nullptr), nullptr);
}

// After A2x the next leaf lies past B in its first child B1, and PrevLeaf from B2 gives B1.
TEST(LinkTree, LeafNavigationDescendsIntoTheNextSubtree) {
    ExampleTree t;
    LinkNode* b1 = t.tree.Add(t.b, "B1");
    t.tree.Add(t.b, "B2");
    LinkNode* a2x = t.tree.Add(t.a2, "A2x");
    EXPECT_EQ(t.tree.NextLeaf(a2x, nullptr), b1);
    EXPECT_EQ(t.tree.PrevLeaf(b1, nullptr), a2x);
    EXPECT_EQ(t.tree.PrevLeaf(t.b->LastChild, nullptr), b1);
}

TEST(LinkTree, WalkVisitsInPostOrder) {
    ExampleTree t;
    t.tree.Walk(t.a);
    EXPECT_EQ(t.tree.visited, (std::vector<std::string>{"A1", "A2", "A"}));
    t.tree.visited.clear();
    t.tree.Walk(t.tree.Root());
    EXPECT_EQ(t.tree.visited, (std::vector<std::string>{"A1", "A2", "A", "B", "<none>"}));
    t.tree.visited.clear();
    t.tree.Walk(t.b);
    EXPECT_EQ(t.tree.visited, (std::vector<std::string>{"B"}));
}

// The static accessors give null or false for a null node.
TEST(LinkTree, AccessorsAcceptNone) {
    ExampleTree t;
    EXPECT_EQ(LinkTreeClass::FirstChild(nullptr), nullptr);
    EXPECT_EQ(LinkTreeClass::Next(nullptr), nullptr);
    EXPECT_EQ(LinkTreeClass::Parent(nullptr), nullptr);
    EXPECT_EQ(LinkTreeClass::Data(nullptr), nullptr);
    EXPECT_FALSE(LinkTreeClass::HasChildren(nullptr));
    EXPECT_TRUE(LinkTreeClass::HasChildren(t.a));
    EXPECT_FALSE(LinkTreeClass::HasChildren(t.a1));
    EXPECT_EQ(LinkTreeClass::FirstChild(t.a), t.a1);
    EXPECT_EQ(LinkTreeClass::Next(t.a1), t.a2);
    EXPECT_EQ(LinkTreeClass::Parent(t.a1), t.a);
}

TEST(LinkTree, CreateRootReplacesTheEmptyRoot) {
    StringTree tree;
    // Passing nullptr still gives a usable root that takes children.
    tree.CreateRoot(nullptr);
    EXPECT_NE(tree.Root(), nullptr);
    EXPECT_EQ(tree.Root()->ChildCount, 0);
    tree.Add(nullptr, "x");
    EXPECT_EQ(CheckTree(tree), "");
}

// Each break is undone before the next, so every check sees exactly one fault, and the final check
// shows the restored tree passes.
TEST(TreeChecker, ReportsBrokenInvariants) {
    ExampleTree t;
    t.a2->Index = 5;
    EXPECT_NE(CheckTree(t.tree), "");
    t.a2->Index = 1;
    t.a->DescendantCount = 3;
    EXPECT_NE(CheckTree(t.tree), "");
    t.a->DescendantCount = 2;
    t.a->ChildCount = 1;
    EXPECT_NE(CheckTree(t.tree), "");
    t.a->ChildCount = 2;
    t.a2->Parent = t.b;
    EXPECT_NE(CheckTree(t.tree), "");
    t.a2->Parent = t.a;
    t.a->LastChild = t.a1;
    EXPECT_NE(CheckTree(t.tree), "");
    t.a->LastChild = t.a2;
    EXPECT_EQ(CheckTree(t.tree), "");
}

} // namespace
} // namespace vorel
