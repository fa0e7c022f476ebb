#include "lesson/making/OutputFile.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vorel {

namespace {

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
    const std::string temporary = path + ".writing";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Exception(Local("访问文件出错:") + path);
    try {
        WriteAll(fd, bytes);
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
