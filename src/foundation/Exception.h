#pragma once

#include <exception>
#include <string>

namespace vorel {

// Base of every failure the system raises. The message is local 8-bit text
// (GB18030 bytes), like every other string of the model.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

} // namespace vorel
