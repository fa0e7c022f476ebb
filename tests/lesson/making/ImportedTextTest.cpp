/*
 * Tests ImportedText. Decode takes the encoding from a byte-order mark or guesses it from the
 * bytes, then converts the text to UTF-8. IsValidUtf8 checks byte sequences, and Lines splits text
 * into lines. Each test runs a table of inputs against expected results, traced by case name.
 */
#include "lesson/making/ImportedText.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel::test {
namespace {

// "Hello 你好\n" in each encoding the importer meets.
const std::string kUtf8 = "Hello \xE4\xBD\xA0\xE5\xA5\xBD\n";
// The same sample text as GB18030 bytes.
const std::string kGb18030 = "Hello \xC4\xE3\xBA\xC3\n";

// Encodes the sample text as UTF-16 in the chosen byte order, preceded by the matching mark when
// bom is set. Every character here fits in one 16-bit unit, which is written as two bytes.
std::string Utf16(bool littleEndian, bool bom) {
    const std::u16string text = u"Hello 你好\n";
    std::string out;
    if (bom)
        out += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        out += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
};

// Plain and empty input are reported as UTF-8, and a leading UTF-8 mark is removed from the
// output.
TEST(ImportedTextTest, DecodesEachEncodingAndABomWins) {
    const std::vector<DecodeCase> cases = {
        {"utf8", kUtf8, TextEncoding::Utf8, kUtf8},
        {"utf8 bom dropped", "\xEF\xBB\xBF" + kUtf8, TextEncoding::Utf8, kUtf8},
        {"ascii", "plain\n", TextEncoding::Utf8, "plain\n"},
        {"gb18030 detected", kGb18030 + kGb18030 + kGb18030, TextEncoding::Gb18030,
         kUtf8 + kUtf8 + kUtf8},
        {"utf16le bom", Utf16(true, true), TextEncoding::Utf16LE, kUtf8},
        {"utf16be bom", Utf16(false, true), TextEncoding::Utf16BE, kUtf8},
        // GB18030 bytes behind a UTF-8 mark: the mark wins, bad bytes become U+FFFD.
        {"bom wins over content",
         "\xEF\xBB\xBF"
         "a\xC4\xE3",
         TextEncoding::Utf8, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", "", TextEncoding::Utf8, ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = ImportedText::Decode(c.bytes);
        EXPECT_EQ(decoded.Encoding, c.encoding);
        EXPECT_EQ(decoded.Utf8, c.text);
    }
}

TEST(ImportedTextTest, RefusesHugeTexts) {
    // One byte over the limit throws, while dropping one byte leaves exactly kMaxBytes, which
    // decodes in full.
    const std::string huge(ImportedText::kMaxBytes + 1, 'a');
    EXPECT_THROW(ImportedText::Decode(huge), Exception);
    EXPECT_EQ(ImportedText::Decode(std::string_view(huge).substr(1)).Utf8.size(),
              ImportedText::kMaxBytes);
}

TEST(ImportedTextTest, ValidUtf8) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"abc", true},
        {"\xE4\xBD\xA0", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xE4\xBD", false},         // cut short
        {"\xC0\x80", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xC4\xE3\xBA\xC3", false}, // GB18030
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(ImportedText::IsValidUtf8(bytes), valid) << bytes;
}

TEST(ImportedTextTest, SplitsLfAndCrlfLines) {
    using Lines = std::vector<std::string_view>;
    // Only LF ends a line; a CR before it is dropped.
    EXPECT_EQ(ImportedText::Lines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(ImportedText::Lines("a\r\nb\r\n\r\nc"), (Lines{"a", "b", "", "c"}));
    // A lone CR is not a line break.
    EXPECT_EQ(ImportedText::Lines("a\rb"), (Lines{"a\rb"}));
    // A final newline adds no empty line, so "" gives no lines and "\n" gives one empty line.
    EXPECT_EQ(ImportedText::Lines(""), Lines{});
    EXPECT_EQ(ImportedText::Lines("\n"), (Lines{""}));
}

} // namespace
} // namespace vorel::test
