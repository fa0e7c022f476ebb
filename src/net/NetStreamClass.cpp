/*
 * Reads one server reply held in memory as space-separated tokens: digit runs, words and escaped
 * "\<...\>" fields. ReadStatus reads the leading number first and turns a non-zero status into an
 * exception carrying the server's word. The list and bulletin readers then walk the body record by
 * record, each record being a fixed sequence of fields. Readers return false at the end of the
 * body, and malformed records raise a message built from a fixed text and the last token. StrToInt
 * converts numeric tokens under a 32-bit range check.
 */
#include "net/NetStreamClass.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace vorel {

namespace {

constexpr char kSpace = ' ';
constexpr char kEscape = '\\';
constexpr char kFieldOpen = '<';
constexpr char kFieldClose = '>';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int32_t StrToInt(const std::string& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        i = 1;
    int64_t value = 0;
    // An empty text or a lone sign leaves nothing to read, so valid starts false and the text is
    // rejected.
    bool valid = i < text.size();
    for (; valid && i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            valid = false;
            break;
        }
        value = value * 10 + (text[i] - '0');
        // Reading stops once value passes 2^31, so the 64-bit sum cannot overflow; 2147483648 is
        // still allowed because "-2147483648" needs it, and the test below rejects it without a
        // sign.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            valid = false;
    }
    if (valid && (negative || value <= std::numeric_limits<int32_t>::max()))
        return static_cast<int32_t>(negative ? -value : value);
    throw Exception("\"" + text + "\"" + Local("无效整数"));
}

uint8_t NetStreamClass::ByteAt(int64_t position) const {
    return static_cast<uint8_t>(Memory()[position]);
}

bool NetStreamClass::SkipSpaces() {
    const int64_t size = GetSize();
    int64_t position = GetPosition();
    const char* data = Memory();
    // Only the space byte is skipped; tabs and line breaks count as token content. The position is
    // stored even when the body ends, so a failed read still uses up trailing spaces.
    while (position < size && data[position] == kSpace)
        ++position;
    SetPosition(position);
    return position < size;
}

bool NetStreamClass::ReadNumber() {
    // SkipSpaces returning true means the position lies inside the body, so the digit test reads a
    // valid byte.
    if (!SkipSpaces() || !IsDigit(Memory()[GetPosition()]))
        return false;
    const char* data = Memory();
    const int64_t size = GetSize();
    const int64_t start = GetPosition();
    int64_t position = start;
    while (position < size && IsDigit(data[position]) && size_t(position - start) < kMaxDigits)
        ++position;
    token_.assign(data + start, static_cast<size_t>(position - start));
    // A full-length run leaves the position on its last digit.
    SetPosition(token_.size() == kMaxDigits ? position - 1 : position);
    return true;
}

bool NetStreamClass::ReadWord() {
    if (!SkipSpaces())
        return false;
    const char* data = Memory();
    const int64_t size = GetSize();
    const int64_t start = GetPosition();
    int64_t position = start;
    while (position < size && data[position] != kSpace && size_t(position - start) < kMaxToken)
        ++position;
    token_.assign(data + start, static_cast<size_t>(position - start));
    // A full-length word leaves the position on its last byte.
    SetPosition(token_.size() == kMaxToken ? position - 1 : position);
    return true;
}

bool NetStreamClass::ReadFieldInto(std::string& text, size_t limit) {
    if (!SkipSpaces())
        return false;
    const char* data = Memory();
    const int64_t size = GetSize();
    int64_t position = GetPosition();
    // Three bytes are the least a field can take: the two-byte opening and one content byte.
    if (size - position < 3 || data[position] != kEscape || data[position + 1] != kFieldOpen)
        return false;
    position += 2;
    text.clear();
    // The first byte after the opening is content whatever it is.
    text.push_back(data[position]);
    // A field whose closer never comes still returns true: "\<ab" yields "ab" with the position at
    // the end of the body.
    while (text.size() < limit && position + 1 < size) {
        ++position;
        char c = data[position];
        // A backslash escapes the next byte: "\>" closes the field, and any other "\x" stores only
        // x, so "\\" stores one backslash.
        if (c == kEscape && position + 1 < size) {
            if (data[position + 1] == kFieldClose) {
                SetPosition(position + 2);
                return true;
            }
            c = data[++position];
        }
        text.push_back(c);
    }
    // Cut fields stop on the last stored byte; complete ones end the body.
    SetPosition(text.size() >= limit ? position : size);
    return true;
}

