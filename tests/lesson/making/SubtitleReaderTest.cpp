/*
 * Feeds SubtitleReader::ReadFile the raw bytes of SRT, WebVTT and LRC files in UTF-8, UTF-16 and
 * the encoding TextCodec produces, and compares the cues it returns. Each cue has times in 100-ns
 * units, a foreign line and a Chinese line. Damaged files must throw an Exception whose message
 * names the line. ParseClock, DetectFormat and HanText::IsMostlyChinese, which decides which line
 * of a cue is Chinese, are checked on their own.
 */
#include "lesson/making/SubtitleReader.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/making/HanText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel::test {
namespace {

// Times are in 100-ns units, 10,000 per ms.
constexpr int64_t kMs = 10'000;

struct ExpectedCue {
    int64_t startMs;
    int64_t endMs; // -1: open
    std::string foreign;
    std::string chinese;
};

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<ExpectedCue> cues;
};

// Converts UTF-8 with TextCodec::FromUtf8, giving the bytes the "srt in gb18030" case reads
// without any byte order mark.
std::string Gb(const std::string& utf8) {
    return TextCodec::FromUtf8(utf8);
}

// Writes the little-endian byte order mark FF FE, then each UTF-16 unit low byte first. A
// character outside the BMP would have to come in as a surrogate pair already.
std::string Utf16LE(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// An open cue, with End below zero, maps to −1 instead of being divided, so it matches the −1 of
// ExpectedCue.
int64_t EndMs(const SubtitleCue& cue) {
    return cue.End < 0 ? -1 : cue.End / kMs;
}

TEST(SubtitleReaderTest, ReadsEachFormatAndEncoding) {
    // Markup such as <i> and <v Anna> is dropped, and two foreign lines join with a space. The LRC
    // offset is subtracted: +500 moves 1.50 s to 1000 ms and 10.000 s to 9500 ms, while −1000
    // moves 1.0 s to 2000 ms. An LRC cue ends at the next tag's time. A second line at the same
    // time becomes its translation, an empty line only ends the cue before it, and the last cue
    // stays open.
    const std::vector<ReadCase> cases = {
        {"srt lf",
         "1\n00:00:01,000 --> 00:00:02,500\nHello there.\n你好。\n\n2\n00:00:03,000 --> "
         "00:00:04,000\n<i>Bye</i>\n",
         {{1000, 2500, "Hello there.", "你好。"}, {3000, 4000, "Bye", ""}}},
        {"srt crlf with bom, two foreign lines",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\ntwo\r\n\r\n",
         {{1000, 2000, "One two", ""}}},
        {"srt without blank line between cues",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:02,000 --> 00:00:03,000\nB\n",
         {{1000, 2000, "A", ""}, {2000, 3000, "B", ""}}},
        {"srt in gb18030",
         Gb("1\n00:00:01,000 --> 00:00:02,000\nGood morning.\n早上好，老师们，同学们。\n"),
         {{1000, 2000, "Good morning.", "早上好，老师们，同学们。"}}},
        {"srt in utf-16 with bom",
         Utf16LE(u"1\r\n00:00:01,000 --> 00:00:02,000\r\nJa\r\n是的\r\n"),
         {{1000, 2000, "Ja", "是的"}}},
        {"japanese with kanji stays foreign",
         "1\n00:00:01,000 --> 00:00:02,000\nわたしは学生です\n我是学生\n",
         {{1000, 2000, "わたしは学生です", "我是学生"}}},
        {"webvtt with note, identifier, settings, short clock and escapes",
         "WEBVTT - x\n\nNOTE a note\n--> not a cue\n\nintro\n00:01.000 --> 00:02.000 align:start\n"
         "<v Anna>Tom &amp; Jerry &lt;3</v>\n\n01:00:00.000 --> 01:00:01.000\n谢谢\n",
         {{1000, 2000, "Tom & Jerry <3", ""}, {3600000, 3601000, "", "谢谢"}}},
        {"lrc with offset, two tags, hundredths and milliseconds, translation line",
         "[ti:Title]\n[offset:+500]\n[00:01.50][00:10.000]Again\n[00:03.25]Next\n[00:03.25]下一个\n"
         "[00:05.00]\n",
         {{1000, 2750, "Again", ""}, {2750, 4500, "Next", "下一个"}, {9500, -1, "Again", ""}}},
        {"lrc with negative offset and word times",
         "[offset:-1000]\n[00:01.0]<00:01.00>Hi <00:01.50>you\n",
         {{2000, -1, "Hi you", ""}}},
        {"empty file", "", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // In the WebVTT case the header's trailing text, the NOTE block with its own arrow line,
        // the identifier and the cue settings are all skipped, and entities are decoded.
        const std::vector<SubtitleCue> cues = SubtitleReader::ReadFile(c.bytes);
        // This is an ASSERT so that a count mismatch stops before c.cues is indexed out of range.
        ASSERT_EQ(cues.size(), c.cues.size());
        for (size_t i = 0; i < cues.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(cues[i].Start, c.cues[i].startMs * kMs);
            EXPECT_EQ(EndMs(cues[i]), c.cues[i].endMs);
            EXPECT_EQ(cues[i].Foreign, c.cues[i].foreign);
            EXPECT_EQ(cues[i].Chinese, c.cues[i].chinese);
        }
    }
}

struct BrokenCase {
    const char* name;
    std::string text;
    std::string message; // UTF-8
};

TEST(SubtitleReaderTest, DamagedFilesNameTheLine) {
    const std::vector<BrokenCase> cases = {
        {"srt missing arrow",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 00:00:04,000\nB\n",
         "字幕文件第6行：缺少时间箭头“-->”"},
        {"srt text without timing", "Hello\n", "字幕文件第1行：缺少时间箭头“-->”"},
        {"srt reversed times", "1\n00:00:05,000 --> 00:00:04,000\nA\n",
         "字幕文件第2行：结束时间早于开始时间"},
        {"srt bad time", "\n\n1\n00:00:61,000 --> 00:01:02,000\nA\n",
         "字幕文件第4行：时间“00:00:61,000”无效"},
        {"srt four fraction digits", "1\n00:00:01,0000 --> 00:00:02,000\nA\n",
         "字幕文件第2行：时间“00:00:01,0000”无效"},
        {"vtt bad end", "WEBVTT\n\n00:01.000 --> 00:0x.000\nA\n",
         "字幕文件第3行：时间“00:0x.000”无效"},
        {"lrc bad time", "[00:01.00]A\n[00:7x.00]B\n", "字幕文件第2行：时间“00:7x.00”无效"},
        {"lrc unclosed tag", "[00:01.00]A\n[00:02.00 B\n", "字幕文件第2行：标签缺少“]”"},
        {"lrc untagged text", "[00:01.00]A\nB\n", "字幕文件第2行：缺少时间标签"},
        {"lrc bad offset", "[offset:soon]\n[00:01.00]A\n", "字幕文件第1行：偏移“soon”无效"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file that reads without throwing fails the case. The message comes back in the local
        // encoding and is compared as UTF-8.
        try {
            SubtitleReader::ReadFile(c.text);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(TextCodec::ToUtf8(error.Message()), c.message);
        }
    }
}

TEST(SubtitleReaderTest, ParsesClocks) {
    // Hours, minutes and seconds, or minutes and seconds alone, are accepted, with a comma or a
    // dot and one to three fraction digits read as a decimal fraction: ".5" is 500 ms and ".45" is
    // 450 ms. Without hours the minutes may pass 59, so 125:00.00 is 7500 s.
    const std::vector<std::pair<std::string, int64_t>> good = {
        {"00:00:01,000", 1000}, {"01:02:03.456", 3723456}, {"02:03.5", 123500},
        {"02:03.45", 123450},   {"125:00.00", 7500000},    {"00:07", 7000},
    };
    for (const auto& [text, ms] : good)
        EXPECT_EQ(SubtitleReader::ParseClock(text), ms * kMs) << text;
    // Rejected clocks: fewer than two or more than three fields, 60 seconds, 60 minutes under
    // hours, an empty or four-digit fraction, letters, a sign, and a minute count too large.
    for (const char* bad : {"", "7", "1:2:3:4", "00:60.00", "01:60:00,000", "00:01.", "a:00",
                            "00:01.1234", "-1:00.00", "99999999:00.00"})
        EXPECT_FALSE(SubtitleReader::ParseClock(bad).has_value()) << bad;
}

TEST(SubtitleReaderTest, HanShareDecidesChinese) {
    // Digits and punctuation alone are not Chinese, and the kana lines stay foreign. Lines mixing
    // Han and Latin go by their share, not by merely containing Han: "Hello 你" is foreign.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"你好，Tom！", true},     {"Hello, 王!", false},       {"", false},
        {"123 ...", false},        {"わたしは学生です", false}, {"学生です", false},
        {"我们学习English", true}, {"Hello 你", false},         {"我们学习英语吧 OK", true},
    };
    for (const auto& [text, chinese] : cases)
        EXPECT_EQ(HanText::IsMostlyChinese(text), chinese) << text;
}

TEST(SubtitleReaderTest, DetectsFormat) {
    // Leading blank lines and spaces are skipped before the format is judged.
    EXPECT_EQ(SubtitleReader::DetectFormat("\n\nWEBVTT\n"), SubtitleFormat::WebVtt);
    EXPECT_EQ(SubtitleReader::DetectFormat("  [ar:x]\n"), SubtitleFormat::Lrc);
    EXPECT_EQ(SubtitleReader::DetectFormat("1\n00:00:01,000 --> 00:00:02,000\n"),
              SubtitleFormat::Srt);
}

} // namespace
} // namespace vorel::test
