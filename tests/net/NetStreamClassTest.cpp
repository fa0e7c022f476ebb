/*
 * Tests NetStreamClass, the parser that reads a server reply from its current position. The short
 * readers (ReadNumber, ReadWord, ReadField) leave their result in Token and cut it at a fixed
 * length, while ReadLongField hands its text back through an out parameter and leaves Token
 * unchanged. ReadStatus, ReadTopics, ReadReplies and ReadBulletin build on these readers and raise
 * Exception messages that quote the last token read. Reply turns a byte string into a stream ready
 * to parse.
 */
#include "net/NetStreamClass.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vorel;

namespace {

// WriteText leaves the position at the end, so without the rewind every reader would start at the
// end and fail.
std::unique_ptr<NetStreamClass> Reply(std::string_view bytes) {
    auto reply = std::make_unique<NetStreamClass>();
    reply->WriteText(bytes);
    reply->SetPosition(0);
    return reply;
}

// Wraps content in the backslash-angle delimiters that mark a field. The content is not escaped,
// so callers pass only content without those sequences.
std::string Field(std::string_view content) {
    std::string field = "\\<";
    field.append(content);
    field.append("\\>");
    return field;
}

// Builds the eight fields of a topic: id, status, then six values that each end with the id. For
// example, Topic("1") holds title1, author1 and so on, which lets tests tell records apart.
std::string Topic(std::string_view id, std::string_view status = "0") {
    std::string topic = Field(id) + Field(status);
    for (const char* value : {"title", "author", "views", "replies", "replytime", "posttime"})
        topic += Field(std::string(value) + std::string(id));
    return topic;
}

// Returns the thrown Exception's message, or a marker text when nothing is thrown, so a missing
// failure shows up in the comparison.
std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<nothing raised>";
}

} // namespace

// Spaces before a number are skipped and the "x" ends the second number. The third read fails on
// the "x" and keeps the previous token.
TEST(NetStream, ReadNumberSkipsSpacesAndStopsAtNonDigit) {
    auto reply = Reply("  0  123x");
    ASSERT_TRUE(reply->ReadNumber());
    EXPECT_EQ(reply->Token(), "0");
    ASSERT_TRUE(reply->ReadNumber());
    EXPECT_EQ(reply->Token(), "123");
    EXPECT_FALSE(reply->ReadNumber());
    EXPECT_EQ(reply->Token(), "123"); // kept after a failure
}

// Empty and all-space bodies make every reader fail, and ReadLongField leaves its out parameter
// untouched.
TEST(NetStream, ReadersFailOnEmptyOrBlankBody) {
    for (const char* body : {"", "    "}) {
        EXPECT_FALSE(Reply(body)->ReadNumber());
        EXPECT_FALSE(Reply(body)->ReadWord());
        EXPECT_FALSE(Reply(body)->ReadField());
        std::string text = "kept";
        EXPECT_FALSE(Reply(body)->ReadLongField(text));
        EXPECT_EQ(text, "kept");
    }
}

// The first token is the first 40 digits, and the second read starts at the 40th digit, so that
// digit appears in both tokens (40 then 6 characters).
TEST(NetStream, NumberOf45DigitsStopsOnItsFortiethDigit) {
    const std::string digits = "123456789012345678901234567890123456789012345";
    auto reply = Reply(digits);
    ASSERT_TRUE(reply->ReadNumber());
    EXPECT_EQ(reply->Token(), digits.substr(0, 40));
    ASSERT_TRUE(reply->ReadNumber());
    EXPECT_EQ(reply->Token(), digits.substr(39));
}

// Only spaces end a word, so a tab and a newline stay inside it. In the 299-byte case the first
// token is 250 bytes ending in 'b', and the next read starts again at that 'b'.
TEST(NetStream, WordRunsToSpaceOnlyAndIsCutAt250) {
    auto reply = Reply("ab\tc\nd  next");
    ASSERT_TRUE(reply->ReadWord());
    EXPECT_EQ(reply->Token(), "ab\tc\nd");
    ASSERT_TRUE(reply->ReadWord());
    EXPECT_EQ(reply->Token(), "next");

    auto longWord = Reply(std::string(249, 'a') + "bc" + std::string(48, 'd'));
    ASSERT_TRUE(longWord->ReadWord());
    EXPECT_EQ(longWord->Token(), std::string(249, 'a') + "b");
    ASSERT_TRUE(longWord->ReadWord());
    EXPECT_EQ(longWord->Token(), "bc" + std::string(48, 'd'));
}

