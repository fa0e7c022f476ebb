/*
 * Builds and checks signed update packages with libsodium's detached Ed25519 signatures. Parse
 * locates the trailer, the length-prefixed version and the program inside a byte span, and records
 * a refusal text instead of throwing. Verify and UnverifiedVersion share Parse; Verify adds key
 * decoding and the signature check. Sign writes the same layout that the other two read back.
 * Verify and Sign report each refusal as an Exception with the localized text, while
 * UnverifiedVersion turns a refusal into nullopt.
 */
#include "update/UpdatePackage.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "update/VersionText.h"

#include <sodium.h>

#include <array>
#include <cstring>

#ifndef VOREL_UPDATE_PUBLIC_KEY
// Without a build-time definition the key is empty, and Verify then refuses before it decodes
// anything.
#define VOREL_UPDATE_PUBLIC_KEY ""
#endif

namespace vorel {

namespace {

// This is 4 + 64 + 8 = 76 bytes after the version text. A package must be longer than this, so
// that at least one byte lies before the length field.
constexpr size_t kTrailerSize =
    UpdatePackage::kLengthSize + UpdatePackage::kSignatureSize + UpdatePackage::kMarker.size();

[[noreturn]] void Refuse(std::string_view utf8) {
    throw Exception(Local(utf8));
}

// sodium_init returns 1 when libsodium is already initialised, so only a negative result is a
// failure and this can be called before every operation.
void StartSodium() {
    if (sodium_init() < 0)
        Refuse("无法初始化签名校验");
}

std::array<uint8_t, UpdatePackage::kPublicKeySize> DecodeKey(std::string_view hex) {
    std::array<uint8_t, UpdatePackage::kPublicKeySize> key{};
    size_t length = 0;
    const char* end = nullptr;
    // It needs exactly 64 hex digits for 32 bytes. The ignore set is null, so no separators are
    // accepted, and the decoded length is checked too, so a partial decode is refused.
    if (hex.size() != 2 * key.size() ||
        sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) !=
            0 ||
        length != key.size())
        Refuse("本程序的更新公钥无效，不能安装软件更新");
    return key;
}

// It is false for spans shorter than the marker, so memcmp never starts before the first byte.
bool EndsWith(std::span<const uint8_t> bytes, std::string_view marker) {
    return bytes.size() >= marker.size() && std::memcmp(bytes.data() + bytes.size() - marker.size(),
                                                        marker.data(), marker.size()) == 0;
}

// The value is little-endian: the bytes 0A 00 00 00 give 10.
uint32_t ReadLength(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Writes the low 32 bits little-endian, the inverse of ReadLength. Sign passes only validated
// versions, which are at most 64 bytes long.
void AppendLength(std::string& out, size_t length) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
}

// Where the parts of a package lie, or why it has none.
struct Layout {
    // The fields are meaningful only while refusal is empty; after an early refusal the spans stay
    // empty.
    std::span<const uint8_t> signedPart; // program, version, length
    std::span<const uint8_t> program;
    std::string version;
    std::string_view refusal; // UTF-8, empty when the layout holds
};

// Works from the end of the package. Take a 1000-byte program and the version "0.1.32-320": the
// size is 1086 and signedPart is the first 1014 bytes. The length at offset 1010 reads 10, the
// version is bytes 1000–1009, and the program is the first 1000 bytes.
Layout Parse(std::span<const uint8_t> package) {
    Layout layout;
    if (package.size() > size_t(UpdatePackage::kMaxSize)) {
        layout.refusal = "软件更新包过大，已丢弃";
    } else if (EndsWith(package, UpdatePackage::kOldMarker)) {
        layout.refusal = "软件更新包是旧的签名格式，其中的版本没有签名，已丢弃";
    } else if (package.size() <= kTrailerSize || !EndsWith(package, UpdatePackage::kMarker)) {
        layout.refusal = "软件更新包不完整或没有签名，已丢弃";
    }
    if (!layout.refusal.empty())
        return layout;
    layout.signedPart = package.first(package.size() - UpdatePackage::kSignatureSize -
                                      UpdatePackage::kMarker.size());
    // rest is at least 1 here, because of the size check above.
    const size_t rest = layout.signedPart.size() - UpdatePackage::kLengthSize;
    const uint32_t length = ReadLength(layout.signedPart.data() + rest);
    // A length greater than rest would place the version before the start of the package.
    if (length > VersionText::kMaxLength || length > rest) {
        layout.refusal = "软件更新包中的版本无效，已丢弃";
        return layout;
    }
    layout.version.assign(reinterpret_cast<const char*>(layout.signedPart.data() + rest - length),
                          length);
    layout.program = layout.signedPart.first(rest - length);
    // A length equal to rest leaves an empty program, which is refused even when the version is
    // valid.
    if (!VersionText::IsValid(layout.version))
        layout.refusal = "软件更新包中的版本无效，已丢弃";
    else if (layout.program.empty())
        layout.refusal = "软件更新包不完整或没有签名，已丢弃";
    return layout;
}

} // namespace

std::string_view UpdatePackage::BuiltInKey() {
    return VOREL_UPDATE_PUBLIC_KEY;
}

UpdatePackage::Contents UpdatePackage::Verify(std::span<const uint8_t> package,
                                              std::string_view publicKeyHex) {
    // Key problems are checked before the package is parsed, so they are reported whatever the
    // package holds.
    if (publicKeyHex.empty())
        Refuse("本程序没有更新公钥，不能安装软件更新");
    StartSodium();
    const auto key = DecodeKey(publicKeyHex);
    Layout layout = Parse(package);
    if (!layout.refusal.empty())
        Refuse(layout.refusal);
    // The 64 signature bytes sit directly after the signed part and before the marker.
    const uint8_t* signature = package.data() + layout.signedPart.size();
    // The signature covers program, version and length together, so an altered version text also
    // fails here.
    if (crypto_sign_verify_detached(signature, layout.signedPart.data(), layout.signedPart.size(),
                                    key.data()) != 0)
        Refuse("软件更新包的签名无效，已丢弃");
    // program is still a view into the caller's package, which must outlive the returned Contents.
    return {layout.program, std::move(layout.version)};
}

// Makes the same layout checks as Verify but uses no key and no signature, so any refusal simply
// becomes nullopt.
std::optional<std::string> UpdatePackage::UnverifiedVersion(std::span<const uint8_t> package) {
    Layout layout = Parse(package);
    if (!layout.refusal.empty())
        return std::nullopt;
    return std::move(layout.version);
}

std::string UpdatePackage::Sign(std::string_view program, std::string_view version,
                                std::span<const uint8_t> secretKey) {
    StartSodium();
    // A libsodium Ed25519 secret key is 64 bytes long.
    if (secretKey.size() != kSecretKeySize)
        Refuse("签名密钥无效");
    if (!VersionText::IsValid(version))
        Refuse("版本无效：应为以 . 或 - 分隔的数字，例如 0.1.32-320");
    // The layout written is program, version, 4-byte length, then the signature over those three,
    // then the marker. This is exactly what Parse reads back.
    std::string package(program);
    package.append(version);
    AppendLength(package, version.size());
    std::array<uint8_t, kSignatureSize> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         secretKey.data());
    package.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    package.append(kMarker);
    return package;
}

} // namespace vorel
