#pragma once

#include "foundation/StreamClass.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vorel {

class TransferProgress;
struct HttpRequestState;

// Posts request bodies over one libcurl handle that is kept for the client's
// life, so the connection is reused. Sends exactly the request line, Host,
// Accept, User-Agent, Content-Type and Content-Length; failures raise
// EHttpClientException.
class HttpClientClass {
public:
    static constexpr int32_t kUploadBufferSize = 32768;
    static constexpr std::string_view kAccept = "text/html, */*";
    static constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; TALWinHttpClient)";

    HttpClientClass();
    ~HttpClientClass();
    HttpClientClass(const HttpClientClass&) = delete;
    HttpClientClass& operator=(const HttpClientClass&) = delete;

    // How often a running request looks at its progress window.
    static constexpr std::chrono::milliseconds kPollInterval{50};

    // Posts body from its position to its end and appends the response body to
    // reply. progress, when given, receives phases and byte counts and may
    // cancel the request (ETransferCancelled). A request still running after
    // deadline fails (zero: no deadline).
    void Post(const std::string& url, std::string_view contentType, StreamClass& body,
              StreamClass& reply, TransferProgress* progress,
              std::chrono::milliseconds deadline = std::chrono::milliseconds::zero());

    // Certificate authorities to trust instead of the system's (PEM file).
    void SetCertificateAuthorityFile(std::string path) { caFile_ = std::move(path); }
    // Replies longer than this fail instead of growing memory further.
    void SetReplyLimit(int64_t bytes) { replyLimit_ = bytes; }
    int64_t ReplyLimit() const { return replyLimit_; }
    // A connection that moves no byte for this long fails.
    void SetStallTimeout(std::chrono::seconds timeout) { stallTimeout_ = timeout; }
    // A server that does not answer the connection attempt within this time
    // fails at once rather than freezing the window for minutes.
    void SetConnectTimeout(std::chrono::seconds timeout) { connectTimeout_ = timeout; }

private:
    void Configure(HttpRequestState& request, std::chrono::milliseconds deadline);
    // Runs the configured request; libcurl's result code.
    int Perform(HttpRequestState& request);
    [[noreturn]] void Fail(HttpRequestState& request, int code);

    void* handle_ = nullptr;
    void* multi_ = nullptr; // keeps the connection between requests
    std::string caFile_;
    int64_t replyLimit_ = StreamClass::kMaxSize;
    std::chrono::seconds stallTimeout_{60};
    std::chrono::seconds connectTimeout_{15};
    char errorBuffer_[256] = {};
};

} // namespace vorel
