#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// The parameters of one request body, decoded byte for byte: a form-encoded
// body or a multipart/form-data body. Values are the raw 8-bit bytes sent.
// The file part is not copied: it points into the body, which must outlive
// the form.
class RequestForm {
public:
    enum class Result { Ok, UnsupportedType, Malformed };

    Result Parse(std::string_view contentType, std::string_view body);

    // The value of the first parameter of that name.
    std::optional<std::string> Get(std::string_view name) const;
    std::string GetOr(std::string_view name, std::string_view fallback = {}) const;
    bool Has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
    // The data of the multipart part that carried a file name.
    const std::optional<std::string_view>& File() const { return file_; }

    static std::optional<std::string> UrlDecode(std::string_view value);

private:
    Result ParseForm(std::string_view body);
    Result ParseMultipart(std::string_view boundary, std::string_view body);
    bool AddPart(std::string_view headers, std::string_view data);
    void Add(std::string name, std::string value);

    std::map<std::string, std::string, std::less<>> values_;
    std::optional<std::string_view> file_;
};

} // namespace vorel
