#pragma once

#include "lesson/InfoListClass1.h"

#include <string_view>

namespace vorel::test {

// The first paragraph below under (depth first) with this description.
inline LinkNode* FindParagraph(const LinkNode* under, std::string_view description) {
    for (LinkNode* n = under->FirstChild; n; n = n->Next) {
        if (InfoListClass1::Record(n)->Description == description)
            return n;
        if (LinkNode* found = FindParagraph(n, description))
            return found;
    }
    return nullptr;
}

} // namespace vorel::test
