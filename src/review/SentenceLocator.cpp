/*
 * Turns a paragraph node into a SentenceRef and back again. RefOf records the node's child indexes
 * from the root and copies its record's times and texts. At walks those indexes back down. Find
 * tries the recorded place first, then searches the whole tree by words and then by exact times,
 * so a moved or reworded sentence can still be followed.
 */
#include "review/SentenceLocator.h"

#include "foundation/TextParsing.h"
#include "lesson/InfoListClass1.h"

#include <cstdlib>
#include <string_view>

namespace vorel {

namespace {

// What identifies a sentence by its words: the foreign text, or the
// description of a sentence without one.
std::string_view Words(const InfoRec1& record) {
    const std::string_view foreign = Trim(record.ForeignText, kBlanksAndLineEnds);
    // A sentence whose foreign text is blank is matched by its description instead; both are
    // trimmed of blanks and line ends first.
    return foreign.empty() ? Trim(record.Description, kBlanksAndLineEnds) : foreign;
}

std::string_view Words(const SentenceRef& sentence) {
    const std::string_view foreign = Trim(sentence.ForeignText, kBlanksAndLineEnds);
    return foreign.empty() ? Trim(sentence.Description, kBlanksAndLineEnds) : foreign;
}

} // namespace

SentenceRef SentenceLocator::RefOf(const InfoListClass1& tree, const LinkNode* node) {
    SentenceRef ref;
    for (const LinkNode* n = node; n && n != tree.Root(); n = n->Parent) {
        int32_t index = 0;
        // The index is the count of earlier siblings, so a third child gets 2.
        for (const LinkNode* before = n->Prev; before; before = before->Prev)
            ++index;
        // Walking upward, each index goes in front, so Position reads from the top down.
        ref.Position.insert(ref.Position.begin(), index);
    }
    if (const InfoRec1* record = InfoListClass1::Record(node)) {
        ref.StartPos = record->StartPos;
        ref.EndPos = record->EndPos;
        ref.ForeignText = record->ForeignText;
        ref.Description = record->Description;
    }
    return ref;
}

LinkNode* SentenceLocator::At(const InfoListClass1& tree, const std::vector<int32_t>& position) {
    LinkNode* node = tree.Root();
    for (const int32_t index : position) {
        // Each index steps to the first child and then along that many siblings: {1, 0} is the
        // first child of the root's second child.
        node = node ? node->FirstChild : nullptr;
        for (int32_t i = 0; node && i < index; ++i)
            node = node->Next;
        // A negative index, or one past the last sibling, yields null.
        if (!node || index < 0)
            return nullptr;
    }
    // An empty position resolves to the root, which is not a sentence, so the result is null.
    return node == tree.Root() ? nullptr : node;
}

LinkNode* SentenceLocator::Find(const InfoListClass1& tree, const SentenceRef& sentence) {
    const std::string_view words = Words(sentence);
    LinkNode* atPlace = At(tree, sentence.Position);
    // Empty words never match, so a sentence with no text can only be found by its times.
    if (atPlace && !words.empty() && Words(*InfoListClass1::Record(atPlace)) == words)
        return atPlace;
    LinkNode* byText = nullptr;
    int64_t byTextDistance = 0;
    LinkNode* byTime = nullptr;
    LinkTreeClass::WalkSubtree(tree.Root(), [&](LinkNode* node, int32_t depth) {
        // Depth 0 is the root, which has no sentence of its own.
        if (depth == 0)
            return true;
        const InfoRec1& record = *InfoListClass1::Record(node);
        if (!words.empty() && Words(record) == words) {
            const int64_t distance = std::llabs(record.StartPos - sentence.StartPos);
            // Among equal texts, the node whose start is nearest the stored start wins; on a tie
            // the first one found is kept.
            if (!byText || distance < byTextDistance) {
                byText = node;
                byTextDistance = distance;
            }
        }
        // The innermost paragraph at the same times: the sentence, not its section.
        if (record.StartPos == sentence.StartPos && record.EndPos == sentence.EndPos &&
            sentence.EndPos > sentence.StartPos)
            byTime = node;
        return true;
    });
    // A text match always beats a time match.
    return byText ? byText : byTime;
}

} // namespace vorel
