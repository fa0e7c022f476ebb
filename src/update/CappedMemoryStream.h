#pragma once

#include "foundation/MemoryStreamClass.h"

#include <cstdint>
#include <string>

namespace vorel {

// A memory stream that refuses to grow past a limit: a download that would
// exceed it raises with the given message instead of filling the memory.
class CappedMemoryStream : public MemoryStreamClass {
public:
    CappedMemoryStream(int64_t limit, std::string message);

    int32_t Write(const void* buffer, int32_t count) override;

private:
    int64_t limit_;
    std::string message_;
};

} // namespace vorel
