#include "review/SentenceLocator.h"

#include "lesson/InfoListClass1.h"

#include <cstdlib>
#include <functional>
#include <string_view>

namespace vorel {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What identifies a sentence by its words: the foreign text, or the
// description of a sentence without one.
std::string_view Words(const InfoRec1& record) {
    const std::string_view foreign = Trimmed(record.ForeignText);
    return foreign.empty() ? Trimmed(record.Description) : foreign;
}

std::string_view Words(const SentenceRef& sentence) {
    const std::string_view foreign = Trimmed(sentence.ForeignText);
    return foreign.empty() ? Trimmed(sentence.Description) : foreign;
}

void Walk(const LinkNode* parent, const std::function<void(LinkNode*)>& visit) {
    for (LinkNode* node = parent->FirstChild; node; node = node->Next) {
        visit(node);
        Walk(node, visit);
    }
}

} // namespace

SentenceRef SentenceLocator::RefOf(const InfoListClass1& tree, const LinkNode* node) {
    SentenceRef ref;
    for (const LinkNode* n = node; n && n != tree.Root(); n = n->Parent) {
        int32_t index = 0;
        for (const LinkNode* before = n->Prev; before; before = before->Prev)
            ++index;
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
        node = node ? node->FirstChild : nullptr;
        for (int32_t i = 0; node && i < index; ++i)
            node = node->Next;
        if (!node || index < 0)
            return nullptr;
    }
    return node == tree.Root() ? nullptr : node;
}

LinkNode* SentenceLocator::Find(const InfoListClass1& tree, const SentenceRef& sentence) {
    const std::string_view words = Words(sentence);
    LinkNode* atPlace = At(tree, sentence.Position);
    if (atPlace && !words.empty() && Words(*InfoListClass1::Record(atPlace)) == words)
        return atPlace;
    LinkNode* byText = nullptr;
    int64_t byTextDistance = 0;
    LinkNode* byTime = nullptr;
    Walk(tree.Root(), [&](LinkNode* node) {
        const InfoRec1& record = *InfoListClass1::Record(node);
        if (!words.empty() && Words(record) == words) {
            const int64_t distance = std::llabs(record.StartPos - sentence.StartPos);
            if (!byText || distance < byTextDistance) {
                byText = node;
                byTextDistance = distance;
            }
        }
        // The innermost paragraph at the same times: the sentence, not its section.
        if (record.StartPos == sentence.StartPos && record.EndPos == sentence.EndPos &&
            sentence.EndPos > sentence.StartPos)
            byTime = node;
    });
    return byText ? byText : byTime;
}

} // namespace vorel
