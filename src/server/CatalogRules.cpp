#include "server/CatalogRules.h"

#include "foundation/MemoryStreamClass.h"
#include "lesson/DirListClass1.h"
#include "server/TreeCheck.h"

namespace vorel {

namespace {

bool SameEntry(const LinkNode* a, const LinkNode* b) {
    const DirRec1* x = DirListClass1::Record(a);
    const DirRec1* y = DirListClass1::Record(b);
    if (x == nullptr || y == nullptr)
        return x == y;
    return x->Name == y->Name && x->Description == y->Description && x->Id == y->Id &&
           x->Extra == y->Extra;
}

// Every entry of an added subtree must be a category or the uploader's lesson.
bool AddedSubtreeAllowed(const LinkNode* node, const std::function<bool(int32_t)>& ownsLesson) {
    const DirRec1* record = DirListClass1::Record(node);
    if (record && record->Id != 0 && !ownsLesson(record->Id))
        return false;
    for (const LinkNode* child = node->FirstChild; child; child = child->Next)
        if (!AddedSubtreeAllowed(child, ownsLesson))
            return false;
    return true;
}

// The stored children of oldParent appear, in order and unchanged, among the
// children of newParent; the others are additions.
CatalogRules::Verdict Match(const LinkNode* oldParent, const LinkNode* newParent,
                            const std::function<bool(int32_t)>& ownsLesson) {
    const LinkNode* expected = oldParent->FirstChild;
    for (const LinkNode* child = newParent->FirstChild; child; child = child->Next) {
        if (expected && SameEntry(expected, child)) {
            const auto verdict = Match(expected, child, ownsLesson);
            if (verdict != CatalogRules::Verdict::Accepted)
                return verdict;
            expected = expected->Next;
        } else if (!AddedSubtreeAllowed(child, ownsLesson)) {
            return CatalogRules::Verdict::ForeignLesson;
        }
    }
    return expected ? CatalogRules::Verdict::ChangesEntries : CatalogRules::Verdict::Accepted;
}

} // namespace

bool CatalogRules::IsComplete(std::string_view bytes) {
    DirListClass1 tree;
    return TreeCheck::LoadExactly(tree, bytes);
}

CatalogRules::Verdict CatalogRules::Check(std::string_view stored, std::string_view uploaded,
                                          bool admin,
                                          const std::function<bool(int32_t)>& ownsLesson) {
    DirListClass1 next;
    if (!TreeCheck::LoadExactly(next, uploaded))
        return Verdict::Malformed;
    if (admin)
        return Verdict::Accepted;
    DirListClass1 current;
    if (!TreeCheck::LoadExactly(current, stored))
        return Verdict::ChangesEntries; // a damaged stored catalog only an administrator replaces
    return Match(current.Root(), next.Root(), ownsLesson);
}

} // namespace vorel
