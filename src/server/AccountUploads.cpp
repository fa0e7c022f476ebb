/*
 * Keeps the accounts that have an upload in progress in a mutex-guarded set; Enter claims an
 * account, and the Hold it returns releases the account when destroyed.
 */
#include "server/AccountUploads.h"

namespace vorel {

std::unique_ptr<AccountUploads::Hold> AccountUploads::Enter(int64_t account) {
    {
        std::lock_guard lock(mutex_);
        if (!active_.insert(account).second)
            return nullptr;
    }
    return std::make_unique<Hold>(*this, account);
}

void AccountUploads::Leave(int64_t account) {
    std::lock_guard lock(mutex_);
    active_.erase(account);
}

} // namespace vorel
