/*
 * Scores a typed answer against its foreign text. Both GB18030 byte strings are decoded to UTF-16
 * and split by the ICU word rules into Words, each carrying a byte range in the local text and a
 * normalised comparison key. Compare marks the common start and end as right, aligns the differing
 * middle by least edits, then counts the marks. Pieces walks those marks again to cut the answer
 * into display runs, with the missed foreign words inserted in place. Percent turns the count of
 * right words into a share. The ICU converter, break iterator and normaliser are built once per
 * thread through Breaker.
 */
#include "dictation/AnswerScoreClass.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vorel {

namespace {

// Start and Length are a byte range in the local text; Key is the normalised form that the
// alignment compares.
struct Word {
    int32_t Start = 0;
    int32_t Length = 0;
    icu::UnicodeString Key;
};

struct Text16 {
    icu::UnicodeString Units;
    // Byte offset in the local text of every UTF-16 unit.
    std::vector<int32_t> Offsets;
};

// Owns an ICU converter handle that is closed in the destructor, which is why copying is deleted.
// Construction throws when ICU has no GB18030 converter.
class Gb18030 {
public:
    Gb18030() {
        UErrorCode error = U_ZERO_ERROR;
        converter_ = ucnv_open("gb18030", &error);
        if (U_FAILURE(error))
            throw std::runtime_error("ICU has no GB18030 converter");
    }
    ~Gb18030() { ucnv_close(converter_); }
    Gb18030(const Gb18030&) = delete;
    Gb18030& operator=(const Gb18030&) = delete;

    Text16 Decode(std::string_view local) {
        Text16 text;
        // A byte never becomes more than one UTF-16 unit: four-byte sequences
        // give at most a surrogate pair.
        const size_t capacity = local.size() + 1;
        std::vector<UChar> units(capacity);
        text.Offsets.resize(capacity);
        // The converter is reused by every decode on this thread, so state left over from the
        // previous text is cleared first.
        ucnv_reset(converter_);
        UChar* target = units.data();
        const char* source = local.data();
        UErrorCode error = U_ZERO_ERROR;
        // Flush is true because the whole text is given in one call. ICU writes into Offsets, for
        // each output unit, the byte index in local that the unit came from.
        ucnv_toUnicode(converter_, &target, units.data() + capacity, &source,
                       local.data() + local.size(), text.Offsets.data(), true, &error);
        const auto count = static_cast<int32_t>(target - units.data());
        // On a conversion error Units stays empty, so Words finds no words in this text.
        if (U_FAILURE(error))
            return text;
        text.Units = icu::UnicodeString(units.data(), count);
        // Trimmed so that Offsets[i] belongs to unit i.
        text.Offsets.resize(static_cast<size_t>(count));
        return text;
    }

private:
    UConverter* converter_ = nullptr;
};

class WordBreaker {
public:
    WordBreaker() {
        UErrorCode error = U_ZERO_ERROR;
        // Root-locale word rules, so the same rules apply to every language. The same error code
        // feeds the NFKD lookup below, and a failure in either one trips the check.
        breaker_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), error));
        normalizer_ = icu::Normalizer2::getNFKDInstance(error);
        if (U_FAILURE(error) || !breaker_)
            throw std::runtime_error("ICU word rules are not available");
    }

    std::vector<Word> Words(std::string_view local) {
        Text16 text = converter_.Decode(local);
        std::vector<Word> words;
        breaker_->setText(text.Units);
        int32_t start = breaker_->first();
        // Each pass covers the segment [start, end) between two consecutive boundaries, and the
        // rule status of that segment decides how it is treated.
        for (int32_t end = breaker_->next(); end != icu::BreakIterator::DONE;
             start = end, end = breaker_->next()) {
            const int32_t status = breaker_->getRuleStatus();
            // Segments below UBRK_WORD_NONE_LIMIT are spaces and punctuation and are not words.
            if (status < UBRK_WORD_NONE_LIMIT)
                continue;
            // Kana and ideographic segments are split into one word per character; every other
            // word segment stays whole.
            if (status >= UBRK_WORD_KANA && status < UBRK_WORD_IDEO_LIMIT)
                AddCharacters(text, start, end, local.size(), words);
            else
                AddWord(text, start, end, local.size(), words);
        }
        return words;
    }

