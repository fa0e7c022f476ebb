// Stored files on PostgreSQL: written in chunks under a generation, sent
// slice by slice or from the local file cache.
#include "foundation/Exception.h"
#include "server/PgFileCache.h"
#include "server/PgStore.h"
#include "server/PgStoreLease.h"

#include <algorithm>

namespace vorel {
namespace {

// Files travel to the database in chunks of this size, and out of it in
// slices of a chunk (stored uncompressed, so a slice is read alone).
constexpr size_t kChunkBytes = 1u << 20;
constexpr size_t kSliceBytes = 256u << 10;
// Replaced files' chunks are deleted at most this often by each process.
constexpr int64_t kPurgeIntervalMs = 60'000;

using Param = PgConnection::Param;

} // namespace

void PgStore::WriteChunks(PgConnection& c, FileKind kind, int64_t id, const std::string& bytes) {
    // Called inside a transaction: the new chunks and the row that points at
    // them become visible together, and the old chunks go with them.
    const int64_t generation =
        c.Run("next_generation", "SELECT nextval('file_generations')").Int(0, 0);
    for (size_t offset = 0, seq = 0; offset < bytes.size() || seq == 0;
         offset += kChunkBytes, ++seq)
        c.Run("put_chunk",
              "INSERT INTO file_chunks(kind, id, generation, seq, data) VALUES($1, $2, $3, $4, $5)",
              {KindParam(kind), PgConnection::Number(id), PgConnection::Number(generation),
               PgConnection::Number(static_cast<int64_t>(seq)),
               PgConnection::Bytes(bytes.substr(offset, kChunkBytes))});
    // The row lock taken here orders concurrent writers of one file: the
    // last to commit is the one kept, and it retires every other version.
    c.Run("point_file",
          "INSERT INTO files(kind, id, generation, size) VALUES($1, $2, $3, $4) "
          "ON CONFLICT (kind, id) DO UPDATE SET generation = EXCLUDED.generation, "
          "size = EXCLUDED.size",
          {KindParam(kind), PgConnection::Number(id), PgConnection::Number(generation),
           PgConnection::Number(static_cast<int64_t>(bytes.size()))});
    c.Run("retire_old_chunks",
          "INSERT INTO replaced_files(kind, id, generation) SELECT DISTINCT kind, id, generation "
          "FROM file_chunks WHERE kind = $1 AND id = $2 AND generation <> $3 "
          "ON CONFLICT DO NOTHING",
          {KindParam(kind), PgConnection::Number(id), PgConnection::Number(generation)});
}

void PgStore::PutFile(FileKind kind, int64_t id, const std::string& compressed) {
    {
        // Given back before the purge takes one: a thread holds one at a time.
        Lease c(*this);
        PgTransaction transaction(*c);
        WriteChunks(*c, kind, id, compressed);
        transaction.Commit();
    }
    if (rows_)
        rows_->ForgetFile(static_cast<int>(kind), id);
    PurgeReplacedFiles();
}

void PgStore::PurgeReplacedFiles(bool now) {
    // Each process looks after a write, at most once a minute (or once in
    // the grace, when that is shorter).
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const int64_t interval = std::min<int64_t>(
        kPurgeIntervalMs,
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.replacedFileGrace).count());
    int64_t last = lastFilePurgeMs_;
    if (!now && ms - last < interval)
        return;
    if (!lastFilePurgeMs_.compare_exchange_strong(last, ms) && !now)
        return;
    try {
        Lease c(*this);
        PgTransaction transaction(*c);
        // Many large chunks may go at once: more than a request's statement.
        c->Exec("SET LOCAL statement_timeout = '60s'");
        const Param grace = PgConnection::Number(options_.replacedFileGrace.count());
        c->Run(
            "purge_replaced_chunks",
            "DELETE FROM file_chunks c USING replaced_files r WHERE (c.kind, c.id, c.generation) "
            "= (r.kind, r.id, r.generation) AND r.replaced < now() - make_interval(secs => $1)",
            {grace});
        c->Run("purge_replaced_files",
               "DELETE FROM replaced_files WHERE replaced < now() - make_interval(secs => $1)",
               {grace});
        transaction.Commit();
    } catch (const std::exception& e) {
        // After a write this is housekeeping: the write stands, and the next
        // one tries again.
        if (now)
            throw;
        lastFilePurgeMs_ = last;
        if (options_.log)
            options_.log(std::string("Replaced files not purged: ") + e.what());
    }
}

// One version of a stored file, read slice by slice with short queries, so
// a download holds neither a connection nor a transaction while the client
// is slow. Chunks are found by their generation, which no later write
// changes; they are deleted only when the grace for replaced files is over.
// With a filling, the slices read in order from the start are written to the
// cache as well, and the copy becomes its entry once the last is read (a
// small file's only slice, before any byte is sent).
class PgStore::ChunkSource : public ServerStore::FileSource {
public:
    // first: the file's first slice when it was read with its row.
    ChunkSource(PgStore& store, FileKind kind, int64_t id, int64_t generation, int64_t size,
                std::string first, std::unique_ptr<PgFileCache::Filling> filling = nullptr)
        : store_(store), kind_(kind), id_(id), generation_(generation), size_(size),
          slice_(std::move(first)), filling_(std::move(filling)) {}

    int64_t Size() const override { return size_; }

