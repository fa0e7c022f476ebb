#pragma once

#include "foundation/FileStorage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

// All reads and writes of one database file. Writes happen inside a
// transaction: they collect in memory and reach the file only when the
// outermost transaction commits, through a rollback journal beside the
// database (name + "-journal"):
//   1. the original bytes of every region the commit overwrites go to the
//      journal, which is flushed to disk;
//   2. the database is changed and flushed;
//   3. the journal is deleted and the folder flushed, which is the moment the
//      save takes effect (a power cut before the flush may bring the journal
//      back and undo the save).
// A journal left by a crash is rolled back when the file is opened again; a
// commit that fails part way restores the previous bytes at once.
class DatabasePager {
public:
    static constexpr int32_t kBlockSize = 512;
    // Reads outside a transaction go through a direct-mapped cache of whole
    // blocks, which every commit forgets: the program is the file's only
    // writer.
    static constexpr int32_t kCacheBlockSize = 4096;
    static constexpr size_t kCacheBlocks = 256;

    // Opens (or creates) the file and rolls back a journal left beside it.
    // Raises Exception "访问文件出错:" when the file cannot be opened.
    DatabasePager(FileStorage& storage, const std::string& fileName);
    ~DatabasePager();
    DatabasePager(const DatabasePager&) = delete;
    DatabasePager& operator=(const DatabasePager&) = delete;

    // Rolls the file back from its journal when one is left beside it;
    // a journal that was never completed is simply deleted (the database was
    // not touched before its journal was complete). Raises on I/O failure.
    static void RecoverJournal(FileStorage& storage, const std::string& fileName);
    static std::string JournalName(const std::string& fileName);

    int64_t Size() const;
    // Bytes read (fewer at the end of the file); -1 on failure.
    int32_t Read(int64_t position, void* buffer, int32_t count);
    // Outside a transaction a write is its own transaction.
    void Write(int64_t position, const void* buffer, int32_t count);
    void SetSize(int64_t size);

    void Begin();
    // Commits when the outermost transaction ends. A failed commit leaves the
    // file as it was before the transaction and raises eObjectDB.
    void Commit();
    // Drops the changes of the whole transaction (an inner rollback dooms
    // the outer ones too).
    void Rollback();
    int Depth() const { return depth_; }
    // Numbers the outermost transactions; RolledBack is the number of the
    // last one whose changes were dropped.
    uint64_t Serial() const { return serial_; }
    uint64_t RolledBack() const { return rolledBack_; }

private:
    using Block = std::vector<uint8_t>;
    struct CacheSlot {
        int64_t index = -1;
        uint64_t generation = 0;
        int32_t size = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };

    Block& WritableBlock(int64_t index);
    int32_t ReadFromFile(int64_t position, uint8_t* buffer, int32_t count);
    int32_t ReadCached(int64_t position, uint8_t* buffer, int32_t count);
    void Discard();
    void ForgetCache();
    void CommitChanges();
    std::vector<uint8_t> BuildJournal();
    void ApplyChanges();
    void RestoreFrom(const std::vector<uint8_t>& journal);
    void FinishRecovery();

    FileStorage& storage_;
    std::string fileName_;
    std::string journalName_;
    std::unique_ptr<StorageFile> file_;
    int depth_ = 0;
    uint64_t serial_ = 0;
    uint64_t rolledBack_ = 0;
    bool doomed_ = false;
    // A journal that could not be rolled back in the run that wrote it.
    bool journalPending_ = false;
    int64_t diskSize_ = 0; // the file's size when the transaction began
    int64_t size_ = 0;     // its size as the transaction sees it
    int64_t lowSize_ = 0;  // the smallest size during the transaction
    std::map<int64_t, Block> changed_;
    std::vector<CacheSlot> cache_;
    uint64_t cacheGeneration_ = 1;
};

} // namespace vorel
