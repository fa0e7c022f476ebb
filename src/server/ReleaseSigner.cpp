#include "server/ReleaseSigner.h"

#include "foundation/Exception.h"

#include <sodium.h>

#include <vector>

namespace vorel {

namespace {

void Start() {
    if (sodium_init() < 0)
        throw Exception("libsodium cannot start");
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

std::optional<std::vector<unsigned char>> Unhex(std::string_view hex, size_t size) {
    std::vector<unsigned char> out(size);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), " \r\n\t", &length, &end) !=
            0 ||
        length != size || end != hex.data() + hex.size())
        return std::nullopt;
    return out;
}

} // namespace

ReleaseSigner::KeyPair ReleaseSigner::GenerateKeys() {
    Start();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    KeyPair keys{Hex(pk, sizeof pk), Hex(sk, sizeof sk)};
    sodium_memzero(sk, sizeof sk);
    return keys;
}

std::string ReleaseSigner::Sign(std::string_view program, std::string_view secretHex) {
    Start();
    auto sk = Unhex(secretHex, crypto_sign_SECRETKEYBYTES);
    if (!sk)
        throw Exception("The secret key file does not hold a hex Ed25519 secret key");
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(program.data()),
                         program.size(), sk->data());
    sodium_memzero(sk->data(), sk->size());
    std::string package(program);
    package.append(reinterpret_cast<const char*>(signature), sizeof signature);
    package.append(kMagic);
    return package;
}

bool ReleaseSigner::LooksSigned(std::string_view package) {
    return package.size() > kTrailerSize &&
           package.substr(package.size() - kMagic.size()) == kMagic;
}

std::optional<std::string> ReleaseSigner::Verify(std::string_view package,
                                                 std::string_view publicHex) {
    Start();
    const auto pk = Unhex(publicHex, crypto_sign_PUBLICKEYBYTES);
    if (!pk || !LooksSigned(package))
        return std::nullopt;
    const std::string_view program = package.substr(0, package.size() - kTrailerSize);
    const auto* signature = reinterpret_cast<const unsigned char*>(package.data() + program.size());
    if (crypto_sign_verify_detached(signature,
                                    reinterpret_cast<const unsigned char*>(program.data()),
                                    program.size(), pk->data()) != 0)
        return std::nullopt;
    return std::string(program);
}

} // namespace vorel
