/*
 * Turns a saved dictation's answers into review queue changes. Each answer's sentence is located
 * in the lesson tree as a SentenceRef, then scored in the queue, and the Added and Graded results
 * are counted in the returned Outcome.
 */
#include "review/DictationReview.h"

#include "review/ReviewQueue.h"
#include "review/SentenceLocator.h"

namespace vorel {

DictationReview::Outcome DictationReview::Apply(ReviewQueue& queue, const InfoListClass1& tree,
                                                const LessonRef& lesson,
                                                std::span<const AnsweredSentence> answered) {
    Outcome outcome;
    for (const AnsweredSentence& answer : answered) {
        const SentenceRef sentence = SentenceLocator::RefOf(tree, answer.Sentence);
        // Any other Change the queue reports is left out of both counts. For three answers
        // returning Added, Graded and something else, the result is Added 1, Graded 1.
        switch (queue.DictationScored(lesson, sentence, answer.Percent)) {
        case ReviewQueue::Change::Added:
            ++outcome.Added;
            break;
        case ReviewQueue::Change::Graded:
            ++outcome.Graded;
            break;
        default:
            break;
        }
    }
    return outcome;
}

} // namespace vorel
