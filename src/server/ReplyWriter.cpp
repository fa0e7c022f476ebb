/*
 * Builds the reply body by appending tokens after an initial status, each token preceded by one
 * space. CutText shortens text without splitting a character, using CharLength's rule: a lead byte
 * from 0x81 to 0xFE starts a two-byte character, or a four-byte one when the next byte is a digit.
 * Words have their spaces replaced, failures have them dropped, and fields are framed with \< and
 * \>.
 */
#include "server/ReplyWriter.h"

namespace vorel {

namespace {

// For example, 0x41 gives 1, 0x81 0x40 gives 2 and 0x81 0x30 gives 4. A lead byte in the last
// position counts as 1, and a four-byte character cut short by the end of the text counts as the
// bytes that remain.
size_t CharLength(std::string_view text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x81 || lead == 0xFF || at + 1 >= text.size())
        return 1;
    const auto second = static_cast<uint8_t>(text[at + 1]);
    if (second >= 0x30 && second <= 0x39)
        return at + 3 < text.size() ? 4 : text.size() - at;
    return 2;
}

} // namespace

// Stops before the first character that would pass maxBytes. For example, "A" followed by a
// two-byte character with maxBytes 2 gives "A", because the second character would end at byte 3.
std::string_view ReplyWriter::CutText(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t at = 0;
    while (at < text.size()) {
        const size_t next = at + CharLength(text, at);
        if (next > maxBytes)
            break;
        at = next;
    }
    return text.substr(0, at);
}

// Code 0 is turned into 1, since 0 starts a success reply.
std::string ReplyWriter::Failure(std::string_view word, int code) {
    std::string clean;
    for (char c : word)
        if (c != ' ')
            clean.push_back(c);
    if (clean.empty())
        clean = "error";
    return std::to_string(code == 0 ? 1 : code) + " " + std::string(CutText(clean, kMaxWord));
}

void ReplyWriter::Number(int64_t value) {
    body_ += ' ';
    body_ += std::to_string(value);
}

// Spaces become underscores so the word stays one token.
void ReplyWriter::Word(std::string_view word) {
    body_ += ' ';
    for (char c : CutText(word, kMaxWord))
        body_.push_back(c == ' ' ? '_' : c);
}

void ReplyWriter::ShortField(std::string_view text) {
    Field(CutText(text, kMaxShortField));
}

void ReplyWriter::LongField(std::string_view text) {
    Field(text);
}

void ReplyWriter::Field(std::string_view text) {
    // The grammar has no empty field: the first byte after the opening is
    // always content.
    if (text.empty())
        text = " ";
    body_ += " \\<";
    // The first byte is written as it is, even a backslash. Only later backslashes are doubled, so
    // "a\b" becomes " \<a\\b\>".
    body_.push_back(text[0]);
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            body_ += '\\';
        body_.push_back(text[i]);
    }
    body_ += "\\>";
}

} // namespace vorel
