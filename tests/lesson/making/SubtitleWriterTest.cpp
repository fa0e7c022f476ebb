/*
 * Builds small lessons in InfoListClass1 trees and checks SubtitleWriter::Write byte for byte for
 * SRT, WebVTT and LRC. It also checks that output read back through SubtitleReader and
 * CueLesson::Build gives the same sentences. Further tests cover how Clock rounds and clamps
 * 100-ns times, and that the sentence at the bottom of a very deep lesson is written.
 */
#include "lesson/making/SubtitleWriter.h"

#include "LessonChecks.h"
#include "foundation/TextCodec.h"
#include "lesson/making/CueLesson.h"
#include "lesson/making/SubtitleReader.h"
#include "support/DeepLesson.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorel::test {
namespace {

// Times are in 100-ns units, 10,000 per ms.
constexpr int64_t kMs = 10'000;

// A section with two sentences and a gap after it, then a sentence with only
// a description, then one with nothing at all (left out).
void Lesson(InfoListClass1& tree) {
    // The section's own name "S" is never written; only its sentences are.
    LinkNode* section = tree.AddParagraph(nullptr, "S", 1000 * kMs, 4000 * kMs, "", "");
    tree.AddParagraph(section, "1", 1000 * kMs, 2500 * kMs, "Tom & <Jerry>", Local("你好"));
    tree.AddParagraph(section, "2", 2500 * kMs, 4000 * kMs, "Two\r\nlines", "");
    // The end is 61234 ms plus 5000 units, half a millisecond, so the SRT and WebVTT ends round up
    // to 01:01.235.
    tree.AddParagraph(nullptr, Local("第三"), 5000 * kMs, 61234 * kMs + 5000, "", "");
    tree.AddParagraph(nullptr, "", 61234 * kMs + 5000, 70000 * kMs, "", "");
}

TEST(SubtitleWriterTest, WritesEachFormat) {
    InfoListClass1 tree;
    Lesson(tree);
    // \r\n turns into two spaces, and only WebVTT escapes &, < and >. SRT numbers the cues from 1,
    // and the empty last paragraph gives no cue. LRC writes no end times: a bare [00:04.00] closes
    // the second sentence before the gap, and the translation takes a second line under the same
    // tag.
    const std::vector<std::pair<SubtitleFormat, std::string>> cases = {
        {SubtitleFormat::Srt, "1\n00:00:01,000 --> 00:00:02,500\nTom & <Jerry>\n你好\n\n"
                              "2\n00:00:02,500 --> 00:00:04,000\nTwo  lines\n\n"
                              "3\n00:00:05,000 --> 00:01:01,235\n第三\n\n"},
        {SubtitleFormat::WebVtt,
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nTom &amp; &lt;Jerry&gt;\n你好\n\n"
         "00:00:02.500 --> 00:00:04.000\nTwo  lines\n\n"
         "00:00:05.000 --> 00:01:01.235\n第三\n\n"},
        {SubtitleFormat::Lrc,
         "[00:01.00]Tom & <Jerry>\n[00:01.00]你好\n[00:02.50]Two  lines\n[00:04.00]\n"
         "[00:05.00]第三\n"},
    };
    for (const auto& [format, text] : cases)
        EXPECT_EQ(SubtitleWriter::Write(tree, format), text) << static_cast<int>(format);
}

TEST(SubtitleWriterTest, ExportThenImportGivesTheSentencesBack) {
    InfoListClass1 lesson;
    LinkNode* section = lesson.AddParagraph(nullptr, "S", 1000 * kMs, 9000 * kMs, "", "");
    lesson.AddParagraph(section, "1", 1000 * kMs, 2500 * kMs, "Hello & bye", Local("你好"));
    lesson.AddParagraph(section, "2", 2500 * kMs, 9000 * kMs, "Ok <b>", "");
    for (SubtitleFormat format :
         {SubtitleFormat::Srt, SubtitleFormat::WebVtt, SubtitleFormat::Lrc}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string file = SubtitleWriter::Write(lesson, format);
        InfoListClass1 back;
        // Build gets the lesson's end, 9000 ms, and the name "S". The bounds must match in every
        // format, LRC included, though its output carries no end times.
        CueLesson::Build(SubtitleReader::ReadFile(file), 9000 * kMs, "S", back);
        EXPECT_EQ(SentenceBounds(back), SentenceBounds(lesson));
        const auto sentences = Sentences(back);
        ASSERT_EQ(sentences.size(), 2u);
        EXPECT_EQ(sentences[0]->ForeignText, "Hello & bye");
        EXPECT_EQ(sentences[0]->Translation, Local("你好"));
    }
}

TEST(SubtitleWriterTest, ClocksRound) {
    // 4999 units are 0.4999 ms and round to 0, while 5000 units round up to 1 ms. 36e9 units are
    // one hour, which LRC writes as 60 minutes, and negative times clamp to zero.
    EXPECT_EQ(SubtitleWriter::Clock(4999, SubtitleFormat::Srt), "00:00:00,000");
    EXPECT_EQ(SubtitleWriter::Clock(5000, SubtitleFormat::Srt), "00:00:00,001");
    EXPECT_EQ(SubtitleWriter::Clock(36'000'000'000LL, SubtitleFormat::WebVtt), "01:00:00.000");
    EXPECT_EQ(SubtitleWriter::Clock(36'000'000'000LL, SubtitleFormat::Lrc), "60:00.00");
    EXPECT_EQ(SubtitleWriter::Clock(-5, SubtitleFormat::Lrc), "00:00.00");
    // Times of a damaged or hostile file: the largest rounds down instead of
    // overflowing.
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    // INT64_MAX units are 256204778 h 48 min 5.4775807 s. The writer gives ,477 and .47, not the
    // nearer ,478 and .48.
    EXPECT_EQ(SubtitleWriter::Clock(kLargest, SubtitleFormat::Srt), "256204778:48:05,477");
    EXPECT_EQ(SubtitleWriter::Clock(kLargest, SubtitleFormat::Lrc), "15372286728:05.47");
    EXPECT_EQ(SubtitleWriter::Clock(std::numeric_limits<int64_t>::min(), SubtitleFormat::WebVtt),
              "00:00:00.000");
}

TEST(SubtitleWriterTest, WritesTheSentenceAtTheBottomOfAVeryDeepLesson) {
    // At 200,000 levels, a walk that recursed once per level could run out of stack.
    constexpr int kDepth = 200'000;
    InfoListClass1 lesson;
    LoadDeepLesson(lesson, kDepth, "Bottom.");
    const std::string file = SubtitleWriter::Write(lesson, SubtitleFormat::WebVtt);
    // The bottom sentence's text must appear, and "level" must appear nowhere in the file.
    EXPECT_NE(file.find("Bottom."), std::string::npos);
    EXPECT_EQ(file.find("level"), std::string::npos);
}

} // namespace
} // namespace vorel::test
