/*
 * Copies a SQLite data folder into an empty PostgreSQL database and then checks the copy. Run
 * first refuses a database holding any table, then opens both stores so each side has its current
 * tables. In one locked transaction it copies each table of kTables row by row and each stored
 * file as chunks plus a files row, and it moves the sequences past the copied values. After the
 * commit it reads every table back in the source's order and compares it row by row, and it
 * rehashes every file from its chunks against the file on disk.
 */
#include "server/StoreMigration.h"

#include "foundation/Exception.h"
#include "foundation/TextParsing.h"
#include "server/PgConnection.h"
#include "server/PgStore.h"
#include "server/SqliteConnection.h"
#include "server/SqliteStore.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel {

namespace fs = std::filesystem;

namespace {

// One table: its columns in the order both sides list them, 'i' for a
// number and 'b' for bytes, and the statements that read and write them.
struct Table {
    // Appears in progress lines and forms the statement names migrate_<name> and verify_<name>.
    const char* name;
    // Holds one letter per column in select order. Its length must equal the column count of
    // fromSqlite and toCompare, since ReadRow and PgRow read exactly that many columns.
    const char* types;
    const char* fromSqlite; // ordered as toCompare
    const char* insert;
    // Reads the copy back in the same row order as fromSqlite, with casts such as admin::int so
    // the values take the shape the SQLite side yields.
    const char* toCompare;
};

// Blobs order bytewise in SQLite; bytea and the "C" collation do so in
// PostgreSQL, so both sides list rows in the same order.
constexpr std::array kTables = {
    Table{"users", "ibbbibbbbbb",
          "SELECT id, name, name_key, password, admin, q1, q2, q3, a1, a2, a3 FROM users "
          "ORDER BY id",
          "INSERT INTO users(id, name, name_key, password, admin, q1, q2, q3, a1, a2, a3) "
          "VALUES($1, $2, $3, $4, $5::int::boolean, $6, $7, $8, $9, $10, $11)",
          "SELECT id, name, name_key, password, admin::int, q1, q2, q3, a1, a2, a3 FROM users "
          "ORDER BY id"},
    Table{"sessions", "biii", "SELECT access, user, seen, proven FROM sessions ORDER BY access",
          "INSERT INTO sessions(access, user_id, seen, proven) VALUES($1, $2, $3, $4)",
          "SELECT access, user_id, seen, proven FROM sessions ORDER BY access COLLATE \"C\""},
    Table{"lessons", "iibb", "SELECT id, owner, info, audio FROM lessons ORDER BY id",
          "INSERT INTO lessons(id, owner, info, audio) VALUES($1, $2, $3, $4)",
          "SELECT id, owner, info, audio FROM lessons ORDER BY id"},
    Table{"bulletins", "ib", "SELECT id, text FROM bulletins ORDER BY id",
          "INSERT INTO bulletins(id, text) VALUES($1, $2)",
          "SELECT id, text FROM bulletins ORDER BY id"},
    Table{"topics", "iibbbiibbi",
          "SELECT id, status, title, author, content, views, replies, posted, replied, activity "
          "FROM topics ORDER BY id",
          "INSERT INTO topics(id, status, title, author, content, views, replies, posted, "
          "replied, activity) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
          "SELECT id, status, title, author, content, views, replies, posted, replied, activity "
          "FROM topics ORDER BY id"},
    Table{"articles", "iibbb",
          "SELECT id, topic, author, content, posted FROM articles ORDER BY id",
          "INSERT INTO articles(id, topic, author, content, posted) VALUES($1, $2, $3, $4, $5)",
          "SELECT id, topic, author, content, posted FROM articles ORDER BY id"},
    Table{"releases", "iib", "SELECT id, version, label FROM releases ORDER BY id",
          "INSERT INTO releases(id, version, label) VALUES($1, $2, $3)",
          "SELECT id, version, label FROM releases ORDER BY id"},
    Table{"strikes", "bbii",
          "SELECT scope, key, failures, last_ms FROM strikes ORDER BY scope, key",
          "INSERT INTO strikes(scope, key, failures, last_ms) VALUES($1, $2, $3, $4)",
          "SELECT scope, key, failures, last_ms FROM strikes ORDER BY scope, key"},
};

// Sequences that hand out the next ids, and the columns they follow.
constexpr std::array<std::pair<const char*, const char*>, 8> kSequences = {{
    {"users_id_seq", "SELECT max(id) FROM users"},
    {"lessons_id_seq", "SELECT max(id) FROM lessons"},
    {"bulletins_id_seq", "SELECT max(id) FROM bulletins"},
    {"topics_id_seq", "SELECT max(id) FROM topics"},
    {"articles_id_seq", "SELECT max(id) FROM articles"},
    {"releases_id_seq", "SELECT max(id) FROM releases"},
    {"topic_activity", "SELECT max(activity) FROM topics"},
    {"file_generations", "SELECT max(generation) FROM files"},
}};

// The largest piece HashFile reads at once, and so the largest data of one file_chunks row.
constexpr size_t kChunkBytes = 1u << 20;

using Row = std::vector<PgConnection::Param>;

// Turns the current SQLite row into insert parameters, reading column i as a number or as bytes
// according to types[i].
Row ReadRow(SqliteConnection::Statement& s, std::string_view types) {
    Row row;
    for (size_t i = 0; i < types.size(); ++i) {
        const int column = static_cast<int>(i);
        row.push_back(types[i] == 'i' ? PgConnection::Number(s.Int(column))
                                      : PgConnection::Bytes(s.Text(column)));
    }
    return row;
}

// Builds the same shape from row index of a PostgreSQL result, so Same can compare it with what
// ReadRow returns.
Row PgRow(const PgConnection::Result& r, int index, std::string_view types) {
    Row row;
    for (size_t i = 0; i < types.size(); ++i) {
        const int column = static_cast<int>(i);
        row.push_back(types[i] == 'i' ? PgConnection::Number(r.Int(index, column))
                                      : PgConnection::Bytes(r.Text(index, column)));
    }
    return row;
}

// Rows match only when they have the same length and equal values at each position.
bool Same(const Row& a, const Row& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].value != b[i].value)
            return false;
    return true;
}

