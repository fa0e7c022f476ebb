#pragma once

#include "lesson/InfoListClass1.h"

#include <string_view>

namespace vorel::test {

// The first paragraph below under (depth first) with this description.
inline LinkNode* FindParagraph(const LinkNode* under, std::string_view description) {
    LinkNode* found = nullptr;
    for (LinkNode* top = under->FirstChild; top && !found; top = top->Next)
        LinkTreeClass::WalkSubtree(top, [&](LinkNode* node, int32_t) {
            if (InfoListClass1::Record(node)->Description == description)
                found = node;
            return found == nullptr;
        });
    return found;
}

} // namespace vorel::test