private:
    void AddCharacters(const Text16& text, int32_t start, int32_t end, size_t bytes,
                       std::vector<Word>& words) {
        for (int32_t i = start; i < end;) {
            // moveIndex32 steps over a surrogate pair, so a supplementary ideograph stays one
            // word. The min keeps the last piece inside the segment.
            const int32_t next = text.Units.moveIndex32(i, 1);
            AddWord(text, i, std::min(next, end), bytes, words);
            i = next;
        }
    }

    void AddWord(const Text16& text, int32_t start, int32_t end, size_t bytes,
                 std::vector<Word>& words) {
        // A token that normalises to nothing, such as one made only of marks, is dropped and does
        // not count as a word.
        icu::UnicodeString key = Key(text.Units.tempSubStringBetween(start, end));
        if (key.isEmpty())
            return;
        const int32_t byteStart = text.Offsets[static_cast<size_t>(start)];
        // The end unit has no offset entry when the word runs to the end of the text, so the byte
        // end is the text size. For example, in "ab" the word [0,2) gets a byte end of 2.
        const int32_t byteEnd = end < text.Units.length() ? text.Offsets[static_cast<size_t>(end)]
                                                          : static_cast<int32_t>(bytes);
        words.push_back(Word{byteStart, byteEnd - byteStart, std::move(key)});
    }

    // Compatibility forms (full-width letters) and accents decomposed, case
    // folded, then marks and punctuation inside the word dropped.
    icu::UnicodeString Key(const icu::UnicodeString& token) {
        UErrorCode error = U_ZERO_ERROR;
        icu::UnicodeString decomposed = normalizer_->normalize(token, error);
        // If normalisation fails, the raw token is folded and filtered instead.
        if (U_FAILURE(error))
            decomposed = token;
        // Folding after NFKD maps a full-width "Ａ" to "a", and a decomposed "É" to "e" plus a mark
        // that the loop then drops.
        decomposed.foldCase(U_FOLD_CASE_DEFAULT);
        icu::UnicodeString key;
        for (int32_t i = 0; i < decomposed.length();) {
            const UChar32 c = decomposed.char32At(i);
            i = decomposed.moveIndex32(i, 1);
            const auto type = static_cast<UCharCategory>(u_charType(c));
            if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || u_ispunct(c))
                continue;
            key.append(c);
        }
        return key;
    }

    Gb18030 converter_;
    std::unique_ptr<icu::BreakIterator> breaker_;
    const icu::Normalizer2* normalizer_ = nullptr;
};

// One breaker per thread, built on first use. If ICU data is missing, its constructor throws and
// the exception propagates to the caller of Compare.
WordBreaker& Breaker() {
    thread_local WordBreaker breaker;
    return breaker;
}

// Traceback directions of the alignment table: Diagonal consumes one word from each text, Up one
// foreign word (missed) and Left one answer word (extra).
enum class Step : uint8_t { Diagonal, Up, Left };

// A null word leaves its range at the defaults, a start of -1 and a length of 0.
void AddStep(AnswerScoreRec& score, WordMark mark, const Word* foreign, const Word* answer) {
    ScoredWordRec word;
    word.Mark = mark;
    if (foreign) {
        word.ForeignStart = foreign->Start;
        word.ForeignLength = foreign->Length;
    }
    if (answer) {
        word.AnswerStart = answer->Start;
        word.AnswerLength = answer->Length;
    }
    score.Words.push_back(word);
}

