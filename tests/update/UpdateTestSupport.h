/*
 * Each instance generates a fresh libsodium signing key pair and can return the public key as a
 * lowercase hex string.
 */
#pragma once

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>

namespace vorel::test {

// A signing key pair made for one test.
struct TestKeys {
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};

    TestKeys() {
        // Only a negative result is a failure; repeated calls across instances are allowed.
        if (sodium_init() < 0)
            throw std::runtime_error("sodium_init");
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }
    std::string PublicHex() const {
        // Sized at two hex characters per key byte plus one for the terminating NUL that
        // sodium_bin2hex writes.
        std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> hex{};
        sodium_bin2hex(hex.data(), hex.size(), publicKey.data(), publicKey.size());
        return hex.data();
    }
};

} // namespace vorel::test
