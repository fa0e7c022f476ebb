/*
 * Reads a teacher's transcript into foreign and Chinese sentence pairs. ReadFile decodes the bytes
 * and rejects mostly undecodable text. Read then passes each line to a Reader, which strips
 * numbering, treats the line as Chinese or foreign, and, by what came before it, joins wrapped
 * lines, pairs them with a translation or keeps a Chinese line alone. Foreign text waits in
 * pending_ until a flush splits it with ICU sentence breaks.
 */
#include "lesson/making/TranscriptText.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/making/HanText.h"
#include "lesson/making/ImportedText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>

namespace vorel {

namespace {

bool IsBlank(UChar32 c) {
    // U+FEFF and U+200B also count as blank, so Trim removes them from either end.
    return u_isUWhiteSpace(c) || c == 0xFEFF || c == 0x200B;
}

UChar32 FirstChar(std::string_view text) {
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return c;
}

UChar32 LastChar(std::string_view text) {
    size_t at = text.size();
    // Steps back over trailing UTF-8 continuation bytes to the lead byte of the last character and
    // decodes from there. Text that is only continuation bytes gives -1.
    while (at > 0 && text.size() - at < 4 && (static_cast<uint8_t>(text[at - 1]) & 0xC0) == 0x80)
        --at;
    if (at == 0)
        return -1;
    return FirstChar(text.substr(at - 1));
}

std::string_view Trim(std::string_view text) {
    // Each step removes as many bytes as the blank character takes. An ill-formed end decodes to a
    // negative value, which IsBlank rejects, so the loop stops.
    while (!text.empty() && IsBlank(FirstChar(text)))
        text.remove_prefix(static_cast<size_t>(U8_LENGTH(FirstChar(text))));
    while (!text.empty() && IsBlank(LastChar(text)))
        text.remove_suffix(static_cast<size_t>(U8_LENGTH(LastChar(text))));
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "1. ", "12) ", "3、", "(4) ", "（5）" before the text: a teacher's
// numbering, not spoken.
std::string_view StripNumbering(std::string_view line) {
    constexpr std::string_view kOpen[] = {"(", "\xEF\xBC\x88"};                       // ( （
    constexpr std::string_view kClose[] = {")", "\xEF\xBC\x89", ".", "\xE3\x80\x81"}; // ) ） . 、
    std::string_view rest = line;
    bool opened = false;
    for (std::string_view open : kOpen)
        if (rest.starts_with(open)) {
            rest.remove_prefix(open.size());
            opened = true;
            break;
        }
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits]))
        ++digits;
    // Only one to three digits count, so "2024. " or a line with no leading digit stays as it is.
    if (digits == 0 || digits > 3)
        return line;
    rest.remove_prefix(digits);
    for (std::string_view close : kClose) {
        if (!rest.starts_with(close) || (opened && close != kClose[0] && close != kClose[1]))
            continue;
        rest.remove_prefix(close.size());
        // "1.5 kilos" is no numbering; "3、" needs no space.
        const bool spaced = rest.empty() || IsBlank(FirstChar(rest));
        // A bracketed number needs no blank after it either, so "(4)text" gives "text".
        if (!spaced && close != kClose[3] && !opened)
            return line;
        const std::string_view text = Trim(rest);
        // A number with nothing after it, such as "12." alone, keeps the whole line; otherwise
        // Reader would take it as a blank line.
        return text.empty() ? line : text;
    }
    return line;
}

// Closing quotes and brackets after the full stop count with it.
bool EndsSentence(std::string_view text) {
    // For He said "Stop." the closing quote is dropped and "." is tested. Text made only of quotes
    // and closing brackets ends no sentence.
    while (!text.empty()) {
        const UChar32 c = LastChar(text);
        const auto type = static_cast<UCharCategory>(u_charType(c));
        if (type != U_END_PUNCTUATION && type != U_FINAL_PUNCTUATION && c != '"' && c != '\'')
            return u_hasBinaryProperty(c, UCHAR_S_TERM);
        text.remove_suffix(static_cast<size_t>(U8_LENGTH(c)));
    }
    return false;
}

