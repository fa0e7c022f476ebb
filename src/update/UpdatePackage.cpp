#include "update/UpdatePackage.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <sodium.h>

#include <array>
#include <cstring>

#ifndef VOREL_UPDATE_PUBLIC_KEY
#define VOREL_UPDATE_PUBLIC_KEY ""
#endif

namespace vorel {

namespace {

[[noreturn]] void Refuse(std::string_view utf8) {
    throw Exception(Local(utf8));
}

void StartSodium() {
    if (sodium_init() < 0)
        Refuse("无法初始化签名校验");
}

std::array<uint8_t, UpdatePackage::kPublicKeySize> DecodeKey(std::string_view hex) {
    std::array<uint8_t, UpdatePackage::kPublicKeySize> key{};
    size_t length = 0;
    const char* end = nullptr;
    if (hex.size() != 2 * key.size() ||
        sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) !=
            0 ||
        length != key.size())
        Refuse("本程序的更新公钥无效，不能安装软件更新");
    return key;
}

} // namespace

std::string_view UpdatePackage::BuiltInKey() {
    return VOREL_UPDATE_PUBLIC_KEY;
}

std::span<const uint8_t> UpdatePackage::Verify(std::span<const uint8_t> package,
                                               std::string_view publicKeyHex) {
    if (publicKeyHex.empty())
        Refuse("本程序没有更新公钥，不能安装软件更新");
    StartSodium();
    const auto key = DecodeKey(publicKeyHex);
    if (package.size() > size_t(kMaxSize))
        Refuse("软件更新包过大，已丢弃");
    const size_t trailer = kSignatureSize + kMarker.size();
    if (package.size() <= trailer || std::memcmp(package.data() + package.size() - kMarker.size(),
                                                 kMarker.data(), kMarker.size()) != 0)
        Refuse("软件更新包不完整或没有签名，已丢弃");
    const std::span<const uint8_t> program = package.first(package.size() - trailer);
    const uint8_t* signature = package.data() + program.size();
    if (crypto_sign_verify_detached(signature, program.data(), program.size(), key.data()) != 0)
        Refuse("软件更新包的签名无效，已丢弃");
    return program;
}

std::string UpdatePackage::Sign(std::string_view program, std::span<const uint8_t> secretKey) {
    StartSodium();
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        Refuse("签名密钥无效");
    std::array<uint8_t, kSignatureSize> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(program.data()), program.size(),
                         secretKey.data());
    std::string package(program);
    package.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    package.append(kMarker);
    return package;
}

} // namespace vorel
