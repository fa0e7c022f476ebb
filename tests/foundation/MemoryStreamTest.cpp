/*
 * Tests the memory and the string stream. A typed suite runs the shared position and size rules on
 * both types: clamping seeks, AtEnd set only by a read that gets nothing, zero-filled gaps, and
 * size limits. The memory-stream tests cover its owned buffer and an external buffer attached with
 * SetPointer, which is written in place and cannot change size, as well as loading and saving
 * files. The string-stream tests check that it works on its own copy of the text and follows the
 * same seek table as the memory stream.
 */
#include "StreamTestSupport.h"

#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/StringStreamClass.h"
#include "foundation/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace vorel {
namespace {

using test::Bytes;
using test::BytesOf;
using test::Fill;

// Behaviour the memory and the string stream share.
template <typename T> class PlainStream : public testing::Test {};
using PlainStreamTypes = testing::Types<MemoryStreamClass, StringStreamClass>;
// Each TYPED_TEST below runs once with MemoryStreamClass and once with StringStreamClass.
TYPED_TEST_SUITE(PlainStream, PlainStreamTypes);

// Leaves the stream holding the text with the position back at 0, so each test starts reading from
// the first byte.
template <typename T> void WriteAll(T& stream, std::string_view text) {
    stream.WriteText(text);
    stream.SeekTo(0);
}

TYPED_TEST(PlainStream, SeekPastTheEndClampsAndReadingTheLastBytesKeepsAtEndClear) {
    TypeParam stream;
    WriteAll(stream, "0123456789");
    // Seeking to 20 in a 10-byte stream clamps to 10 and sets AtEnd. A seek back inside the stream
    // clears it again.
    EXPECT_EQ(stream.Seek(20, 0), 10);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.Seek(5, 0), 5);
    EXPECT_FALSE(stream.AtEnd());
    char buffer[10] = {};
    EXPECT_EQ(stream.Read(buffer, 5), 5);
    // Reading exactly up to the end does not set AtEnd. Only the next read, which gets 0 bytes,
    // sets it.
    EXPECT_FALSE(stream.AtEnd());
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(stream.Read(buffer, 5), 0);
    EXPECT_TRUE(stream.AtEnd());
}

TYPED_TEST(PlainStream, SeekFromCurrentAndBelowZero) {
    TypeParam stream;
    WriteAll(stream, "0123456789");
    stream.Seek(4, 0);
    // Origin 1 counts from the current position: 4 + 3 = 7. Then 7 − 20 clamps to 0 rather than
    // going negative.
    EXPECT_EQ(stream.Seek(3, 1), 7);
    EXPECT_EQ(stream.Seek(-20, 1), 0);
    EXPECT_FALSE(stream.AtEnd());
    stream.Seek(4, 0);
    EXPECT_EQ(stream.Seek(100, 9), 4) << "an unknown origin leaves the position";
}

TYPED_TEST(PlainStream, AppendSetsAtEndAndOverwriteDoesNot) {
    TypeParam stream;
    WriteAll(stream, "0123456789");
    stream.Seek(2, 0);
    // Overwriting bytes 2 and 3 keeps the size at 10. Writing 3 bytes at 8 runs 1 byte past the
    // old end, giving size 11 and the text "01ab4567xyz".
    stream.WriteText("ab");
    EXPECT_FALSE(stream.AtEnd());
    EXPECT_EQ(stream.GetSize(), 10);
    stream.Seek(8, 0);
    stream.WriteText("xyz");
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.GetSize(), 11);
    EXPECT_EQ(stream.GetPosition(), 11);
    stream.SeekTo(0);
    char buffer[11];
    ASSERT_EQ(stream.Read(buffer, 11), 11);
    EXPECT_EQ(std::string(buffer, 11), "01ab4567xyz");
}

