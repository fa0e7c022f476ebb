/*
 * Tests streams opened on registered resources by name or number together with a type. Each stream
 * reads the registered bytes in place, flagged as an external buffer, starting at position 0. A
 * name and type not in the registry raise EResNotFound with the name in the message. Every write
 * and every resize fails and leaves the bytes and the position as they were.
 */
#include "StreamTestSupport.h"

#include "foundation/EResNotFound.h"
#include "foundation/EStreamError.h"
#include "foundation/ResourceRegistry.h"
#include "foundation/ResourceStreamClass.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vorel {
namespace {

// The files compiled into this test program (see CMakeLists.txt).
std::string SourceFile(const std::string& name) {
    // VOREL_TEST_RESOURCE_DIR comes from the build. The file is read in binary as a whole, and a
    // file that cannot be opened yields an empty string.
    std::ifstream in(std::string(VOREL_TEST_RESOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Content(ResourceStreamClass& stream) {
    // An empty resource may have a null Memory(), so "" stands in to give std::string a valid
    // pointer for a length of 0.
    return std::string(stream.Memory() ? stream.Memory() : "",
                       static_cast<size_t>(stream.GetSize()));
}

struct ResourceCase {
    const char* label;
    std::function<std::unique_ptr<ResourceStreamClass>()> open;
    const char* file;
};

class CompiledResource : public testing::TestWithParam<ResourceCase> {};

TEST_P(CompiledResource, HoldsTheBytesOfItsFile) {
    auto stream = GetParam().open();
    const std::string expected = SourceFile(GetParam().file);
    EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(Content(*stream), expected);
    EXPECT_EQ(stream->GetPosition(), 0);
}

// The label of each case becomes the test name. "#7" as text must open the same bytes as the
// number 7.
INSTANTIATE_TEST_SUITE_P(
    Resource, CompiledResource,
    testing::Values(
        ResourceCase{"ByName",
                     [] { return std::make_unique<ResourceStreamClass>("GREETING", "TEXT"); },
                     "greeting.txt"},
        ResourceCase{"ByNumber", [] { return std::make_unique<ResourceStreamClass>(7, "RCDATA"); },
                     "seven.bin"},
        ResourceCase{"ByNumberAsText",
                     [] { return std::make_unique<ResourceStreamClass>("#7", "RCDATA"); },
                     "seven.bin"},
        ResourceCase{"Empty",
                     [] { return std::make_unique<ResourceStreamClass>("EMPTY", "RCDATA"); },
                     "empty.bin"},
        ResourceCase{"NameWithQuoteAndBackslash",
                     [] { return std::make_unique<ResourceStreamClass>("odd\"na\\me", "TEXT"); },
                     "greeting.txt"},
        ResourceCase{"FromAnInterfaceLibrary",
                     [] { return std::make_unique<ResourceStreamClass>("LIBRARY", "TEXT"); },
                     "library.txt"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST(Resource, ReadsThroughTheValueOperations) {
    ResourceStreamClass stream(7, "RCDATA");
    EXPECT_EQ(stream.ReadByte(), 0x00);
    EXPECT_EQ(stream.ReadByte(), 0x01);
    // SeekTo with −3 counts from the end, as on a memory stream.
    stream.SeekTo(-3);
    EXPECT_EQ(stream.ReadByte(), '"');
    stream.Seek(0, 2);
    // At the end, ReadByte returns 0 and sets AtEnd.
    EXPECT_EQ(stream.ReadByte(), 0);
    EXPECT_TRUE(stream.AtEnd());
}

TEST(Resource, DataIsTheRegisteredBytesNotACopy) {
    ResourceStreamClass stream("GREETING", "TEXT");
    const auto registered = ResourceRegistry::Find("GREETING", "TEXT");
    // The stream's memory is the registry's own byte array, not a copy, which is why it carries
    // kExternalBuffer.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(stream.Memory()), registered.data());
    EXPECT_EQ(stream.Flags(), MemoryStreamClass::kExternalBuffer);
}

std::string NotFoundMessage(const std::function<void()>& open) {
    try {
        open();
    } catch (const EResNotFound& e) {
        return e.Message();
    }
    // Returning a marker instead of failing lets EXPECT_EQ show in its output that no EResNotFound
    // was raised.
    return "<no EResNotFound>";
}

TEST(Resource, MissingResourceRaisesWithItsName) {
    EXPECT_EQ(NotFoundMessage([] { ResourceStreamClass s("MISSING", "TEXT"); }),
              "Resource MISSING not found");
    EXPECT_EQ(NotFoundMessage([] { ResourceStreamClass s(99, "RCDATA"); }),
              "Resource #99 not found");
    EXPECT_EQ(NotFoundMessage([] { ResourceStreamClass s("GREETING", "RCDATA"); }),
              "Resource GREETING not found")
        << "the type is part of the key";
    // A null name leaves nothing between "Resource" and "not found", hence the two spaces.
    EXPECT_EQ(NotFoundMessage([] { ResourceStreamClass s(nullptr, "TEXT"); }),
              "Resource  not found");
}

TEST(Resource, WritingRaisesAndChangesNothing) {
    ResourceStreamClass stream("GREETING", "TEXT");
    const std::string before = Content(stream);
    // Each write path, from the raw Write to the typed ones, must raise eStreamError with the same
    // message.
    for (auto write :
         {+[](StreamClass& s) { s.Write("x", 1); }, +[](StreamClass& s) { s.WriteBuffer("xy", 2); },
          +[](StreamClass& s) { s.WriteString("z"); },
          +[](StreamClass& s) { s.WriteInteger(1); }}) {
        try {
            write(stream);
            ADD_FAILURE() << "no exception";
        } catch (const eStreamError& e) {
            EXPECT_EQ(e.Message(), "Can't write to a read-only resource stream");
        }
    }
    EXPECT_EQ(Content(stream), before);
    EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(Resource, ResizingRaises) {
    ResourceStreamClass stream("GREETING", "TEXT");
    // Resizing fails with an Exception, and the size stays that of greeting.txt.
    EXPECT_THROW(stream.SetSize(2), Exception);
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(SourceFile("greeting.txt").size()));
}

TEST(Resource, ErrorClassesAreExceptions) {
    const EResNotFound notFound("a");
    const eStreamError streamError("b");
    // Both error classes can be caught as Exception, and what() returns the same text as
    // Message().
    const Exception& base1 = notFound;
    const Exception& base2 = streamError;
    EXPECT_EQ(base1.Message(), "a");
    EXPECT_STREQ(base2.what(), "b");
}

} // namespace
} // namespace vorel