// Least edits turning the foreign words into the answer words: a kept word is
// right, a replaced one wrong, a dropped one missed, an added one extra.
void AlignMiddle(const std::vector<Word>& f, size_t f0, size_t f1, const std::vector<Word>& a,
                 size_t a0, size_t a1, AnswerScoreRec& score) {
    const size_t n = f1 - f0;
    const size_t m = a1 - a0;
    // Beyond kMaxCells the table is not built. For example, 2000 differing words on each side need
    // 2001 × 2001 = 4,004,001 cells, so every foreign word is marked missed and then every answer
    // word extra.
    if (static_cast<int64_t>((n + 1) * (m + 1)) > AnswerScoreClass::kMaxCells) {
        for (size_t i = f0; i < f1; ++i)
            AddStep(score, WordMark::Missed, &f[i], nullptr);
        for (size_t j = a0; j < a1; ++j)
            AddStep(score, WordMark::Extra, nullptr, &a[j]);
        return;
    }
    // The full step table is kept for the traceback, but only two rows of costs are held at a
    // time.
    std::vector<Step> steps((n + 1) * (m + 1));
    std::vector<int32_t> previous(m + 1);
    std::vector<int32_t> current(m + 1);
    // Row 0: reaching j answer words from no foreign words costs j insertions.
    for (size_t j = 0; j <= m; ++j) {
        previous[j] = static_cast<int32_t>(j);
        steps[j] = Step::Left;
    }
    for (size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<int32_t>(i);
        // Column 0: i foreign words against none are i deletions.
        steps[i * (m + 1)] = Step::Up;
        for (size_t j = 1; j <= m; ++j) {
            const bool same = f[f0 + i - 1].Key == a[a0 + j - 1].Key;
            // Because the comparisons below are strict, ties keep Diagonal, and Up wins over Left
            // only when it is strictly cheaper.
            int32_t best = previous[j - 1] + (same ? 0 : 1);
            Step step = Step::Diagonal;
            if (previous[j] + 1 < best) {
                best = previous[j] + 1;
                step = Step::Up;
            }
            if (current[j - 1] + 1 < best) {
                best = current[j - 1] + 1;
                step = Step::Left;
            }
            current[j] = best;
            steps[i * (m + 1) + j] = step;
        }
        // After the swap, previous holds row i for the next pass.
        std::swap(previous, current);
    }
    AnswerScoreRec middle;
    // Traces back from the bottom-right cell, which yields the steps in reverse; they are reversed
    // when appended below.
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        const Step step = steps[i * (m + 1) + j];
        if (step == Step::Diagonal) {
            const Word& fw = f[f0 + i - 1];
            const Word& aw = a[a0 + j - 1];
            // A diagonal step between different keys is a substitution, marked Wrong.
            AddStep(middle, fw.Key == aw.Key ? WordMark::Right : WordMark::Wrong, &fw, &aw);
            --i;
            --j;
        } else if (step == Step::Up) {
            AddStep(middle, WordMark::Missed, &f[f0 + i - 1], nullptr);
            --i;
        } else {
            AddStep(middle, WordMark::Extra, nullptr, &a[a0 + j - 1]);
            --j;
        }
    }
    score.Words.insert(score.Words.end(), middle.Words.rbegin(), middle.Words.rend());
}

// No bounds check: callers pass only ranges taken from Words.
std::string_view Slice(std::string_view text, int32_t start, int32_t length) {
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// Out-of-range indices count as no space, and only an ASCII space matches.
bool SpaceAt(std::string_view text, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(text.size()) &&
           text[static_cast<size_t>(index)] == ' ';
}

// Empty runs are skipped, so gaps of zero length produce no piece.
void AddPiece(std::vector<AnswerPieceRec>& pieces, WordMark mark, bool plain,
              std::string_view text) {
    if (!text.empty())
        pieces.push_back(AnswerPieceRec{mark, plain, std::string(text)});
}

} // namespace

