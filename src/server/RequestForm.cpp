/*
 * Parses a request body into a map from name to value, choosing form-encoded or multipart decoding
 * from the content type. Parse clears earlier results first, so a RequestForm can be reused. On
 * Malformed, the values parsed so far stay in place. Form entries are percent-decoded. Multipart
 * parts are split on the boundary, and their Content-Disposition gives a name and a filename; the
 * single part with a filename is kept as a view into the body, not as a value. Both paths refuse
 * bodies with more than kMaxParameters entries.
 */
#include "server/RequestForm.h"

#include "foundation/TextParsing.h"
#include <algorithm>
#include <cctype>

namespace vorel {

namespace {

constexpr size_t kMaxParameters = 64;

std::string Lower(std::string_view text) {
    std::string out(text);
    // Each byte goes to tolower as an unsigned char, because a negative char value is outside that
    // function's allowed range.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of attribute name in a header value such as
// `form-data; name="x"; filename="y"`; quotes removed.
std::optional<std::string> Attribute(std::string_view header, std::string_view name) {
    // Walks the ';'-separated items and returns the first whose name matches. Only the header side
    // is lowered, so the name argument must already be lower case. Items without '=', such as the
    // leading form-data, are skipped.
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string_view::npos)
            end = header.size();
        std::string_view item = Trim(header.substr(at, end - at));
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && Lower(Trim(item.substr(0, eq))) == name) {
            std::string_view value = Trim(item.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace

// '+' becomes a space and %XY becomes one byte. A '%' not followed by two hex digits makes the
// whole value invalid instead of being kept as it is. Example: "a%2Bb+c" decodes to "a+b c".
std::optional<std::string> RequestForm::UrlDecode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= value.size())
                return std::nullopt;
            const int high = HexValue(value[i + 1]);
            const int low = HexValue(value[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

RequestForm::Result RequestForm::Parse(std::string_view contentType, std::string_view body) {
    // Results from an earlier Parse are dropped, so a failed parse never mixes with old values.
    values_.clear();
    file_.reset();
    const size_t semicolon = contentType.find(';');
    const std::string type = Lower(Trim(contentType.substr(0, semicolon)));
    if (type == "application/x-www-form-urlencoded")
        return ParseForm(body);
    if (type == "multipart/form-data") {
        // A multipart type without parameters cannot carry a boundary.
        if (semicolon == std::string_view::npos)
            return Result::Malformed;
        const auto boundary = Attribute(contentType.substr(semicolon + 1), "boundary");
        if (!boundary || boundary->empty() || boundary->size() > 200)
            return Result::Malformed;
        return ParseMultipart(*boundary, body);
    }
    return Result::UnsupportedType;
}

RequestForm::Result RequestForm::ParseForm(std::string_view body) {
    size_t at = 0;
    // The <= lets the final entry after the last '&' be read. Empty entries, from "&&" or a
    // trailing '&', are skipped, and a name without '=' gets an empty value. Example: "a=1&&b"
    // gives a="1" and b="".
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view entry = body.substr(at, end - at);
        if (!entry.empty()) {
            const size_t eq = entry.find('=');
            const auto name = UrlDecode(entry.substr(0, eq));
            const auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                            : UrlDecode(entry.substr(eq + 1));
            if (!name || !value || values_.size() >= kMaxParameters)
                return Result::Malformed;
            // The first value of a repeated name is kept, because emplace leaves an existing key
            // alone. Duplicates therefore do not raise values_.size().
            Add(*name, *value);
        }
        at = end + 1;
    }
    return Result::Ok;
}

RequestForm::Result RequestForm::ParseMultipart(std::string_view boundary, std::string_view body) {
    const std::string delimiter = "--" + std::string(boundary);
    // The first delimiter may start the body or follow a preamble line.
    size_t at = body.find(delimiter);
    // The first delimiter must open the body or follow a CRLF. This keeps the boundary string from
    // matching inside the preamble text.
    if (at == std::string_view::npos || (at != 0 && (at < 2 || body.substr(at - 2, 2) != "\r\n")))
        return Result::Malformed;
    const std::string separator = "\r\n" + delimiter;
    at += delimiter.size();
    size_t parts = 0;
    while (true) {
        // A "--" right after a delimiter closes the body; a closed body with no parts is refused.
        if (body.substr(at, 2) == "--")
            return parts > 0 ? Result::Ok : Result::Malformed;
        if (body.substr(at, 2) != "\r\n")
            return Result::Malformed;
        at += 2;
        const size_t headersEnd = body.find("\r\n\r\n", at);
        // A part with no header lines starts with the empty line at once.
        size_t dataStart = 0;
        std::string_view headers;
        if (body.substr(at, 2) == "\r\n") {
            dataStart = at + 2;
        } else {
            if (headersEnd == std::string_view::npos)
                return Result::Malformed;
            headers = body.substr(at, headersEnd - at);
            dataStart = headersEnd + 4;
        }
        // The data runs up to the next CRLF followed by the delimiter. That CRLF belongs to the
        // delimiter and is not part of the data.
        const size_t dataEnd = body.find(separator, dataStart);
        if (dataEnd == std::string_view::npos)
            return Result::Malformed;
        // Every part counts against the limit, including the file part.
        if (++parts > kMaxParameters ||
            !AddPart(headers, body.substr(dataStart, dataEnd - dataStart)))
            return Result::Malformed;
        at = dataEnd + separator.size();
    }
}

// Every header line needs a colon. Only Content-Disposition is read, and it must be form-data. A
// part without a name is refused. A part with a filename becomes the file and its name is not
// stored as a value; a second such part refuses the body.
bool RequestForm::AddPart(std::string_view headers, std::string_view data) {
    std::optional<std::string> name;
    std::optional<std::string> fileName;
    size_t at = 0;
    while (at < headers.size()) {
        size_t end = headers.find("\r\n", at);
        if (end == std::string_view::npos)
            end = headers.size();
        const std::string_view line = headers.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        if (Lower(Trim(line.substr(0, colon))) == "content-disposition") {
            const std::string_view value = line.substr(colon + 1);
            if (Lower(Trim(value.substr(0, value.find(';')))) != "form-data")
                return false;
            name = Attribute(value, "name");
            fileName = Attribute(value, "filename");
        }
        // end + 2 steps over the CRLF; on the last line, end is headers.size(), which ends the
        // loop.
        at = end + 2;
    }
    if (!name)
        return false;
    if (fileName) {
        if (file_)
            return false;
        // The stored view points into body, so body must stay alive as long as File() is used.
        file_ = data;
        return true;
    }
    Add(*name, std::string(data));
    return true;
}

void RequestForm::Add(std::string name, std::string value) {
    values_.emplace(std::move(name), std::move(value));
}

std::optional<std::string> RequestForm::Get(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::string RequestForm::GetOr(std::string_view name, std::string_view fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? std::string(fallback) : it->second;
}

} // namespace vorel
