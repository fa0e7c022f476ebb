/*
 * Checks how TranscriptText turns a transcript into sentences. Read takes text that is already
 * decoded and returns sentences, each pairing a foreign text with its Chinese translation;
 * ReadFile first detects the encoding of raw file bytes and throws Exception when the bytes hold
 * no sentence. Pairs flattens the results into (Foreign, Chinese) pairs, so whole lists can be
 * compared with EXPECT_EQ.
 */
#include "lesson/making/TranscriptText.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

using Sentences = std::vector<std::pair<std::string, std::string>>;

// Keeps order and empty fields, so a Chinese-only title shows up as ("", title).
Sentences Pairs(const std::vector<TranscriptSentence>& sentences) {
    Sentences pairs;
    for (const TranscriptSentence& sentence : sentences)
        pairs.emplace_back(sentence.Foreign, sentence.Chinese);
    return pairs;
}

struct ReadCase {
    const char* name;
    std::string text;
    Sentences expected;
};

TEST(TranscriptTextTest, BreaksLinesIntoSentencesWithTheirTranslations) {
    // The cases pin down several rules. A line that does not end a sentence is joined to a
    // following line only if that line starts in lower case. "Mr." does not end a sentence. A
    // Chinese line right after foreign text translates it: sentence by sentence when both sides
    // have the same number of sentences, otherwise as a whole. A Chinese line after a blank line,
    // or with no foreign text before it, becomes a sentence of its own. List numbering is
    // stripped, but numbers such as 1.5, 1990 and 3.14 are kept.
    const std::vector<ReadCase> cases = {
        {"a sentence a line", "Hello.\nHow are you?\n", {{"Hello.", ""}, {"How are you?", ""}}},
        {"sentences within a line",
         "Good morning! Mr. Smith is here. Is he? \"Yes.\" Fine",
         {{"Good morning!", ""},
          {"Mr. Smith is here.", ""},
          {"Is he?", ""},
          {"\"Yes.\"", ""},
          {"Fine", ""}}},
        {"a line wrapped inside a sentence is joined",
         "Many people carry an umbrella when\nthey leave home.\nThen\nIt rains.",
         {{"Many people carry an umbrella when they leave home.", ""},
          {"Then", ""},
          {"It rains.", ""}}},
        {"a closed sentence is not joined to a lower-case line",
         "It rains.\nthe end.",
         {{"It rains.", ""}, {"the end.", ""}}},
        {"a translation line",
         "Good morning.\n早上好。\nBye.",
         {{"Good morning.", "早上好。"}, {"Bye.", ""}}},
        {"a translation sentence by sentence",
         "It rains. I stay home.\n下雨了。我待在家里。",
         {{"It rains.", "下雨了。"}, {"I stay home.", "我待在家里。"}}},
        {"a translation of the whole line",
         "It rains. I stay home.\n下雨了，我待在家里。",
         {{"It rains. I stay home.", "下雨了，我待在家里。"}}},
        {"a translation of a wrapped sentence",
         "Many people carry an umbrella\nwhen they leave home.\n很多人出门带伞。",
         {{"Many people carry an umbrella when they leave home.", "很多人出门带伞。"}}},
        {"a translation going on over lines",
         "Hi, everyone.\n大家好，\n欢迎。",
         {{"Hi, everyone.", "大家好，欢迎。"}}},
        {"a Chinese title read aloud, alone",
         "第一课 天气\n\nIt rains.\n\n第二课\nSun.",
         {{"", "第一课 天气"}, {"It rains.", ""}, {"", "第二课"}, {"Sun.", ""}}},
        {"a Chinese line after a blank line is no translation",
         "It rains.\n\n下雨了。",
         {{"It rains.", ""}, {"", "下雨了。"}}},
        {"numbering goes, numbers stay",
         "1. Hello.\n2) Bye.\n(3) Yes.\n4、No.\n（5）Maybe.\n1.5 kilos, please.\n1990 was "
         "great.\n3.14 is pi.",
         {{"Hello.", ""},
          {"Bye.", ""},
          {"Yes.", ""},
          {"No.", ""},
          {"Maybe.", ""},
          {"1.5 kilos, please.", ""},
          {"1990 was great.", ""},
          {"3.14 is pi.", ""}}},
        {"blank lines, spaces and CRLF",
         "\r\n  Hello.  \r\n\t\r\n\xE3\x80\x80 Bye.\r\n\r\n",
         {{"Hello.", ""}, {"Bye.", ""}}},
        {"Japanese stays foreign",
         "雨が降っています。\n下雨了。",
         {{"雨が降っています。", "下雨了。"}}},
        {"nothing", "\n \n", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pairs(TranscriptText::Read(c.text)), c.expected);
    }
}

// The transcript every encoding carries.
const std::string kTranscript =
    "Good morning, Mr. Li.\n早上好，李先生。\nHow are you? Fine.\n你好吗？很好。\nBye.\n";
// "How are you? Fine." splits into two pairs because its translation also holds two sentences,
// while "Mr. Li." stays inside one sentence.
const Sentences kExpected = {{"Good morning, Mr. Li.", "早上好，李先生。"},
                             {"How are you?", "你好吗？"},
                             {"Fine.", "很好。"},
                             {"Bye.", ""}};

// Converts well-formed UTF-8 to UTF-16 bytes with a byte-order mark.
std::string Utf16(std::string_view utf8, bool littleEndian) {
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, otherwise four.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Masks off the length marker bits; for a three-byte lead, 0x7F >> 3 is 0x0F, keeping its
        // low four bits.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // Code points above the BMP become a surrogate pair: the high ten bits of c − 0x10000 go
        // to D800 and the low ten to DC00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// Every encoding must decode to the same pairs, so detection has to tell UTF-8 (with or without a
// mark), GB18030 and both UTF-16 byte orders apart.
TEST(TranscriptTextTest, ReadsEachEncoding) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"utf8", kTranscript},
        {"utf8 with a mark", "\xEF\xBB\xBF" + kTranscript},
        {"gb18030", TextCodec::FromUtf8(kTranscript)},
        {"utf16le", Utf16(kTranscript, true)},
        {"utf16be", Utf16(kTranscript, false)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Pairs(TranscriptText::ReadFile(bytes)), kExpected);
    }
}

// Reads the file as raw bytes; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TranscriptTextTest, RefusesWhatHoldsNoSentence) {
    std::string binary;
    // Because 37 is odd, i·37 mod 256 reaches every byte value in the first 256 steps, control
    // bytes included.
    for (int i = 0; i < 400; ++i)
        binary += static_cast<char>((i * 37) % 256);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty", ""},
        {"blank lines", "\n\r\n   \n"},
        {"a mark only", "\xFF\xFE"},
        {"bytes of no text", binary},
        {"a recording", ReadAll(std::string(VOREL_LESSON_FIXTURES) + "/speech-no-pause.mp3")},
        {"zero bytes", std::string(100, '\0')},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Each case must throw rather than return an empty list, whether it holds no text, no
        // sentence, or bytes that cannot be decoded.
        EXPECT_THROW(TranscriptText::ReadFile(bytes), Exception);
    }
}

} // namespace
} // namespace vorel::test
