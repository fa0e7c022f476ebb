/*
 * Tests how a typed answer is scored against a sentence's foreign text. A table of cases is turned
 * into local-encoded text with Local, passed to AnswerScoreClass::Compare, and checked three ways:
 * as a string of marks, as the percent from Percent, and as the answer rebuilt by Pieces with
 * missed words bracketed. Each case also checks that right, wrong and missed words add up to the
 * foreign word count. Three further tests check that word ranges are byte offsets into the local
 * strings, that bytes which are not valid text keep ranges in bounds, and that very long texts are
 * scored by their differing middle.
 */
#include "dictation/AnswerScoreClass.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorel;

namespace {

// R right, W wrong, M missed, E extra, in alignment order.
std::string Marks(const AnswerScoreRec& score) {
    std::string marks;
    for (const ScoredWordRec& word : score.Words) {
        switch (word.Mark) {
        case WordMark::Right:
            marks += 'R';
            break;
        case WordMark::Wrong:
            marks += 'W';
            break;
        case WordMark::Missed:
            marks += 'M';
            break;
        case WordMark::Extra:
            marks += 'E';
            break;
        }
    }
    return marks;
}

// The answer as the viewer shows it, missed words in brackets, as UTF-8.
std::string Shown(const std::string& foreignText, const std::string& answer,
                  const AnswerScoreRec& score) {
    std::string shown;
    for (const AnswerPieceRec& piece : AnswerScoreClass::Pieces(foreignText, answer, score)) {
        const std::string text = TextCodec::ToUtf8(piece.Text);
        // Plain pieces are the spacing and punctuation between words; they carry no mark of their
        // own, so only a non-plain piece marked Missed gets brackets.
        const bool missed = !piece.Plain && piece.Mark == WordMark::Missed;
        if (missed)
            shown += '[';
        shown += text;
        if (missed)
            shown += ']';
    }
    return shown;
}

// One row of the table: the two texts to compare and the marks, percent and shown text that are
// expected from them.
struct ScoreCase {
    const char* Name;
    const char* ForeignText; // UTF-8; stored as local bytes like the records
    const char* Answer;
    const char* Marks;
    // The "empty foreign text" case expects -1 here, since there are no foreign words to divide
    // by.
    int Percent;
    const char* Shown;
};

// Worked numbers: "missed word" has 3 of 4 foreign words right, giving 75; "repeated words" has 5
// of 6, giving 83; "extra word" stays at 100 because extra answer words are not counted against
// the foreign text. Chinese is split by character and its full stop dropped, so "我们是学生。" counts as
// 5 words.
const ScoreCase kCases[] = {
    {"same words", "Hello world", "Hello world", "RR", 100, "Hello world"},
    {"letter case", "Hello World", "hello WORLD", "RR", 100, "hello WORLD"},
    {"punctuation", "Hello, world! How are you?", "hello world how are you", "RRRRR", 100,
     "hello world how are you"},
    {"accents", "Où est le café ?", "ou est le cafe", "RRRR", 100, "ou est le cafe"},
    {"apostrophes", "Don't stop", "don\u2019t stop", "RR", 100, "don\u2019t stop"},
    {"full-width letters", "ABC 123", "\uff41\uff42\uff43 \uff11\uff12\uff13", "RR", 100,
     "\uff41\uff42\uff43 \uff11\uff12\uff13"},
    {"missed word", "I am going home", "I going home", "RMRR", 75, "I [am] going home"},
    {"missed last word", "I am going home", "I am going", "RRRM", 75, "I am going [home]"},
    {"wrong word", "I am going home", "I is going home", "RWRR", 75, "I is going home"},
    {"extra word", "the cat sat", "the the cat sat", "RERR", 100, "the the cat sat"},
    {"repeated words", "to be or not to be", "to be not to be", "RRMRRR", 83,
     "to be [or] not to be"},
    {"empty answer", "one two three", "", "MMM", 0, "[one] [two] [three]"},
    {"empty foreign text", "", "something", "E", -1, "something"},
    {"Chinese by character", "我们是学生。", "我们是学生", "RRRRR", 100, "我们是学生"},
    {"Chinese missed character", "我们是学生", "我们学生", "RRMRR", 80, "我们[是]学生"},
    {"Chinese wrong character", "我们是学生", "我门是学生", "RWRRR", 80, "我门是学生"},
    {"Cyrillic", "Привет, мир!", "привет мир", "RR", 100, "привет мир"},
    {"Greek accents", "Καλημέρα κόσμε", "καλημερα κοσμε", "RR", 100, "καλημερα κοσμε"},
    {"German sharp s", "Die Straße", "die STRASSE", "RR", 100, "die STRASSE"},
    {"all wrong", "red green", "blue", "MW", 0, "[red] blue"},
};

// Carries no state of its own; it only ties the table to the parameterized test.
class AnswerScoreTable : public ::testing::TestWithParam<ScoreCase> {};

} // namespace

