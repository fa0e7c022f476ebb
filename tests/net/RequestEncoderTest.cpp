/*
 * Tests RequestEncoder's URL encoding and form-body joining, and MultipartBodyClass's time-based
 * boundary and part framing.
 */
#include "net/RequestEncoder.h"
#include "net/MultipartBodyClass.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

using namespace vorel;

// Letters, digits and the listed marks pass unchanged, and space becomes '+'. Every other byte,
// including '~', NUL and high bytes, becomes '%' plus two upper-case hex digits, one escape per
// byte.
TEST(RequestEncoder, EncodesValuesByteByByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b&c=d", "a+b%26c%3Dd"},
        {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
        {"~/+%#?:", "%7E%2F%2B%25%23%3F%3A"},
        {"\xC4\xE3", "%C4%E3"},
        {std::string("\x00\x0A\xFF", 3), "%00%0A%FF"},
        {"", ""},
    };
    for (const auto& [value, encoded] : cases)
        EXPECT_EQ(RequestEncoder::UrlEncode(value), encoded) << value;
}

// Only the text after the first '=' is encoded, so "K=v=w" gives "v%3Dw". The key keeps its space,
// an entry without '=' passes unchanged, and entries are joined by '&'.
TEST(RequestEncoder, FormBodyEncodesOnlyTheValueAfterTheFirstEquals) {
    const std::vector<std::string> params = {"User Name=a b&c=d", "Empty=", "Bare entry", "K=v=w"};
    EXPECT_EQ(RequestEncoder::FormBody(params), "User Name=a+b%26c%3Dd&Empty=&Bare entry&K=v%3Dw");
    EXPECT_EQ(RequestEncoder::FormBody({}), "");
}

// The boundary is 27 hyphens followed by month, day, two-digit year, hour, minute, second and
// three-digit milliseconds: 03 07 24 09 05 04 012. tm_isdst = -1 lets mktime choose daylight time,
// so the local time reads back as written.
TEST(MultipartBody, BoundaryIsHyphensAndLocalTime) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2; // March
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 4;
    local.tm_isdst = -1;
    const auto when =
        std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(12);
    EXPECT_EQ(MultipartBodyClass::MakeBoundary(when), std::string(27, '-') + "030724090504012");
}

// Each part opens with CRLF and "--" plus the boundary, then its disposition header and a blank
// line. BeginPart returns a stream to write the part into, and Finish adds the closing "--"
// boundary and CRLF.
TEST(MultipartBody, FramesPartsWithLeadingCrLfAndClosingBoundary) {
    MultipartBodyClass body("BND");
    body.AddPart("form-data; name=\"A\"", "x y");
    body.BeginPart("form-data; name=\"B\"").WriteText("data");
    body.Finish();
    const std::string bytes(body.Body().Memory(), static_cast<size_t>(body.Body().GetSize()));
    EXPECT_EQ(bytes, "\r\n--BND\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nx y"
                     "\r\n--BND\r\nContent-Disposition: form-data; name=\"B\"\r\n\r\ndata"
                     "\r\n--BND--\r\n");
    EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=BND");
}
