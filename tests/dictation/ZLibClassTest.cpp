/*
 * Tests ZLibClass compression on in-memory streams. It covers round trips across sizes, the static
 * Compressed helper agreeing with the stream form, the fixed output for empty input, bytes after a
 * stream, reading from the current position, and errors on damaged input.
 */
#include "net/ZLibClass.h"
#include "foundation/MemoryStreamClass.h"
#include "net/ECompressionError.h"
#include "net/EDecompressionError.h"

#include <gtest/gtest.h>
#include <random>

using namespace vorel;

namespace {

std::string Contents(MemoryStreamClass& s) {
    // An empty stream's memory is never read; an empty string stands for it.
    return s.GetSize() == 0 ? std::string()
                            : std::string(s.Memory(), static_cast<size_t>(s.GetSize()));
}

std::string Compressed(const std::string& data) {
    MemoryStreamClass source, packed;
    source.WriteText(data);
    // Rewinds because Compress reads from the current position, not from the start.
    source.SetPosition(0);
    ZLibClass().Compress(source, packed);
    return Contents(packed);
}

std::string Decompressed(const std::string& data) {
    MemoryStreamClass source, plain;
    source.WriteText(data);
    source.SetPosition(0);
    ZLibClass().Decompress(source, plain);
    return Contents(plain);
}

std::string Noise(size_t n) {
    // A fixed seed gives the same data on every run. Seven letters keep the data compressible
    // without it being one repeated byte.
    std::mt19937 random(7);
    std::string data(n, '\0');
    for (auto& c : data)
        c = static_cast<char>(random() % 7 + 'a'); // compressible, not trivially
    return data;
}

} // namespace

TEST(ZLibClassTest, BytesInMemoryCompressAsTheirStreamDoes) {
    std::string pattern(100'000, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 7 % 251);
    for (const std::string& bytes : {std::string(), std::string("a"), pattern}) {
        SCOPED_TRACE(bytes.size());
        const std::string packed = ZLibClass::Compressed(bytes);
        EXPECT_EQ(packed, Compressed(bytes));
        EXPECT_EQ(Decompressed(packed), bytes);
    }
}

TEST(ZLibClassTest, EmptySourceGivesTheEightByteStream) {
    EXPECT_EQ(Compressed(""), std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    EXPECT_EQ(Decompressed(""), "");
}

TEST(ZLibClassTest, RoundTripAcrossManyBuffers) {
    // The sizes are one byte, just under 8192, exactly 8192, and well past it, and each must
    // survive a round trip.
    for (size_t size : {size_t{1}, size_t{8191}, size_t{8192}, size_t{100000}}) {
        const std::string data = Noise(size);
        const std::string packed = Compressed(data);
        // Every stream must begin with the same first byte as the fixed empty-input stream.
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
        EXPECT_EQ(Decompressed(packed), data) << size;
    }
}

TEST(ZLibClassTest, BytesAfterTheStreamAreIgnored) {
    const std::string data = Noise(20000);
    std::string packed = Compressed(data);
    // A single newline, and then further junk appended to the same string, must both be ignored.
    EXPECT_EQ(Decompressed(packed.append(1, '\n')), data);
    EXPECT_EQ(Decompressed(packed.append("trailing junk")), data);
}

TEST(ZLibClassTest, CompressReadsFromTheCurrentPosition) {
    MemoryStreamClass source, packed, plain;
    source.WriteText("skipKEEP");
    // Position 4 skips "skip", so only "KEEP" is compressed and comes back.
    source.SetPosition(4);
    ZLibClass zlib;
    zlib.Compress(source, packed);
    packed.SetPosition(0);
    zlib.Decompress(packed, plain);
    EXPECT_EQ(Contents(plain), "KEEP");
}

TEST(ZLibClassTest, CorruptOrTruncatedInputRaisesError) {
    const std::string packed = Compressed(Noise(5000));
    std::string flipped = packed;
    // XOR with 0x55 changes the middle byte of an otherwise valid stream.
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
    for (const std::string& bad :
         {std::string("not zlib at all"), packed.substr(0, packed.size() / 2), flipped}) {
        try {
            Decompressed(bad);
            ADD_FAILURE() << "accepted " << bad.size() << " bad bytes";
        } catch (const ECompressionError& e) {
            EXPECT_EQ(e.Message(), "error");
        }
    }
}
