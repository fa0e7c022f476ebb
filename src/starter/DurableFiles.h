#pragma once

#include <filesystem>

namespace vorel {

// File steps of the update hand-over that a power cut must not undo or tear:
// each returns only once its result is on disk. False when a step failed.
class DurableFiles {
public:
    // Flushes a folder (empty: the current one), so that the names made or
    // renamed in it last.
    static bool SyncFolder(const std::filesystem::path& folder);
    // Flushes a file's contents.
    static bool SyncFile(const std::filesystem::path& file);
    // Makes backup a second, complete copy of file: a hard link, or where the
    // file system has none, a flushed copy renamed into place. An earlier
    // backup is replaced; file itself is never touched.
    static bool MakeBackup(const std::filesystem::path& file, const std::filesystem::path& backup);
};

} // namespace vorel
