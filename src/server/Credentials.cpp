/*
 * Hashes and verifies secrets with libsodium's argon2id string format, checks trimmed and
 * case-folded answers, draws random access numbers and turns them into hex BLAKE2b digests. Each
 * hash runs under a Slot, which counts running and waiting hashes under one mutex and frees its
 * place when the call returns or throws. The constructor computes the dummy hash through a Slot
 * too, so the limits are already in force for it.
 */
#include "server/Credentials.h"

#include "foundation/Exception.h"

#include <sodium.h>

#include <algorithm>

namespace vorel {

// With the defaults of 2 and 2, a fifth hash in flight is refused. Busy is thrown before waiting_
// is raised, and a throwing constructor runs no destructor, so nothing is counted for it. The
// predicate wait also covers spurious wakeups and another thread taking the freed place first.
Credentials::Slot::Slot(Credentials& owner) : owner_(owner) {
    std::unique_lock lock(owner_.mutex_);
    if (owner_.running_ >= owner_.limit_) {
        if (owner_.waiting_ >= owner_.waitLimit_)
            throw Busy();
        ++owner_.waiting_;
        owner_.freed_.wait(lock, [this] { return owner_.running_ < owner_.limit_; });
        --owner_.waiting_;
    }
    ++owner_.running_;
    owner_.mostAtOnce_ = std::max(owner_.mostAtOnce_, owner_.running_);
}

// The lock is dropped before notify_one, so the woken waiter can take the mutex at once. One freed
// place wakes one waiter.
Credentials::Slot::~Slot() {
    {
        std::lock_guard lock(owner_.mutex_);
        --owner_.running_;
    }
    owner_.freed_.notify_one();
}

int Credentials::Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
}

// A parallelHashes below 1 becomes 1, so a hash can always run. A negative waitingHashes becomes
// 0, which refuses any hash that cannot start at once.
Credentials::Credentials(Cost cost, int parallelHashes, int waitingHashes)
    : cost_(cost), limit_(std::max(1, parallelHashes)), waitLimit_(std::max(0, waitingHashes)) {
    if (sodium_init() < 0)
        throw Exception("libsodium cannot start");
    dummy_ = Hash("no such user");
}

// The encoded string out carries the algorithm, parameters and salt, so Verify needs no cost
// setting. hashCount_ rises before hashing, so a failed hash is counted too.
std::string Credentials::Hash(std::string_view secret) {
    const bool minimal = cost_ == Cost::Minimal;
    const unsigned long long ops =
        minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t memory = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_STRBYTES];
    Slot slot(*this);
    ++hashCount_;
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), ops, memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Exception("Password hashing ran out of memory");
    return out;
}

// An empty stored hash fails without taking a slot or counting a hash.
bool Credentials::Verify(const std::string& hash, std::string_view secret) {
    if (hash.empty())
        return false;
    Slot slot(*this);
    ++hashCount_;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

// Bytes up to space, control bytes included, are trimmed at both ends. For example, "  ABC "
// becomes "abc". A byte of 0x81 or more is copied unchanged with the byte after it, and when it is
// the last byte it is copied alone.
std::string Credentials::NormalizeAnswer(std::string_view answer) {
    while (!answer.empty() && static_cast<unsigned char>(answer.front()) <= ' ')
        answer.remove_prefix(1);
    while (!answer.empty() && static_cast<unsigned char>(answer.back()) <= ' ')
        answer.remove_suffix(1);
    std::string out;
    // Only single-byte letters fold: in the 8-bit text a byte >= 0x80 starts
    // a multi-byte character whose trailing bytes may look like letters.
    for (size_t i = 0; i < answer.size(); ++i) {
        const auto c = static_cast<unsigned char>(answer[i]);
        if (c >= 0x81 && i + 1 < answer.size()) {
            out.push_back(answer[i]);
            out.push_back(answer[++i]);
            continue;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : answer[i]);
    }
    return out;
}

// The first digit comes from 1–9 and the other 37 from 0–9, so the number never starts with 0.
std::string Credentials::NewAccessNumber() {
    std::string digits;
    digits.push_back(static_cast<char>('1' + randombytes_uniform(9)));
    while (digits.size() < 38)
        digits.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return digits;
}

// The digest is an unkeyed 32-byte BLAKE2b, written as 64 hex characters; hex needs one more byte
// for the terminator.
std::string Credentials::AccessHash(std::string_view accessNumber) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(accessNumber.data()),
                       accessNumber.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

} // namespace vorel
