#pragma once

#include <cstdint>
#include <string>

namespace vorel {

// The texts of the transfer window, as local text.
class ProgressTexts {
public:
    // The text of a connection phase; an unknown code shows as "不明状态: " and
    // the code in decimal.
    static std::string StatusText(uint32_t code);
    static std::string DownloadText(int64_t received, int64_t total);
    static std::string UploadText(int64_t sent, int64_t total);
    // done × 100 ÷ total within 0..100; 0 when total is 0.
    static int Percent(int64_t done, int64_t total);

private:
    static std::string BytesText(std::string_view verb, int64_t done, int64_t total);
};

} // namespace vorel
