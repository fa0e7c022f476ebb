/*
 * Decodes imported text files to UTF-8. Decode tries a byte-order mark first, then a strict UTF-8
 * check, then ICU's charset detector narrowed to UTF-16 or GB18030. Bytes that are not already
 * valid UTF-8 are converted with ucnv_convert. Lines splits the result into views that point into
 * the caller's string.
 */
#include "lesson/making/ImportedText.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vorel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

// Gives the ICU converter name; an out-of-range value falls back to UTF-8.
const char* IcuName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16LE:
        return "UTF-16LE";
    case TextEncoding::Utf16BE:
        return "UTF-16BE";
    case TextEncoding::Gb18030:
        return "GB18030";
    }
    return "UTF-8";
}

// Lets unique_ptr close the detector on every return path.
struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

TextEncoding Detect(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    // If the detector cannot be opened, the text is taken as GB18030.
    if (U_FAILURE(status))
        return TextEncoding::Gb18030;
    // The detector looks at a prefix; 64 KiB is plenty and bounds its work.
    const auto length = static_cast<int32_t>(std::min<size_t>(bytes.size(), 65536));
    ucsdet_setText(detector.get(), bytes.data(), length, &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return TextEncoding::Gb18030;
    const std::string_view name = ucsdet_getName(match, &status);
    // Any other guess, including a single-byte charset, is read as GB18030; Decode calls this only
    // after a valid-UTF-8 check has failed.
    if (name == "UTF-16LE")
        return TextEncoding::Utf16LE;
    if (name == "UTF-16BE")
        return TextEncoding::Utf16BE;
    return TextEncoding::Gb18030;
}

std::string ToUtf8(std::string_view bytes, TextEncoding encoding) {
    if (bytes.empty())
        return {};
    // UTF-8 grows at most 3 bytes per input byte (GB18030 and UTF-16 alike).
    std::string out(bytes.size() * 3 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_convert("UTF-8", IcuName(encoding), out.data(), static_cast<int32_t>(out.size()),
                     bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // A failed conversion yields an empty string rather than an error.
    if (U_FAILURE(status))
        return {};
    // written is the UTF-8 length, and the buffer is cut to it.
    out.resize(static_cast<size_t>(written));
    return out;
}

} // namespace

// Checks UTF-8 by hand. The lead-byte ranges exclude C0, C1 and leads above F4; each continuation
// byte is then checked while the code point is built.
bool ImportedText::IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text; e.g. a lone E4 at the end fails.
        if (i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Three- and four-byte forms below their ranges are overlong; e.g. E0 80 80 decodes to 0
        // and fails. Surrogates and code points past U+10FFFF fail as well.
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

DecodedText ImportedText::Decode(std::string_view bytes) {
    // The size limit is checked before any decoding.
    if (bytes.size() > kMaxBytes)
        throw Exception(Local("文本文件太大"));
    DecodedText result;
    // The mark is stripped so it never reaches the text.
    if (bytes.starts_with(kUtf8Bom)) {
        result.Encoding = TextEncoding::Utf8;
        bytes.remove_prefix(kUtf8Bom.size());
    } else if (bytes.starts_with(kUtf16LEBom)) {
        result.Encoding = TextEncoding::Utf16LE;
        bytes.remove_prefix(kUtf16LEBom.size());
    } else if (bytes.starts_with(kUtf16BEBom)) {
        result.Encoding = TextEncoding::Utf16BE;
        bytes.remove_prefix(kUtf16BEBom.size());
    } else if (IsValidUtf8(bytes)) {
        result.Encoding = TextEncoding::Utf8;
    } else {
        result.Encoding = Detect(bytes);
    }
    // A UTF-8 mark followed by invalid bytes still goes through ICU, which replaces the bad bytes;
    // otherwise valid UTF-8 is copied unchanged.
    result.Utf8 = result.Encoding == TextEncoding::Utf8 && IsValidUtf8(bytes)
                      ? std::string(bytes)
                      : ToUtf8(bytes, result.Encoding);
    return result;
}

std::vector<std::string_view> ImportedText::Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Empty text yields no lines, and a trailing LF adds no empty last line; "a\n\nb" gives "a",
    // "" and "b".
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // CRLF loses its CR, but a lone CR inside a line stays.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace vorel
