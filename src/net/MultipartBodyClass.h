#pragma once

#include "foundation/MemoryStreamClass.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vorel {

// A multipart/form-data body built in memory: each part is CR LF, "--",
// the boundary, CR LF, its header lines, an empty line and its data.
class MultipartBodyClass {
public:
    explicit MultipartBodyClass(std::string boundary);

    // 27 hyphens and the local time as "mmddyyhhnnsszzz".
    static std::string MakeBoundary(std::chrono::system_clock::time_point now);

    const std::string& Boundary() const { return boundary_; }
    std::string ContentType() const;

    // A part whose only header is its Content-Disposition.
    void AddPart(std::string_view disposition, std::string_view data);
    // Starts a part and returns the stream its data is to be written to.
    StreamClass& BeginPart(std::string_view disposition);
    // Writes the closing boundary; the body is then complete.
    void Finish();

    MemoryStreamClass& Body() { return body_; }

private:
    void WritePartHeader(std::string_view disposition);

    std::string boundary_;
    MemoryStreamClass body_;
};

} // namespace vorel
