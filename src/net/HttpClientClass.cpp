/*
 * Runs HTTP POST requests with libcurl through one easy handle driven by a multi handle, so a
 * running transfer can be checked for cancellation. Post builds an HttpRequestState on its stack,
 * Configure resets the easy handle and points every callback at that state, and Perform loops on
 * curl_multi_perform and curl_multi_poll until the transfer ends or the progress window cancels
 * it. The callbacks report phases and byte counts, stream the body in and the reply out, and
 * record any exception, refusal or limit breach in the state, since nothing may unwind through
 * libcurl. Fail then turns that state and the libcurl code into one thrown exception.
 */
#include "net/HttpClientClass.h"

#include "net/EHttpClientException.h"
#include "net/ETransferCancelled.h"
#include "net/HttpPhase.h"
#include "net/NetFailureText.h"
#include "net/TransferProgress.h"

#include "foundation/TextCodec.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

// How libcurl's callbacks map onto the connection phases shown to the user:
//   resolver start (CURLOPT_RESOLVER_START_FUNCTION) -> ResolvingName
//   socket open (CURLOPT_SOCKOPTFUNCTION)   -> NameResolved, ConnectingToServer
//   connected (CURLOPT_PREREQFUNCTION, also for a reused connection, after TLS)
//                                           -> ConnectedToServer, SendingRequest
//   last body byte handed over (read callback) -> RequestSent, ReceivingResponse
//   status line (header callback)           -> ResponseReceived
//                                              (IntermediateResponse for 1xx)
//   end of headers (header callback)        -> HeadersAvailable
//   first body piece (write callback)       -> DataAvailable
//   curl_easy_perform done                  -> ReadComplete
//   failure                                 -> SecureFailure for TLS errors,
//                                              then RequestError

namespace vorel {

namespace {

// Runs curl_global_init once per process however many clients are made, and from any thread,
// through std::call_once.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// HeaderList frees the whole chain with curl_slist_free_all when it goes out of scope, on every
// path including a throw.
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_slist_append returns the head of the grown chain, or null on failure, in which case the old
// chain is left as it was and still owned by list.
void Append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr)
        throw EHttpClientException("Out of memory building the request headers");
    (void)list.release();
    list.reset(grown);
}

// TLS handshake, certificate, revocation and key-pinning failures; these make Fail show
// SecureFailure and make FailureKind report NetFailure::Secure.
bool IsSecureFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return true;
    default:
        return false;
    }
}

// Sorts a libcurl code into the kinds NetFailureText words for the user. Secure failures are
// checked first. Any code not listed is Other, such as the write error left by a reply over the
// limit.
NetFailure FailureKind(CURLcode code) {
    if (IsSecureFailure(code))
        return NetFailure::Secure;
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return NetFailure::Connect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetFailure::Resolve;
    case CURLE_OPERATION_TIMEDOUT:
        return NetFailure::TimeOut;
    default:
        return NetFailure::Other;
    }
}

// Strips trailing CR and LF only: "Not Found\r\n" becomes "Not Found", and a string of nothing but
// line ends becomes empty.
std::string TrimLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

// Per-request state shared by Post, Perform, Fail and every callback through libcurl's user-data
// pointer. It lives on Post's stack, so it and the url, body and reply it refers to must outlive
// the transfer.
struct HttpRequestState {
    HttpRequestState(CURL* handle, int64_t limit, const std::string& address, StreamClass& source,
                     StreamClass& target, TransferProgress* observer)
        : curl(handle), replyLimit(limit), url(address), body(source), reply(target),
          progress(observer) {}

    CURL* curl;
    // Most reply body bytes allowed; checked against the declared length at the end of the headers
    // and against the running total in OnWrite.
    int64_t replyLimit;
    const std::string& url;
    StreamClass& body;
    StreamClass& reply;
    TransferProgress* progress;
    // Bytes to upload from body's position; sent counts those handed to libcurl, received those
    // written to reply.
    int64_t bodyLength = 0;
    int64_t sent = 0;
    int64_t received = 0;
    // Code of the latest status line. It is reset for each status line, so after 1xx responses it
    // holds the final code.
    long status = 0;
    std::string statusText;
    // Each of these two is set once. RequestSent and ReceivingResponse show only once, though
    // OnRead, OnHeader and OnConnected can all reach them. DataAvailable shows only for the first
    // body piece.
    bool requestSentShown = false;
    bool dataShown = false;
    // statusRejected marks a final status of 300 or more, so OnWrite refuses the body and Fail
    // reports the status. cancelled is set by Perform from the progress window.
    bool statusRejected = false;
    bool cancelled = false;
    std::string failureText; // set by a callback that stopped the transfer
    // An exception caught in a callback or in the cancel check; Fail rethrows it before looking at
    // anything else.
    std::exception_ptr failure;

