/*
 * Gives the object database transactional access to one file. Writes collect in changed_ as whole
 * blocks until the outermost Commit. Reads inside a transaction lay those blocks over the file,
 * and reads outside one go through a small direct-mapped cache. Commit first makes a checksummed
 * journal of the original bytes durable, then applies the blocks and deletes the journal.
 * RecoverJournal, run at construction and again before access after a half-failed commit, rolls a
 * complete journal back and removes an incomplete one.
 */
#include "objectdb/DatabasePager.h"

#include "foundation/Exception.h"
#include "foundation/StreamClass.h"
#include "foundation/TextCodec.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/eObjectDB.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

namespace vorel {

namespace {

// Journal layout (little-endian): magic, original file size (8 bytes),
// record count (4); per record: offset (8), length (4), the original bytes;
// then a checksum (8) of everything before it. A journal that does not check
// out was never completed, and the database was not touched after it.
constexpr uint8_t kMagic[8] = {'V', 'o', 'r', 'e', 'l', 'J', 'n', 'l'};
// A journal holding one 100-byte record is 20 + 12 + 100 + 8 = 140 bytes long.
constexpr size_t kHeaderSize = 8 + 8 + 4;
constexpr size_t kRecordHeaderSize = 8 + 4;
constexpr size_t kChecksumSize = 8;

// Appends the low bytes of value, least significant first: 4 bytes of 0x01020304 append 04 03 02
// 01.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t Get(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

uint64_t Checksum(const uint8_t* bytes, size_t count) {
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct JournalRecord {
    int64_t offset;
    int32_t length;
    const uint8_t* bytes;
};

struct ParsedJournal {
    int64_t originalSize = 0;
    std::vector<JournalRecord> records;
};

// A journal is accepted only when its magic and checksum match, its size is in range, every record
// fits in the body and within the original size, and the records end exactly at the checksum.
// Record pointers point into journal, which must outlive the result.
std::optional<ParsedJournal> Parse(const std::vector<uint8_t>& journal) {
    const size_t size = journal.size();
    if (size < kHeaderSize + kChecksumSize || std::memcmp(journal.data(), kMagic, 8) != 0)
        return std::nullopt;
    const size_t body = size - kChecksumSize;
    if (Get(journal.data() + body, 8) != Checksum(journal.data(), body))
        return std::nullopt;
    ParsedJournal parsed;
    parsed.originalSize = static_cast<int64_t>(Get(journal.data() + 8, 8));
    const uint64_t count = Get(journal.data() + 16, 4);
    if (parsed.originalSize < 0 || parsed.originalSize > StreamClass::kMaxSize)
        return std::nullopt;
    size_t at = kHeaderSize;
    for (uint64_t i = 0; i < count; ++i) {
        // Compared by subtraction: at never passes body, so this cannot wrap the way at plus a
        // size could.
        if (body - at < kRecordHeaderSize)
            return std::nullopt;
        const auto offset = static_cast<int64_t>(Get(journal.data() + at, 8));
        const uint64_t length = Get(journal.data() + at + 8, 4);
        at += kRecordHeaderSize;
        if (offset < 0 || length > body - at ||
            offset + static_cast<int64_t>(length) > parsed.originalSize)
            return std::nullopt;
        parsed.records.push_back({offset, static_cast<int32_t>(length), journal.data() + at});
        at += length;
    }
    if (at != body)
        return std::nullopt;
    return parsed;
}

// Puts each saved range back, then cuts the file to its pre-transaction size, which also drops
// anything the commit appended. It then syncs so the rollback itself survives a crash.
bool RollBack(StorageFile& file, const ParsedJournal& journal) {
    for (const auto& record : journal.records)
        if (!file.WriteAt(record.offset, record.bytes, record.length))
            return false;
    return file.Truncate(journal.originalSize) && file.Sync();
}

std::optional<std::vector<uint8_t>> ReadWhole(StorageFile& file) {
    const int64_t size = file.Size();
    if (size < 0 || size > StreamClass::kMaxSize)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read counts as failure, so a journal is never parsed from partial bytes.
    if (size > 0 && file.ReadAt(0, bytes.data(), static_cast<int32_t>(size)) != size)
        return std::nullopt;
    return bytes;
}

Exception AccessFailed(const std::string& name) {
    return Exception(Local("访问文件出错:") + name);
}

} // namespace

std::string DatabasePager::JournalName(const std::string& fileName) {
    return fileName + "-journal";
}

// The journal is closed before the database is rolled back and before the journal is removed. A
// journal that fails Parse, or whose database is gone, is simply removed. Only failures to read,
// roll back or remove throw.
void DatabasePager::RecoverJournal(FileStorage& storage, const std::string& fileName) {
    const std::string journalName = JournalName(fileName);
    if (!storage.Exists(journalName))
        return;
    auto journalFile = storage.Open(journalName, false);
    if (!journalFile)
        throw AccessFailed(journalName);
    const auto bytes = ReadWhole(*journalFile);
    journalFile.reset();
    if (!bytes)
        throw AccessFailed(journalName);
    const auto parsed = Parse(*bytes);
    if (parsed && storage.Exists(fileName)) {
        auto database = storage.Open(fileName, false);
        if (!database || !RollBack(*database, *parsed))
            throw AccessFailed(fileName);
    }
    if (!storage.Remove(journalName))
        throw AccessFailed(journalName);
}

DatabasePager::DatabasePager(FileStorage& storage, const std::string& fileName)
    : storage_(storage), fileName_(fileName), journalName_(JournalName(fileName)) {
    // Recovery runs before the database is opened for use, so no read sees a half-applied commit.
    RecoverJournal(storage_, fileName_);
    file_ = storage_.Open(fileName_, true);
    if (!file_)
        throw AccessFailed(fileName_);
    cache_.resize(kCacheBlocks);
}

DatabasePager::~DatabasePager() = default;

// Reruns recovery left pending by a failed commit, after dropping the cache because the rollback
// rewrites the file. If recovery throws, the flag stays set and the next access tries again.
void DatabasePager::FinishRecovery() {
    if (!journalPending_)
        return;
    ForgetCache();
    RecoverJournal(storage_, fileName_);
    journalPending_ = false;
}

int64_t DatabasePager::Size() const {
    // Asked of the file each time: a file cut short behind the program's back
    // shows at the next read instead of through the cached blocks.
    return depth_ > 0 ? size_ : file_->Size();
}

void DatabasePager::ForgetCache() {
    // Bumping the generation invalidates every slot at once while keeping its buffer.
    ++cacheGeneration_;
}

int32_t DatabasePager::ReadFromFile(int64_t position, uint8_t* buffer, int32_t count) {
    // Bytes cut off earlier in the transaction read as zeros, like the end of
    // a file that was shortened and extended again.
    const int64_t limit = std::min(diskSize_, lowSize_);
    int32_t got = 0;
    if (position < limit) {
        const auto wanted = static_cast<int32_t>(std::min<int64_t>(count, limit - position));
        got = file_->ReadAt(position, buffer, wanted);
        if (got < 0)
            return -1;
    }
    // With diskSize_ 1000 and lowSize_ 600 after a cut and a regrow, reading 200 bytes at 500
    // takes 100 from the file and 100 zeros. A short file read is zero-padded the same way.
    std::memset(buffer + got, 0, static_cast<size_t>(count - got));
    return count;
}

int32_t DatabasePager::Read(int64_t position, void* buffer, int32_t count) {
    if (count <= 0 || position < 0)
        return 0;
    if (depth_ == 0) {
        try {
            FinishRecovery();
        } catch (const Exception&) {
            return -1;
        }
        return ReadCached(position, static_cast<uint8_t*>(buffer), count);
    }
    // Nothing at or past the pending size_ is read, so a read starting past it returns 0.
    const int64_t end = std::min(position + count, size_);
    auto* out = static_cast<uint8_t*>(buffer);
    // Goes block by block: a changed block is copied from memory, and any other range comes from
    // ReadFromFile.
    for (int64_t at = position; at < end;) {
        const int64_t index = at / kBlockSize;
        const int64_t blockEnd = std::min((index + 1) * kBlockSize, end);
        const auto n = static_cast<int32_t>(blockEnd - at);
        const auto found = changed_.find(index);
        if (found != changed_.end())
            std::memcpy(out + (at - position), found->second.data() + (at - index * kBlockSize),
                        static_cast<size_t>(n));
        else if (ReadFromFile(at, out + (at - position), n) < 0)
            return -1;
        at = blockEnd;
    }
    return static_cast<int32_t>(std::max<int64_t>(end - position, 0));
}

int32_t DatabasePager::ReadCached(int64_t position, uint8_t* buffer, int32_t count) {
    // A read of four cache blocks or more goes straight to the file and leaves every slot
    // untouched.
    if (count >= 4 * kCacheBlockSize)
        return file_->ReadAt(position, buffer, count);
    int32_t done = 0;
    while (done < count) {
        const int64_t at = position + done;
        const int64_t index = at / kCacheBlockSize;
        // Direct-mapped: the block index modulo kCacheBlocks picks the only slot the block may
        // use, evicting whatever was there.
        CacheSlot& slot = cache_[static_cast<size_t>(index) % kCacheBlocks];
        if (slot.index != index || slot.generation != cacheGeneration_) {
            if (!slot.bytes)
                slot.bytes = std::make_unique_for_overwrite<uint8_t[]>(kCacheBlockSize);
            // The slot is marked empty before the read, so a failed read never leaves stale bytes
            // under the new index.
            slot.index = -1;
            const int32_t got =
                file_->ReadAt(index * kCacheBlockSize, slot.bytes.get(), kCacheBlockSize);
            if (got < 0)
                return done > 0 ? done : -1;
            slot.index = index;
            slot.generation = cacheGeneration_;
            // The last block of the file may be shorter than kCacheBlockSize; reads stop at its
            // end.
            slot.size = got;
        }
        const auto offset = static_cast<int32_t>(at - index * kCacheBlockSize);
        if (offset >= slot.size)
            break; // the end of the file
        const int32_t n = std::min(count - done, slot.size - offset);
        std::memcpy(buffer + done, slot.bytes.get() + offset, static_cast<size_t>(n));
        done += n;
    }
    return done;
}

// Copy-on-write: the first change to a block loads its current contents, zeros past a cut
// included. Bytes the write does not touch keep their values when the whole block goes back.
DatabasePager::Block& DatabasePager::WritableBlock(int64_t index) {
    const auto found = changed_.find(index);
    if (found != changed_.end())
        return found->second;
    Block block(kBlockSize);
    if (ReadFromFile(index * kBlockSize, block.data(), kBlockSize) < 0)
        throw eObjectDB(dbmsg::PageReadError());
    return changed_.emplace(index, std::move(block)).first->second;
}

void DatabasePager::Write(int64_t position, const void* buffer, int32_t count) {
    if (count <= 0)
        return;
    if (position < 0 || position + count > StreamClass::kMaxSize)
        throw eObjectDB(dbmsg::PageWriteError());
    // A lone write becomes its own transaction, rolled back if it throws and committed otherwise,
    // so it is journaled like any other.
    if (depth_ == 0) {
        Begin();
        try {
            Write(position, buffer, count);
        } catch (...) {
            Rollback();
            throw;
        }
        Commit();
        return;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    const int64_t end = position + count;
    for (int64_t at = position; at < end;) {
        const int64_t index = at / kBlockSize;
        const int64_t blockEnd = std::min((index + 1) * kBlockSize, end);
        Block& block = WritableBlock(index);
        std::memcpy(block.data() + (at - index * kBlockSize), in + (at - position),
                    static_cast<size_t>(blockEnd - at));
        at = blockEnd;
    }
    size_ = std::max(size_, end);
}

void DatabasePager::SetSize(int64_t size) {
    if (size < 0 || size > StreamClass::kMaxSize)
        throw eObjectDB(dbmsg::PageWriteError());
    if (depth_ == 0) {
        Begin();
        try {
            SetSize(size);
        } catch (...) {
            Rollback();
            throw;
        }
        Commit();
        return;
    }
    // Shrinking zeros the tail of the block holding the new end and drops every later block. For a
    // size of 2 * kBlockSize + 10, block 2 keeps 10 bytes and blocks 3 and on go; for exactly 2 *
    // kBlockSize, block 2 goes too.
    if (size < size_) {
        const int64_t index = size / kBlockSize;
        const int64_t cut = size % kBlockSize;
        if (cut != 0) {
            Block& block = WritableBlock(index);
            std::fill(block.begin() + cut, block.end(), 0);
        }
        changed_.erase(changed_.lower_bound(cut != 0 ? index + 1 : index), changed_.end());
        // lowSize_ is the smallest size reached in the transaction; file bytes past it read as
        // zeros.
        lowSize_ = std::min(lowSize_, size);
    }
    size_ = size;
}

// Transactions nest by count. Only the outermost one snapshots the file size, starts a new serial
// and clears earlier changes.
void DatabasePager::Begin() {
    if (depth_ > 0) {
        ++depth_;
        return;
    }
    FinishRecovery();
    const int64_t size = file_->Size();
    if (size < 0)
        throw eObjectDB(dbmsg::PageReadError());
    depth_ = 1;
    ++serial_;
    doomed_ = false;
    diskSize_ = size;
    Discard();
}

void DatabasePager::Discard() {
    changed_.clear();
    size_ = diskSize_;
    lowSize_ = diskSize_;
}

void DatabasePager::Rollback() {
    if (depth_ == 0)
        return;
    // An inner rollback dooms the whole transaction, so the outer Commit throws. The outermost
    // rollback records the undone serial. Both discard every pending change.
    if (--depth_ > 0)
        doomed_ = true;
    else
        rolledBack_ = serial_;
    Discard();
}

void DatabasePager::Commit() {
    if (depth_ == 0)
        return;
    if (--depth_ > 0)
        return;
    if (doomed_) {
        rolledBack_ = serial_;
        Discard();
        throw eObjectDB(dbmsg::PageWriteError());
    }
    if (changed_.empty() && size_ == diskSize_)
        return;
    // The cache is dropped before writing, because even a failed commit may leave the file
    // rewritten or restored.
    ForgetCache();
    try {
        CommitChanges();
    } catch (...) {
        rolledBack_ = serial_;
        Discard();
        throw;
    }
    Discard();
}

// Saves every block the commit can alter that existed before it: changed blocks starting below
// diskSize_, and each block from the one holding lowSize_ to the old end, which the truncate will
// cut.
std::vector<uint8_t> DatabasePager::BuildJournal() {
    std::set<int64_t> blocks;
    for (const auto& entry : changed_)
        if (entry.first * kBlockSize < diskSize_)
            blocks.insert(entry.first);
    for (int64_t index = lowSize_ / kBlockSize; index * kBlockSize < diskSize_; ++index)
        blocks.insert(index);

    std::vector<uint8_t> journal(std::begin(kMagic), std::end(kMagic));
    Put(journal, static_cast<uint64_t>(diskSize_), 8);
    Put(journal, blocks.size(), 4);
    Block original(kBlockSize);
    for (const int64_t index : blocks) {
        const int64_t start = index * kBlockSize;
        const auto length = static_cast<int32_t>(std::min<int64_t>(kBlockSize, diskSize_ - start));
        if (file_->ReadAt(start, original.data(), length) != length)
            throw eObjectDB(dbmsg::PageReadError());
        Put(journal, static_cast<uint64_t>(start), 8);
        Put(journal, static_cast<uint64_t>(length), 4);
        journal.insert(journal.end(), original.begin(), original.begin() + length);
    }
    Put(journal, Checksum(journal.data(), journal.size()), 8);
    return journal;
}

void DatabasePager::ApplyChanges() {
    const auto fail = [] { return eObjectDB(dbmsg::PageWriteError()); };
    // Cutting to lowSize_ first removes the bytes the transaction dropped before any block is
    // written.
    if (lowSize_ < diskSize_ && !file_->Truncate(lowSize_))
        throw fail();
    for (const auto& [index, block] : changed_) {
        const int64_t start = index * kBlockSize;
        // Blocks wholly past the final size are skipped, and the last block is clipped to it.
        if (start >= size_)
            continue;
        const auto length = static_cast<int32_t>(std::min<int64_t>(kBlockSize, size_ - start));
        if (!file_->WriteAt(start, block.data(), length))
            throw fail();
    }
    if (file_->Size() != size_ && !file_->Truncate(size_))
        throw fail();
    if (!file_->Sync())
        throw fail();
}

void DatabasePager::RestoreFrom(const std::vector<uint8_t>& journal) {
    const auto parsed = Parse(journal);
    if (!parsed || !RollBack(*file_, *parsed))
        throw eObjectDB(dbmsg::PageWriteError());
}

// The journal becomes durable, then the database changes, then the journal is removed. A crash at
// any point leaves either a complete journal to roll back or none.
void DatabasePager::CommitChanges() {
    const std::vector<uint8_t> journal = BuildJournal();
    {
        auto journalFile = storage_.Open(journalName_, true);
        // The folder is synced as well, so the journal's directory entry survives a power cut.
        const bool durable =
            journalFile && journalFile->Truncate(0) &&
            journalFile->WriteAt(0, journal.data(), static_cast<int32_t>(journal.size())) &&
            journalFile->Sync() && storage_.SyncFolderOf(journalName_);
        if (!durable) {
            // The database is untouched; an incomplete journal is never used.
            journalFile.reset();
            storage_.Remove(journalName_);
            throw eObjectDB(dbmsg::PageWriteError());
        }
    }
    try {
        ApplyChanges();
    } catch (const eObjectDB&) {
        // Put the previous bytes back now; when even that fails the journal
        // stays and the next access (or the next start) rolls back.
        try {
            RestoreFrom(journal);
            // If the restored journal cannot be removed, the next access reruns recovery, which
            // writes the same bytes back.
            journalPending_ = !storage_.Remove(journalName_);
        } catch (const eObjectDB&) {
            journalPending_ = true;
        }
        throw;
    }
    // The save takes effect when the journal goes; until the folder is
    // flushed, a power cut can bring the journal back and undo it.
    if (storage_.Remove(journalName_) && storage_.SyncFolderOf(journalName_))
        return;
    // A journal left behind would undo this save at the next start: empty it,
    // or else undo the save now so that what is on disk matches the failure.
    auto journalFile = storage_.Open(journalName_, false);
    // An empty journal fails Parse's size check, so recovery only removes it and the committed
    // changes stay.
    if (journalFile && journalFile->Truncate(0) && journalFile->Sync())
        return;
    journalFile.reset();
    // Recovery stays pending and the database is restored now; either way the commit reports
    // failure.
    journalPending_ = true;
    try {
        RestoreFrom(journal);
    } catch (const eObjectDB&) {
    }
    throw eObjectDB(dbmsg::PageWriteError());
}

} // namespace vorel
