#pragma once

#include "foundation/FileStorage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorel::test {

// Files in memory behind a write-back cache that loses power on request, the
// way SQLite's crash tests treat a disk. What was written since the last
// flush stays in a volatile layer: a file's bytes and size until its
// StorageFile::Sync, a folder's entries (creations, removals, renames) until
// SyncFolderOf for that folder. PowerCut gives the files a restart finds:
// each unflushed write is kept, dropped or torn (sector by sector: new, old
// or garbage), each unflushed change of a folder entry kept or lost, in any
// combination, chosen at random from a seed.
//
// StopAfter(n) is the moment of the cut: the operations after the n-th
// changing one (creating open, write, truncate, flush, remove, rename)
// fail and change nothing. Open files stay usable after a removal, as on
// POSIX.
class PowerCutStorage : public FileStorage {
public:
    static constexpr int64_t kSectorSize = 512;
    static constexpr int64_t kNever = -1;

    // What the cuts made of the unflushed changes, summed over cuts.
    struct Tally {
        int64_t cuts = 0;
        int64_t keptWrites = 0;
        int64_t droppedWrites = 0;
        int64_t tornWrites = 0;
        int64_t keptEntries = 0;
        int64_t lostEntries = 0;
    };

    PowerCutStorage();
    ~PowerCutStorage() override;
    PowerCutStorage(PowerCutStorage&&) noexcept;
    PowerCutStorage& operator=(PowerCutStorage&&) noexcept;

    std::unique_ptr<StorageFile> Open(const std::string& name, bool create) override;
    bool Exists(const std::string& name) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool SyncFolderOf(const std::string& name) override;

    void StopAfter(int64_t operations) { stopAfter_ = operations; }
    // Changing operations carried out so far.
    int64_t Operations() const { return operations_; }
    bool Stopped() const { return stopAfter_ != kNever && operations_ >= stopAfter_; }

    // Makes everything durable, as a clean shutdown does.
    void Settle();
    // The files as a restart after a power cut at this moment finds them:
    // nothing unflushed, nothing stopped.
    PowerCutStorage PowerCut(uint64_t seed, Tally* tally = nullptr) const;

    // Independent files holding what reads now, all of it durable.
    PowerCutStorage Copy() const;

    // The whole file as it reads now; none when there is no such file.
    std::optional<std::string> Contents(const std::string& name) const;
    // The names of the files, in order.
    std::vector<std::string> Names() const;

private:
    struct Inode;
    struct Assignment; // one folder entry set to a file, or removed
    struct EntryChange;
    class File;

    // Counts a changing operation; false once the power is cut.
    bool Step();
    static std::string FolderOf(const std::string& name);

    std::map<std::string, std::shared_ptr<Inode>> entries_;
    std::map<std::string, std::shared_ptr<Inode>> durableEntries_;
    std::vector<EntryChange> pendingEntries_;
    int64_t operations_ = 0;
    int64_t stopAfter_ = kNever;
};

} // namespace vorel::test
