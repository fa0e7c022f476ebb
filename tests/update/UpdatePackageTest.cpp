#include "update/UpdatePackage.h"
#include "UpdateTestSupport.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "update/CappedMemoryStream.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorel;
using namespace vorel::test;

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Outcome(const std::string& package, const std::string& key) {
    try {
        const auto program = UpdatePackage::Verify(Bytes(package), key);
        return "ok:" + std::string(reinterpret_cast<const char*>(program.data()), program.size());
    } catch (const Exception& e) {
        return TextCodec::ToUtf8(e.Message());
    }
}

} // namespace

TEST(UpdatePackage, OnlyAnIntactPackageSignedWithTheBuildKeyGivesItsProgram) {
    const TestKeys keys;
    const TestKeys other;
    const std::string program = "\x7f"
                                "ELF program bytes";
    const std::string signedPackage = UpdatePackage::Sign(program, keys.secretKey);
    ASSERT_EQ(signedPackage.size(), program.size() + 64 + 8);

    std::string tamperedProgram = signedPackage;
    tamperedProgram[3] ^= 1;
    std::string tamperedSignature = signedPackage;
    tamperedSignature[program.size() + 5] ^= 1;
    const std::string cut = signedPackage.substr(0, signedPackage.size() - 1);

    struct Case {
        const char* name;
        std::string package;
        std::string key;
        std::string outcome;
    };
    const Case cases[] = {
        {"signed with the build key", signedPackage, keys.PublicHex(), "ok:" + program},
        {"program changed", tamperedProgram, keys.PublicHex(), "软件更新包的签名无效，已丢弃"},
        {"signature changed", tamperedSignature, keys.PublicHex(), "软件更新包的签名无效，已丢弃"},
        {"another key", signedPackage, other.PublicHex(), "软件更新包的签名无效，已丢弃"},
        {"no key built in", signedPackage, "", "本程序没有更新公钥，不能安装软件更新"},
        {"malformed key", signedPackage, "abc", "本程序的更新公钥无效，不能安装软件更新"},
        {"cut short", cut, keys.PublicHex(), "软件更新包不完整或没有签名，已丢弃"},
        {"unsigned program", program, keys.PublicHex(), "软件更新包不完整或没有签名，已丢弃"},
        {"signature only", signedPackage.substr(program.size()), keys.PublicHex(),
         "软件更新包不完整或没有签名，已丢弃"},
        {"empty", "", keys.PublicHex(), "软件更新包不完整或没有签名，已丢弃"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome(c.package, c.key), c.outcome);
    }
}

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
