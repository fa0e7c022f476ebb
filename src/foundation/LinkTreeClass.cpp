/*
 * Keeps a tree of LinkNode records linked by parent, first child, last child and sibling pointers.
 * Each node holds its Index among its siblings, its ChildCount and a DescendantCount that every
 * ancestor keeps current. Each structural change renumbers the later siblings, adjusts the counts
 * up to the root and drops the child lists ChildAt caches. A subtree goes to a stream as items and
 * moves, and is rebuilt by replaying those moves, with node data passing through the SaveItem,
 * LoadItem and FreeData hooks.
 */
#include "foundation/LinkTreeClass.h"

#include "foundation/StreamClass.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vorel {

namespace {

// Calls visit on every node of node's subtree, children before their parent,
// without recursion, so a very deep tree cannot exhaust the stack. The next
// node is found before the call, so visit may free the node it is given.
template <typename VisitNode> void PostOrder(LinkNode* node, VisitNode visit) {
    // For node R with children A (which has child A1) and B, the visits go A1, A, B, R. After each
    // node comes the deepest first descendant of its next sibling, or its parent when it has none.
    LinkNode* current = node;
    while (current->FirstChild)
        current = current->FirstChild;
    while (true) {
        LinkNode* next = nullptr;
        // The Next of node itself lies outside the subtree, so it is never followed.
        if (current != node) {
            next = current->Next;
            if (next)
                while (next->FirstChild)
                    next = next->FirstChild;
            else
                next = current->Parent;
        }
        const bool last = current == node;
        visit(current);
        if (last)
            return;
        current = next;
    }
}

} // namespace

LinkTreeClass::LinkTreeClass() {
    // A tree starts with an empty root that holds no data.
    CreateRoot(nullptr);
}

LinkTreeClass::~LinkTreeClass() {
    // Frees every node without calling FreeData on its data.
    if (root_ != nullptr)
        FreeSubtree(root_, false);
}

// Default hooks copy, save, load and free no data, so a plain tree holds nodes with null data.
void* LinkTreeClass::CopyData(LinkNode*) {
    return nullptr;
}
void LinkTreeClass::SaveItem(StreamClass&, void*) {}
void* LinkTreeClass::LoadItem(StreamClass&) {
    return nullptr;
}
void LinkTreeClass::FreeData(LinkNode*, void*) {}
void LinkTreeClass::Visit(LinkNode*, void*) {}
void LinkTreeClass::SetRoot(LinkNode* node) {
    // The cached child lists belong to nodes of the former root.
    ForgetChildIndex();
    root_ = node;
}

void LinkTreeClass::CreateRoot(void* item) {
    ForgetChildIndex();
    // Derived constructors call this after the base constructor made a root;
    // the earlier root goes first so that it does not leak.
    if (root_ != nullptr)
        FreeSubtree(root_, false);
    root_ = std::make_unique<LinkNode>().release();
    root_->Data = item;
}

LinkNode* LinkTreeClass::Link(LinkNode* parent, LinkNode* prev, void* item) {
    auto owned = std::make_unique<LinkNode>();
    LinkNode* node = owned.release();
    node->Data = item;
    node->Parent = parent;
    node->Prev = prev;
    // The node goes right after prev, or first under parent when prev is null.
    node->Next = prev ? prev->Next : parent->FirstChild;
    if (node->Prev)
        node->Prev->Next = node;
    else
        parent->FirstChild = node;
    if (node->Next)
        node->Next->Prev = node;
    else
        parent->LastChild = node;
    ++parent->ChildCount;
    // Indices are rewritten from node to the last sibling. Linking after a node of Index 2 makes
    // the new node 3 and shifts each later sibling by one, so the cost grows with the siblings
    // after it.
    int32_t index = prev ? prev->Index + 1 : 0;
    for (LinkNode* n = node; n; n = n->Next)
        n->Index = index++;
    return node;
}

void LinkTreeClass::AddToCounts(LinkNode* from, int32_t delta) {
    // Adds delta to from and to each of its ancestors up to the root.
    for (LinkNode* n = from; n; n = n->Parent)
        n->DescendantCount += delta;
}

LinkNode* LinkTreeClass::AddChild(LinkNode* parent, void* item) {
    ForgetChildIndex();
    parent = OrRoot(parent);
    LinkNode* node = Link(parent, parent->LastChild, item);
    AddToCounts(parent, 1);
    return node;
}

LinkNode* LinkTreeClass::AddSibling(LinkNode* node, void* item) {
    // The root has no siblings, so nothing is added beside it.
    if (node == nullptr || node->Parent == nullptr)
        return nullptr;
    ForgetChildIndex();
    LinkNode* added = Link(node->Parent, node, item);
    AddToCounts(node->Parent, 1);
    return added;
}

