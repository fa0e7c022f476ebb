#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

namespace vorel {

// Password and answer hashes (argon2id) and access numbers. Each interactive
// hash takes 64 MiB, so only a bounded number run at once and a bounded
// number wait; beyond that a hash is refused with Busy at once, so that a
// burst of logins never ties up every thread of the server.
class Credentials {
public:
    enum class Cost { Interactive, Minimal }; // Minimal only for tests

    // Thrown when too many hashes are waiting already.
    struct Busy : std::exception {
        const char* what() const noexcept override { return "too many password hashes waiting"; }
    };

    explicit Credentials(Cost cost = Cost::Interactive, int parallelHashes = 2,
                         int waitingHashes = 2);

    std::string Hash(std::string_view secret);
    bool Verify(const std::string& hash, std::string_view secret);
    // A hash to verify against when the user does not exist, so that a wrong
    // name costs as much time as a wrong password.
    const std::string& DummyHash() const { return dummy_; }

    // Answers are compared trimmed and case-folded (ASCII letters).
    static std::string NormalizeAnswer(std::string_view answer);
    // A fresh random access number of 38 decimal digits.
    static std::string NewAccessNumber();
    // The stored form of an access number (hex BLAKE2b).
    static std::string AccessHash(std::string_view accessNumber);

    int MostAtOnce() const { return mostAtOnce_; }
    // Hashes computed so far (hashing and verifying alike).
    int64_t HashCount() const { return hashCount_; }
    int Waiting();

    // One of the bounded hashing places, held for the object's lifetime;
    // waits for a free place or throws Busy.
    class Slot;

private:
    friend class Slot;

    Cost cost_;
    int limit_;
    int waitLimit_;
    int running_ = 0;
    int waiting_ = 0;
    int mostAtOnce_ = 0;
    std::atomic<int64_t> hashCount_{0};
    std::mutex mutex_;
    std::condition_variable freed_;
    std::string dummy_;
};

class Credentials::Slot {
public:
    explicit Slot(Credentials& owner);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    Credentials& owner_;
};

} // namespace vorel
