/*
 * Owns a stored file's descriptor and reads it by offset until TakeDescriptor hands the descriptor
 * to the caller.
 */
#include "server/DescriptorSource.h"

#include "foundation/Exception.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vorel {

DescriptorSource::~DescriptorSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Leaving -1 behind stops the destructor from closing the descriptor, so the caller must close it.
int DescriptorSource::TakeDescriptor() {
    return std::exchange(fd_, -1);
}

// pread leaves the file offset alone, and an interrupted call is retried. A result of 0 means the
// offset is at or past the end.
size_t DescriptorSource::Read(int64_t offset, char* buffer, size_t max) {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, max, offset);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            throw Exception("Cannot read a stored file: " + std::system_category().message(errno));
    }
}

} // namespace vorel
