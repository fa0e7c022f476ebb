/*
 * Collects a request body by appending to a string until the total would pass spillAbove_. At that
 * point Spill moves the bytes into a temporary file, and later appends go straight to that file.
 * View returns the string, or a read-only private mapping of the file that is made once and kept.
 * Release unmaps, closes and empties everything, and the destructor calls it.
 */
#include "server/RequestBody.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vorel {

namespace {

// Loops because write may accept only part of the data. An interrupted call is retried; any other
// error, or a write of zero bytes, gives false.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// An unnamed file in directory; where O_TMPFILE is not supported, a named
// one removed at once.
int TemporaryFile(const std::filesystem::path& directory) {
    // An O_TMPFILE file has no name in the directory, so nothing is left behind once the
    // descriptor is closed.
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = (directory / "vorel-body-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

} // namespace

RequestBody::RequestBody(std::filesystem::path spoolDirectory, size_t spillAbove)
    : spoolDirectory_(std::move(spoolDirectory)), spillAbove_(spillAbove) {}

RequestBody::~RequestBody() {
    Release();
}

size_t RequestBody::MemoryBytes() const {
    // A short string lives inside the object and holds no memory of its own.
    return memory_.capacity() > std::string().capacity() ? memory_.capacity() : 0;
}

void RequestBody::Expect(size_t bytes) {
    if (fd_ < 0 && bytes <= spillAbove_)
        memory_.reserve(bytes);
}

bool RequestBody::Append(std::string_view data) {
    // The incoming chunk is counted before the check, so the body spills before its size passes
    // spillAbove_. Example: with spillAbove at 1000 and 900 bytes held, a 200-byte chunk first
    // moves the 900 bytes to the file, then writes its own 200 there.
    if (fd_ < 0 && size_ + data.size() > spillAbove_ && !Spill())
        return false;
    if (fd_ >= 0) {
        if (!WriteAll(fd_, data))
            return false;
    } else {
        memory_.append(data);
    }
    size_ += data.size();
    return true;
}

bool RequestBody::Spill() {
    fd_ = TemporaryFile(spoolDirectory_);
    if (fd_ < 0 || !WriteAll(fd_, memory_))
        return false;
    // Swapping with an empty string frees the buffer's capacity, which clear() would keep.
    std::string().swap(memory_);
    return true;
}

std::string_view RequestBody::View() {
    if (fd_ < 0)
        return memory_;
    // A zero-length mapping is not allowed by mmap, so an empty spilled body returns an empty view
    // directly.
    if (size_ == 0)
        return {};
    if (map_ == nullptr) {
        void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (map == MAP_FAILED)
            return {};
        map_ = map;
    }
    return {static_cast<const char*>(map_), size_};
}

void RequestBody::Release() {
    if (map_ != nullptr)
        ::munmap(map_, size_);
    map_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    std::string().swap(memory_);
    size_ = 0;
}

} // namespace vorel
