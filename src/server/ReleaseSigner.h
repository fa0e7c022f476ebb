#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// Signed update packages, in the format the client checks (UpdatePackage):
// the program bytes and the version text signed together. Keys are kept as
// hex text; the secret key stays with whoever signs releases.
class ReleaseSigner {
public:
    struct KeyPair {
        std::string PublicHex;
        std::string SecretHex;
    };
    struct Release {
        std::string Program;
        std::string Version;
    };

    static KeyPair GenerateKeys();
    // The package of program and version signed with the secret key (hex);
    // raises on a malformed key or a version the client cannot compare.
    static std::string Sign(std::string_view program, std::string_view version,
                            std::string_view secretHex);
    // The program and version inside package when its signature verifies
    // with the public key (hex); nullopt otherwise.
    static std::optional<Release> Verify(std::string_view package, std::string_view publicHex);
    // The signed version text of a package in the current format, read
    // without checking the signature; nullopt for anything else.
    static std::optional<std::string> SignedVersion(std::string_view package);
};

} // namespace vorel
