#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorel {

// An update package: the program file's bytes, the 64-byte detached Ed25519
// signature of those bytes and the 8 bytes "VORELSIG". Nothing of a package
// is used before its signature checks out against the build's public key.
class UpdatePackage {
public:
    static constexpr std::string_view kMarker = "VORELSIG";
    static constexpr size_t kSignatureSize = 64;
    static constexpr size_t kPublicKeySize = 32;
    // No program of ours comes near this; a larger package is refused.
    static constexpr int64_t kMaxSize = 256 * 1024 * 1024;

    // The public key set at build time (hex), empty when none was set.
    static std::string_view BuiltInKey();

    // The program bytes inside package (a view into it). Raises with a clear
    // message when there is no key, the key is malformed, the package is cut
    // short or too large, or the signature does not verify.
    static std::span<const uint8_t> Verify(std::span<const uint8_t> package,
                                           std::string_view publicKeyHex);

    // Builds a package (for the release tool and the tests).
    static std::string Sign(std::string_view program, std::span<const uint8_t> secretKey);
};

} // namespace vorel
