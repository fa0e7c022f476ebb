#pragma once

#include "server/ServerStore.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorel {

// Copies of stored files in a local folder, so that a file read once from
// the database is sent from a descriptor afterwards. An entry is named by
// the store's identity, the file's kind, id and generation: those bytes never
// change, so a copy is right for as long as the file's row names that
// generation (the caller reads the row on every download). Several processes
// on one machine may share the folder.
//
// An entry appears by rename only once it is whole and of its size; the
// folder is kept under its size limit by removing the least recently used
// entries. When the folder cannot be used the cache stands aside (each
// download then streams from the database) and the reason is logged once.
class PgFileCache {
public:
    struct Settings {
        std::filesystem::path directory;
        int64_t maxBytes = 0;
        std::function<void(const std::string&)> log;
    };

    // identity: the store's (hexadecimal digits and dots), the first part
    // of every entry's name.
    PgFileCache(Settings settings, std::string identity);
    PgFileCache(const PgFileCache&) = delete;
    PgFileCache& operator=(const PgFileCache&) = delete;

    // The file being written for one entry, at a temporary name only this
    // writer holds; removed unless finished.
    class Filling {
    public:
        ~Filling();
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;

        // The bytes at offset; false (and nothing more is written) unless
        // they follow on what was written.
        bool Append(int64_t offset, std::string_view bytes);
        bool Complete() const { return broken_ == false && written_ == size_; }
        // Makes a complete filling the entry (an incomplete one is removed
        // with the filling).
        void Finish();

    private:
        friend class PgFileCache;
        Filling(PgFileCache& cache, std::string name, int fd, int64_t size);
        void Abandon();

        PgFileCache& cache_;
        std::string name_;
        int fd_;
        int64_t size_;
        int64_t written_ = 0;
        bool broken_ = false;
    };

    // The entry, sent from its descriptor, when it is there whole (its use
    // noted for the eviction order); else null.
    std::unique_ptr<ServerStore::FileSource> Open(int kind, int64_t id, int64_t generation,
                                                  int64_t size);
    // A writer for the entry, or null when the cache is off, the file does
    // not fit or another writer has it.
    std::unique_ptr<Filling> Fill(int kind, int64_t id, int64_t generation, int64_t size);

    const std::filesystem::path& Directory() const { return settings_.directory; }

private:
    std::string Name(int kind, int64_t id, int64_t generation) const;
    std::filesystem::path PathOf(const std::string& name) const {
        return settings_.directory / name;
    }
    bool Prepare();
    void RemoveAbandoned();
    // Removes the least recently used entries until room more bytes fit.
    void Evict(int64_t room);
    void Fail(const std::string& why);

    Settings settings_;
    std::string identity_;
    bool usable_ = false;
    std::atomic<bool> failed_{false};
    std::mutex evictMutex_;
};

} // namespace vorel
