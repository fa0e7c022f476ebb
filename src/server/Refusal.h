#pragma once

#include "foundation/TextCodec.h"
#include "server/ReplyWriter.h"

#include <exception>
#include <string>
#include <string_view>

namespace vorel {

// A refused request: the reply's code and word (UTF-8 in the source).
class Refusal : public std::exception {
public:
    Refusal(int code, std::string_view utf8Word) : code_(code), word_(Local(utf8Word)) {}
    const char* what() const noexcept override { return word_.c_str(); }
    std::string Reply() const { return ReplyWriter::Failure(word_, code_); }

private:
    int code_;
    std::string word_;
};

} // namespace vorel