// Share of characters that did not decode (U+FFFD), are unassigned or
// private, or are control characters no text holds: a file that is no
// text in a known encoding (a recording or a document chosen by mistake).
bool LooksUndecodable(std::string_view utf8) {
    size_t all = 0;
    size_t bad = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        ++all;
        const auto type = c < 0 ? U_UNASSIGNED : static_cast<UCharCategory>(u_charType(c));
        if (c < 0 || c == 0xFFFD || type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR ||
            type == U_SURROGATE || (u_iscntrl(c) && c != '\t' && c != '\n' && c != '\r'))
            ++bad;
    }
    // With 100 characters, 6 bad ones give 120 > 100 and reject the text, while 5 give 100 and
    // pass. Empty text passes here and fails later for holding no sentence.
    return bad * 20 > all; // more than 5 %
}

// What the previous line was, for the one that follows.
enum class Previous { Nothing, Foreign, Translation, ChineseAlone };

// Line must be called for each line in order, and Finish once at the end. previous_ decides how
// the next line joins the ones before it.
class Reader {
public:
    void Line(std::string_view raw) {
        const std::string_view line = StripNumbering(Trim(raw));
        if (line.empty()) {
            Flush();
            // A blank line ends any wrap or translation, so a Chinese line after it becomes a
            // sentence of its own.
            previous_ = Previous::Nothing;
        } else if (HanText::IsMostlyChinese(line)) {
            Chinese(line);
        } else {
            Foreign(line);
        }
    }

    std::vector<TranscriptSentence> Finish() {
        Flush();
        return std::move(sentences_);
    }

private:
    void Foreign(std::string_view line) {
        const bool wrapped =
            previous_ == Previous::Foreign && !EndsSentence(pending_) && u_islower(FirstChar(line));
        if (wrapped) {
            pending_ += ' ';
        } else {
            Flush();
        }
        pending_ += line;
        previous_ = Previous::Foreign;
    }

    void Chinese(std::string_view line) {
        if (previous_ == Previous::Foreign) {
            Translated(std::string(line));
            previous_ = Previous::Translation;
        } else if (previous_ == Previous::Translation) {
            sentences_.back().Chinese += line;
        } else {
            // A Chinese line at the start, after a blank line or after another lone Chinese line
            // becomes its own sentence with an empty foreign side.
            sentences_.push_back({"", std::string(line)});
            previous_ = Previous::ChineseAlone;
        }
    }

    // The pending foreign text with its translation, sentence by sentence
    // when they agree.
    void Translated(std::string chinese) {
        const std::vector<std::string> foreign = TranscriptText::Sentences(pending_);
        const std::vector<std::string> translations = TranscriptText::Sentences(chinese);
        // "Hi. How are you?" with a two-sentence translation gives two pairs. With a one-sentence
        // translation it stays one pair holding all the pending text.
        if (foreign.size() == translations.size()) {
            for (size_t i = 0; i < foreign.size(); ++i)
                sentences_.push_back({foreign[i], translations[i]});
        } else {
            sentences_.push_back({pending_, std::move(chinese)});
        }
        pending_.clear();
    }

    void Flush() {
        for (std::string& sentence : TranscriptText::Sentences(pending_))
            sentences_.push_back({std::move(sentence), ""});
        pending_.clear();
    }

    std::vector<TranscriptSentence> sentences_;
    std::string pending_;
    Previous previous_ = Previous::Nothing;
};

} // namespace

std::vector<std::string> TranscriptText::Sentences(std::string_view utf8) {
    std::vector<std::string> sentences;
    if (utf8.empty())
        return sentences;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    // Abbreviations such as "Mr." end no sentence.
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        breaks.reset(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !breaks)
        throw Exception(Local("无法分句：ICU 不可用"));
    breaks->setText(text);
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string piece;
        text.tempSubStringBetween(start, end).toUTF8String(piece);
        // trimmed points into piece, so it is copied into the vector before piece goes out of
        // scope. Pieces that are only blanks are dropped.
        const std::string_view trimmed = Trim(piece);
        if (!trimmed.empty())
            sentences.emplace_back(trimmed);
    }
    return sentences;
}

std::vector<TranscriptSentence> TranscriptText::Read(std::string_view utf8) {
    Reader reader;
    for (std::string_view line : ImportedText::Lines(utf8))
        reader.Line(line);
    return reader.Finish();
}

std::vector<TranscriptSentence> TranscriptText::ReadFile(std::string_view bytes) {
    const DecodedText text = ImportedText::Decode(bytes);
    if (LooksUndecodable(text.Utf8))
        throw Exception(Local("无法识别文本的编码：请用 UTF-8、UTF-16 或 GB18030 保存"));
    std::vector<TranscriptSentence> sentences = Read(text.Utf8);
    if (sentences.empty())
        throw Exception(Local("文本中没有句子"));
    return sentences;
}

} // namespace vorel
