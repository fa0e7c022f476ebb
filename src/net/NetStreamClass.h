#pragma once

#include "foundation/MemoryStreamClass.h"

#include <cstdint>
#include <string>

namespace vorel {

class ArticleListClass;
class ForumListClass;

// Holds one server reply and reads it token by token. Only the space byte
// separates tokens; every reader skips spaces first and fails at the end.
class NetStreamClass : public MemoryStreamClass {
public:
    static constexpr size_t kMaxDigits = 40;
    static constexpr size_t kMaxToken = 250;
    static constexpr size_t kMaxMessage = 255;

    // A run of digits, at most 40 of them, into Token.
    bool ReadNumber();
    // Bytes up to the next space, at most 250 of them, into Token.
    bool ReadWord();
    // A field "\<...\>" into Token, cut at 250 bytes.
    bool ReadField();
    // The same field syntax without a length limit; Token stays as it is.
    bool ReadLongField(std::string& text);
    // True for status 0; raises the server's word after a non-zero status;
    // false when there is no status or a non-zero status comes without a word.
    bool ReadStatus();

    // The list and bulletin bodies that follow a status-0 reply.
    void ReadTopics(ForumListClass& list);
    void ReadReplies(ArticleListClass& list);
    void ReadBulletin(int32_t& index, std::string& text);

    // A fixed text followed by Token, cut to 255 bytes.
    std::string MessageWithToken(std::string_view text) const;

    const std::string& Token() const { return token_; }
    // The code of the last status read; 0 before any.
    int32_t StatusCode() const { return statusCode_; }

private:
    // Skips spaces; returns false when the body ends first.
    bool SkipSpaces();
    bool ReadFieldInto(std::string& text, size_t limit);
    uint8_t ByteAt(int64_t position) const;

    std::string token_;
    int32_t statusCode_ = 0;
};

// Converts decimal digits (with an optional sign) to a 32-bit integer or
// raises "\"%s\"无效整数".
int32_t StrToInt(const std::string& text);

} // namespace vorel
