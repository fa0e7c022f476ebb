/*
 * Writes a file all at once through a temporary sibling: CreateTemporary gets a new name from path
 * plus ".writing" through the open lambda, the bytes are written in full and synced, and only a
 * successful close and rename put them at path. Every failure after the temporary exists removes
 * it before the exception goes on.
 */
#include "lesson/making/OutputFile.h"

#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"
#include "foundation/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vorel {

namespace {

// write may take fewer bytes than asked, so the loop drops what was written and repeats; it
// retries after a signal (EINTR) and treats a zero or negative count as failure so it cannot spin.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Exception(Local("写入文件出错"));
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

void OutputFile::Write(const std::string& path, std::string_view bytes) {
    // Created anew, never through a link planted beside path; readable by
    // others as far as the umask allows, as a file the shell makes.
    int fd = -1;
    const std::string temporary =
        FileReplacement::CreateTemporary(path + ".writing", [&](const std::string& name) {
            // O_EXCL fails when the name already exists; the lambda reports success by fd >= 0 and
            // hands the descriptor out through fd.
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            return fd >= 0;
        });
    if (temporary.empty())
        throw Exception(Local("访问文件出错:") + path);
    try {
        WriteAll(fd, bytes);
        // Syncing before the rename means path is never replaced by a file whose bytes are not yet
        // stored.
        if (::fsync(fd) != 0)
            throw Exception(Local("写入文件出错"));
    } catch (...) {
        ::close(fd);
        std::remove(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Exception(Local("访问文件出错:") + path);
    }
}

} // namespace vorel
