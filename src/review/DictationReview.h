#pragma once

#include "dictation/DictationSessionClass.h"
#include "review/ReviewEntry.h"

#include <span>

namespace vorel {

class InfoListClass1;
class ReviewQueue;

// A saved dictation's answers as review events: each missed sentence is
// queued, each queued one that is due is graded by its score.
class DictationReview {
public:
    struct Outcome {
        int32_t Added = 0;
        int32_t Graded = 0;
    };
    static Outcome Apply(ReviewQueue& queue, const InfoListClass1& tree, const LessonRef& lesson,
                         std::span<const AnsweredSentence> answered);
};

} // namespace vorel
