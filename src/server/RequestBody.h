#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorel {

// The body of one request as it arrives: in memory while small, in an
// unnamed temporary file beyond spillAbove bytes, so that large uploads
// cost disk, not memory. View() maps the file for reading; nothing is left
// on disk when the body goes, even after a crash.
class RequestBody {
public:
    RequestBody(std::filesystem::path spoolDirectory, size_t spillAbove);
    ~RequestBody();
    RequestBody(const RequestBody&) = delete;
    RequestBody& operator=(const RequestBody&) = delete;

    // Room for a body of that declared size, when it stays in memory.
    void Expect(size_t bytes);
    // False when the temporary file cannot be written (disk full).
    bool Append(std::string_view data);
    size_t Size() const { return size_; }
    // Memory held now: the buffer's real capacity, not its length.
    size_t MemoryBytes() const;
    bool Spilled() const { return fd_ >= 0; }
    // The whole body; empty view when the file cannot be mapped.
    std::string_view View();
    // Frees memory and file at once.
    void Release();

private:
    bool Spill();

    std::filesystem::path spoolDirectory_;
    size_t spillAbove_;
    std::string memory_;
    size_t size_ = 0;
    int fd_ = -1;
    void* map_ = nullptr;
};

} // namespace vorel