// A stored file of the data folder.
struct StoredFile {
    int kind;
    int64_t id;
    fs::path path;
};

// Collects files named <digits>.z under files/10, 20, 30 and 40. The folder gives the kind and the
// number before .z gives the id. A missing folder is skipped.
std::vector<StoredFile> ListFiles(const fs::path& dataDirectory) {
    std::vector<StoredFile> files;
    for (const int kind : {10, 20, 30, 40}) {
        const fs::path folder = dataDirectory / "files" / std::to_string(kind);
        if (!fs::exists(folder))
            continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const size_t dot = name.find(".z");
            // Skips anything but a regular file. It also skips names with no digits, no .z, text
            // after .z, a non-digit before it, or more than 18 digits, so the id fits int64_t.
            // Example: 123.z gives id 123, while 12a.z and 123.zip are skipped.
            if (!entry.is_regular_file() || dot == 0 || dot == std::string::npos ||
                dot + 2 != name.size() || name.find_first_not_of("0123456789") != dot || dot > 18)
                continue;
            files.push_back({kind, *ParseNumber(name.substr(0, dot)), entry.path()});
        }
    }
    return files;
}

// Hashes a file in pieces; calls piece for each (may be null).
std::array<unsigned char, 32> HashFile(const fs::path& path, int64_t& size,
                                       const std::function<void(const std::string&)>& piece) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("Cannot read " + path.string());
    // Hashes with libsodium's generic hash into a 32-byte digest; size counts the bytes read.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    std::string buffer(kChunkBytes, '\0');
    size = 0;
    do {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<size_t>(in.gcount());
        // A 0-byte read ends the loop, except on an empty file, which still hashes and passes on
        // one empty piece and so gets one chunk. Example: a file of exactly kChunkBytes gives one
        // full piece, then a 0-byte read that breaks before a second, empty piece.
        if (n == 0 && size > 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), n);
        size += static_cast<int64_t>(n);
        if (piece)
            piece(buffer.substr(0, n));
    } while (in);
    // End of file also fails the stream, so only bad() marks a read error.
    if (in.bad())
        throw Exception("Cannot read " + path.string());
    std::array<unsigned char, 32> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