    void Show(HttpPhase phase) const {
        if (progress != nullptr)
            progress->ShowStatus(static_cast<uint32_t>(phase));
    }
    void ShowRequestSent() {
        if (requestSentShown)
            return;
        requestSentShown = true;
        Show(HttpPhase::RequestSent);
        Show(HttpPhase::ReceivingResponse);
    }
    // Declared Content-Length of the current response, or 0 when libcurl reports none (-1). An
    // unknown length therefore never trips the limit before the body arrives, and it reaches the
    // progress window as 0.
    int64_t ContentLength() const {
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length > 0 ? length : 0;
    }
};

namespace {

// Read callback: hands libcurl at most size*count bytes of the body, and returns 0 once bodyLength
// is reached, which ends the upload.
size_t OnRead(char* buffer, size_t size, size_t count, void* data) {
    auto& request = *static_cast<HttpRequestState*>(data);
    try {
        const int64_t left = request.bodyLength - request.sent;
        if (left <= 0)
            return 0;
        // Never cross a piece boundary, so every piece ends on a multiple of
        // the upload buffer size and gets exactly one report.
        const int64_t toBoundary =
            HttpClientClass::kUploadBufferSize - request.sent % HttpClientClass::kUploadBufferSize;
        const auto wanted = static_cast<int32_t>(
            std::min<int64_t>({static_cast<int64_t>(size * count), left, toBoundary}));
        const int32_t n = request.body.Read(buffer, wanted);
        // A stream that runs dry before bodyLength aborts the transfer; Fail then reports this
        // text rather than libcurl's.
        if (n <= 0) {
            request.failureText = "Invalid HTTP Request: Length is 0";
            return CURL_READFUNC_ABORT;
        }
        request.sent += n;
        const bool pieceDone = request.sent % HttpClientClass::kUploadBufferSize == 0 ||
                               request.sent == request.bodyLength;
        // A body that fits in one buffer gets no upload progress, only the phase change.
        if (pieceDone && request.bodyLength > HttpClientClass::kUploadBufferSize &&
            request.progress != nullptr)
            request.progress->ShowUploadProgress(request.sent, request.bodyLength);
        if (request.sent == request.bodyLength)
            request.ShowRequestSent();
        return static_cast<size_t>(n);
    } catch (...) {
        request.failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// Write callback: appends each body piece to reply. Returning anything other than the byte count,
// here 0, makes libcurl end the transfer with a write error.
size_t OnWrite(char* buffer, size_t size, size_t count, void* data) {
    auto& request = *static_cast<HttpRequestState*>(data);
    const size_t bytes = size * count;
    // The body of a rejected response is not read.
    if (request.statusRejected)
        return 0;
    try {
        // Limit 100, 80 bytes received and a 30-byte piece: 110 > 100, so the transfer stops with
        // the limit text and nothing of that piece is written.
        if (request.received + static_cast<int64_t>(bytes) > request.replyLimit) {
            request.failureText =
                "Reply larger than the limit of " + std::to_string(request.replyLimit) + " bytes";
            return 0;
        }
        request.reply.WriteBuffer(buffer, static_cast<int32_t>(bytes));
        request.received += static_cast<int64_t>(bytes);
        if (!request.dataShown) {
            request.dataShown = true;
            request.Show(HttpPhase::DataAvailable);
        }
        // The total passed along is 0 when the server declared no length.
        if (request.progress != nullptr)
            request.progress->ShowDownloadProgress(request.received, request.ContentLength());
        return bytes;
    } catch (...) {
        request.failure = std::current_exception();
        return 0;
    }
}

// Header callback: called once per header line of every response, interim ones included, with the
// line's CR LF still on it.
size_t OnHeader(char* buffer, size_t size, size_t count, void* data) {
    auto& request = *static_cast<HttpRequestState*>(data);
    const size_t bytes = size * count;
    try {
        const std::string_view line(buffer, bytes);
        // Any response line means the request went out. This also covers a server that answers
        // before the whole body was read.
        request.ShowRequestSent();
        if (line.starts_with("HTTP/")) {
            // "HTTP/1.1 404 Not Found": the code, then the status text.
            const size_t codeStart = line.find(' ');
            // Cleared first, so a line with no space leaves status 0, which shows as an
            // intermediate response.
            request.status = 0;
            request.statusText.clear();
            if (codeStart != std::string_view::npos) {
                const std::string_view rest = line.substr(codeStart + 1);
                const size_t textStart = rest.find(' ');
                // Digits of the code field are gathered and anything else is skipped; growth stops
                // once the value reaches 1000. "404" gives 404, and an overlong field ends at four
                // digits.
                for (const char c : rest.substr(0, textStart))
                    if (c >= '0' && c <= '9' && request.status < 1000)
                        request.status = request.status * 10 + (c - '0');
                if (textStart != std::string_view::npos)
                    request.statusText = TrimLineEnds(std::string(rest.substr(textStart + 1)));
            }
            request.Show(request.status < 200 ? HttpPhase::IntermediateResponse
                                              : HttpPhase::ResponseReceived);
        } else if (line == "\r\n" || line == "\n") {
            if (request.status >= 200)
                request.Show(HttpPhase::HeadersAvailable);
            // 3xx is rejected as well, because redirects are not followed. A 1xx block sets
            // nothing here, and the next status line starts over.
            if (request.status >= 300) {
                request.statusRejected = true;
            } else if (request.status >= 200 && request.ContentLength() > request.replyLimit) {
                request.failureText = "Reply larger than the limit of " +
                                      std::to_string(request.replyLimit) + " bytes";
                return 0;
            }
        }
        return bytes;
    } catch (...) {
        request.failure = std::current_exception();
        return 0;
    }
}

// A nonzero return from this, the socket-option or the prereq callback aborts the transfer, so
// each one keeps a thrown exception for Fail.
int OnResolverStart(void*, void*, void* data) {
    auto& request = *static_cast<HttpRequestState*>(data);
    try {
        request.Show(HttpPhase::ResolvingName);
        return 0;
    } catch (...) {
        request.failure = std::current_exception();
        return 1;
    }
}

// Called for each socket libcurl opens, after the name is resolved. A reused connection opens
// none, so these two phases are then not shown.
int OnSocketOpen(void* data, curl_socket_t, curlsocktype) {
    auto& request = *static_cast<HttpRequestState*>(data);
    try {
        request.Show(HttpPhase::NameResolved);
        request.Show(HttpPhase::ConnectingToServer);
        return CURL_SOCKOPT_OK;
    } catch (...) {
        request.failure = std::current_exception();
        return CURL_SOCKOPT_ERROR;
    }
}

// Called once per request when the connection is ready, reused or not. A body of length 0 never
// reaches OnRead's end test, so RequestSent is shown here instead.
int OnConnected(void* data, char*, char*, int, int) {
    auto& request = *static_cast<HttpRequestState*>(data);
    try {
        request.Show(HttpPhase::ConnectedToServer);
        request.Show(HttpPhase::SendingRequest);
        if (request.bodyLength == 0)
            request.ShowRequestSent();
        return CURL_PREREQFUNC_OK;
    } catch (...) {
        request.failure = std::current_exception();
        return CURL_PREREQFUNC_ABORT;
    }
}

} // namespace

// Creates the easy and multi handles kept for the client's life. If either fails, both are
// released before the throw, because the destructor will not run for a constructor that throws.
HttpClientClass::HttpClientClass() {
    InitialiseCurlOnce();
    handle_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (handle_ == nullptr || multi_ == nullptr) {
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
        curl_easy_cleanup(static_cast<CURL*>(handle_));
        throw EHttpClientException("Cannot create the HTTP client");
    }
}

HttpClientClass::~HttpClientClass() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_easy_cleanup(static_cast<CURL*>(handle_));
}

// curl_easy_reset drops every option of the previous request, so each request starts from the same
// settings while the multi handle keeps its open connections. The callbacks are pointed at this
// call's request, whose address changes each time.
void HttpClientClass::Configure(HttpRequestState& request, std::chrono::milliseconds deadline) {
    CURL* curl = request.curl;
    curl_easy_reset(curl);
    // Cleared so Fail never reports a message left by an earlier request.
    errorBuffer_[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // direct, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // With redirects not followed, a 3xx response ends up rejected in OnHeader.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    // Connect and stall times are whole seconds. The transfer fails when less than 1 byte per
    // second moves for stallTimeout_ seconds.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTimeout_.count()));
    // A server that keeps sending a byte now and then never stalls; the
    // deadline ends such a request all the same.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));

    // A POST whose size is given up front sends Content-Length and reads its body through OnRead.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.bodyLength));
    // The same piece size OnRead counts progress in.
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kUploadBufferSize));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &request);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, &OnResolverStart);
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &request);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpen);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &request);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &request);
}