    // Reads the first slice unless it came with the row.
    void ReadFirst() {
        if (slice_.empty() && size_ > 0)
            Fetch(0);
    }

    size_t Read(int64_t offset, char* buffer, size_t max) override {
        if (offset < 0 || offset >= size_)
            return 0;
        if (offset < sliceStart_ || offset >= sliceStart_ + static_cast<int64_t>(slice_.size()))
            Fetch(offset);
        const size_t from = static_cast<size_t>(offset - sliceStart_);
        const size_t n = std::min(max, slice_.size() - from);
        std::copy_n(slice_.data() + from, n, buffer);
        return n;
    }

private:
    void Fetch(int64_t offset) {
        const auto chunk = static_cast<int64_t>(kChunkBytes);
        const auto slice = static_cast<int64_t>(kSliceBytes);
        const int64_t within = offset % chunk - offset % chunk % slice;
        Lease c(store_);
        const auto r =
            c->Run("read_slice",
                   "SELECT substring(data FROM $5 FOR $6) FROM file_chunks WHERE kind = $1 AND "
                   "id = $2 AND generation = $3 AND seq = $4",
                   {KindParam(kind_), PgConnection::Number(id_), PgConnection::Number(generation_),
                    PgConnection::Number(offset / chunk), PgConnection::Number(within + 1),
                    PgConnection::Number(slice)});
        slice_ = r.Rows() == 1 ? r.Text(0, 0) : std::string();
        if (slice_.empty())
            throw Exception("A stored file was removed while it was being sent");
        sliceStart_ = offset - offset % chunk + within;
        if (filling_ && (!filling_->Append(sliceStart_, slice_) || filling_->Complete())) {
            filling_->Finish();
            filling_.reset();
        }
    }

    PgStore& store_;
    FileKind kind_;
    int64_t id_;
    int64_t generation_;
    int64_t size_;
    std::string slice_;
    int64_t sliceStart_ = 0;
    std::unique_ptr<PgFileCache::Filling> filling_;
};

std::unique_ptr<ServerStore::FileSource> PgStore::OpenFile(FileKind kind, int64_t id) {
    if (cache_)
        return OpenCachedFile(kind, id);
    Lease c(*this);
    // The first slice comes with the row: a small file is one query.
    const auto file =
        c->Run("open_file",
               "SELECT f.generation, f.size, substring(c.data FROM 1 FOR $3) FROM files f "
               "LEFT JOIN file_chunks c ON (c.kind, c.id, c.generation, c.seq) = "
               "(f.kind, f.id, f.generation, 0) WHERE f.kind = $1 AND f.id = $2",
               {KindParam(kind), PgConnection::Number(id),
                PgConnection::Number(static_cast<int64_t>(kSliceBytes))});
    if (file.Rows() == 0)
        return nullptr;
    return std::make_unique<ChunkSource>(*this, kind, id, file.Int(0, 0), file.Int(0, 1),
                                         file.Text(0, 2));
}

// The row decides which copy is right, so a replaced or deleted file is
// never sent from the cache.
std::unique_ptr<ServerStore::FileSource> PgStore::OpenCachedFile(FileKind kind, int64_t id) {
    const auto row = FindFileRow(kind, id);
    if (!row)
        return nullptr;
    if (auto copy = cache_->Open(static_cast<int>(kind), id, row->generation, row->size))
        return copy;
    // The first slice is read now, before the reply's headers go out, so
    // that a failure is still a word rather than a cut reply (and a small
    // file is whole in memory before its first byte is sent).
    auto source = std::make_unique<ChunkSource>(
        *this, kind, id, row->generation, row->size, std::string(),
        cache_->Fill(static_cast<int>(kind), id, row->generation, row->size));
    source->ReadFirst();
    return source;
}

std::optional<PgRowCache::FileRow> PgStore::FindFileRow(FileKind kind, int64_t id) {
    if (rows_)
        if (auto row = rows_->FindFile(static_cast<int>(kind), id))
            return row;
    const PgRowCache::Ticket ticket = rows_ ? rows_->Take() : 0;
    Lease c(*this);
    const auto file =
        c->Run("file_row", "SELECT generation, size FROM files WHERE kind = $1 AND id = $2",
               {KindParam(kind), PgConnection::Number(id)});
    if (file.Rows() == 0)
        return std::nullopt;
    const PgRowCache::FileRow row{file.Int(0, 0), file.Int(0, 1)};
    if (rows_)
        rows_->KeepFile(ticket, static_cast<int>(kind), id, row);
    return row;
}

std::optional<std::string> PgStore::ReadFile(FileKind kind, int64_t id) {
    Lease c(*this);
    PgTransaction transaction(*c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const auto file =
        c->Run("find_file", "SELECT generation FROM files WHERE kind = $1 AND id = $2",
               {KindParam(kind), PgConnection::Number(id)});
    if (file.Rows() == 0)
        return std::nullopt;
    const auto chunks =
        c->Run("read_chunks",
               "SELECT data FROM file_chunks WHERE kind = $1 AND id = $2 AND generation = $3 "
               "ORDER BY seq",
               {KindParam(kind), PgConnection::Number(id), PgConnection::Number(file.Int(0, 0))});
    std::string bytes;
    for (int i = 0; i < chunks.Rows(); ++i)
        bytes += chunks.Text(i, 0);
    return bytes;
}

} // namespace vorel