LinkNode* LinkTreeClass::InsertNode(LinkNode* reference, void* item, InsertMode mode) {
    if (reference == nullptr)
        return nullptr;
    LinkNode* parent = reference;
    LinkNode* prev = nullptr;
    switch (mode) {
    case InsertMode::LastChild:
        prev = reference->LastChild;
        break;
    case InsertMode::FirstChild:
        prev = nullptr;
        break;
    case InsertMode::Before:
        // The new node takes the reference's place, right after its previous sibling.
        parent = reference->Parent;
        prev = reference->Prev;
        break;
    case InsertMode::After:
        parent = reference->Parent;
        prev = reference;
        break;
    default:
        return nullptr;
    }
    // Before/after the root has no place in the tree: nothing is inserted.
    if (parent == nullptr)
        return nullptr;
    ForgetChildIndex();
    LinkNode* node = Link(parent, prev, item);
    AddToCounts(parent, 1);
    return node;
}

void LinkTreeClass::DeleteNode(LinkNode* node, bool release) {
    // The root lives as long as the tree.
    if (node == nullptr || node->Parent == nullptr)
        return;
    ForgetChildIndex();
    LinkNode* parent = node->Parent;
    // Only the siblings after the node move up.
    int32_t index = node->Index;
    // Each later sibling takes an index one lower, starting from the removed node's own.
    for (LinkNode* n = node->Next; n; n = n->Next)
        n->Index = index++;
    if (node->Prev)
        node->Prev->Next = node->Next;
    else
        parent->FirstChild = node->Next;
    if (node->Next)
        node->Next->Prev = node->Prev;
    else
        parent->LastChild = node->Prev;
    --parent->ChildCount;
    // The parent and every ancestor lose the node and all its descendants: removing a leaf
    // subtracts 1, and removing a node with 3 descendants subtracts 4.
    AddToCounts(parent, -(node->DescendantCount + 1));
    // The node is unlinked first, so FreeSubtree touches nothing outside the subtree.
    node->Parent = node->Prev = node->Next = nullptr;
    FreeSubtree(node, release);
}

void LinkTreeClass::FreeSubtree(LinkNode* node, bool release) {
    PostOrder(node, [&](LinkNode* current) {
        if (release && current->Data)
            FreeData(current, current->Data);
        // Detach before freeing so a parent freed later has no dangling child.
        if (current->Parent && current != node)
            current->Parent->FirstChild = current->Next;
        std::unique_ptr<LinkNode> freed(current);
    });
    // Once the whole tree is freed, no root is left.
    if (node == root_)
        root_ = nullptr;
}

void LinkTreeClass::DeleteChildren(LinkNode* node, bool release) {
    node = OrRoot(node);
    if (node->FirstChild == nullptr)
        return;
    ForgetChildIndex();
    // All children go at once: deleting them one by one would renumber the
    // remaining siblings each time, quadratic in their number.
    LinkNode* child = node->FirstChild;
    // The node and its ancestors lose all of the node's descendants in one pass.
    AddToCounts(node, -node->DescendantCount);
    node->FirstChild = node->LastChild = nullptr;
    node->ChildCount = 0;
    while (child) {
        LinkNode* next = child->Next;
        // Each child is unlinked, so FreeSubtree frees it as a free-standing subtree.
        child->Parent = child->Prev = child->Next = nullptr;
        FreeSubtree(child, release);
        child = next;
    }
}

LinkNode* LinkTreeClass::ChildAt(const LinkNode* parent, int32_t index) const {
    parent = parent ? parent : root_;
    if (parent == nullptr || index < 0 || index >= parent->ChildCount)
        return nullptr;
    // The first lookup under a parent copies its children into the cache, and later lookups index
    // that list in constant time. The methods that link or unlink nodes clear the whole cache
    // first, so a list never outlives the links it copied.
    auto [entry, added] = childIndex_.try_emplace(parent);
    std::vector<LinkNode*>& children = entry->second;
    if (added) {
        children.reserve(static_cast<size_t>(parent->ChildCount));
        for (LinkNode* child = parent->FirstChild; child; child = child->Next)
            children.push_back(child);
    }
    return static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)]
                                                        : nullptr;
}

void LinkTreeClass::ForgetChildIndex() {
    if (!childIndex_.empty())
        childIndex_.clear();
}

// Climbs from node to the first node, itself or an ancestor below stop, that has a next sibling,
// then descends first children to a leaf. With A (child A1) and B under the root, NextLeaf(A1)
// climbs to A and returns B.
LinkNode* LinkTreeClass::NextLeaf(LinkNode* node, LinkNode* stop) const {
    stop = OrRoot(stop);
    if (node == nullptr || node == stop)
        return nullptr;
    for (LinkNode* current = node; current;) {
        if (current->Next) {
            LinkNode* leaf = current->Next;
            while (leaf->FirstChild)
                leaf = leaf->FirstChild;
            return leaf;
        }
        current = current->Parent;
        if (current == nullptr || current == stop)
            return nullptr;
    }
    return nullptr;
}

