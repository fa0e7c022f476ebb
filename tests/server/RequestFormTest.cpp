/*
 * Tests RequestForm::Parse on bodies built by the client's own encoders, URL-encoded and
 * multipart, checking that every byte value comes back unchanged, and on broken bodies, which must
 * give UnsupportedType or Malformed. After a successful Parse, GetOr, Has and File give the fields
 * and the uploaded file.
 */
#include "server/RequestForm.h"
#include "ServerTestSupport.h"
#include "net/MultipartBodyClass.h"
#include "net/RequestEncoder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vorel;
using namespace vorel::test;

namespace {

// Every byte value from 0 to 255 in order, including NUL and bytes above 127.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

} // namespace

TEST(RequestFormTest, FormBodiesOfTheClientDecodeByteForByte) {
    // The value "a b&c=d" survives only if the encoder escapes the space, '&' and '=', and
    // "empty=" checks that a field with no value still counts as present.
    const std::vector<std::string> params = {"ActionName=X", "a=" + AllBytes(), "b=a b&c=d",
                                             "empty=", "g=" + Local("你好")};
    RequestForm form;
    ASSERT_EQ(form.Parse("application/x-www-form-urlencoded", RequestEncoder::FormBody(params)),
              RequestForm::Result::Ok);
    EXPECT_EQ(form.GetOr("a"), AllBytes());
    EXPECT_EQ(form.GetOr("b"), "a b&c=d");
    EXPECT_TRUE(form.Has("empty"));
    // The default "x" is not used because the field exists with an empty value.
    EXPECT_EQ(form.GetOr("empty", "x"), "");
    EXPECT_EQ(form.GetOr("g"), Local("你好"));
    EXPECT_FALSE(form.Has("missing"));
}

TEST(RequestFormTest, MultipartBodiesOfTheClientDecodeByteForByte) {
    MultipartBodyClass body(MultipartBodyClass::MakeBoundary(std::chrono::system_clock::now()));
    // The file contains CRLF, two dashes and the first ten characters of the boundary, so a parser
    // matching only a boundary prefix would cut the file short.
    const std::string file = AllBytes() + "\r\n--" + body.Boundary().substr(0, 10) + AllBytes();
    body.AddPart("form-data; name=\"newfile\"; filename=\"up_tmp.dat\"", file);
    body.AddPart("form-data; name=\"AccessID\"", "123");
    // A path with "../" comes back as sent.
    body.AddPart("form-data; name=\"Path\"", Local("../../db/中"));
    body.Finish();
    RequestForm form;
    const std::string bytes = Bytes(body.Body());
    ASSERT_EQ(form.Parse(body.ContentType(), bytes), RequestForm::Result::Ok);
    // The file part is reached through File rather than GetOr.
    ASSERT_TRUE(form.File());
    EXPECT_EQ(*form.File(), file);
    EXPECT_EQ(form.GetOr("AccessID"), "123");
    EXPECT_EQ(form.GetOr("Path"), Local("../../db/中"));
}

TEST(RequestFormTest, BrokenBodiesAreRefused) {
    const std::string type = "multipart/form-data; boundary=XYZ";
    const std::string part = "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1";
    struct Case {
        std::string contentType;
        std::string body;
        RequestForm::Result expected;
    };
    // Refused: types other than the two form types, including none; a cut or non-hex percent
    // escape; multipart with no or empty boundary, never closed, closed with another boundary,
    // with no parts, with a nameless part or a header line without a colon. Accepted: a closing
    // line with or without the final CRLF, and a type in mixed case with a quoted boundary.
    const std::vector<Case> cases = {
        {"text/plain", "a=1", RequestForm::Result::UnsupportedType},
        {"", "a=1", RequestForm::Result::UnsupportedType},
        {"application/x-www-form-urlencoded", "a=%4", RequestForm::Result::Malformed},
        {"application/x-www-form-urlencoded", "a=%zz", RequestForm::Result::Malformed},
        {"multipart/form-data", part + "\r\n--XYZ--\r\n", RequestForm::Result::Malformed},
        {"multipart/form-data; boundary=", part, RequestForm::Result::Malformed},
        {type, part, RequestForm::Result::Malformed},                     // never closed
        {type, part + "\r\n--XYQ--\r\n", RequestForm::Result::Malformed}, // other boundary
        {type, "\r\n--XYZ--\r\n", RequestForm::Result::Malformed},        // no part
        {type, "\r\n--XYZ\r\nContent-Disposition: form-data\r\n\r\n1\r\n--XYZ--",
         RequestForm::Result::Malformed}, // part without a name
        {type, "\r\n--XYZ\r\nno colon here\r\n\r\n1\r\n--XYZ--", RequestForm::Result::Malformed},
        {type, part + "\r\n--XYZ--\r\n", RequestForm::Result::Ok},
        {"Multipart/Form-Data; boundary=\"XYZ\"", part + "\r\n--XYZ--", RequestForm::Result::Ok},
    };
    // A fresh form per case keeps one case's fields from carrying into the next.
    for (const auto& c : cases) {
        RequestForm form;
        EXPECT_EQ(form.Parse(c.contentType, c.body), c.expected)
            << c.contentType << " | " << c.body;
    }
    // One hundred short fields, each followed by '&', must be refused as Malformed.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many.append("p").append(std::to_string(i)).append("=1&");
    RequestForm form;
    EXPECT_EQ(form.Parse("application/x-www-form-urlencoded", many),
              RequestForm::Result::Malformed);
}
