#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorel {

// An update package: the program file's bytes, the version text (ASCII, as
// the version check shows it), a 4-byte little-endian length of that text,
// the 64-byte detached Ed25519 signature of everything before it and the 8
// bytes "VORELSG2". The version is signed with the bytes, so an old release
// cannot be offered as a new one. Nothing of a package is used before its
// signature checks out against the build's public key.
class UpdatePackage {
public:
    static constexpr std::string_view kMarker = "VORELSG2";
    // The trailer of the first format, which signed the program bytes alone.
    static constexpr std::string_view kOldMarker = "VORELSIG";
    static constexpr size_t kSignatureSize = 64;
    static constexpr size_t kLengthSize = 4;
    static constexpr size_t kPublicKeySize = 32;
    static constexpr size_t kSecretKeySize = 64;
    // No program of ours comes near this; a larger package is refused.
    static constexpr int64_t kMaxSize = 256 * 1024 * 1024;

    struct Contents {
        std::span<const uint8_t> program; // a view into the package
        std::string version;
    };

    // The public key set at build time (hex), empty when none was set.
    static std::string_view BuiltInKey();

    // The program and signed version inside package. Raises with a clear
    // message when there is no key, the key is malformed, the package is cut
    // short, too large or in the old format, the version is no version text,
    // or the signature does not verify.
    static Contents Verify(std::span<const uint8_t> package, std::string_view publicKeyHex);

    // The version text of a package whose layout holds, read without
    // checking the signature (for the server's tool); nullopt otherwise.
    static std::optional<std::string> UnverifiedVersion(std::span<const uint8_t> package);

    // Builds a package (for the release tool and the tests); raises when
    // version is no version text or the key has the wrong size.
    static std::string Sign(std::string_view program, std::string_view version,
                            std::span<const uint8_t> secretKey);
};

} // namespace vorel
