/*
 * Makes Ed25519 key pairs with libsodium, signs a program and its version into an update package,
 * and reads packages back. Every key crosses this boundary as hex text: GenerateKeys encodes it,
 * Sign decodes the secret key, and Verify passes the trimmed public key on. The secret key's raw
 * bytes are zeroed once they have been encoded or used. Verify turns the package format's own
 * Exception into nullopt.
 */
#include "server/ReleaseSigner.h"

#include "foundation/Exception.h"
#include "update/UpdatePackage.h"
#include "update/VersionText.h"

#include <sodium.h>

#include <span>
#include <vector>

namespace vorel {

namespace {

// Called at the start of each public entry that uses libsodium. A negative result from sodium_init
// means the library failed to start.
void Start() {
    if (sodium_init() < 0)
        throw Exception("libsodium cannot start");
}

// sodium_bin2hex also writes a closing NUL, so the buffer has one extra byte that pop_back
// removes. For example, 32 bytes give a 65-byte buffer and 64 hex characters.
std::string Hex(const unsigned char* bytes, size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// Spaces, CR, LF and tabs listed as ignored may separate the hex digits. The decode must produce
// exactly size bytes and consume the whole input: text one byte short fails the length check, and
// trailing characters that are not hex fail the end check.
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

// A byte view over the same memory; nothing is copied.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

// Only the secret key's raw bytes are zeroed; its hex copy in KeyPair is returned to the caller.
ReleaseSigner::KeyPair ReleaseSigner::GenerateKeys() {
    Start();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    KeyPair keys{Hex(pk, sizeof pk), Hex(sk, sizeof sk)};
    sodium_memzero(sk, sizeof sk);
    return keys;
}

// The checks run in order (version, then empty program, then the key), so the first problem found
// is the one reported.
std::string ReleaseSigner::Sign(std::string_view program, std::string_view version,
                                std::string_view secretHex) {
    Start();
    if (!VersionText::IsValid(version))
        throw Exception("The version must be numbers separated by '.' or '-', at most " +
                        std::to_string(VersionText::kMaxLength) +
                        " characters, as the version check shows it (for example 0.1.32-320)");
    if (program.empty())
        throw Exception("The program file is empty");
    auto sk = Unhex(secretHex, crypto_sign_SECRETKEYBYTES);
    if (!sk)
        throw Exception("The secret key file does not hold a hex Ed25519 secret key");
    std::string package = UpdatePackage::Sign(program, version, *sk);
    sodium_memzero(sk->data(), sk->size());
    return package;
}

// Only the first whitespace-delimited token of the key text is used. For example, "  abcd\nmore"
// gives "abcd", and text made only of whitespace gives an empty string. Exceptions of types other
// than Exception are not caught here.
std::optional<ReleaseSigner::Release> ReleaseSigner::Verify(std::string_view package,
                                                            std::string_view publicHex) {
    constexpr std::string_view kSpace = " \r\n\t";
    const size_t first = publicHex.find_first_not_of(kSpace);
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view() : publicHex.substr(first);
    const std::string hex(trimmed.substr(0, trimmed.find_first_of(kSpace)));
    try {
        const auto contents = UpdatePackage::Verify(Bytes(package), hex);
        return Release{std::string(reinterpret_cast<const char*>(contents.program.data()),
                                   contents.program.size()),
                       contents.version};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// Reads the version without checking the signature, so the result must not be trusted as signed.
std::optional<std::string> ReleaseSigner::SignedVersion(std::string_view package) {
    return UpdatePackage::UnverifiedVersion(Bytes(package));
}

} // namespace vorel
