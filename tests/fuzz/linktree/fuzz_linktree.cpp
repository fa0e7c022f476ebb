// Loads arbitrary bytes as a link tree of strings, checks every invariant,
// saves the tree and checks that saving is stable under a reload.
#include "LinkTreeChecker.h"
#include "StringTree.h"

#include "foundation/MemoryStreamClass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using vorel::LinkNode;
using vorel::MemoryStreamClass;
using vorel::test::StringTree;

// Aborting makes the fuzzer keep the input as a crash, and the message says which check failed.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_linktree: %s\n", what);
        std::abort();
    }
}

// CheckTree returns an empty string for a consistent tree and a description of the first problem
// otherwise, which is printed before aborting.
void RequireConsistent(const StringTree& tree) {
    const std::string error = vorel::test::CheckTree(tree);
    if (!error.empty()) {
        std::fprintf(stderr, "fuzz_linktree: inconsistent tree: %s\n", error.c_str());
        std::abort();
    }
}

// Sizes are compared first, and memcmp runs only for a non-zero size, because an empty stream may
// have no memory to compare.
bool SameBytes(MemoryStreamClass& a, MemoryStreamClass& b) {
    return a.GetSize() == b.GetSize() &&
           (a.GetSize() == 0 || std::memcmp(a.Memory(), b.Memory(), size_t(a.GetSize())) == 0);
}

// Counts leaves with its own iterative pre-order walk, using neither recursion nor NextLeaf, so
// the count can be used to check NextLeaf and PrevLeaf. For a root with children A (holding a1 and
// a2) and B, the walk counts a1 and a2, climbs to A, moves to B and counts it, giving 3.
int CountLeaves(const LinkNode* root) {
    int leaves = 0;
    const LinkNode* node = root;
    while (node) {
        if (node->FirstChild) {
            node = node->FirstChild;
            continue;
        }
        ++leaves;
        // The climb stops at root, so the walk never leaves the subtree it started in.
        while (node && node != root && !node->Next)
            node = node->Parent;
        node = node && node != root ? node->Next : nullptr;
    }
    return leaves;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStreamClass input;
    if (size > 0)
        input.WriteBuffer(data, static_cast<int32_t>(size));
    input.SeekTo(0);

    StringTree tree;
    tree.LoadFromStream(input, nullptr);
    RequireConsistent(tree);
    // What is left loads below the last top-level node.
    if (LinkNode* last = tree.Root()->LastChild) {
        // This second load reads from where the first one stopped in the same stream.
        tree.LoadFromStream(input, last);
        RequireConsistent(tree);
    }

    // Leaf navigation visits every leaf once, forwards and backwards.
    if (tree.Root()->FirstChild) {
        const int leaves = CountLeaves(tree.Root());
        LinkNode* first = tree.Root();
        while (first->FirstChild)
            first = first->FirstChild;
        // The count starts at 1 for the first leaf itself. The loop also stops once the count
        // passes leaves, so a cycle in NextLeaf ends, and a repeated leaf makes the count differ.
        int forwards = 1;
        LinkNode* node = first;
        while ((node = tree.NextLeaf(node, nullptr)) != nullptr && forwards <= leaves)
            ++forwards;
        Require(forwards == leaves, "NextLeaf misses or repeats leaves");
        // Following LastChild down from the root reaches the last leaf in pre-order.
        LinkNode* lastLeaf = tree.Root();
        while (lastLeaf->LastChild)
            lastLeaf = lastLeaf->LastChild;
        int backwards = 1;
        node = lastLeaf;
        while ((node = tree.PrevLeaf(node, nullptr)) != nullptr && backwards <= leaves)
            ++backwards;
        Require(backwards == leaves, "PrevLeaf misses or repeats leaves");
    }

    MemoryStreamClass saved;
    tree.SaveToStream(saved, nullptr);
    // The stream is rewound so the copy reads the saved bytes from the start.
    saved.SeekTo(0);
    StringTree copy;
    copy.LoadFromStream(saved, nullptr);
    RequireConsistent(copy);
    Require(copy.Root()->DescendantCount == tree.Root()->DescendantCount,
            "reload changed the node count");
    MemoryStreamClass again;
    copy.SaveToStream(again, nullptr);
    // The tree's save and the reloaded copy's save must match byte for byte.
    Require(SameBytes(saved, again), "save after reload differs");

    copy.Walk(copy.Root());
    // Walk records the root as well as every descendant, hence DescendantCount + 1.
    Require(copy.visited.size() == size_t(copy.Root()->DescendantCount) + 1, "Walk missed nodes");
    if (LinkNode* first = tree.Root()->FirstChild) {
        // The removed count covers the first top-level node and all of its descendants.
        const int32_t removed = first->DescendantCount + 1;
        const int32_t before = tree.Root()->DescendantCount;
        tree.DeleteNode(first, true);
        RequireConsistent(tree);
        Require(tree.Root()->DescendantCount == before - removed, "DeleteNode count");
    }
    return 0;
}
