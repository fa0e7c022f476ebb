#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

struct DecodedText {
    std::string Utf8;
    TextEncoding Encoding = TextEncoding::Utf8;
};

// Text files a learner brings (subtitles, transcripts): UTF-8, UTF-16 or
// GB18030. A byte-order mark wins; valid UTF-8 is taken as such; otherwise
// ICU's detector chooses between UTF-16 and GB18030 (the only 8-bit
// encoding these files come in, and a superset of GBK).
class ImportedText {
public:
    // Larger texts are refused: a subtitle or transcript is never this big.
    static constexpr size_t kMaxBytes = 64u << 20;

    // Bytes that are not valid in the chosen encoding become U+FFFD. Raises
    // "文本文件太大" beyond kMaxBytes.
    static DecodedText Decode(std::string_view bytes);
    // Lines ended by LF or CRLF; a last line without an end counts.
    static std::vector<std::string_view> Lines(std::string_view text);
    static bool IsValidUtf8(std::string_view bytes);
};

} // namespace vorel
