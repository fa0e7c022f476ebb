#pragma once

#include <string>
#include <string_view>

namespace vorel {

// The system's 8-bit text is GB18030 (a superset of GBK with the same bytes for
// every GBK character). Model strings keep these bytes; conversion happens only
// at the edges.
class TextCodec {
public:
    // GB18030 bytes to UTF-8; bytes that are not valid text become U+FFFD.
    static std::string ToUtf8(std::string_view local);
    // UTF-8 to GB18030 bytes; invalid UTF-8 sequences become '?'.
    static std::string FromUtf8(std::string_view utf8);
};

// A fixed message of the system, written in the source as UTF-8, as local text.
inline std::string Local(std::string_view utf8) { return TextCodec::FromUtf8(utf8); }

} // namespace vorel
