#include "lesson/ParagraphPresets.h"

#include "foundation/Exception.h"
#include "foundation/LinkTreeClass.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoRec1.h"

#include <algorithm>
#include <limits>

namespace vorel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string ParagraphPresets::NumberedSuccessor(std::string_view description) {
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
    // The successor of the largest 32-bit number is written out in full
    // rather than wrapping to a negative one.
    return std::string(description.begin(), first) + std::to_string(number + 1);
}

ParagraphPreset ParagraphPresets::For(NewParagraphMode mode, const InfoRec1* reference,
                                      int64_t duration) {
    ParagraphPreset preset;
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
    preset.Start = reference->EndPos;
    preset.End = reference->EndPos + length;
    preset.Description = NumberedSuccessor(reference->Description);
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
