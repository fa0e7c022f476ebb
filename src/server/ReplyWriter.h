#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// Builds reply bodies in the grammar the client parses: a status number, then
// tokens separated by single spaces. A failure is a non-zero code and one word.
class ReplyWriter {
public:
    // The client reads a short field into 250 bytes and stops on the 250th
    // without consuming the terminator, so a short field must stay below that.
    static constexpr size_t kMaxShortField = 249;
    static constexpr size_t kMaxWord = 250;

    // Starts a success reply: "0".
    ReplyWriter() : body_("0") {}

    // "code word"; spaces in the word are dropped (they would end it) and it is
    // cut to 250 bytes on a character boundary.
    static std::string Failure(std::string_view word, int code = 1);

    void Number(int64_t value);
    void Word(std::string_view word);
    // A field read with ReadField: cut to 249 bytes on a character boundary.
    void ShortField(std::string_view text);
    // A field read with ReadLongField: any length.
    void LongField(std::string_view text);

    const std::string& Body() const { return body_; }

    // The longest prefix of text of at most maxBytes that ends on a character
    // boundary of the 8-bit text (one, two or four bytes per character).
    static std::string_view CutText(std::string_view text, size_t maxBytes);

private:
    void Field(std::string_view text);

    std::string body_;
};

} // namespace vorel