// A field opens with "\<" after optional spaces. Inside it "\\" gives one backslash, "\<" gives
// '<' and "\>" ends the field, but the first byte after the opener is always content. The end of
// the body also ends the field. A body with no opener, a wrong opener, or text before the opener
// fails.
TEST(NetStream, FieldEscapes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"\\<x\\>", "x"},
        {"  \\<x\\>rest", "x"},
        {"\\<a\\\\b\\<c\\>", "a\\b<c"},
        {"\\<\\\\\\\\>", "\\\\"},     // first byte is content, "\\\\" one backslash, "\\>" ends
        {"\\<\\>tail\\>", "\\>tail"}, // the first byte after "\<" is content
        {"\\<ab", "ab"},              // the end of the body ends the field
        {"\\<ab\\", "ab\\"},          // a lone trailing backslash is kept
        {"\\<a\nb\\>", "a\nb"},
        {"\\<", std::nullopt}, // nothing after the opening
        {"\\x", std::nullopt},
        {"<x\\>", std::nullopt},
        {"x\\<y\\>", std::nullopt},
    };
    // Both readers run on fresh streams so one's position cannot affect the other; they must agree
    // on every case.
    for (const auto& [body, expected] : cases) {
        auto reply = Reply(body);
        EXPECT_EQ(reply->ReadField(), expected.has_value()) << body;
        if (expected) {
            EXPECT_EQ(reply->Token(), *expected) << body;
        }
        std::string text;
        auto again = Reply(body);
        EXPECT_EQ(again->ReadLongField(text), expected.has_value()) << body;
        if (expected) {
            EXPECT_EQ(text, *expected) << body;
        }
    }
}

// The space between fields is skipped, the long field keeps all 1000 bytes, and Token still holds
// "one" afterwards.
TEST(NetStream, FieldsFollowEachOtherAndLongFieldLeavesToken) {
    auto reply = Reply(Field("one") + " " + Field(std::string(1000, 'L')) + Field("three"));
    ASSERT_TRUE(reply->ReadField());
    std::string text;
    ASSERT_TRUE(reply->ReadLongField(text));
    EXPECT_EQ(text, std::string(1000, 'L'));
    EXPECT_EQ(reply->Token(), "one");
    ASSERT_TRUE(reply->ReadField());
    EXPECT_EQ(reply->Token(), "three");
}

// The short reader keeps 250 bytes and leaves the other 50 unread, so the next read finds 'f'
// instead of an opener and fails.
TEST(NetStream, ShortFieldOf300BytesIsCutAndBlocksTheNextField) {
    auto reply = Reply(Field(std::string(300, 'f')) + Field("next"));
    ASSERT_TRUE(reply->ReadField());
    EXPECT_EQ(reply->Token(), std::string(250, 'f'));
    EXPECT_FALSE(reply->ReadField());
}

// Status 0, with or without leading zeros, returns true. A nonzero status followed by a word
// raises that word, and a number too large for an int raises the invalid-integer message. A bare
// nonzero status returns false and keeps it as Token. Empty input, a letter, or a newline before
// the digits (not a space) returns false.
TEST(NetStream, ReadStatus) {
    EXPECT_TRUE(Reply("0")->ReadStatus());
    EXPECT_TRUE(Reply("  000 data")->ReadStatus());
    EXPECT_EQ(Raised([] { Reply("1 NoSuchUser")->ReadStatus(); }), "NoSuchUser");
    EXPECT_EQ(Raised([] { Reply("99999999999 x")->ReadStatus(); }),
              Local("\"99999999999\"无效整数"));
    auto bare = Reply("7");
    EXPECT_FALSE(bare->ReadStatus());
    EXPECT_EQ(bare->Token(), "7");
    EXPECT_FALSE(Reply("")->ReadStatus());
    EXPECT_FALSE(Reply("x78")->ReadStatus());
    EXPECT_FALSE(Reply("\n0")->ReadStatus());
}

// The prefix plus 250 bytes is longer than 255 bytes, so the message is cut at 255. It starts with
// the localized prefix even though the raw text was passed in.
TEST(NetStream, MessageWithTokenIsCutTo255Bytes) {
    auto reply = Reply(std::string(250, 'w'));
    ASSERT_TRUE(reply->ReadWord());
    const std::string message = reply->MessageWithToken("未知错误：");
    EXPECT_EQ(message.size(), 255u);
    EXPECT_EQ(message.substr(0, Local("未知错误：").size()), Local("未知错误："));
}

// Two topics separated by a space both arrive. The status text "3" becomes the integer 3, and
// Spare is never filled.
TEST(NetStream, TopicsFillTheRecordFields) {
    ForumListClass list;
    auto reply = Reply(Topic("1", "3") + " " + Topic("2"));
    reply->ReadTopics(list);
    ASSERT_EQ(list.Count(), 2);
    const ForumListRec& first = *list.At(0);
    EXPECT_EQ(first.ThreadID, "1");
    EXPECT_EQ(first.TopicStatus, 3);
    EXPECT_EQ(first.Title, "title1");
    EXPECT_EQ(first.Author, "author1");
    EXPECT_EQ(first.Views, "views1");
    EXPECT_EQ(first.Replies, "replies1");
    EXPECT_EQ(first.ReplyTime, "replytime1");
    EXPECT_EQ(first.PostTime, "posttime1");
    EXPECT_EQ(first.Spare, "");
    EXPECT_EQ(list.At(1)->ThreadID, "2");
}

// The second record is appended before its fields are read. It holds id "2", status 0 and title
// "Third", then fails on the missing author, and the message quotes the last token read.
TEST(NetStream, TopicWithThreeFieldsRaisesUserNameErrorWithTheThirdField) {
    ForumListClass list;
    auto reply = Reply(Topic("1") + Field("2") + Field("0") + Field("Third"));
    EXPECT_EQ(Raised([&] { reply->ReadTopics(list); }), Local("论坛用户名错：") + "Third");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(1)->Title, "Third");
}