TYPED_TEST(PlainStream, ShrinkingLeavesThePositionAndReadsAsTheEnd) {
    TypeParam stream;
    WriteAll(stream, "0123456789");
    stream.Seek(8, 0);
    // Shrinking to 4 leaves the position at 8, beyond the new end, so the read below gets nothing.
    stream.SetSize(4);
    EXPECT_EQ(stream.GetSize(), 4);
    EXPECT_EQ(stream.GetPosition(), 8);
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    EXPECT_TRUE(stream.AtEnd());
    // Writing there fills the gap with zero bytes.
    stream.WriteText("z");
    // Writing 1 byte at 8 makes the size 9; bytes 4 to 7, which had been cut off, come back as
    // zeros.
    EXPECT_EQ(stream.GetSize(), 9);
    stream.SeekTo(0);
    char all[9];
    ASSERT_EQ(stream.Read(all, 9), 9);
    EXPECT_EQ(std::string(all, 9), std::string("0123\0\0\0\0z", 9));
}

TYPED_TEST(PlainStream, ClearEmptiesTheStream) {
    TypeParam stream;
    WriteAll(stream, "0123456789");
    stream.Seek(4, 0);
    stream.Clear();
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    stream.WriteString("ok");
    stream.SeekTo(0);
    EXPECT_EQ(stream.ReadString(), "ok");
}

TYPED_TEST(PlainStream, GrowingPastTheLargestSizeRaises) {
    TypeParam stream;
    WriteAll(stream, "abc");
    // Both a size one past kMaxSize and a negative size throw, and the 3 bytes stay as they were.
    EXPECT_THROW(stream.SetSize(int64_t(StreamClass::kMaxSize) + 1), Exception);
    EXPECT_THROW(stream.SetSize(-1), Exception);
    EXPECT_EQ(stream.GetSize(), 3);
}

TEST(MemoryStream, StartsEmptyWithoutBuffer) {
    MemoryStreamClass stream;
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    // A new memory stream has no buffer and no flags, and AtEnd is clear before any read.
    EXPECT_EQ(stream.Memory(), nullptr);
    EXPECT_EQ(stream.Flags(), 0u);
    EXPECT_FALSE(stream.AtEnd());
}

TEST(MemoryStream, MemoryHoldsExactlySizeBytes) {
    MemoryStreamClass stream;
    for (int i = 0; i < 1000; ++i)
        stream.WriteInteger(i);
    ASSERT_EQ(stream.GetSize(), 4000);
    const Bytes bytes = BytesOf(stream);
    // WriteInteger stores 4 little-endian bytes. The last value 999 is 0x03E7, so byte 3996 is
    // 0xE7 and byte 3997 is 3.
    EXPECT_EQ(bytes[4 * 999], 999 & 0xFF);
    EXPECT_EQ(bytes[4 * 999 + 1], 999 >> 8);
    // Setting the size to 0 releases the buffer, so Memory() is null again.
    stream.SetSize(0);
    EXPECT_EQ(stream.Memory(), nullptr);
}

TEST(MemoryStream, GrowingBySetSizeAddsZeroBytes) {
    MemoryStreamClass stream;
    stream.WriteText("ab");
    // Growing the stream with SetSize appends zero bytes and does not move the position from 2.
    stream.SetSize(5);
    EXPECT_EQ(BytesOf(stream), (Bytes{'a', 'b', 0, 0, 0}));
    EXPECT_EQ(stream.GetPosition(), 2);
}

TEST(MemoryStream, CurrentPointerAndSkip) {
    MemoryStreamClass stream;
    Fill(stream, BytesOf("0123456789"));
    EXPECT_EQ(stream.CurrentPointer(), stream.Memory());
    // Skip returns the pointer at the new position. A skip that lands exactly on the end (3 + 7 =
    // 10) returns null and sets AtEnd, and CurrentPointer is null there as well.
    EXPECT_EQ(stream.Skip(3), stream.Memory() + 3);
    EXPECT_EQ(*stream.CurrentPointer(), '3');
    EXPECT_FALSE(stream.AtEnd());
    EXPECT_EQ(stream.Skip(7), nullptr);
    EXPECT_EQ(stream.GetPosition(), 10);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.CurrentPointer(), nullptr);
}