void HttpClientClass::Post(const std::string& url, std::string_view contentType, StreamClass& body,
                           StreamClass& reply, TransferProgress* progress,
                           std::chrono::milliseconds deadline) {
    HttpRequestState request(static_cast<CURL*>(handle_), replyLimit_, url, body, reply, progress);
    // Only the bytes from the current position count. A position past the end gives an empty body
    // rather than a negative length.
    request.bodyLength = std::max<int64_t>(body.GetSize() - body.GetPosition(), 0);
    // Configure runs first, because its reset would wipe a header list set before it.
    Configure(request, deadline);

    // Only these headers besides Host and Content-Length; the empty Expect
    // keeps libcurl from adding "Expect: 100-continue".
    HeaderList headers;
    Append(headers, "Accept: " + std::string(kAccept));
    Append(headers, "User-Agent: " + std::string(kUserAgent));
    Append(headers, "Content-Type: " + std::string(contentType));
    Append(headers, "Expect:");
    CURL* curl = static_cast<CURL*>(handle_);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    const auto code = static_cast<CURLcode>(Perform(request));
    // Unset before headers is destroyed, so the handle never keeps a pointer to a freed list,
    // whether the request succeeded or Fail is about to throw.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // A rejected status or a cancel can leave the code as OK or as a write error; checking the
    // flags makes each of them fail.
    if (code != CURLE_OK || request.statusRejected || request.cancelled)
        Fail(request, code);
    // Reached only when nothing failed.
    request.Show(HttpPhase::ReadComplete);
}

