#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorel {

class ObjectDBMSClass;

// The program's own use of its database file Vorel.xDB: opening it at
// start-up (never overwriting a damaged file), and the loop count kept in the
// configuration table.
class ProgramDatabase {
public:
    static constexpr const char* kFileName = "Vorel.xDB";

    enum class OpenStatus {
        Opened,     // the file was opened, or created when there was none
        MovedAside, // the damaged file was renamed and a new one created
        Unavailable // damaged and could not be moved aside: left alone, nothing writes
    };

    explicit ProgramDatabase(ObjectDBMSClass& dbms) : dbms_(dbms) {}

    // Names the database directory/Vorel.xDB and opens it. A damaged file is
    // renamed to "Vorel.xDB.damaged-YYYYMMDD-HHMMSS" and a new database is
    // started; the user is told through ShowError. When that fails too, the
    // manager is deactivated so that nothing writes to the file, and the user
    // is told as well. A file that cannot be accessed raises the file
    // stream's failure.
    OpenStatus Open(const std::filesystem::path& directory);

    // The name the damaged file was given by the last Open; empty if none.
    const std::string& MovedAsideTo() const { return movedAsideTo_; }

    // The stored loop count; none when the table holds no row.
    std::optional<int32_t> ReadLoopCount();
    // Rewrites the configuration table with exactly one row.
    void WriteLoopCount(int32_t loopCount);

private:
    std::string DamagedName(const std::string& fileName) const;
    OpenStatus Recover(const std::string& fileName);

    ObjectDBMSClass& dbms_;
    std::string movedAsideTo_;
};

} // namespace vorel
