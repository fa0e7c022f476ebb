/*
 * Builds reply bodies in the forum server's format for the tests. Each field is wrapped in
 * backslash-angle markers and followed by a space. List replies are a status 0 followed by a fixed
 * set of fields per topic or reply, numbered from the given id or index.
 */
#pragma once

#include <string>
#include <vector>

namespace vorel::test {

// Reply bodies as the forum server writes them.
inline std::string Field(const std::string& text) {
    std::string field = "\\<";
    for (size_t i = 0; i < text.size(); ++i) {
        // Every backslash after the first character is doubled; a backslash at index 0 stays
        // single.
        if (i > 0 && text[i] == '\\')
            field += '\\';
        field += text[i];
    }
    return field + "\\> ";
}

inline std::string Topic(int id, const std::string& title = "t") {
    const std::string n = std::to_string(id);
    return Field(n) + Field("0") + Field(title + n) + Field("author" + n) + Field("5") +
           Field("2") + Field("2026-01-02 10:00") + Field("2026-01-01 09:00");
}

inline std::string Topics(int first, int count) {
    std::string body = "0 ";
    // Topics(1, 3) gives ids 1 to 3 with titles t1 to t3.
    for (int id = first; id < first + count; ++id)
        body += Topic(id);
    return body;
}

inline std::string Reply(const std::string& author, const std::string& content) {
    return Field(author) + Field(content) + Field("2026-01-03 08:00");
}

inline std::string Replies(int count) {
    std::string body = "0 ";
    for (int i = 0; i < count; ++i) {
        std::string content = "line one\r\nline two ";
        content += std::to_string(i);
        std::string author = "r";
        author += std::to_string(i);
        body += Reply(author, content);
    }
    return body;
}

} // namespace vorel::test
