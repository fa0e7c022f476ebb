// The value encoding and the operations every stream inherits.
#include "StreamTestSupport.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/StringStreamClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vorel {
namespace {

using test::Bytes;
using test::BytesOf;
using test::Fill;

// WriteGUID stores the first field as 4 little-endian bytes and the next two as 2 little-endian
// bytes each; the last 8 bytes are written as they are, as the Guid case below expects.
const Guid kGuid{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

struct EncodingCase {
    const char* name;
    std::function<void(StreamClass&)> write;
    Bytes expected;
};

class ValueEncoding : public testing::TestWithParam<EncodingCase> {};

// Each case writes into an empty memory stream and compares the whole content with its expected
// bytes.
TEST_P(ValueEncoding, WritesExactBytes) {
    MemoryStreamClass stream;
    GetParam().write(stream);
    EXPECT_EQ(BytesOf(stream), GetParam().expected);
}

// The Integer case shows two's complement: −2 is 0xFFFFFFFE, written low byte first. Double 1.0 is
// 0x3FF0000000000000 in little-endian order. WriteString puts a 4-byte count before the text,
// while WriteText writes the bytes alone. WritePChar stops at the maximum count or at the
// terminating zero, whichever comes first.
INSTANTIATE_TEST_SUITE_P(
    Stream, ValueEncoding,
    testing::Values(
        EncodingCase{"Byte", [](StreamClass& s) { s.WriteByte(0xAB); }, {0xAB}},
        EncodingCase{"True", [](StreamClass& s) { s.WriteBoolean(true); }, {0x01}},
        EncodingCase{"False", [](StreamClass& s) { s.WriteBoolean(false); }, {0x00}},
        EncodingCase{
            "Integer", [](StreamClass& s) { s.WriteInteger(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        EncodingCase{"LongInt",
                     [](StreamClass& s) { s.WriteLongInt(0x01020304); },
                     {0x04, 0x03, 0x02, 0x01}},
        EncodingCase{"Int64",
                     [](StreamClass& s) { s.WriteInt64(0x0102030405060708LL); },
                     {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        EncodingCase{"Double",
                     [](StreamClass& s) { s.WriteDouble(1.0); },
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        EncodingCase{"Guid",
                     [](StreamClass& s) { s.WriteGUID(kGuid); },
                     {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                      0xDD, 0xEE, 0xFF}},
        EncodingCase{"String",
                     [](StreamClass& s) { s.WriteString("abc"); },
                     {0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}},
        EncodingCase{
            "EmptyString", [](StreamClass& s) { s.WriteString(""); }, {0x00, 0x00, 0x00, 0x00}},
        EncodingCase{"Text", [](StreamClass& s) { s.WriteText("abc"); }, {0x61, 0x62, 0x63}},
        EncodingCase{"PCharStopsAtMaximum",
                     [](StreamClass& s) { s.WritePChar("abcdef", 3); },
                     {0x61, 0x62, 0x63}},
        EncodingCase{
            "PCharStopsAtZero", [](StreamClass& s) { s.WritePChar("ab", 10); }, {0x61, 0x62}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Stream, ValuesReadBackInWriteOrder) {
    MemoryStreamClass stream;
    stream.WriteByte(200);
    stream.WriteBoolean(true);
    stream.WriteInteger(std::numeric_limits<int32_t>::min());
    stream.WriteInt64(-1234567890123LL);
    stream.WriteDouble(-2.5e-300);
    stream.WriteGUID(kGuid);
    stream.WriteLongInt(77);
    stream.WriteString("\xD6\xD0\xCE\xC4 text");
    stream.SeekTo(0);
    EXPECT_EQ(stream.ReadByte(), 200);
    EXPECT_TRUE(stream.ReadBoolean());
    EXPECT_EQ(stream.ReadInteger(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(stream.ReadInt64(), -1234567890123LL);
    EXPECT_EQ(stream.ReadDouble(), -2.5e-300);
    EXPECT_EQ(stream.ReadGUID(), kGuid);
    EXPECT_EQ(stream.ReadLongInt(), 77);
    EXPECT_EQ(stream.ReadString(), "\xD6\xD0\xCE\xC4 text");
    // Reading the last byte of the string does not set AtEnd. One more read past the end does.
    EXPECT_FALSE(stream.AtEnd());
    stream.ReadByte();
    EXPECT_TRUE(stream.AtEnd());
}

TEST(Stream, AnyNonZeroByteReadsAsTrue) {
    MemoryStreamClass stream;
    // Only 0x00 reads as false; 0x07 and 0xFF both read as true.
    Fill(stream, {0x07, 0x00, 0xFF});
    EXPECT_TRUE(stream.ReadBoolean());
    EXPECT_FALSE(stream.ReadBoolean());
    EXPECT_TRUE(stream.ReadBoolean());
}

TEST(Stream, EmptyStringReadsBackEmpty) {
    MemoryStreamClass stream;
    stream.WriteString("");
    stream.WriteByte('x');
    stream.SeekTo(0);
    EXPECT_EQ(stream.ReadString(), "");
    EXPECT_EQ(stream.ReadByte(), 'x');
}

TEST(Stream, NegativeOrZeroCountIsEmptyAndConsumesOnlyTheCount) {
    // FF FF FF FF is −1 and 00 00 00 80 is the lowest int32_t. Both read as an empty string that
    // consumes only the 4 count bytes, so 'a' is still next.
    for (const Bytes& count : {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0x00, 0x00, 0x00, 0x80}}) {
        MemoryStreamClass stream;
        Fill(stream, test::Concat({count, {'a', 'b'}}));
        EXPECT_EQ(stream.ReadString(), "");
        EXPECT_EQ(stream.GetPosition(), 4);
        EXPECT_FALSE(stream.AtEnd());
        EXPECT_EQ(stream.ReadByte(), 'a');
    }
}

TEST(Stream, StringCountLargerThanTheRestIsAShortRead) {
    MemoryStreamClass stream;
    Fill(stream, {0x05, 0x00, 0x00, 0x00, 'a', 'b'});
    EXPECT_EQ(stream.ReadString(), "ab");
    EXPECT_TRUE(stream.AtEnd());
}

TEST(Stream, HugeStringCountReturnsOnlyTheBytesThatArrived) {
    // A count near 2 GiB over three bytes: the result holds the three bytes;
    // reserving the declared count would exhaust memory here.
    test::RecordingStream stream;
    // The count 0x7FFFFFFF is 2147483647, but only 3 bytes follow it. The reads recorded while
    // filling are cleared so only ReadString's reads are checked.
    Fill(stream, {0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y', 'z'});
    stream.reads.clear();
    EXPECT_EQ(stream.ReadString(), "xyz");
    EXPECT_TRUE(stream.AtEnd());
    // Every read ReadString makes must ask for less than 1 MiB, whatever count it was declared.
    for (int32_t count : stream.reads)
        EXPECT_LT(count, 1 << 20);
}

TEST(Stream, StringCountCutShortSetsAtEndAndYieldsEmpty) {
    MemoryStreamClass stream;
    // Only 2 of the 4 count bytes are present, so no text is read and AtEnd is set.
    Fill(stream, {0x03, 0x00});
    EXPECT_EQ(stream.ReadString(), "");
    EXPECT_TRUE(stream.AtEnd());
}

struct ShortReadCase {
    const char* name;
    Bytes available;
    // readsZero tells whether the typed read returned its zero value: 0, false, 0.0 or a null
    // Guid.
    std::function<bool(StreamClass&)> readsZero;
};

class ShortFixedRead : public testing::TestWithParam<ShortReadCase> {};

TEST_P(ShortFixedRead, ReturnsZeroAndSetsAtEnd) {
    MemoryStreamClass stream;
    Fill(stream, GetParam().available);
    EXPECT_TRUE(GetParam().readsZero(stream));
    EXPECT_TRUE(stream.AtEnd());
}

// Each case supplies one byte fewer than its value needs, or none at all. The read yields nothing
// of the partial bytes and sets AtEnd.
INSTANTIATE_TEST_SUITE_P(
    Stream, ShortFixedRead,
    testing::Values(
        ShortReadCase{"IntegerWithTwoBytes",
                      {0x01, 0x02},
                      [](StreamClass& s) { return s.ReadInteger() == 0; }},
        ShortReadCase{"BooleanWithNothing", {}, [](StreamClass& s) { return !s.ReadBoolean(); }},
        ShortReadCase{"ByteWithNothing", {}, [](StreamClass& s) { return s.ReadByte() == 0; }},
        ShortReadCase{"LongIntWithThreeBytes",
                      {0x01, 0x02, 0x03},
                      [](StreamClass& s) { return s.ReadLongInt() == 0; }},
        ShortReadCase{"Int64WithSevenBytes", Bytes(7, 0x11),
                      [](StreamClass& s) { return s.ReadInt64() == 0; }},
        ShortReadCase{"DoubleWithFourBytes", Bytes(4, 0x40),
                      [](StreamClass& s) { return s.ReadDouble() == 0.0; }},
        ShortReadCase{"GuidWithFifteenBytes", Bytes(15, 0x5A),
                      [](StreamClass& s) { return s.ReadGUID().IsNull(); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Stream, ReadBufferOfNoBytesReturnsMinusOne) {
    MemoryStreamClass stream;
    Fill(stream, {1, 2, 3});
    char buffer[4] = {};
    // A count of 0 or below returns −1 and neither moves the position nor sets AtEnd.
    EXPECT_EQ(stream.ReadBuffer(buffer, 0), -1);
    EXPECT_EQ(stream.ReadBuffer(buffer, -5), -1);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_FALSE(stream.AtEnd());
}

TEST(Stream, ReadBufferShortSetsAtEndAndReturnsTheCount) {
    MemoryStreamClass stream;
    Fill(stream, {1, 2, 3});
    char buffer[8] = {};
    // Asked for 8 bytes with 3 available, ReadBuffer returns 3, sets AtEnd and fills only the
    // first 3 bytes.
    EXPECT_EQ(stream.ReadBuffer(buffer, 8), 3);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(buffer[2], 3);
}

TEST(Stream, WriteBufferOfNoBytesReturnsMinusOneAndWritesNothing) {
    MemoryStreamClass stream;
    const char buffer[2] = {'a', 'b'};
    // Like ReadBuffer, a count of 0 or below returns −1 and writes nothing.
    EXPECT_EQ(stream.WriteBuffer(buffer, 0), -1);
    EXPECT_EQ(stream.WriteBuffer(buffer, -1), -1);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.WriteBuffer(buffer, 2), 2);
    EXPECT_EQ(stream.GetSize(), 2);
}

TEST(Stream, ShortWriteRaisesOnlyThroughWriteBuffer) {
    // The stream accepts at most 2 bytes per Write call.
    test::ShortWriteStream stream(2);
    const char buffer[4] = {'a', 'b', 'c', 'd'};
    try {
        stream.WriteBuffer(buffer, 4);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Stream Write Error");
    }
    // The typed writes ignore the count that Write returns.
    EXPECT_NO_THROW(stream.WriteInteger(0x01020304));
    EXPECT_NO_THROW(stream.WriteString("abc"));
    // Trace of the size: WriteBuffer keeps 2 of 4, WriteInteger 2 of 4, WriteString 2 of its 4
    // count bytes and 2 of the 3 text bytes, giving 8.
    EXPECT_EQ(stream.GetSize(), 2 + 2 + 2 + 2);
}

struct UnsupportedCase {
    const char* name;
    std::function<void(StreamClass&)> call;
    const char* message;
};

class UnsupportedOperation : public testing::TestWithParam<UnsupportedCase> {};

TEST_P(UnsupportedOperation, RaisesItsMessageOnMemoryAndStringStreams) {
    MemoryStreamClass memory;
    StringStreamClass text("abc");
    for (StreamClass* stream :
         {static_cast<StreamClass*>(&memory), static_cast<StreamClass*>(&text)}) {
        try {
            GetParam().call(*stream);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), GetParam().message);
        }
    }
}

// Each operation must raise its exact message; Unlock's text ends in "Operator", unlike the other
// two.
INSTANTIATE_TEST_SUITE_P(
    Stream, UnsupportedOperation,
    testing::Values(
        UnsupportedCase{"Flush", [](StreamClass& s) { s.Flush(); }, "Unsupport Operate"},
        UnsupportedCase{"Lock", [](StreamClass& s) { s.Lock(0, 1); }, "Unsupport Operate"},
        UnsupportedCase{"Unlock", [](StreamClass& s) { s.Unlock(); }, "Unsupport Operator"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(CopyFrom, MovesDataInChunksOf61440Bytes) {
    test::RecordingStream source;
    Fill(source, Pattern(200000));
    source.reads.clear();
    test::RecordingStream destination;
    EXPECT_EQ(destination.CopyFrom(source, 200000), 200000);
    // 200000 bytes = 3 × 61440 + 15680, so the source reads and the destination writes in four
    // chunks of those sizes.
    const std::vector<int32_t> chunks{61440, 61440, 61440, 15680};
    EXPECT_EQ(source.reads, chunks);
    EXPECT_EQ(destination.writes, chunks);
    EXPECT_EQ(BytesOf(destination), Pattern(200000));
}

TEST(CopyFrom, CountZeroCopiesTheWholeSourceFromItsStart) {
    MemoryStreamClass source;
    Fill(source, Pattern(100));
    source.SeekTo(60);
    MemoryStreamClass destination;
    // A count of 0 copies the whole source from its first byte, even though the position was 60,
    // and returns the source's size of 100.
    EXPECT_EQ(destination.CopyFrom(source, 0), 100);
    EXPECT_EQ(BytesOf(destination), Pattern(100));
}

TEST(CopyFrom, CopiesOnlyWhatTheSourceStillHolds) {
    MemoryStreamClass source;
    Fill(source, Pattern(100));
    source.SeekTo(60);
    MemoryStreamClass destination;
    // Asked for 100 bytes from position 60, only the 40 remaining are copied, and the returned
    // count says so.
    EXPECT_EQ(destination.CopyFrom(source, 100), 40);
    const Bytes all = Pattern(100);
    EXPECT_EQ(BytesOf(destination), Bytes(all.begin() + 60, all.end()));
}

TEST(CopyFrom, WritesAtTheDestinationsPosition) {
    MemoryStreamClass source;
    Fill(source, {'x', 'y'});
    MemoryStreamClass destination;
    Fill(destination, {'a', 'b', 'c', 'd'});
    destination.SeekTo(1);
    EXPECT_EQ(destination.CopyFrom(source, 2), 2);
    // The 2 source bytes overwrite positions 1 and 2 of "abcd", leaving the size at 4.
    EXPECT_EQ(BytesOf(destination), BytesOf("axyd"));
}

TEST(CopyFrom, NegativeCountOrEmptySourceCopiesNothing) {
    MemoryStreamClass source;
    Fill(source, Pattern(10));
    MemoryStreamClass destination;
    // A negative count copies nothing, and a count of 0 from an empty source copies its whole
    // size, which is 0.
    EXPECT_EQ(destination.CopyFrom(source, -4), 0);
    MemoryStreamClass empty;
    EXPECT_EQ(destination.CopyFrom(empty, 0), 0);
    EXPECT_EQ(destination.GetSize(), 0);
}

TEST(CopyFrom, ShortWriteRaises) {
    MemoryStreamClass source;
    Fill(source, Pattern(10));
    test::ShortWriteStream destination(3);
    // The destination accepts only 3 of the 10 bytes, so CopyFrom raises the same error as
    // WriteBuffer.
    try {
        destination.CopyFrom(source, 10);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Stream Write Error");
    }
}

TEST(SaveToStream, CopiesTheWholeStreamOrNothingWhenEmpty) {
    test::RecordingStream destination;
    MemoryStreamClass empty;
    empty.SaveToStream(destination);
    // An empty source makes no Write call at all on the destination.
    EXPECT_TRUE(destination.writes.empty());

    MemoryStreamClass source;
    Fill(source, Pattern(30));
    source.SeekTo(20);
    // SaveToStream copies all 30 bytes, although the source's position was 20.
    source.SaveToStream(destination);
    EXPECT_EQ(BytesOf(destination), Pattern(30));
}

TEST(Positioning, SetPositionAndSeekToUseTheLow32Bits) {
    MemoryStreamClass stream;
    Fill(stream, Pattern(10));
    // Only the low 32 bits count: 0x100000004 sets the position to 4 and 0x100000006 to 6.
    stream.SetPosition(0x100000004LL);
    EXPECT_EQ(stream.GetPosition(), 4);
    stream.SeekTo(0x100000006LL);
    EXPECT_EQ(stream.GetPosition(), 6);
}

TEST(Positioning, SeekToNegativeCountsFromTheEndOnAMemoryStream) {
    MemoryStreamClass stream;
    Fill(stream, Pattern(10));
    // A negative SeekTo counts back from the end: 10 − 3 = 7, and AtEnd stays clear.
    stream.SeekTo(-3);
    EXPECT_EQ(stream.GetPosition(), 7);
    EXPECT_FALSE(stream.AtEnd());
}

TEST(Positioning, SeekToNegativeCountsFromTheEndOnAStringStreamToo) {
    StringStreamClass stream("0123456789");
    stream.SeekTo(-3);
    EXPECT_EQ(stream.GetPosition(), 7);
    EXPECT_FALSE(stream.AtEnd());
    // The string stream lands at 7 too, and the byte there is '7'.
    EXPECT_EQ(stream.ReadByte(), '7');
}

} // namespace
} // namespace vorel
