#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vorel {

class StreamClass;

// A node of a link tree; owned by its tree.
struct LinkNode {
    int32_t Index = 0;
    int32_t ChildCount = 0;
    int32_t DescendantCount = 0;
    LinkNode* Parent = nullptr;
    LinkNode* Prev = nullptr;
    LinkNode* Next = nullptr;
    LinkNode* FirstChild = nullptr;
    LinkNode* LastChild = nullptr;
    void* Data = nullptr;
};

enum class InsertMode : int { LastChild = 0, FirstChild = 1, Before = 2, After = 3 };

// A tree of linked nodes each carrying one item. Derived trees say how items
// are copied, written, read, released and visited, and empty the tree with
// DeleteChildren(Root(), true) in their destructor.
class LinkTreeClass {
public:
    static constexpr uint8_t kBegin = 'B';
    static constexpr uint8_t kChild = 'C';
    static constexpr uint8_t kSibling = 'S';
    static constexpr uint8_t kUp = 'U';
    static constexpr uint8_t kEnd = 'E';

    LinkTreeClass();
    LinkTreeClass(const LinkTreeClass&) = delete;
    LinkTreeClass& operator=(const LinkTreeClass&) = delete;
    // Frees the remaining nodes; items still in them are not released here.
    virtual ~LinkTreeClass();

    virtual void* CopyData(LinkNode* node);
    virtual void SaveItem(StreamClass& stream, void* item);
    virtual void* LoadItem(StreamClass& stream);
    virtual void FreeData(LinkNode* node, void* item);
    virtual void Visit(LinkNode* node, void* item);
    virtual void SetRoot(LinkNode* node);

    LinkNode* Root() const { return root_; }
    void CreateRoot(void* item);

    LinkNode* AddChild(LinkNode* parent, void* item);
    LinkNode* AddSibling(LinkNode* node, void* item);
    LinkNode* InsertNode(LinkNode* reference, void* item, InsertMode mode);
    void DeleteNode(LinkNode* node, bool release);
    void DeleteChildren(LinkNode* node, bool release);

    static LinkNode* FirstChild(const LinkNode* node) { return node ? node->FirstChild : nullptr; }
    static LinkNode* Next(const LinkNode* node) { return node ? node->Next : nullptr; }
    static LinkNode* Parent(const LinkNode* node) { return node ? node->Parent : nullptr; }
    static void* Data(const LinkNode* node) { return node ? node->Data : nullptr; }
    static bool HasChildren(const LinkNode* node) { return node && node->FirstChild; }
    // The child at index under parent (none = Root), or none. Views ask for
    // rows in any order: the children of each parent asked are indexed once
    // and kept until the tree changes.
    LinkNode* ChildAt(const LinkNode* parent, int32_t index) const;

    // Calls visit(node, depth) on top and every node below it in pre-order
    // (top at depth 0, its children at 1, ...) without recursion, so a very
    // deep tree cannot exhaust the stack; Node is LinkNode or const LinkNode.
    // visit returns false to end the walk early; the result is false then.
    // visit must not unlink nodes.
    template <typename Node, typename VisitNode>
    static bool WalkSubtree(Node* top, VisitNode&& visit);
    // How many levels lie below top (0 for a node without children).
    static int32_t SubtreeDepth(const LinkNode* top);
    // How deep a tree from outside may be. Real catalogs and lessons are a
    // few levels deep; the views, the server's checks and the local loaders
    // refuse anything deeper, so that a chain of a million levels costs no
    // more than its bytes.
    static constexpr int32_t kMaxDepth = 64;

    LinkNode* NextLeaf(LinkNode* node, LinkNode* stop) const;
    LinkNode* PrevLeaf(LinkNode* node, LinkNode* stop) const;

    void SaveToStream(StreamClass& stream, LinkNode* start);
    void LoadFromStream(StreamClass& stream, LinkNode* start);
    void Walk(LinkNode* node);

private:
    LinkNode* OrRoot(LinkNode* node) const { return node ? node : root_; }
    // Links a new node after prev (or first when prev is null) under parent,
    // renumbering the siblings that follow, without touching the counts.
    static LinkNode* Link(LinkNode* parent, LinkNode* prev, void* item);
    static void AddToCounts(LinkNode* from, int32_t delta);
    void LoadMoves(StreamClass& stream, LinkNode* start, LinkNode* current);
    // Sets DescendantCount of the nodes loaded from firstLoaded on and adds
    // them to start and its ancestors.
    static void RecountLoaded(LinkNode* start, LinkNode* firstLoaded);
    void FreeSubtree(LinkNode* node, bool release);
    void ForgetChildIndex();

    LinkNode* root_ = nullptr;
    mutable std::unordered_map<const LinkNode*, std::vector<LinkNode*>> childIndex_;
};

template <typename Node, typename VisitNode>
bool LinkTreeClass::WalkSubtree(Node* top, VisitNode&& visit) {
    if (!top)
        return true;
    Node* node = top;
    int32_t depth = 0;
    while (true) {
        if (!visit(node, depth))
            return false;
        if (node->FirstChild) {
            node = node->FirstChild;
            ++depth;
            continue;
        }
        while (node != top && !node->Next) {
            node = node->Parent;
            --depth;
        }
        if (node == top)
            return true;
        node = node->Next;
    }
}

} // namespace vorel