TEST(MemoryStream, ExternalBufferIsReadAndOverwrittenInPlace) {
    char buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    MemoryStreamClass stream;
    stream.WriteText("owned");
    // SetPointer replaces the owned "owned" bytes with the caller's array, sets kExternalBuffer,
    // rewinds to 0 and takes 6 as the size.
    stream.SetPointer(buffer, 6);
    EXPECT_EQ(stream.Flags(), MemoryStreamClass::kExternalBuffer);
    EXPECT_EQ(stream.Memory(), buffer);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetSize(), 6);
    stream.Seek(2, 0);
    stream.WriteText("XY");
    EXPECT_EQ(std::string(buffer, 6), "abXYef");
    // After "XY" overwrote bytes 2 and 3, the position is 4, so the next byte read is 'e' from the
    // caller's array.
    EXPECT_EQ(stream.ReadByte(), 'e');
}

TEST(MemoryStream, ExternalBufferCannotGrowOrShrink) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    MemoryStreamClass stream;
    stream.SetPointer(buffer, 4);
    stream.Seek(3, 0);
    // The unary plus turns each captureless lambda into a plain function pointer, so the list has
    // a single element type. The write needs size 5 at position 3, and all three changes must fail
    // with the same message.
    for (auto change :
         {+[](MemoryStreamClass& s) { s.WriteBuffer("xy", 2); },
          +[](MemoryStreamClass& s) { s.SetSize(2); }, +[](MemoryStreamClass& s) { s.Reset(); }}) {
        try {
            change(stream);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot set new size");
        }
    }
    EXPECT_EQ(stream.GetSize(), 4);
    // Even the 1 byte of "xy" that would have fitted at position 3 is not written.
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(MemoryStream, DetachingTheExternalBufferMakesTheStreamGrowable) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    MemoryStreamClass stream;
    stream.SetPointer(buffer, 4);
    // Detaching with a null pointer clears the flag and empties the stream. The next write
    // allocates a buffer of the stream's own, leaving the old array untouched.
    stream.SetPointer(nullptr, 0);
    EXPECT_EQ(stream.Flags(), 0u);
    EXPECT_EQ(stream.GetSize(), 0);
    stream.WriteText("new");
    EXPECT_EQ(BytesOf(stream), BytesOf("new"));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(MemoryStream, ClearDropsAnExternalBufferWithoutTouchingIt) {
    char buffer[3] = {'a', 'b', 'c'};
    MemoryStreamClass stream;
    stream.SetPointer(buffer, 3);
    // Clear forgets the external array without writing to it, and later writes go to a new buffer.
    stream.Clear();
    EXPECT_EQ(stream.Memory(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0);
    stream.WriteText("z");
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(MemoryStream, ResetEmptiesAndRewinds) {
    MemoryStreamClass stream;
    stream.WriteText("abc");
    // Reset empties the stream, rewinds it and frees the buffer.
    stream.Reset();
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.Memory(), nullptr);
}

TEST(MemoryStream, LoadFromStreamCopiesFromTheSourcesPosition) {
    StringStreamClass source("0123456789");
    source.Seek(4, 0);
    MemoryStreamClass stream;
    stream.LoadFromStream(source);
    // The size is the source's whole size; the copy starts at its position.
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(std::string(stream.Memory(), 6), "456789");
}

TEST(MemoryStream, SaveToFileAndLoadFromFileRoundTrip) {
    test::TempDir dir;
    MemoryStreamClass stream;
    stream.WriteString("\xD6\xD0\xCE\xC4");
    stream.WriteDouble(3.25);
    stream.SeekTo(0);
    stream.SaveToFile(dir.File("saved.bin"));
    // 16 bytes: WriteString gives a 4-byte count plus 4 text bytes, and WriteDouble adds 8.
    EXPECT_EQ(std::filesystem::file_size(dir.File("saved.bin")), 16u);

    MemoryStreamClass loaded;
    loaded.LoadFromFile(dir.File("saved.bin"));
    EXPECT_EQ(BytesOf(loaded), BytesOf(stream));
}

TEST(MemoryStream, SaveToFileReplacesALongerFile) {
    test::TempDir dir;
    std::ofstream(dir.File("old.bin")) << std::string(100, 'x');
    MemoryStreamClass stream;
    stream.WriteText("short");
    stream.SeekTo(0);
    stream.SaveToFile(dir.File("old.bin"));
    // The 100-byte file is cut down to the 5 bytes written, not overwritten in place.
    EXPECT_EQ(std::filesystem::file_size(dir.File("old.bin")), 5u);
}

TEST(MemoryStream, LoadFromAMissingFileCreatesItEmpty) {
    test::TempDir dir;
    MemoryStreamClass stream;
    // LoadFromFile creates a missing file and loads it as an empty stream.
    stream.LoadFromFile(dir.File("missing.bin"));
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("missing.bin")));
}