// With n fields present, the error names field n+1 and quotes field n; for example, 4 fields give
// the views error ending in "f3". Field 1 is "0" so the status parses. The user-name case (3
// fields) is covered by the test above.
TEST(NetStream, TopicFieldErrorsNameTheMissingField) {
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "论坛状态错："},   {2, "论坛标题错："},     {4, "论坛访问量错："},
        {5, "论坛回复量错："}, {6, "论坛访问时间错："}, {7, "论坛发表时间错："},
    };
    for (const auto& [fields, text] : cases) {
        std::string body;
        for (int i = 0; i < fields; ++i)
            body += Field(i == 1 ? "0" : std::string("f").append(std::to_string(i)));
        ForumListClass list;
        auto reply = Reply(body);
        const std::string last =
            fields == 2 ? "0" : std::string("f").append(std::to_string(fields - 1));
        EXPECT_EQ(Raised([&] { reply->ReadTopics(list); }), Local(text) + last) << fields;
    }
}

// A status that does not parse raises the invalid-integer message with the text quoted.
TEST(NetStream, TopicStatusMustBeANumber) {
    ForumListClass list;
    auto reply = Reply(Topic("1", "high"));
    EXPECT_EQ(Raised([&] { reply->ReadTopics(list); }), Local("\"high\"无效整数"));
}

// The title is cut to 250 bytes and its rest is left unread, so reading the author fails. The
// message holding the 250-byte token is itself cut to 255 bytes.
TEST(NetStream, LongFieldInsideTopicRaisesTheNextFieldsError) {
    std::string body = Field("1") + Field("0") + Field(std::string(300, 't')) + Field("author");
    ForumListClass list;
    auto reply = Reply(body);
    const std::string message = Raised([&] { reply->ReadTopics(list); });
    const std::string expected = Local("论坛用户名错：") + std::string(250, 't');
    EXPECT_EQ(message, expected.substr(0, 255));
}

// A too-long post time is cut to 250 bytes and the record is kept. The leftover bytes are not an
// opener, so reading stops without an error and the second topic is never read.
TEST(NetStream, LongLastFieldEndsTheListAndTheRestIsIgnored) {
    std::string first = Topic("1");
    first.resize(first.size() - Field("posttime1").size());
    first += Field(std::string(300, 'p'));
    ForumListClass list;
    auto reply = Reply(first + Topic("2"));
    reply->ReadTopics(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->PostTime, std::string(250, 'p'));
}

// A reply record is author, content and post time, with the content read as a long field so all
// 600 bytes survive.
TEST(NetStream, Replies) {
    ArticleListClass list;
    auto reply = Reply(Field("ann") + Field(std::string(600, 'c')) + Field("t1") + " " +
                       Field("bob") + Field("hi") + Field("t2"));
    reply->ReadReplies(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0)->Author, "ann");
    EXPECT_EQ(list.At(0)->Content, std::string(600, 'c'));
    EXPECT_EQ(list.At(0)->PostTime, "t1");
    EXPECT_EQ(list.At(1)->Content, "hi");

    // The record is appended before content is read, so the count is 1 after the failure.
    ArticleListClass noContent;
    EXPECT_EQ(Raised([&] { Reply(Field("ann"))->ReadReplies(noContent); }),
              Local("回复内容错：") + "ann");
    EXPECT_EQ(noContent.Count(), 1);
    // The time error quotes "ann" because the long content read does not change Token.
    ArticleListClass noTime;
    EXPECT_EQ(Raised([&] { Reply(Field("ann") + Field("c"))->ReadReplies(noTime); }),
              Local("论坛发表时间错：") + "ann");
}

// The index before the field is optional: without it the previous index stays.
TEST(NetStream, Bulletin) {
    int32_t index = -1;
    std::string text = "old";
    Reply("12 " + Field("news"))->ReadBulletin(index, text);
    EXPECT_EQ(index, 12);
    EXPECT_EQ(text, "news");

    Reply(Field("more"))->ReadBulletin(index, text);
    EXPECT_EQ(index, 12);
    EXPECT_EQ(text, "more");

    // A number with no field after it still updates the index to 13, empties the text, and raises
    // with the token.
    auto missing = Reply("13");
    EXPECT_EQ(Raised([&] { missing->ReadBulletin(index, text); }), Local("取公告信息错：") + "13");
    EXPECT_EQ(index, 13);
    EXPECT_EQ(text, "");
}

// The whole 32-bit range is accepted, including leading zeros. Empty text, a sign alone, overflow,
// a trailing space and hex notation are refused with the input quoted.
TEST(NetStream, StrToInt) {
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(StrToInt("007"), 7);
    for (const char* bad : {"", "-", "2147483648", "1 ", "0x10"})
        EXPECT_EQ(Raised([&] { StrToInt(bad); }),
                  std::string("\"").append(bad).append("\"") + Local("无效整数"));
}
