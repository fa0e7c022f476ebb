/*
 * Tests the signing of update packages: a package is the program bytes, the version text, the
 * version's length in four bytes, then 72 bytes ending in the eight-byte trailer "VORELSG2", and
 * Verify checks it against the matching public key. The tests pin that layout, check that changed,
 * cut, foreign or old-trailer packages and bad Sign inputs are refused, and check that the
 * client's UpdatePackage::Verify accepts what Sign produces.
 */
#include "server/ReleaseSigner.h"

#include "foundation/Exception.h"
#include "update/UpdatePackage.h"

#include <gtest/gtest.h>

using namespace vorel;

TEST(ReleaseSignerTest, PackageIsProgramVersionLengthSignatureAndTrailer) {
    const auto keys = ReleaseSigner::GenerateKeys();
    // The public key comes as 64 hex characters.
    EXPECT_EQ(keys.PublicHex.size(), 64u);
    // The explicit length 20 keeps the embedded NUL and the 0x01 after it; built from the pointer
    // alone the string would stop at the NUL.
    const std::string program = std::string("\x7f"
                                            "ELF program bytes\0\x01",
                                            20);
    // The secret key is passed with a trailing newline, so key text with surrounding whitespace
    // must still be accepted.
    const std::string package = ReleaseSigner::Sign(program, "0.1.32-320", keys.SecretHex + "\n");
    // 20 program bytes + 10 version bytes + 4 length bytes + 72 = 106.
    ASSERT_EQ(package.size(), program.size() + 10 + 4 + 72);
    EXPECT_EQ(package.substr(0, program.size() + 10), program + "0.1.32-320");
    // The version length 10 is stored little-endian: 0x0a followed by three zero bytes.
    EXPECT_EQ(package.substr(program.size() + 10, 4), std::string("\x0a\0\0\0", 4));
    EXPECT_EQ(package.substr(package.size() - 8), "VORELSG2");
    EXPECT_EQ(ReleaseSigner::SignedVersion(package), "0.1.32-320");
    const auto verified = ReleaseSigner::Verify(package, " " + keys.PublicHex + "\n");
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->Program, program);
    EXPECT_EQ(verified->Version, "0.1.32-320");
}

TEST(ReleaseSignerTest, TamperedForeignOrUnversionedPackagesFail) {
    const auto keys = ReleaseSigner::GenerateKeys();
    const auto other = ReleaseSigner::GenerateKeys();
    const std::string package = ReleaseSigner::Sign("program", "0.2", keys.SecretHex);
    std::string flipped = package;
    // With "program" at bytes 0 to 6 and "0.2" at 7 to 9, byte 2 alters the program, byte 9 turns
    // the version into "0.3", and in the 86-byte package byte 66 falls in the 72-byte tail before
    // the trailer.
    flipped[2] ^= 1;
    std::string otherVersion = package;
    otherVersion[9] = '3';
    std::string badSignature = package;
    badSignature[package.size() - 20] ^= 1;
    std::string oldTrailer = package;
    oldTrailer.replace(oldTrailer.size() - 8, 8, "VORELSIG");
    // Cutting the first or last byte, or passing the bare trailer, must fail as well as the
    // single-byte changes.
    for (const std::string& bad :
         {flipped, otherVersion, badSignature, oldTrailer, package.substr(1),
          package.substr(0, package.size() - 1), std::string("VORELSG2")})
        EXPECT_FALSE(ReleaseSigner::Verify(bad, keys.PublicHex)) << bad.size();
    EXPECT_FALSE(ReleaseSigner::Verify(package, other.PublicHex));
    EXPECT_FALSE(ReleaseSigner::Verify(package, "zz"));
    EXPECT_FALSE(ReleaseSigner::SignedVersion(oldTrailer));
    EXPECT_FALSE(ReleaseSigner::SignedVersion("program"));
    // Sign throws on a key that is not hex, on versions that are empty or contain a space, a
    // leading letter or a doubled dot, and on an empty program.
    EXPECT_THROW(ReleaseSigner::Sign("program", "0.2", "not a key"), Exception);
    for (const char* version : {"", "0.2 beta", "v0.2", "0..2"})
        EXPECT_THROW(ReleaseSigner::Sign("program", version, keys.SecretHex), Exception) << version;
    EXPECT_THROW(ReleaseSigner::Sign("", "0.2", keys.SecretHex), Exception);
}

TEST(ReleaseSignerTest, TheClientsVerifierAcceptsWhatTheSigningCommandMakes) {
    const auto keys = ReleaseSigner::GenerateKeys();
    const std::string program = "the new program";
    const std::string package = ReleaseSigner::Sign(program, "0.1.40", keys.SecretHex);
    // The client's verifier takes a byte span, so the string's data is viewed as unsigned bytes
    // without copying.
    const auto* bytes = reinterpret_cast<const uint8_t*>(package.data());
    const auto inside = UpdatePackage::Verify({bytes, package.size()}, keys.PublicHex);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(inside.program.data()), inside.program.size()),
        program);
    EXPECT_EQ(inside.version, "0.1.40");
    std::string tampered = package;
    tampered[0] ^= 1;
    const auto* bad = reinterpret_cast<const uint8_t*>(tampered.data());
    EXPECT_THROW(UpdatePackage::Verify({bad, tampered.size()}, keys.PublicHex), Exception);
}
