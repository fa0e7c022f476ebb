/*
 * Tracks disk room for spilled request bodies in three ways at once: a server total, a share for
 * each address, and a floor of free space measured on the folder's file system. Grow raises a
 * Reservation under the mutex and ties the reservation to its budget and address. Release and Give
 * hand that room back, and the Reservation's destructor calls Release.
 */
#include "server/SpillBudget.h"

#include <sys/statvfs.h>

namespace vorel {

uint64_t SpillBudget::FreeBytes(const std::filesystem::path& folder) {
    struct statvfs info {};
    // When statvfs fails this returns 0, and every Grow then fails, since the free-space test
    // needs at least the `more` bytes, which is never zero there.
    if (::statvfs(folder.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

SpillBudget::SpillBudget(std::filesystem::path folder, Settings settings, FreeSpace free)
    : folder_(std::move(folder)), settings_(settings), free_(std::move(free)) {}

void SpillBudget::Reservation::Release() {
    if (budget_ != nullptr && bytes_ > 0)
        budget_->Give(address_, bytes_);
    // Zeroing makes a second Release, such as the destructor's after an explicit call, give
    // nothing back.
    bytes_ = 0;
    budget_ = nullptr;
}

bool SpillBudget::Grow(Reservation& reservation, const std::string& address, uint64_t bytes) {
    if (bytes <= reservation.bytes_)
        return true;
    // A reservation stays with the first address it grew for, so the share it gives back is
    // charged to the right address.
    if (reservation.budget_ != nullptr && reservation.address_ != address)
        return false;
    const uint64_t more = bytes - reservation.bytes_;
    // Outside the lock: a file system may take its time to answer. Reserved
    // room counts as taken even where it is written already (and so missing
    // from the free space twice): on the safe side.
    const uint64_t free = free_(folder_);
    std::lock_guard lock(mutex_);
    uint64_t& mine = perAddress_[address];
    // Example: a reservation grows from 100 to 300 bytes, so more = 200. It fits only if the total
    // plus 200 stays within totalBytes, the address's share plus 200 stays within perAddressBytes,
    // and free space is at least freeFloorBytes + total_ + 200.
    const bool fits = total_ + more <= settings_.totalBytes &&
                      mine + more <= settings_.perAddressBytes &&
                      free >= settings_.freeFloorBytes + total_ + more;
    if (!fits) {
        // operator[] created the entry, so a refused first request removes it again.
        if (mine == 0)
            perAddress_.erase(address);
        return false;
    }
    total_ += more;
    mine += more;
    reservation.budget_ = this;
    reservation.address_ = address;
    reservation.bytes_ = bytes;
    return true;
}

void SpillBudget::Give(const std::string& address, uint64_t bytes) {
    std::lock_guard lock(mutex_);
    total_ -= bytes;
    const auto it = perAddress_.find(address);
    // Shares that fall to zero are removed, so the map holds only addresses that still have room
    // reserved.
    if (it != perAddress_.end() && (it->second -= bytes) == 0)
        perAddress_.erase(it);
}

uint64_t SpillBudget::Reserved() {
    std::lock_guard lock(mutex_);
    return total_;
}

} // namespace vorel
