/*
 * Keeps files and folder entries in memory in a form that can show what a sudden power loss leaves
 * behind. Each changing call passes through Step, which counts it or refuses it once the storage
 * is stopped. A file's inode holds durable bytes, current bytes and the pending writes in between,
 * and folders hold durable entries and pending entry changes. Sync and SyncFolderOf make one file
 * or one folder durable, and Settle and Copy give states with nothing pending. PowerCut builds the
 * restarted storage by keeping, dropping or tearing each pending change at random.
 */
#include "support/PowerCutStorage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

namespace vorel::test {

// A file's bytes: durable is what survives a cut for sure, current what reads
// now; pending the changes in between, oldest first.
struct PowerCutStorage::Inode {
    // Either a write of bytes at position or, when truncate is set, a resize to position with no
    // bytes.
    struct Change {
        bool truncate = false;
        int64_t position = 0; // the new size of a truncation
        std::string bytes;
    };
    std::string durable;
    std::string current;
    std::vector<Change> pending;
};

// A null inode removes the name only while it still points to removed, so a later reuse of the
// name by another file survives.
struct PowerCutStorage::Assignment {
    std::string name;
    std::shared_ptr<Inode> inode; // null: remove the entry when it still names removed
    std::shared_ptr<Inode> removed;
};

struct PowerCutStorage::EntryChange {
    std::string folder;
    // Applied together: a rename inside one folder is one change.
    std::vector<Assignment> assignments;
};

namespace {

// Grows the string with zero bytes when the write ends past it: size 3, position 5, count 2 gives
// size 7, with bytes 3 and 4 zero.
void WriteInto(std::string& bytes, int64_t position, const char* data, size_t count) {
    const auto end = static_cast<size_t>(position) + count;
    if (bytes.size() < end)
        bytes.resize(end, '\0');
    std::memcpy(bytes.data() + position, data, count);
}

} // namespace

class PowerCutStorage::File : public StorageFile {
public:
    File(PowerCutStorage& owner, std::shared_ptr<Inode> inode)
        : owner_(owner), inode_(std::move(inode)) {}

