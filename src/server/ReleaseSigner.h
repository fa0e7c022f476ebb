#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// Signed update packages: the program file's bytes, the 64-byte detached
// Ed25519 signature of those bytes and the 8 bytes "VORELSIG". Keys are kept
// as hex text; the secret key stays with whoever signs releases.
class ReleaseSigner {
public:
    static constexpr std::string_view kMagic = "VORELSIG";
    static constexpr size_t kSignatureSize = 64;
    static constexpr size_t kTrailerSize = kSignatureSize + kMagic.size();

    struct KeyPair {
        std::string PublicHex;
        std::string SecretHex;
    };

    static KeyPair GenerateKeys();
    // The package of program signed with the secret key (hex); raises on a
    // malformed key.
    static std::string Sign(std::string_view program, std::string_view secretHex);
    // The program inside package when its signature verifies with the public
    // key (hex); nullopt otherwise.
    static std::optional<std::string> Verify(std::string_view package, std::string_view publicHex);
    // True when package has the trailer's shape (size and magic), whatever
    // its signature.
    static bool LooksSigned(std::string_view package);
};

} // namespace vorel
