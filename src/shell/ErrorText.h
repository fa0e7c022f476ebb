#pragma once

#include <string>
#include <string_view>

namespace vorel {

// The text the message loop shows for a failure that no handler caught.
class ErrorText {
public:
    // Appends a full stop when the message's last character sorts after '.'.
    // Every byte of a multi-byte character of the local text sorts after '.',
    // so looking at the last byte decides it (Chinese messages gain a '.').
    static std::string WithFullStop(std::string_view message);
};

} // namespace vorel