TEST(MemoryStream, LoadFromAnUnreadablePathRaisesTheFileMessage) {
    test::TempDir dir;
    MemoryStreamClass stream;
    // The parent directory does not exist, so the file can be neither opened nor created.
    const std::string name = dir.File("no-such-dir/file.bin");
    try {
        stream.LoadFromFile(name);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message is the string Local builds from the fixed prefix, followed by the full path.
        EXPECT_EQ(e.Message(), Local("访问文件出错:") + name);
    }
}

// Every stream that holds its bytes follows one rule; a seek from the end
// adds its offset, so a negative one moves back from the end.
TEST(StringStream, SeekFollowsTheRuleOfTheMemoryStream) {
    struct Case {
        int32_t offset;
        int origin;
        int32_t position;
        bool atEnd;
    };
    // Each case starts from the position the previous one left. Origin 2 counts from the end: −3
    // gives 7, while 0 and 3 both give 10. Later, −2 from the current position 10 gives 8, and the
    // unknown origin 7 stays at 8.
    const Case cases[] = {{-3, 2, 7, false},  {0, 2, 10, true}, {3, 2, 10, true},
                          {-30, 2, 0, false}, {4, 0, 4, false}, {20, 0, 10, true},
                          {-2, 1, 8, false},  {9, 7, 8, false}};
    StringStreamClass text("0123456789");
    MemoryStreamClass memory;
    memory.Write("0123456789", 10);
    for (StreamClass* stream :
         {static_cast<StreamClass*>(&text), static_cast<StreamClass*>(&memory)}) {
        // Every stream begins at position 10, so the two passes see the same sequence.
        stream->Seek(10, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
            EXPECT_EQ(stream->Seek(c.offset, c.origin), c.position);
            EXPECT_EQ(stream->AtEnd(), c.atEnd);
        }
    }
}

TEST(StringStream, WritingNeverAltersTheOriginalString) {
    const std::string original = "hello";
    StringStreamClass stream(original);
    stream.WriteText("J");
    stream.Seek(0, 2);
    stream.WriteString("!");
    EXPECT_EQ(original, "hello");
    // "J" overwrites the 'h' at position 0. Seek(0, 2) moves to the end at 5, and WriteString
    // appends the count 1 as 4 little-endian bytes plus '!', 10 bytes in all.
    EXPECT_EQ(stream.DataString(), std::string("Jello\x01\0\0\0!", 10));
}

TEST(StringStream, SetDataStringReplacesTheTextAndRewinds) {
    StringStreamClass stream("abc");
    stream.Seek(2, 0);
    stream.SetDataString("wxyz");
    // SetDataString rewinds to 0 even though the position was 2 before.
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetSize(), 4);
    EXPECT_EQ(stream.ReadByte(), 'w');
}

TEST(StringStream, ReadsTheValueEncoding) {
    // Eight bytes: the count 3, "abc", then 0x01, which ReadBoolean consumes.
    StringStreamClass stream(std::string("\x03\0\0\0abc\x01", 8));
    EXPECT_EQ(stream.ReadString(), "abc");
    EXPECT_TRUE(stream.ReadBoolean());
    EXPECT_FALSE(stream.AtEnd());
    // With no bytes left, ReadInteger returns 0 and sets AtEnd. Reading the last byte with
    // ReadBoolean had left AtEnd clear.
    EXPECT_EQ(stream.ReadInteger(), 0);
    EXPECT_TRUE(stream.AtEnd());
}

} // namespace
} // namespace vorel
