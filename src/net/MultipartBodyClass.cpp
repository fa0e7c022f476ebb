/*
 * Builds a multipart/form-data body in one memory stream: each part's header is written before its
 * data, and Finish closes the body.
 */
#include "net/MultipartBodyClass.h"

#include <cstdio>
#include <ctime>

namespace vorel {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

MultipartBodyClass::MultipartBodyClass(std::string boundary) : boundary_(std::move(boundary)) {}

// The stamp is 15 digits, so a boundary is 42 characters long; two calls in the same millisecond
// give the same boundary.
std::string MultipartBodyClass::MakeBoundary(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d%03d", local.tm_mon + 1,
                  local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return std::string(27, '-') + stamp;
}

std::string MultipartBodyClass::ContentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

// Starting with CR LF also ends the previous part's data, so data needs no terminator; the first
// part is preceded by a lone CR LF.
void MultipartBodyClass::WritePartHeader(std::string_view disposition) {
    body_.WriteText(kCrLf);
    body_.WriteText("--");
    body_.WriteText(boundary_);
    body_.WriteText(kCrLf);
    body_.WriteText("Content-Disposition: ");
    body_.WriteText(disposition);
    body_.WriteText(kCrLf);
    body_.WriteText(kCrLf);
}

void MultipartBodyClass::AddPart(std::string_view disposition, std::string_view data) {
    WritePartHeader(disposition);
    body_.WriteText(data);
}

// The caller must finish this part's data before adding another part or calling Finish.
StreamClass& MultipartBodyClass::BeginPart(std::string_view disposition) {
    WritePartHeader(disposition);
    return body_;
}

// The delimiter followed by "--" marks the end of the body.
void MultipartBodyClass::Finish() {
    body_.WriteText(kCrLf);
    body_.WriteText("--");
    body_.WriteText(boundary_);
    body_.WriteText("--");
    body_.WriteText(kCrLf);
}

} // namespace vorel