bool NetStreamClass::ReadField() {
    std::string field;
    // A local string is filled first, so when no field follows token_ keeps its old value and
    // error messages show the previous field.
    if (!ReadFieldInto(field, kMaxToken))
        return false;
    token_ = std::move(field);
    return true;
}

bool NetStreamClass::ReadLongField(std::string& text) {
    std::string field;
    // With the largest size_t as limit, only the closer or the end of the body ends the field.
    if (!ReadFieldInto(field, std::numeric_limits<size_t>::max()))
        return false;
    text = std::move(field);
    return true;
}

bool NetStreamClass::ReadStatus() {
    if (!ReadNumber())
        return false;
    // StrToInt raises for a status past the 32-bit range; the code stays in statusCode_ whether or
    // not it is 0.
    statusCode_ = StrToInt(token_);
    if (statusCode_ == 0)
        return true;
    if (ReadWord())
        throw Exception(token_);
    return false;
}

std::string NetStreamClass::MessageWithToken(std::string_view text) const {
    std::string message = Local(text) + token_;
    // The cut counts bytes, so it can split a multi-byte character of local text.
    if (message.size() > kMaxMessage)
        message.resize(kMaxMessage);
    return message;
}

void NetStreamClass::ReadTopics(ForumListClass& list) {
    struct FieldStep {
        std::string_view missing;
        std::string ForumListRec::*target;
    };
    static const std::array<FieldStep, 7> steps{{
        {"论坛状态错：", nullptr},
        {"论坛标题错：", &ForumListRec::Title},
        {"论坛用户名错：", &ForumListRec::Author},
        {"论坛访问量错：", &ForumListRec::Views},
        {"论坛回复量错：", &ForumListRec::Replies},
        {"论坛访问时间错：", &ForumListRec::ReplyTime},
        {"论坛发表时间错：", &ForumListRec::PostTime},
    }};
    // Each topic is a thread-id field and then the seven fields in steps order; the null target
    // marks the status, which is converted with StrToInt.
    while (ReadField()) {
        auto owned = std::make_unique<ForumListRec>();
        ForumListRec& topic = *owned;
        topic.ThreadID = token_;
        // The record goes to list before its fields are read, and topic fills it afterwards.
        list.Add(std::move(owned));
        for (const FieldStep& step : steps) {
            if (!ReadField())
                throw Exception(MessageWithToken(step.missing));
            if (step.target == nullptr)
                topic.TopicStatus = StrToInt(token_);
            else
                topic.*step.target = token_;
        }
    }
}

void NetStreamClass::ReadReplies(ArticleListClass& list) {
    while (ReadField()) {
        auto owned = std::make_unique<ArticleListRec>();
        ArticleListRec& reply = *owned;
        reply.Author = token_;
        list.Add(std::move(owned));
        // A reply is an author field, an unlimited content field and a post-time field.
        if (!ReadLongField(reply.Content))
            throw Exception(MessageWithToken("回复内容错："));
        if (!ReadField())
            throw Exception(MessageWithToken("论坛发表时间错："));
        reply.PostTime = token_;
    }
}

void NetStreamClass::ReadBulletin(int32_t& index, std::string& text) {
    // The index is optional: without leading digits it keeps the caller's value.
    if (ReadNumber())
        index = StrToInt(token_);
    // Cleared first, so a missing bulletin leaves text empty when the exception is raised.
    text.clear();
    if (!ReadLongField(text))
        throw Exception(MessageWithToken("取公告信息错："));
}

} // namespace vorel