// Counts tables, partitioned tables and sequences in the current schema. Any of them refuses the
// database before the stores create anything in it.
void RefuseUnlessEmpty(PgConnection& c) {
    const auto tables = c.Run("migrate_tables",
                              "SELECT count(*) FROM pg_class WHERE relkind IN ('r', 'p', 'S') AND "
                              "relnamespace = current_schema()::regnamespace");
    if (tables.Int(0, 0) != 0)
        throw Exception("The database is not empty; migrate copies into a new, empty database "
                        "only (createdb, then migrate)");
}

// Takes a fresh generation and stores the file's pieces as chunks numbered from 0 while hashing
// it. It then adds the files row with the size the hashing counted.
void CopyFile(PgConnection& c, const StoredFile& file) {
    const int64_t generation =
        c.Run("next_generation", "SELECT nextval('file_generations')").Int(0, 0);
    int64_t seq = 0;
    int64_t size = 0;
    HashFile(file.path, size, [&](const std::string& piece) {
        c.Run("migrate_chunk",
              "INSERT INTO file_chunks(kind, id, generation, seq, data) VALUES($1, $2, $3, $4, $5)",
              {PgConnection::Number(file.kind), PgConnection::Number(file.id),
               PgConnection::Number(generation), PgConnection::Number(seq++),
               PgConnection::Bytes(piece)});
    });
    c.Run("migrate_file", "INSERT INTO files(kind, id, generation, size) VALUES($1, $2, $3, $4)",
          {PgConnection::Number(file.kind), PgConnection::Number(file.id),
           PgConnection::Number(generation), PgConnection::Number(size)});
}

// Needs exactly one files row with the size read from disk. It then hashes that generation's
// chunks in seq order from 0 until one is missing and compares the result with the hash of the
// file on disk.
void VerifyFile(PgConnection& c, const StoredFile& file) {
    int64_t size = 0;
    const auto expected = HashFile(file.path, size, {});
    const auto row =
        c.Run("verify_file", "SELECT generation, size FROM files WHERE kind = $1 AND id = $2",
              {PgConnection::Number(file.kind), PgConnection::Number(file.id)});
    const std::string name = file.path.string();
    // Rows() is tested first, so Int is read only from a row that exists.
    if (row.Rows() != 1 || row.Int(0, 1) != size)
        throw Exception("The copy of " + name + " differs in size");
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    for (int64_t seq = 0;; ++seq) {
        const auto chunk = c.Run(
            "verify_chunk",
            "SELECT data FROM file_chunks WHERE kind = $1 AND id = $2 AND generation = $3 AND "
            "seq = $4",
            {PgConnection::Number(file.kind), PgConnection::Number(file.id),
             PgConnection::Number(row.Int(0, 0)), PgConnection::Number(seq)});
        if (chunk.Rows() == 0)
            break;
        const std::string data = chunk.Text(0, 0);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size());
    }
    std::array<unsigned char, 32> copied{};
    crypto_generichash_final(&state, copied.data(), copied.size());
    if (copied != expected)
        throw Exception("The copy of " + name + " differs");
}

} // namespace

