/*
 * Backs StreamClass with a POSIX file descriptor. The constructor maps the access bits to open
 * flags, takes a non-blocking flock for the share mode, and truncates only when access is 0 and
 * the flock succeeded. Reads and writes retry on EINTR and return -1 on error. Lock and Unlock
 * hold at most one write-locked region at a time, as an open-file-description lock of this handle.
 */
#include "foundation/FileStreamClass.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorel {

namespace {

// Access 0, or read plus write, gives O_RDWR; write alone gives O_WRONLY; any other non-zero
// access, such as kGenericRead alone, gives O_RDONLY.
int OpenFlags(uint32_t access) {
    if (access == 0)
        return O_RDWR;
    const bool read = (access & FileStreamClass::kGenericRead) != 0;
    const bool write = (access & FileStreamClass::kGenericWrite) != 0;
    if (read && write)
        return O_RDWR;
    if (write)
        return O_WRONLY;
    return O_RDONLY;
}

bool SetRegionLock(int fd, short type, int32_t offset, int32_t length) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<uint32_t>(offset);
    region.l_len = static_cast<uint32_t>(length);
    region.l_pid = 0;
    // F_OFD_SETLK does not wait, so a region that another handle holds makes it fail at once. An
    // OFD lock requires l_pid to be 0.
    return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

} // namespace

FileStreamClass::FileStreamClass(const std::string& fileName, uint32_t access, uint32_t shareMode) {
    const auto fail = [&] { return Exception(Local("访问文件出错:") + fileName); };
    // Created files are private to the user; truncation waits until the share
    // check passed, so a refused open never damages the file of another handle.
    const int fd = ::open(fileName.c_str(), OpenFlags(access) | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fail();
    // A low byte of 0 asks for an exclusive flock and any other value for a shared one. LOCK_NB
    // makes a conflict fail the open instead of waiting for it.
    const int share = (shareMode & 0xFF) == 0 ? LOCK_EX : LOCK_SH;
    if (::flock(fd, share | LOCK_NB) != 0 || (access == 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        throw fail();
    }
    handle_ = fd;
    fileName_ = fileName;
    SetAtEnd(false);
}

FileStreamClass::~FileStreamClass() {
    Close();
}

void FileStreamClass::Close() {
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
    lockLength_ = 0;
}

int32_t FileStreamClass::Read(void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(handle_, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t FileStreamClass::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const off_t position = ::lseek(handle_, 0, SEEK_CUR);
    // A write that would carry the file past kMaxSize is refused whole.
    if (position < 0 || position + count > kMaxSize)
        return -1;
    ssize_t n;
    do {
        n = ::write(handle_, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t FileStreamClass::Seek(int32_t offset, int origin) {
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    // An unknown origin moves nothing and reports the current position.
    if (origin < 0 || origin > 2)
        return static_cast<int32_t>(::lseek(handle_, 0, SEEK_CUR));
    return static_cast<int32_t>(::lseek(handle_, offset, whence));
}

void FileStreamClass::SetSize(int64_t newSize) {
    // The position stays at newSize. When the seek fails, nothing is truncated and no error is
    // raised.
    const int32_t position = Seek(static_cast<int32_t>(newSize), 0);
    if (position >= 0 && ::ftruncate(handle_, position) != 0)
        throw Exception(Local("访问文件出错:") + fileName_);
}

void FileStreamClass::Flush() {
    if (handle_ < 0)
        return;
    int result;
    do {
        result = ::fsync(handle_);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw Exception(Local("访问文件出错:") + fileName_);
}

void FileStreamClass::Lock(int32_t offset, int32_t length) {
    // Only one region can be locked at a time, so a second Lock before Unlock raises.
    if (lockLength_ > 0)
        throw Exception(Local("文件未解锁, 或锁定长度为0"));
    if (length <= 0 || !SetRegionLock(handle_, F_WRLCK, offset, length))
        throw Exception(Local("文件锁定出错"));
    lockOffset_ = offset;
    lockLength_ = length;
}

void FileStreamClass::Unlock() {
    // Unlock with nothing locked does nothing.
    if (lockLength_ <= 0)
        return;
    if (!SetRegionLock(handle_, F_UNLCK, lockOffset_, lockLength_))
        throw Exception(Local("文件解锁错"));
    lockLength_ = 0;
}

} // namespace vorel
