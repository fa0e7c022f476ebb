#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorel {

// Disk room for request bodies that wait in temporary files: a total for
// the server, a share for each client address, and free space that spilled
// bodies never take (so that the store still finds room for its writes).
// A body's room is reserved before any of it is written.
class SpillBudget {
public:
    struct Settings {
        uint64_t totalBytes = uint64_t{1} << 30;
        uint64_t perAddressBytes = uint64_t{320} << 20;
        uint64_t freeFloorBytes = uint64_t{256} << 20;
    };

    // Free bytes of the file system that holds a folder.
    using FreeSpace = std::function<uint64_t(const std::filesystem::path&)>;
    static uint64_t FreeBytes(const std::filesystem::path& folder);

    SpillBudget(std::filesystem::path folder, Settings settings, FreeSpace free = FreeBytes);
    SpillBudget(const SpillBudget&) = delete;
    SpillBudget& operator=(const SpillBudget&) = delete;

    // Room held for one body; given back when it goes.
    class Reservation {
    public:
        Reservation() = default;
        ~Reservation() { Release(); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        uint64_t Bytes() const { return bytes_; }
        void Release();

    private:
        friend class SpillBudget;
        SpillBudget* budget_ = nullptr;
        std::string address_;
        uint64_t bytes_ = 0;
    };

    // Grows the reservation to bytes in all; false (and unchanged) when the
    // total, the address's share or the free-space floor does not allow it.
    bool Grow(Reservation& reservation, const std::string& address, uint64_t bytes);
    uint64_t Reserved();

private:
    void Give(const std::string& address, uint64_t bytes);

    const std::filesystem::path folder_;
    const Settings settings_;
    const FreeSpace free_;
    std::mutex mutex_;
    uint64_t total_ = 0;
    std::unordered_map<std::string, uint64_t> perAddress_;
};

} // namespace vorel
