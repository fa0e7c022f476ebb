/*
 * Checks a link tree's invariants without recursion. CheckTree first lists the nodes level by
 * level, letting CheckChildren verify each node's child chain and append the children to the list.
 * It then walks the list backwards to recount DescendantCount bottom-up. Both passes are bounded
 * by the counts stored in the nodes, so a cyclic chain ends with an error instead of looping.
 */
#include "LinkTreeChecker.h"

#include <cstdint>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace vorel::test {

namespace {

// Checks the chain of node's children; appends them to order.
std::string CheckChildren(const LinkNode* node, std::vector<const LinkNode*>& order) {
    // Faults of one child are gathered together, so a child with several wrong links reports all
    // of them in one message.
    std::ostringstream error;
    const LinkNode* prev = nullptr;
    int32_t index = 0;
    for (const LinkNode* child = node->FirstChild; child != nullptr; child = child->Next) {
        if (child->Parent != node)
            error << "child " << index << " has the wrong Parent; ";
        if (child->Prev != prev)
            error << "child " << index << " has the wrong Prev; ";
        if (child->Index != index)
            error << "child " << index << " has Index " << child->Index << "; ";
        // The walk stops at the first faulty child, since its Next may lead out of this chain.
        if (!error.str().empty())
            return error.str();
        order.push_back(child);
        prev = child;
        ++index;
        // Checked on every step, so a chain that loops back ends as soon as it passes the count;
        // with ChildCount 2, a third child returns an error.
        if (index > node->ChildCount)
            return "more children than ChildCount " + std::to_string(node->ChildCount);
    }
    // After a clean walk prev is the last child, or null when there are none, and LastChild must
    // equal it.
    if (node->LastChild != prev)
        return "LastChild is not the end of the chain";
    if (node->ChildCount != index)
        return "ChildCount " + std::to_string(node->ChildCount) + " but " + std::to_string(index) +
               " children";
    return {};
}

} // namespace

std::string CheckTree(const LinkTreeClass& tree) {
    const LinkNode* root = tree.Root();
    if (root == nullptr)
        return "no root";
    if (root->Parent || root->Prev || root->Next)
        return "root has a parent or siblings";
    // Pre-order listing; ChildCount bounds each chain, DescendantCount of the
    // root bounds the whole, so a cycle ends the check.
    std::vector<const LinkNode*> order{root};
    // The list grows while it is walked: each node's children are appended behind it, so every
    // child comes after its parent.
    for (size_t i = 0; i < order.size(); ++i) {
        // A root with DescendantCount 4 allows 5 listed nodes; a sixth means a cycle or a count
        // that is too low.
        if (order.size() > static_cast<size_t>(root->DescendantCount) + 1)
            return "more nodes than the root's DescendantCount " +
                   std::to_string(root->DescendantCount);
        const std::string error = CheckChildren(order[i], order);
        if (!error.empty())
            return error;
    }
    std::unordered_map<const LinkNode*, int64_t> below;
    // Going backwards visits every child before its parent, so below[child] is already filled: in
    // A[A1,A2],B, A1 and A2 get 0, A gets 2, B gets 0 and the root gets (2+1)+(0+1)=4.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const LinkNode* node = *it;
        int64_t count = 0;
        // Each child adds itself plus everything under it.
        for (const LinkNode* child = node->FirstChild; child; child = child->Next)
            count += below[child] + 1;
        if (node->DescendantCount != count)
            return "DescendantCount " + std::to_string(node->DescendantCount) + " but " +
                   std::to_string(count) + " nodes below";
        below[node] = count;
    }
    return {};
}

} // namespace vorel::test
