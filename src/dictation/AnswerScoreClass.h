#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

enum class WordMark : uint8_t { Right, Wrong, Missed, Extra };

// One step of the word alignment of an answer against its foreign text. The
// ranges are byte ranges of the local texts; a missed word has no answer
// range and an extra word no foreign range (start -1).
struct ScoredWordRec {
    WordMark Mark = WordMark::Right;
    int32_t ForeignStart = -1;
    int32_t ForeignLength = 0;
    int32_t AnswerStart = -1;
    int32_t AnswerLength = 0;
};

// A run of the answer as the viewer shows it: the typed text between words
// (Plain), the typed words with their marks, and the missed words of the
// foreign text where they belong.
struct AnswerPieceRec {
    WordMark Mark = WordMark::Right;
    bool Plain = false;
    std::string Text;
};

struct AnswerScoreRec {
    std::vector<ScoredWordRec> Words;
    int32_t ForeignWords = 0;
    int32_t Right = 0;
    int32_t Wrong = 0;
    int32_t Missed = 0;
    int32_t Extra = 0;
};

// Compares what the user typed with the foreign text word by word, for any
// language: words are found with the Unicode word rules; case, accents,
// width and punctuation inside words do not count. Chinese and Japanese
// characters count one by one, since a wrong answer seldom splits into the
// same words as the original.
class AnswerScoreClass {
public:
    // Longer texts than this many word pairs (after their common start and
    // end) are not aligned: the differing middle counts as missed and extra.
    static constexpr int64_t kMaxCells = 4'000'000;

    // Both texts are local (GB18030) bytes.
    static AnswerScoreRec Compare(std::string_view foreignText, std::string_view answer);
    // The answer cut into pieces for display, with the missed words in place.
    static std::vector<AnswerPieceRec> Pieces(std::string_view foreignText, std::string_view answer,
                                              const AnswerScoreRec& score);
    // Share of the foreign words heard right, rounded down, in percent; -1
    // when there is no foreign word.
    static int32_t Percent(int32_t right, int32_t foreignWords);
};

} // namespace vorel
