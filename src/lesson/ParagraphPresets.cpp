#include "lesson/ParagraphPresets.h"

#include "foundation/Exception.h"
#include "foundation/LinkTreeClass.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/InfoRec1.h"

#include <algorithm>
#include <limits>

namespace vorel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The description with its first number changed by step and what follows
// it dropped; see NumberedSuccessor.
std::string Renumbered(std::string_view description, int step) {
    const auto first = std::find_if(description.begin(), description.end(), IsDigit);
    if (first == description.begin())
        return {};
    if (first == description.end())
        return std::string(description);
    const auto last = std::find_if_not(first, description.end(), IsDigit);
    const std::string_view digits(&*first, static_cast<size_t>(last - first));

    int64_t number = 0;
    for (const char c : digits) {
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int32_t>::max())
            throw Exception(Local("\"") + std::string(digits) + Local("\"无效整数"));
    }
    const std::string prefix(description.begin(), first);
    // The successor of the largest 32-bit number is written out in full
    // rather than wrapping to a negative one; 0 has no predecessor.
    if (number + step < 0)
        return prefix;
    return prefix + std::to_string(number + step);
}

} // namespace

std::string ParagraphPresets::NumberedSuccessor(std::string_view description) {
    return Renumbered(description, 1);
}

std::string ParagraphPresets::NumberedPredecessor(std::string_view description) {
    return Renumbered(description, -1);
}

ParagraphPreset ParagraphPresets::For(NewParagraphMode mode, const LinkNode* referenceNode,
                                      int64_t duration) {
    ParagraphPreset preset;
    const InfoRec1* reference = InfoListClass1::Record(referenceNode);
    if (mode == NewParagraphMode::Child) {
        if (reference) {
            preset.Start = reference->StartPos;
            preset.End = reference->StartPos + kChildLength;
        } else {
            preset.End = duration;
        }
        return preset;
    }
    if (!reference)
        return preset;
    // The full 64-bit length: a long section keeps its length, a reversed
    // one gives an empty preset rather than a huge one.
    const int64_t length = std::max<int64_t>(reference->EndPos - reference->StartPos, 0);
    if (mode == NewParagraphMode::After) {
        preset.Start = reference->EndPos;
        preset.End = reference->EndPos + length;
        preset.Description = NumberedSuccessor(reference->Description);
        return preset;
    }
    // Ending where the reference starts keeps the reference's own bounds
    // when the neighbours are made contiguous.
    int64_t earliest = 0;
    if (const InfoRec1* previous = InfoListClass1::Record(referenceNode->Prev))
        earliest = std::max(earliest, previous->EndPos);
    if (const InfoRec1* parent = InfoListClass1::Record(referenceNode->Parent))
        earliest = std::max(earliest, parent->StartPos);
    preset.End = std::max<int64_t>(reference->StartPos, 0);
    preset.Start = std::min(std::max(reference->StartPos - length, earliest), preset.End);
    preset.Description = NumberedPredecessor(reference->Description);
    return preset;
}

LinkNode* ParagraphPresets::FocusAfterDelete(const LinkNode* node) {
    if (!node)
        return nullptr;
    if (node->Next)
        return node->Next;
    if (node->Prev)
        return node->Prev;
    LinkNode* parent = node->Parent;
    return parent && parent->Parent ? parent : nullptr;
}

} // namespace vorel
