#pragma once

#include "review/ReviewEntry.h"

namespace vorel {

class InfoListClass1;
struct LinkNode;

// Finds a queued sentence in a lesson's paragraph tree, which may have been
// edited since: at its place with the same text, else elsewhere with the same
// text (the one nearest its old time), else at the same times (a corrected
// text). Null when it is gone.
class SentenceLocator {
public:
    static SentenceRef RefOf(const InfoListClass1& tree, const LinkNode* node);
    static LinkNode* Find(const InfoListClass1& tree, const SentenceRef& sentence);
    // The node at the child indexes, or null.
    static LinkNode* At(const InfoListClass1& tree, const std::vector<int32_t>& position);
};

} // namespace vorel