    int64_t Size() override { return static_cast<int64_t>(inode_->current.size()); }
    int32_t ReadAt(int64_t position, void* buffer, int32_t count) override {
        const auto size = static_cast<int64_t>(inode_->current.size());
        // Clamps what is left after position to the range 0 to count: size 10, position 8, count 4
        // reads 2, and a read at or past the end reads 0. Reads never call Step.
        const auto n = static_cast<int32_t>(std::clamp<int64_t>(size - position, 0, count));
        if (n > 0)
            std::memcpy(buffer, inode_->current.data() + position, static_cast<size_t>(n));
        return n;
    }
    bool WriteAt(int64_t position, const void* buffer, int32_t count) override {
        // Once stopped, a write changes nothing and fails; otherwise it shows at once in current
        // and waits in pending until Sync or a cut.
        if (!owner_.Step())
            return false;
        const auto* data = static_cast<const char*>(buffer);
        WriteInto(inode_->current, position, data, static_cast<size_t>(count));
        inode_->pending.push_back({false, position, std::string(data, static_cast<size_t>(count))});
        return true;
    }
    bool Truncate(int64_t size) override {
        if (!owner_.Step())
            return false;
        // Growing fills with zeros; the pending entry keeps only the new size.
        inode_->current.resize(static_cast<size_t>(size), '\0');
        inode_->pending.push_back({true, size, {}});
        return true;
    }
    bool Sync() override {
        if (!owner_.Step())
            return false;
        // Only this file's bytes become durable; a new name still waits for SyncFolderOf, so a
        // synced file can still vanish in a cut.
        inode_->durable = inode_->current;
        inode_->pending.clear();
        return true;
    }

private:
    PowerCutStorage& owner_;
    std::shared_ptr<Inode> inode_;
};

PowerCutStorage::PowerCutStorage() = default;
PowerCutStorage::~PowerCutStorage() = default;
PowerCutStorage::PowerCutStorage(PowerCutStorage&&) noexcept = default;
PowerCutStorage& PowerCutStorage::operator=(PowerCutStorage&&) noexcept = default;

bool PowerCutStorage::Step() {
    if (Stopped())
        return false;
    ++operations_;
    return true;
}

std::string PowerCutStorage::FolderOf(const std::string& name) {
    const std::string folder = std::filesystem::path(name).parent_path().string();
    // A name without a folder, such as a.txt, belongs to "."; home/x.db belongs to home.
    return folder.empty() ? "." : folder;
}

std::unique_ptr<StorageFile> PowerCutStorage::Open(const std::string& name, bool create) {
    // Opening an existing name costs no step. Creating one costs a step and queues a new entry in
    // its folder. A missing name without create, or a stopped storage, gives null.
    auto found = entries_.find(name);
    if (found == entries_.end()) {
        if (!create || !Step())
            return nullptr;
        auto inode = std::make_shared<Inode>();
        found = entries_.emplace(name, inode).first;
        pendingEntries_.push_back({FolderOf(name), {{name, inode, nullptr}}});
    }
    return std::make_unique<File>(*this, found->second);
}

bool PowerCutStorage::Exists(const std::string& name) {
    return entries_.count(name) != 0;
}

bool PowerCutStorage::Remove(const std::string& name) {
    const auto found = entries_.find(name);
    // Removing a missing name succeeds without counting a step.
    if (found == entries_.end())
        return true;
    if (!Step())
        return false;
    pendingEntries_.push_back({FolderOf(name), {{name, nullptr, found->second}}});
    entries_.erase(found);
    return true;
}

bool PowerCutStorage::Rename(const std::string& from, const std::string& to) {
    const auto found = entries_.find(from);
    if (found == entries_.end() || !Step())
        return false;
    const auto inode = found->second;
    Assignment added{to, inode, nullptr};
    Assignment removed{from, nullptr, inode};
    // Within one folder, the new and old names land or vanish together. Across folders they are
    // two changes, so a cut may leave both names on one inode or neither.
    if (FolderOf(from) == FolderOf(to)) {
        pendingEntries_.push_back({FolderOf(to), {added, removed}});
    } else {
        pendingEntries_.push_back({FolderOf(to), {added}});
        pendingEntries_.push_back({FolderOf(from), {removed}});
    }
    entries_.erase(found);
    entries_[to] = inode;
    return true;
}

bool PowerCutStorage::SyncFolderOf(const std::string& name) {
    if (!Step())
        return false;
    const std::string folder = FolderOf(name);
    std::vector<EntryChange> rest;
    // This folder's changes are applied in order; those of other folders stay pending in their
    // order.
    for (auto& change : pendingEntries_) {
        if (change.folder != folder) {
            rest.push_back(std::move(change));
            continue;
        }
        for (const auto& assignment : change.assignments) {
            if (assignment.inode)
                durableEntries_[assignment.name] = assignment.inode;
            else if (const auto at = durableEntries_.find(assignment.name);
                     at != durableEntries_.end() && at->second == assignment.removed)
                durableEntries_.erase(at);
        }
    }
    pendingEntries_ = std::move(rest);
    return true;
}

// Makes every current name and byte durable at once, without a step.
void PowerCutStorage::Settle() {
    for (const auto& [name, inode] : entries_) {
        inode->durable = inode->current;
        inode->pending.clear();
    }
    durableEntries_ = entries_;
    pendingEntries_.clear();
}

namespace {

// One pending write as a cut leaves it: each sector of it new, old or
// garbage.
void Tear(std::string& bytes, int64_t position, const std::string& written,
          std::mt19937_64& random) {
    const int64_t end = position + static_cast<int64_t>(written.size());
    if (static_cast<int64_t>(bytes.size()) < end)
        bytes.resize(static_cast<size_t>(end), '\0');
    for (int64_t at = position; at < end;) {
        // A sector ends at the next multiple of kSectorSize after at, capped at end, so a write
        // starting mid-sector tears its partial first sector as one unit.
        const int64_t sectorEnd =
            std::min(end, (at / PowerCutStorage::kSectorSize + 1) * PowerCutStorage::kSectorSize);
        // Per sector, draws 0 to 4 take the new bytes, 5 to 8 keep the old ones (zeros past the
        // old end), and 9 writes random bytes.
        const auto choice = random() % 10;
        for (int64_t i = at; i < sectorEnd; ++i) {
            if (choice < 5)
                bytes[static_cast<size_t>(i)] = written[static_cast<size_t>(i - position)];
            else if (choice == 9)
                bytes[static_cast<size_t>(i)] = static_cast<char>(random());
        }
        at = sectorEnd;
    }
}

} // namespace

PowerCutStorage PowerCutStorage::PowerCut(uint64_t seed, Tally* tally) const {
    std::mt19937_64 random(seed);
    Tally counts;
    counts.cuts = 1;

    auto names = durableEntries_;
    // Each pending entry change is kept or lost with even odds, in order, over the durable names.
    for (const auto& change : pendingEntries_) {
        if (random() % 2 == 0) {
            ++counts.lostEntries;
            continue;
        }
        ++counts.keptEntries;
        for (const auto& assignment : change.assignments) {
            if (assignment.inode)
                names[assignment.name] = assignment.inode;
            else if (const auto at = names.find(assignment.name);
                     at != names.end() && at->second == assignment.removed)
                names.erase(at);
        }
    }

    PowerCutStorage after;
    std::map<const Inode*, std::shared_ptr<Inode>> copies;
    for (const auto& [name, inode] : names) {
        // One copy per inode, so names sharing an inode still share its copy.
        auto& copy = copies[inode.get()];
        if (!copy) {
            copy = std::make_shared<Inode>();
            std::string bytes = inode->durable;
            for (const auto& change : inode->pending) {
                // Each pending change of the file is dropped with one chance in three,
                // independently of the others. A kept truncation applies fully, while a kept write
                // is applied or torn with equal odds.
                const auto choice = random() % 3;
                if (choice == 0) {
                    ++counts.droppedWrites;
                } else if (change.truncate) {
                    ++counts.keptWrites;
                    bytes.resize(static_cast<size_t>(change.position), '\0');
                } else if (choice == 1) {
                    ++counts.keptWrites;
                    WriteInto(bytes, change.position, change.bytes.data(), change.bytes.size());
                } else {
                    ++counts.tornWrites;
                    Tear(bytes, change.position, change.bytes, random);
                }
            }
            copy->durable = bytes;
            copy->current = std::move(bytes);
        }
        after.entries_[name] = copy;
    }
    after.durableEntries_ = after.entries_;
    // Counts are added, so one tally sums a whole sweep.
    if (tally) {
        tally->cuts += counts.cuts;
        tally->keptWrites += counts.keptWrites;
        tally->droppedWrites += counts.droppedWrites;
        tally->tornWrites += counts.tornWrites;
        tally->keptEntries += counts.keptEntries;
        tally->lostEntries += counts.lostEntries;
    }
    return after;
}

PowerCutStorage PowerCutStorage::Copy() const {
    PowerCutStorage copy;
    std::map<const Inode*, std::shared_ptr<Inode>> copies;
    for (const auto& [name, inode] : entries_) {
        auto& same = copies[inode.get()];
        if (!same) {
            same = std::make_shared<Inode>();
            // Current bytes become durable and pending changes are left behind, so a copy starts
            // as if settled.
            same->durable = same->current = inode->current;
        }
        copy.entries_[name] = same;
    }
    copy.durableEntries_ = copy.entries_;
    return copy;
}

std::optional<std::string> PowerCutStorage::Contents(const std::string& name) const {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return std::nullopt;
    // Returns current bytes, so unsynced writes show; a missing name gives nullopt.
    return found->second->current;
}

std::vector<std::string> PowerCutStorage::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(entry.first);
    return names;
}

} // namespace vorel::test
