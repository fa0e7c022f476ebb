#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace vorel {

// The accounts whose upload is being checked now: one at a time each, so
// that one account cannot take every place for checking uploads.
class AccountUploads {
public:
    class Hold {
    public:
        Hold(AccountUploads& uploads, int64_t account) : uploads_(uploads), account_(account) {}
        ~Hold() { uploads_.Leave(account_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        AccountUploads& uploads_;
        int64_t account_;
    };

    // Null when the account has an upload being checked already.
    std::unique_ptr<Hold> Enter(int64_t account);

private:
    void Leave(int64_t account);

    std::mutex mutex_;
    std::unordered_set<int64_t> active_;
};

} // namespace vorel
