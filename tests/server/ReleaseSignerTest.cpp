#include "server/ReleaseSigner.h"

#include "foundation/Exception.h"
#include "update/UpdatePackage.h"

#include <gtest/gtest.h>

using namespace vorel;

TEST(ReleaseSignerTest, PackageIsProgramSignatureAndMagic) {
    const auto keys = ReleaseSigner::GenerateKeys();
    EXPECT_EQ(keys.PublicHex.size(), 64u);
    const std::string program = std::string("\x7f"
                                            "ELF program bytes\0\x01",
                                            20);
    const std::string package = ReleaseSigner::Sign(program, keys.SecretHex + "\n");
    ASSERT_EQ(package.size(), program.size() + 72);
    EXPECT_EQ(package.substr(0, program.size()), program);
    EXPECT_EQ(package.substr(package.size() - 8), "VORELSIG");
    EXPECT_TRUE(ReleaseSigner::LooksSigned(package));
    const auto verified = ReleaseSigner::Verify(package, keys.PublicHex);
    ASSERT_TRUE(verified);
    EXPECT_EQ(*verified, program);
}

TEST(ReleaseSignerTest, TamperedOrForeignPackagesFail) {
    const auto keys = ReleaseSigner::GenerateKeys();
    const auto other = ReleaseSigner::GenerateKeys();
    const std::string package = ReleaseSigner::Sign("program", keys.SecretHex);
    std::string flipped = package;
    flipped[2] ^= 1;
    std::string badSignature = package;
    badSignature[package.size() - 20] ^= 1;
    for (const std::string& bad : {flipped, badSignature, package.substr(1),
                                   package.substr(0, package.size() - 1), std::string("VORELSIG")})
        EXPECT_FALSE(ReleaseSigner::Verify(bad, keys.PublicHex)) << bad.size();
    EXPECT_FALSE(ReleaseSigner::Verify(package, other.PublicHex));
    EXPECT_FALSE(ReleaseSigner::Verify(package, "zz"));
    EXPECT_THROW(ReleaseSigner::Sign("program", "not a key"), Exception);
}

TEST(ReleaseSignerTest, TheClientsVerifierAcceptsWhatTheSigningCommandMakes) {
    const auto keys = ReleaseSigner::GenerateKeys();
    const std::string program = "the new program";
    const std::string package = ReleaseSigner::Sign(program, keys.SecretHex);
    const auto* bytes = reinterpret_cast<const uint8_t*>(package.data());
    const auto inside = UpdatePackage::Verify({bytes, package.size()}, keys.PublicHex);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inside.data()), inside.size()), program);
    std::string tampered = package;
    tampered[0] ^= 1;
    const auto* bad = reinterpret_cast<const uint8_t*>(tampered.data());
    EXPECT_THROW(UpdatePackage::Verify({bad, tampered.size()}, keys.PublicHex), Exception);
}
