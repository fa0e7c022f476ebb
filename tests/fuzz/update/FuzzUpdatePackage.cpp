// Update packages from the network. The first byte picks the case: 0 checks
// the rest as a package as it arrived (its layout, signed version and
// program); 1 signs the rest with a fixed test key as version 0.1.40 and,
// when the second byte is odd, flips one bit of the result: the check must
// then accept exactly the untouched packages, with their version.
#include "foundation/Exception.h"
#include "update/UpdatePackage.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct TestKey {
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::string hex;

    TestKey() {
        if (sodium_init() < 0)
            __builtin_trap();
        std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
        std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> text{};
        sodium_bin2hex(text.data(), text.size(), publicKey.data(), publicKey.size());
        hex = text.data();
    }
};

constexpr const char* kVersion = "0.1.40";
constexpr size_t kTrailer = vorel::UpdatePackage::kLengthSize +
                            vorel::UpdatePackage::kSignatureSize +
                            vorel::UpdatePackage::kMarker.size();

bool Accepted(const std::string& package, const std::string& key) {
    try {
        const auto contents = vorel::UpdatePackage::Verify(
            {reinterpret_cast<const uint8_t*>(package.data()), package.size()}, key);
        // What was accepted lies inside the package, before its trailer.
        if (contents.program.empty() || contents.version.empty() ||
            contents.program.data() != reinterpret_cast<const uint8_t*>(package.data()) ||
            contents.program.size() + contents.version.size() + kTrailer != package.size())
            __builtin_trap();
        return true;
    } catch (const vorel::Exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TestKey key;
    if (size < 2)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] % 2 == 0) {
        Accepted(std::string(reinterpret_cast<const char*>(data + 1), size - 1), key.hex);
        return 0;
    }
    if (rest.empty())
        return 0; // an empty program is refused however it is signed
    std::string package = vorel::UpdatePackage::Sign(rest, kVersion, key.secretKey);
    const bool flip = data[1] % 2 == 1;
    if (flip)
        package[(data[1] / 2) % package.size()] ^= 1;
    if (Accepted(package, key.hex) == flip)
        __builtin_trap();
    return 0;
}
