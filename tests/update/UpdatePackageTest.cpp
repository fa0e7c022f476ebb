/*
 * Tests the signed package format, version comparison and the capped stream. A package is the
 * program bytes, the version text, its length as four little-endian bytes, a 64-byte detached
 * signature over all of that, and an 8-byte trailer. SignRaw builds packages by hand to reach
 * layouts that Sign never makes. Outcome turns Verify's result or exception into one string, so
 * every case is a single comparison.
 */
#include "update/UpdatePackage.h"
#include "UpdateTestSupport.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "update/CappedMemoryStream.h"
#include "update/VersionText.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace vorel;
using namespace vorel::test;

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Returns "ok:<version>:<program>" on success and the exception message in UTF-8 otherwise.
std::string Outcome(const std::string& package, const std::string& key) {
    try {
        const auto contents = UpdatePackage::Verify(Bytes(package), key);
        return "ok:" + contents.version + ":" +
               std::string(reinterpret_cast<const char*>(contents.program.data()),
                           contents.program.size());
    } catch (const Exception& e) {
        return TextCodec::ToUtf8(e.Message());
    }
}

// Signs signedPart as given and appends the signature and the trailer: for
// packages our release tool would never make.
std::string SignRaw(const std::string& signedPart, const TestKeys& keys, std::string_view marker) {
    // crypto_sign_detached writes a fixed 64-byte signature, so the length out-parameter is left
    // null.
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const uint8_t*>(signedPart.data()), signedPart.size(),
                         keys.secretKey.data());
    return signedPart + std::string(reinterpret_cast<const char*>(signature.data()), 64) +
           std::string(marker);
}

// Little-endian 32-bit length: Length(10) gives the bytes 0x0A, 0, 0, 0.
std::string Length(uint32_t n) {
    return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
            static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24)};
}

} // namespace

TEST(UpdatePackage, LayoutIsProgramVersionLengthSignatureAndTrailer) {
    const TestKeys keys;
    const std::string package = UpdatePackage::Sign("prog", "0.1.32-320", keys.secretKey);
    // 4 program + 10 version + 4 length + 64 signature + 8 trailer = 90 bytes.
    ASSERT_EQ(package.size(), 4u + 10 + 4 + 64 + 8);
    EXPECT_EQ(package.substr(0, 14), "prog0.1.32-320");
    EXPECT_EQ(package.substr(14, 4), Length(10));
    EXPECT_EQ(package.substr(package.size() - 8), "VORELSG2");
    // Matching a hand-built package fixes exactly what is signed: program, version and length
    // together.
    EXPECT_EQ(package, SignRaw("prog0.1.32-320" + Length(10), keys, "VORELSG2"));
    EXPECT_EQ(UpdatePackage::UnverifiedVersion(Bytes(package)), "0.1.32-320");
    // A space makes the version text invalid, so Sign refuses it.
    EXPECT_THROW(UpdatePackage::Sign("prog", "0.1 beta", keys.secretKey), Exception);
}