AnswerScoreRec AnswerScoreClass::Compare(std::string_view foreignText, std::string_view answer) {
    const std::vector<Word> f = Breaker().Words(foreignText);
    const std::vector<Word> a = Breaker().Words(answer);
    AnswerScoreRec score;
    // Trimming the common start and end shrinks the table. For example, foreign "a b c d" against
    // answer "a x d" leaves prefix 1, suffix 1 and a 2 × 1 middle.
    size_t prefix = 0;
    while (prefix < f.size() && prefix < a.size() && f[prefix].Key == a[prefix].Key)
        ++prefix;
    size_t suffix = 0;
    // The suffix is bounded by what the prefix left, so the two never overlap; for identical texts
    // the prefix takes every word and the middle is empty.
    while (suffix < f.size() - prefix && suffix < a.size() - prefix &&
           f[f.size() - 1 - suffix].Key == a[a.size() - 1 - suffix].Key)
        ++suffix;
    for (size_t i = 0; i < prefix; ++i)
        AddStep(score, WordMark::Right, &f[i], &a[i]);
    // The prefix, the middle and the suffix are appended in that order, so Words stays in text
    // order.
    AlignMiddle(f, prefix, f.size() - suffix, a, prefix, a.size() - suffix, score);
    for (size_t k = suffix; k > 0; --k)
        AddStep(score, WordMark::Right, &f[f.size() - k], &a[a.size() - k]);

    // Every foreign word ends up Right, Wrong or Missed exactly once, so those three counts sum to
    // ForeignWords.
    score.ForeignWords = static_cast<int32_t>(f.size());
    for (const ScoredWordRec& word : score.Words) {
        switch (word.Mark) {
        case WordMark::Right:
            ++score.Right;
            break;
        case WordMark::Wrong:
            ++score.Wrong;
            break;
        case WordMark::Missed:
            ++score.Missed;
            break;
        case WordMark::Extra:
            ++score.Extra;
            break;
        }
    }
    return score;
}

// Walks Words in order. The answer text between typed words is copied as plain runs, missed words
// are held until the next typed word or the end, and position marks the byte after the last answer
// word placed.
std::vector<AnswerPieceRec> AnswerScoreClass::Pieces(std::string_view foreignText,
                                                     std::string_view answer,
                                                     const AnswerScoreRec& score) {
    std::vector<AnswerPieceRec> pieces;
    std::vector<const ScoredWordRec*> missed;
    int32_t position = 0;
    // Missed words go where they were spoken, spaced as in the foreign text.
    auto flushMissed = [&](bool before) {
        for (size_t k = 0; k < missed.size(); ++k) {
            const ScoredWordRec& word = *missed[k];
            const bool spaceBefore = SpaceAt(foreignText, int64_t{word.ForeignStart} - 1);
            if (!before && spaceBefore && position > 0 && k == 0 && !SpaceAt(answer, position - 1))
                AddPiece(pieces, WordMark::Right, true, " ");
            AddPiece(pieces, WordMark::Missed, false,
                     Slice(foreignText, word.ForeignStart, word.ForeignLength));
            const bool last = k + 1 == missed.size();
            if (SpaceAt(foreignText, int64_t{word.ForeignStart} + word.ForeignLength) &&
                (before || !last))
                AddPiece(pieces, WordMark::Right, true, " ");
        }
        missed.clear();
    };
    for (const ScoredWordRec& word : score.Words) {
        if (word.Mark == WordMark::Missed) {
            missed.push_back(&word);
            continue;
        }
        AddPiece(pieces, WordMark::Right, true,
                 Slice(answer, position, word.AnswerStart - position));
        flushMissed(true);
        AddPiece(pieces, word.Mark, false, Slice(answer, word.AnswerStart, word.AnswerLength));
        position = word.AnswerStart + word.AnswerLength;
    }
    // position is moved to the answer's end, so the end-of-text flush checks the answer's last
    // byte for a space.
    AddPiece(pieces, WordMark::Right, true, answer.substr(static_cast<size_t>(position)));
    position = static_cast<int32_t>(answer.size());
    flushMissed(false);
    return pieces;
}

// The product is taken in 64 bits so that right * 100 cannot overflow; for example, 2 right of 3
// gives 66.
int32_t AnswerScoreClass::Percent(int32_t right, int32_t foreignWords) {
    if (foreignWords <= 0)
        return -1;
    return static_cast<int32_t>(int64_t{right} * 100 / foreignWords);
}

} // namespace vorel