TEST_P(AnswerScoreTable, MarksPercentAndPieces) {
    const ScoreCase& c = GetParam();
    // The same conversion is applied to both texts so that byte ranges in the score line up with
    // the strings passed to Pieces.
    const std::string foreignText = Local(c.ForeignText);
    const std::string answer = Local(c.Answer);
    const AnswerScoreRec score = AnswerScoreClass::Compare(foreignText, answer);
    EXPECT_EQ(Marks(score), c.Marks);
    EXPECT_EQ(AnswerScoreClass::Percent(score.Right, score.ForeignWords), c.Percent);
    EXPECT_EQ(Shown(foreignText, answer, score), c.Shown);
    // Extra words are left out of this sum: every foreign word must be exactly one of right, wrong
    // or missed.
    EXPECT_EQ(score.Right + score.Wrong + score.Missed, score.ForeignWords);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "missed last word" becomes "missed_last_word".
INSTANTIATE_TEST_SUITE_P(Cases, AnswerScoreTable, ::testing::ValuesIn(kCases),
                         [](const auto& test) {
                             std::string name;
                             // The cast keeps bytes above 127 from reaching isalnum as negative
                             // values, for which it is undefined.
                             for (const char* p = test.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// "第一" is scored as two words by character, and "Straße" matches "strasse", giving RWR with the
// wrong pair in the middle.
TEST(AnswerScore, WordRangesPointIntoTheLocalBytes) {
    const std::string foreignText = Local("第一 Straße");
    const std::string answer = Local("第二 strasse");
    const AnswerScoreRec score = AnswerScoreClass::Compare(foreignText, answer);
    ASSERT_EQ(Marks(score), "RWR");
    const ScoredWordRec& wrong = score.Words[1];
    // The range must cut out exactly the local bytes of the differing character, showing offsets
    // and lengths count bytes, not characters.
    EXPECT_EQ(foreignText.substr(static_cast<size_t>(wrong.ForeignStart),
                                 static_cast<size_t>(wrong.ForeignLength)),
              Local("一"));
    EXPECT_EQ(answer.substr(static_cast<size_t>(wrong.AnswerStart),
                            static_cast<size_t>(wrong.AnswerLength)),
              Local("二"));
}

TEST(AnswerScore, BytesThatAreNotTextDoNotBreakTheComparison) {
    // The length is given explicitly so the string holds all 7 bytes, including sequences that do
    // not decode as text.
    const std::string broken("\x81\x30 ok \xff", 7);
    const AnswerScoreRec score = AnswerScoreClass::Compare(broken, "ok");
    EXPECT_EQ(score.Right, 1);
    for (const ScoredWordRec& word : score.Words) {
        // Words with a negative ForeignStart have no foreign range and are skipped; every range
        // that exists must end inside the 7 bytes.
        if (word.ForeignStart >= 0) {
            EXPECT_LE(word.ForeignStart + word.ForeignLength, 7);
        }
    }
}

// Each side has 2100 distinct middle words between a shared "same" and "end". The expected result
// is 2 right, every foreign middle word missed and every answer middle word extra, none wrong,
// with 2102 foreign words in all.
TEST(AnswerScore, TextsTooLongToAlignCountTheirDifferingMiddle) {
    std::string foreignText;
    std::string answer;
    for (int i = 0; i < 2100; ++i) {
        const std::string number = std::to_string(i);
        foreignText.append("f").append(number).append(" ");
        answer.append("a").append(number).append(" ");
    }
    const AnswerScoreRec score =
        AnswerScoreClass::Compare("same " + foreignText + "end", "same " + answer + "end");
    EXPECT_EQ(score.Right, 2);
    EXPECT_EQ(score.Missed, 2100);
    EXPECT_EQ(score.Extra, 2100);
    EXPECT_EQ(score.ForeignWords, 2102);
}
