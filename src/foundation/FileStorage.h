#pragma once

#include "foundation/StorageFile.h"

#include <memory>
#include <string>

namespace vorel {

// The file system under the program's saves (the database, repeat
// information, the server's files): the operating system's files in the
// program, doubles that fail or lose power on request in tests.
//
// A file's bytes are durable once StorageFile::Sync returned; its name (a
// creation, removal or rename in a folder) once SyncFolderOf returned for
// that folder.
class FileStorage {
public:
    virtual ~FileStorage() = default;
    // Opens the file for reading and writing, creating it (private to the
    // user) when create is true; null when it cannot be opened.
    virtual std::unique_ptr<StorageFile> Open(const std::string& name, bool create) = 0;
    // Creates a file under a name nothing holds yet, private to the user;
    // null when the name is taken (errno EEXIST: also by a link, which is
    // never followed) or the file cannot be created. Storages that are not
    // shared with other programs may rely on this default.
    virtual std::unique_ptr<StorageFile> CreateNew(const std::string& name);
    virtual bool Exists(const std::string& name) = 0;
    // True when the file is gone, also when there was none.
    virtual bool Remove(const std::string& name) = 0;
    // Replaces to with from in one step.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Makes the names in the folder of name durable.
    virtual bool SyncFolderOf(const std::string& name) = 0;

    // The operating system's files.
    static FileStorage& Files();
};

} // namespace vorel
