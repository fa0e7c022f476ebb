#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// Inflates an uploaded zlib stream, refusing it as soon as the output would
// pass a limit, so that a small bomb never becomes a large allocation.
class BoundedInflater {
public:
    enum class Result { Ok, TooLarge, Corrupt };

    struct Output {
        Result result = Result::Corrupt;
        std::string data;
        // Bytes of the input up to the end of the zlib stream.
        size_t consumed = 0;
    };

    static Output Inflate(std::string_view compressed, size_t limit);
};

} // namespace vorel
