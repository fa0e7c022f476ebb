#include "server/ReplyWriter.h"
#include "ServerTestSupport.h"
#include "net/ArticleListClass.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Writes text as a field between two numbers and reads it back with the
// client's reader.
std::string ShortRoundTrip(const std::string& text) {
    ReplyWriter writer;
    writer.ShortField(text);
    writer.Number(7);
    NetStreamClass reply;
    Fill(reply, writer.Body());
    EXPECT_TRUE(reply.ReadStatus());
    EXPECT_TRUE(reply.ReadField()) << writer.Body();
    EXPECT_TRUE(reply.ReadNumber()) << "the field left bytes behind: " << writer.Body();
    EXPECT_EQ(reply.Token(), "7");
    reply.SetPosition(0);
    reply.ReadStatus();
    reply.ReadField();
    return reply.Token();
}

} // namespace

TEST(ReplyWriterTest, FieldsReadBackExactlyWithTheClientsReader) {
    const std::string gbk = Local("中文标题");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"back\\slash", "back\\slash"},
        {"\\", "\\"},     // a first byte backslash is written raw
        {"\\>x", "\\>x"}, // and may be followed by ">"
        {"ends with \\", "ends with \\"},
        {"<\\<>", "<\\<>"},
        {"", " "}, // no empty field in the grammar
        {gbk, gbk},
        {"line\nfeed\ttab", "line\nfeed\ttab"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ShortRoundTrip(text), expected) << text;
}

TEST(ReplyWriterTest, LongTextsAreCutBelowTheClientsFieldLimitOnACharacterBoundary) {
    // 300 bytes of two-byte characters after one ASCII byte: the cut must not
    // split a character and must leave the field readable as a whole.
    std::string text = "a";
    while (text.size() < 300)
        text += Local("中");
    const std::string read = ShortRoundTrip(text);
    EXPECT_EQ(read.size(), 249u);
    EXPECT_EQ(read, text.substr(0, 249));
    std::string four = "ab";
    while (four.size() < 300)
        four += std::string("\x81\x30\x81\x30", 4);
    EXPECT_EQ(ReplyWriter::CutText(four, 249).size(), 246u);
    EXPECT_EQ(ShortRoundTrip(std::string(249, 'x')).size(), 249u);
}

TEST(ReplyWriterTest, LongFieldsKeepEveryByte) {
    std::string text(5000, 'x');
    text[100] = '\\';
    text[4999] = '\\';
    ReplyWriter writer;
    writer.LongField(text);
    NetStreamClass reply;
    Fill(reply, writer.Body());
    ASSERT_TRUE(reply.ReadStatus());
    std::string read;
    ASSERT_TRUE(reply.ReadLongField(read));
    EXPECT_EQ(read, text);
}

TEST(ReplyWriterTest, FailureIsACodeAndOneWord) {
    EXPECT_EQ(ReplyWriter::Failure("no such user"), "1 nosuchuser");
    EXPECT_EQ(ReplyWriter::Failure("x", 3), "3 x");
    const std::string word = ReplyWriter::Failure(std::string(400, 'w'));
    EXPECT_EQ(word.size(), 2u + 250u);
    EXPECT_EQ(WordOf(ReplyWriter::Failure(Local("没有权限"))), "没有权限");
}