// Drives the single easy handle through the multi handle rather than curl_easy_perform, so the
// loop can ask the progress window about a cancel between waits.
int HttpClientClass::Perform(HttpRequestState& request) {
    auto* multi = static_cast<CURLM*>(multi_);
    if (curl_multi_add_handle(multi, request.curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        // Once nothing is running, the finished message for this handle gives the transfer's
        // result.
        if (running == 0) {
            int left = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == request.curl)
                    code = message->data.result;
            break;
        }
        // Between two waits the window handles its input, cancel included.
        if (request.progress != nullptr && !request.failure) {
            try {
                request.cancelled = request.progress->CancelRequested();
            } catch (...) {
                request.failure = std::current_exception();
            }
            if (request.cancelled || request.failure)
                break;
        }
        // Waits at most kPollInterval (50 ms) for socket activity, so a cancel is noticed within
        // about that time.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(kPollInterval.count()), nullptr);
    }
    // A request taken off half-way loses its connection; nothing of it stays.
    curl_multi_remove_handle(multi, request.curl);
    return code;
}

// Raises the one exception that best explains the end of the request, in this order: a callback's
// exception, a cancel, a rejected status, then libcurl's code.
void HttpClientClass::Fail(HttpRequestState& request, int code) {
    if (request.failure)
        std::rethrow_exception(request.failure);
    if (request.cancelled)
        throw ETransferCancelled(Local("传输已取消"));
    if (request.statusRejected)
        throw EHttpClientException(request.statusText + " (" + std::to_string(request.status) +
                                       ") - '" + request.url + "'",
                                   NetFailureText::Sentence(NetFailure::Status,
                                                            NetFailureText::ServerOf(request.url),
                                                            request.status));
    const auto curlCode = static_cast<CURLcode>(code);
    if (IsSecureFailure(curlCode))
        request.Show(HttpPhase::SecureFailure);
    request.Show(HttpPhase::RequestError);
    // A callback's own text wins over libcurl's error buffer, which in turn wins over the generic
    // text for the code.
    std::string text = request.failureText;
    if (text.empty())
        text = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(curlCode);
    throw EHttpClientException(
        TrimLineEnds(text) + " - URL:" + request.url,
        NetFailureText::Sentence(FailureKind(curlCode), NetFailureText::ServerOf(request.url)));
}

} // namespace vorel