// Mirrors NextLeaf: climbs to a previous sibling, then descends last children.
LinkNode* LinkTreeClass::PrevLeaf(LinkNode* node, LinkNode* stop) const {
    stop = OrRoot(stop);
    for (LinkNode* current = node; current;) {
        if (current->Prev) {
            LinkNode* leaf = current->Prev;
            while (leaf->LastChild)
                leaf = leaf->LastChild;
            return leaf;
        }
        current = current->Parent;
        if (current == nullptr || current == stop)
            return nullptr;
    }
    return nullptr;
}

// Writes a begin marker and the first child's item, then a marker before each further item: child
// to go down, sibling to go across, up to climb, and end once back at start. Children A (with
// child A1) and B give begin, A, child, A1, up, sibling, B, up, end. Start itself is never
// written, and a start without children writes nothing.
void LinkTreeClass::SaveToStream(StreamClass& stream, LinkNode* start) {
    start = OrRoot(start);
    if (start->FirstChild == nullptr)
        return;
    stream.WriteByte(kBegin);
    LinkNode* current = start->FirstChild;
    while (true) {
        SaveItem(stream, current->Data);
        while (current->FirstChild) {
            stream.WriteByte(kChild);
            current = current->FirstChild;
            SaveItem(stream, current->Data);
        }
        if (current->Next) {
            stream.WriteByte(kSibling);
            current = current->Next;
            continue;
        }
        while (true) {
            stream.WriteByte(kUp);
            current = current->Parent;
            if (current == start) {
                stream.WriteByte(kEnd);
                return;
            }
            if (current->Next) {
                stream.WriteByte(kSibling);
                current = current->Next;
                break;
            }
        }
    }
}

// Loaded nodes go after start's existing children. A stream whose first byte is not the begin
// marker is read no further.
void LinkTreeClass::LoadFromStream(StreamClass& stream, LinkNode* start) {
    start = OrRoot(start);
    if (stream.ReadByte() != kBegin)
        return;
    ForgetChildIndex();
    // Nodes are linked without touching the counts; the counts of the loaded
    // subtree are summed once at the end, so a deep file loads in linear time.
    LinkNode* firstLoaded = Link(start, start->LastChild, LoadItem(stream));
    try {
        LoadMoves(stream, start, firstLoaded);
    } catch (...) {
        // A failing LoadItem keeps what was loaded so far, with true counts.
        RecountLoaded(start, firstLoaded);
        throw;
    }
    RecountLoaded(start, firstLoaded);
}

void LinkTreeClass::LoadMoves(StreamClass& stream, LinkNode* start, LinkNode* current) {
    while (true) {
        const uint8_t marker = stream.ReadByte();
        // The load stops at the end marker or at the end of the stream.
        if (stream.AtEnd() || marker == kEnd)
            break;
        if (marker == kChild) {
            void* item = LoadItem(stream);
            current = Link(current, current->LastChild, item);
        } else if (marker == kSibling) {
            // A sibling of the start node would leave the loaded subtree.
            if (current == start)
                break;
            void* item = LoadItem(stream);
            current = Link(current->Parent, current, item);
        } else if (marker == kUp) {
            // The up before the end marker brings current back to start; one more up would leave
            // the loaded subtree.
            if (current == start)
                break;
            current = current->Parent;
        }
    }
}

void LinkTreeClass::RecountLoaded(LinkNode* start, LinkNode* firstLoaded) {
    // Recompute DescendantCount of the loaded nodes bottom-up.
    int32_t added = 0;
    // The loaded top-level nodes are start's last children from firstLoaded onward, and each is
    // summed once.
    for (LinkNode* top = firstLoaded; top; top = top->Next) {
        PostOrder(top, [](LinkNode* n) {
            n->DescendantCount = 0;
            for (LinkNode* c = n->FirstChild; c; c = c->Next)
                n->DescendantCount += c->DescendantCount + 1;
        });
        added += top->DescendantCount + 1;
    }
    // Start and its ancestors gain each loaded node once.
    AddToCounts(start, added);
}

int32_t LinkTreeClass::SubtreeDepth(const LinkNode* top) {
    int32_t deepest = 0;
    WalkSubtree(top, [&deepest](const LinkNode*, int32_t depth) {
        deepest = std::max(deepest, depth);
        return true;
    });
    return deepest;
}

void LinkTreeClass::Walk(LinkNode* node) {
    // Visit sees the children before their parent.
    if (node != nullptr)
        PostOrder(node, [this](LinkNode* current) { Visit(current, current->Data); });
}

} // namespace vorel