TEST(UpdatePackage, OnlyAnIntactPackageSignedWithTheBuildKeyGivesItsProgramAndVersion) {
    const TestKeys keys;
    const TestKeys other;
    const std::string program = "\x7f"
                                "ELF program bytes";
    const std::string signedPackage = UpdatePackage::Sign(program, "0.2.0", keys.secretKey);

    std::string tamperedProgram = signedPackage;
    tamperedProgram[3] ^= 1;
    std::string tamperedVersion = signedPackage;
    // Index program.size() + 2 is the '2' of "0.2.0"; "0.9.0" is still a valid version, so only
    // the signature can catch the change.
    tamperedVersion[program.size() + 2] = '9';
    std::string tamperedSignature = signedPackage;
    // program.size() + 5 + 4 is where the signature starts; the added 5 flips its sixth byte.
    tamperedSignature[program.size() + 5 + 4 + 5] ^= 1;
    const std::string cut = signedPackage.substr(0, signedPackage.size() - 1);
    // The first format signed the program alone: its version could be anything.
    const std::string oldFormat = SignRaw(program, keys, "VORELSIG");
    // Well signed, but not as our tool signs: no room for the version, a
    // version that is no version text, no program.
    const std::string longVersion =
        SignRaw(program + "0.2" + Length(uint32_t(program.size()) + 100), keys, "VORELSG2");
    const std::string hugeVersion =
        SignRaw(program + "0.2" + Length(0xFFFFFFFFu), keys, "VORELSG2");
    const std::string wordVersion = SignRaw(program + "beta" + Length(4), keys, "VORELSG2");
    const std::string emptyVersion = SignRaw(program + Length(0), keys, "VORELSG2");
    // The length covers all five bytes before it, which leaves no program at all.
    const std::string noProgram = SignRaw("0.2.0" + Length(5), keys, "VORELSG2");

    struct Case {
        const char* name;
        std::string package;
        std::string key;
        std::string outcome;
    };
    const std::string badSignature = "软件更新包的签名无效，已丢弃";
    const std::string incomplete = "软件更新包不完整或没有签名，已丢弃";
    const std::string badVersion = "软件更新包中的版本无效，已丢弃";
    const Case cases[] = {
        {"signed with the build key", signedPackage, keys.PublicHex(), "ok:0.2.0:" + program},
        {"program changed", tamperedProgram, keys.PublicHex(), badSignature},
        {"version changed", tamperedVersion, keys.PublicHex(), badSignature},
        {"signature changed", tamperedSignature, keys.PublicHex(), badSignature},
        {"another key", signedPackage, other.PublicHex(), badSignature},
        {"no key built in", signedPackage, "", "本程序没有更新公钥，不能安装软件更新"},
        {"malformed key", signedPackage, "abc", "本程序的更新公钥无效，不能安装软件更新"},
        {"old format", oldFormat, keys.PublicHex(),
         "软件更新包是旧的签名格式，其中的版本没有签名，已丢弃"},
        {"cut short", cut, keys.PublicHex(), incomplete},
        {"unsigned program", program, keys.PublicHex(), incomplete},
        {"trailer only", signedPackage.substr(signedPackage.size() - 72), keys.PublicHex(),
         incomplete},
        {"empty", "", keys.PublicHex(), incomplete},
        {"version length past the start", longVersion, keys.PublicHex(), badVersion},
        {"version length huge", hugeVersion, keys.PublicHex(), badVersion},
        {"version not a version text", wordVersion, keys.PublicHex(), badVersion},
        {"empty version", emptyVersion, keys.PublicHex(), badVersion},
        {"no program", noProgram, keys.PublicHex(), incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome(c.package, c.key), c.outcome);
    }
}

// Parts separated by dots or a dash are compared as numbers one by one, so 100 beats 99; "0.2"
// beats "0.1.31-309", while "0.1.31" does not beat it. Empty parts, a trailing dot, a space, a
// leading dash, a ten-digit part or an invalid current version are never newer; a nine-digit part
// still counts.
TEST(VersionText, NumbersComparedOneByOne) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"0.1.32-320", "0.1.31-309", true},
        {"0.1.31-310", "0.1.31-309", true},
        {"0.1.31-309", "0.1.31-309", false},
        {"0.1.31-300", "0.1.31-309", false},
        {"0.1.100", "0.1.99", true},
        {"0.1.31", "0.1.31-309", false},
        {"0.2", "0.1.31-309", true},
        {"0.1.30-999", "0.1.31-309", false},
        {"1", "0.9.9", true},
        {"0.1.32.", "0.1.31", false},
        {"", "0.1", false},
        {"0.1 ", "0.0", false},
        {"0..2", "0.1", false},
        {"-1", "0.1", false},
        {"0.2", "beta", false},
        {"0.1.1234567890", "0.1.0", false},
        {"0.1.999999999", "0.1.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
        EXPECT_EQ(VersionText::IsNewer(c.candidate, c.current), c.newer);
    }
    std::string longest;
    // 31 pairs of "1." plus "11" make 64 characters, the longest valid text; one more character is
    // refused.
    for (int i = 0; i < 31; ++i)
        longest += "1.";
    longest += "11";
    ASSERT_EQ(longest.size(), VersionText::kMaxLength);
    EXPECT_TRUE(VersionText::IsValid(longest));
    EXPECT_FALSE(VersionText::IsValid(longest + "1"));
    EXPECT_EQ(VersionText::Parse("0.1.32-320"), (std::vector<uint32_t>{0, 1, 32, 320}));
}

// Writing up to the ten-byte cap succeeds; one byte more throws the given message and leaves the
// size at 10.
TEST(CappedMemoryStream, RefusesToGrowPastItsLimit) {
    CappedMemoryStream stream(10, "too large");
    EXPECT_EQ(stream.Write("0123456789", 10), 10);
    try {
        stream.Write("x", 1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "too large");
    }
    EXPECT_EQ(stream.GetSize(), 10);
}
