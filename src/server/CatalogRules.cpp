/*
 * Loads catalogs through TreeCheck and decides whether an upload may replace the stored one.
 * LoadUpload loads the upload into a BoundedCatalog, which throws once its entry count runs out,
 * and maps the load result and any overflow to a verdict. Compare loads the stored catalog and
 * lets Match walk both trees in step, finding every stored child among the uploaded ones. Check
 * runs these two steps in order, and RefusalOf turns a verdict into the uploader's message.
 */
#include "server/CatalogRules.h"

#include "foundation/LinkTreeClass.h"
#include "server/TreeCheck.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vorel {

namespace {

using Verdict = CatalogRules::Verdict;

// Two entries match only when all four fields are equal. A node without a record matches only
// another node without one.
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
    // Accepts a node with no record, a category (id 0), or a lesson that ownsLesson confirms.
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
    // One level per pair of matched parents still open; the back of the vector is the pair being
    // scanned.
    struct Level {
        const LinkNode* expected; // the next stored child still to be found
        const LinkNode* child;    // the next uploaded child to look at
    };
    // Starts with the children of both roots; the roots themselves are never compared.
    std::vector<Level> levels{{storedRoot->FirstChild, uploadedRoot->FirstChild}};
    int64_t added = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        // The uploaded children have run out while a stored child is still expected, so that
        // stored entry was removed, changed or moved.
        if (level.child == nullptr) {
            if (level.expected)
                return Verdict::ChangesEntries;
            levels.pop_back();
            continue;
        }
        const LinkNode* child = level.child;
        level.child = child->Next;
        // Greedy matching: the first uploaded child equal to the next expected one takes it. For
        // example, with stored A,B and uploaded A,X,B, A matches, X is counted as added, and B
        // matches.
        if (level.expected && SameEntry(level.expected, child)) {
            const LinkNode* stored = level.expected;
            level.expected = stored->Next;
            levels.push_back({stored->FirstChild, child->FirstChild});
            continue;
        }
        // An unmatched child counts as a whole subtree and is not descended for matching. For
        // example, a new category holding 3 lessons adds 4.
        added += child->DescendantCount + 1;
        // The test is strictly greater, so exactly maxAdded new entries pass.
        if (added > maxAdded)
            return Verdict::TooManyAdded;
        if (!AddedSubtreeAllowed(child, ownsLesson))
            return Verdict::ForeignLesson;
    }
    return Verdict::Accepted;
}

// A catalog that stops loading past a number of entries, so that a small
// file of a million empty entries costs no more than the limit.
class BoundedCatalog : public DirListClass1 {
public:
    explicit BoundedCatalog(int64_t maxEntries) : left_(maxEntries) {}

    // Decrements before each item: with maxEntries 2, the third LoadItem throws. The flag lets
    // LoadUpload tell this stop apart from a malformed file.
    void* LoadItem(StreamClass& stream) override {
        if (--left_ < 0) {
            overflowed_ = true;
            throw std::length_error("too many catalog entries");
        }
        return DirListClass1::LoadItem(stream);
    }
    bool Overflowed() const { return overflowed_; }

private:
    int64_t left_;
    bool overflowed_ = false;
};

// Complete becomes Accepted and TooDeep stays TooDeep; Malformed and any other value become
// Malformed.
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

// Loads into an unbounded catalog, with no entry limit.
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
    const Upload upload = LoadUpload(uploaded, admin, limits);
    if (upload.verdict != Verdict::Accepted)
        return upload.verdict;
    return Compare(stored, *upload.tree, admin, ownsLesson, limits);
}

CatalogRules::Upload CatalogRules::LoadUpload(std::string_view uploaded, bool admin,
                                              const Limits& limits) {
    Upload upload;
    // The byte limit applies only to plain users; administrators also get an effectively unlimited
    // entry count.
    if (!admin && uploaded.size() > limits.maxBytes) {
        upload.verdict = Verdict::TooLarge;
        return upload;
    }
    auto tree = std::make_unique<BoundedCatalog>(admin ? INT64_MAX : limits.maxEntries);
    upload.verdict = FromLoad(TreeCheck::Load(*tree, uploaded));
    // What was loaded before the bound stays: deep enough, it tells why.
    if (tree->Overflowed())
        upload.verdict = LinkTreeClass::SubtreeDepth(tree->Root()) > TreeCheck::kMaxDepth
                             ? Verdict::TooDeep
                             : Verdict::TooLarge;
    else if (upload.verdict == Verdict::Accepted)
        upload.tree = std::move(tree);
    return upload;
}

CatalogRules::Verdict CatalogRules::Compare(std::string_view stored, const DirListClass1& next,
                                            bool admin,
                                            const std::function<bool(int32_t)>& ownsLesson,
                                            const Limits& limits) {
    // Administrators skip the comparison entirely, even when the stored catalog would not load.
    if (admin)
        return Verdict::Accepted;
    DirListClass1 current;
    // A stored catalog saved before the depth limit is matched all the same.
    if (FromLoad(TreeCheck::Load(current, stored)) == Verdict::Malformed)
        return Verdict::StoredDamaged;
    return Match(current.Root(), next.Root(), ownsLesson, limits.maxAddedEntries);
}

// For example, kind "目录" gives "目录层次太深，最多" followed by kMaxDepth and "层".
std::string CatalogRules::TooDeepWord(std::string_view kind) {
    return std::string(kind) + "层次太深，最多" + std::to_string(TreeCheck::kMaxDepth) + "层";
}

// noRight is true only for ChangesEntries and ForeignLesson. Accepted gives an empty Refusal.
CatalogRules::Refusal CatalogRules::RefusalOf(Verdict verdict, const Limits& limits) {
    switch (verdict) {
    case Verdict::Accepted:
        break;
    case Verdict::Malformed:
        return {false, "目录文件格式错误"};
    case Verdict::TooDeep:
        return {false, TooDeepWord("目录")};
    case Verdict::StoredDamaged:
        return {false, "服务器上的目录已损坏，只有管理员可以替换"};
    case Verdict::ChangesEntries:
        return {true, "只能添加目录项，不能修改或删除已有的目录项"};
    case Verdict::ForeignLesson:
        return {true, "目录中含有不属于你的课文"};
    case Verdict::TooManyAdded:
        return {false,
                "一次最多添加" + std::to_string(limits.maxAddedEntries) + "个目录项，请分批上载"};
    case Verdict::TooLarge:
        // maxBytes is shown in whole MiB: 4u << 20 shows as 4MB.
        return {false, "目录已满（最多" + std::to_string(limits.maxEntries) + "个目录项、" +
                           std::to_string(limits.maxBytes >> 20) + "MB），请联系管理员"};
    }
    return {};
}

} // namespace vorel