StoreMigration::Counts
StoreMigration::Run(const fs::path& dataDirectory, const std::string& connection,
                    const std::function<void(const std::string&)>& progress) {
    // libsodium must be started before HashFile uses it.
    if (sodium_init() < 0)
        throw Exception("libsodium cannot start");
    const fs::path file = dataDirectory / "vorel.sqlite";
    if (!fs::is_regular_file(file))
        throw Exception("No data folder at " + dataDirectory.string() + " (no vorel.sqlite)");
    {
        // The emptiness check uses its own connection, closed before the stores touch the
        // database.
        PgConnection target(connection);
        RefuseUnlessEmpty(target);
    }
    // Opening brings an older data folder's tables up to date first and
    // writes what a stopped server left in its log; the stores then make
    // the tables of both sides.
    { SqliteStore upgraded(dataDirectory); }
    { PgStore schema(connection); }
    // Opened only after SqliteStore has brought the file up to date, so the reads see the current
    // tables.
    SqliteConnection source(file, SqliteConnection::Role::Reader);
    PgConnection c(connection);
    const auto say = [&](const std::string& line) {
        if (progress)
            progress(line);
    };
    Counts counts;
    // Listed once before the transaction; the same list is both copied and later verified.
    const auto files = ListFiles(dataDirectory);
    {
        PgTransaction transaction(c);
        // A server started on the database meanwhile must not mix its rows
        // in: the tables are held until the copy is committed.
        c.Exec("LOCK TABLE users, sessions, lessons, bulletins, topics, articles, releases, "
               "strikes, files, file_chunks IN EXCLUSIVE MODE");
        // PgStore has made the tables by now, so emptiness is checked again by row counts, this
        // time under the lock.
        if (c.Run("migrate_any", "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM "
                                 "lessons) + (SELECT count(*) FROM files) + (SELECT count(*) FROM "
                                 "topics) + (SELECT count(*) FROM bulletins)")
                .Int(0, 0) != 0)
            throw Exception("The database is not empty");
        // Each source row becomes one insert, in kTables order; rows counts a table's rows for
        // counts.rows and the progress line.
        for (const Table& table : kTables) {
            int64_t rows = 0;
            auto s = source.Prepare(table.fromSqlite);
            const std::string name = std::string("migrate_") + table.name;
            while (s.Step()) {
                c.Run(name.c_str(), table.insert, ReadRow(s, table.types));
                ++rows;
            }
            counts.rows += rows;
            say(std::string(table.name) + ": " + std::to_string(rows) + " rows");
        }
        for (const StoredFile& stored : files) {
            CopyFile(c, stored);
            ++counts.files;
            // Takes the size from the file system, apart from the size CopyFile stores.
            counts.fileBytes += static_cast<int64_t>(fs::file_size(stored.path));
        }
        say("files: " + std::to_string(counts.files) + " (" + std::to_string(counts.fileBytes) +
            " bytes)");
        // Sets each sequence so that nextval returns the copied maximum plus one, because setval
        // with false hands out that value itself. Example: max(id) 41 sets 42, and an empty table
        // sets 1. file_generations follows the generations CopyFile took.
        for (const auto& [sequence, column] : kSequences) {
            const std::string sql = std::string("SELECT setval('") + sequence + "', COALESCE((" +
                                    column + "), 0) + 1, false)";
            c.Exec(sql.c_str());
        }
        transaction.Commit();
    }
    // Read back: every row and every file's bytes as the copy holds them.
    for (const Table& table : kTables) {
        // Runs after the commit and reads the copy as committed; toCompare orders rows like
        // fromSqlite, so the row index matches the step order.
        const auto copied = c.Run((std::string("verify_") + table.name).c_str(), table.toCompare);
        auto s = source.Prepare(table.fromSqlite);
        int index = 0;
        while (s.Step()) {
            // A source row past the copy's end, or one differing from the copied row at the same
            // index, fails the table.
            if (index >= copied.Rows() ||
                !Same(ReadRow(s, table.types), PgRow(copied, index, table.types)))
                throw Exception(std::string("The copy of the table ") + table.name + " differs");
            ++index;
        }
        // Copied rows left over mean the copy holds rows the source does not.
        if (index != copied.Rows())
            throw Exception(std::string("The copy of the table ") + table.name +
                            " has rows the data folder has not");
    }
    for (const StoredFile& stored : files)
        VerifyFile(c, stored);
    // Each listed file was checked above; this count catches files rows that have no file on disk.
    if (c.Run("verify_files", "SELECT count(*) FROM files").Int(0, 0) !=
        static_cast<int64_t>(files.size()))
        throw Exception("The copy has files the data folder has not");
    say("verified");
    return counts;
}

} // namespace vorel
