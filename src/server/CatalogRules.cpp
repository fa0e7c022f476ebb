#include "server/CatalogRules.h"

#include "lesson/DirListClass1.h"
#include "server/TreeCheck.h"

#include <vector>

namespace vorel {

namespace {

using Verdict = CatalogRules::Verdict;

bool SameEntry(const LinkNode* a, const LinkNode* b) {
    const DirRec1* x = DirListClass1::Record(a);
    const DirRec1* y = DirListClass1::Record(b);
    if (x == nullptr || y == nullptr)
        return x == y;
    return x->Name == y->Name && x->Description == y->Description && x->Id == y->Id &&
           x->Extra == y->Extra;
}

// Every entry of an added subtree must be a category or the uploader's
// lesson.
bool AddedSubtreeAllowed(const LinkNode* top, const std::function<bool(int32_t)>& ownsLesson) {
    return LinkTreeClass::WalkSubtree(top, [&](const LinkNode* node, int32_t) {
        const DirRec1* record = DirListClass1::Record(node);
        return !record || record->Id == 0 || ownsLesson(record->Id);
    });
}

// The stored children of each stored node appear, in order and unchanged,
// among the children of its uploaded counterpart; the others are additions.
// Matched pairs are followed depth first with a stack of our own.
Verdict Match(const LinkNode* storedRoot, const LinkNode* uploadedRoot,
              const std::function<bool(int32_t)>& ownsLesson, int64_t maxAdded) {
    struct Level {
        const LinkNode* expected; // the next stored child still to be found
        const LinkNode* child;    // the next uploaded child to look at
    };
    std::vector<Level> levels{{storedRoot->FirstChild, uploadedRoot->FirstChild}};
    int64_t added = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.child == nullptr) {
            if (level.expected)
                return Verdict::ChangesEntries;
            levels.pop_back();
            continue;
        }
        const LinkNode* child = level.child;
        level.child = child->Next;
        if (level.expected && SameEntry(level.expected, child)) {
            const LinkNode* stored = level.expected;
            level.expected = stored->Next;
            levels.push_back({stored->FirstChild, child->FirstChild});
            continue;
        }
        added += child->DescendantCount + 1;
        if (added > maxAdded)
            return Verdict::TooManyAdded;
        if (!AddedSubtreeAllowed(child, ownsLesson))
            return Verdict::ForeignLesson;
    }
    return Verdict::Accepted;
}

Verdict FromLoad(TreeCheck::Result result) {
    switch (result) {
    case TreeCheck::Result::Complete:
        return Verdict::Accepted;
    case TreeCheck::Result::TooDeep:
        return Verdict::TooDeep;
    case TreeCheck::Result::Malformed:
        break;
    }
    return Verdict::Malformed;
}

} // namespace

bool CatalogRules::IsComplete(std::string_view bytes) {
    DirListClass1 tree;
    return TreeCheck::Load(tree, bytes) == TreeCheck::Result::Complete;
}

CatalogRules::Verdict CatalogRules::Check(std::string_view stored, std::string_view uploaded,
                                          bool admin,
                                          const std::function<bool(int32_t)>& ownsLesson) {
    return Check(stored, uploaded, admin, ownsLesson, Limits{});
}

CatalogRules::Verdict CatalogRules::Check(std::string_view stored, std::string_view uploaded,
                                          bool admin,
                                          const std::function<bool(int32_t)>& ownsLesson,
                                          const Limits& limits) {
    DirListClass1 next;
    if (const Verdict loaded = FromLoad(TreeCheck::Load(next, uploaded));
        loaded != Verdict::Accepted || admin)
        return loaded;
    if (uploaded.size() > limits.maxBytes || next.Root()->DescendantCount > limits.maxEntries)
        return Verdict::TooLarge;
    DirListClass1 current;
    // A stored catalog saved before the depth limit is matched all the same.
    if (FromLoad(TreeCheck::Load(current, stored)) == Verdict::Malformed)
        return Verdict::StoredDamaged;
    return Match(current.Root(), next.Root(), ownsLesson, limits.maxAddedEntries);
}

} // namespace vorel
