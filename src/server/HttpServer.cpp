#include "server/HttpServer.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "server/ReplyWriter.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace vorel {

namespace {

using Clock = std::chrono::steady_clock;

MHD_Result Callback(void* self, MHD_Connection* connection, const char* url, const char* method,
                    const char* /*version*/, const char* uploadData, size_t* uploadSize,
                    void** context) {
    return static_cast<MHD_Result>(static_cast<HttpServer*>(self)->Answer(
        connection, url, method, uploadData, uploadSize, context));
}

std::string AddressOf(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr)
        return "?";
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text[0] ? text : "?";
}

std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

// A log field: printable ASCII only, so that nothing a client sends can
// forge or break a log line.
std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text)
        out.push_back(c > ' ' && c < 0x7F ? c : '?');
    return out.empty() ? "-" : out;
}

// The library's own messages (broken connections, TLS failures) go to the
// server's log, or nowhere when it has none.
// A reply made before the request reached the handler.
RequestHandler::Response Plain(std::string body) {
    RequestHandler::Response response;
    response.action.assign(1, '-');
    response.body = std::move(body);
    return response;
}

// An internal failure's message at the end of the log line, on one line.
std::string Fault(std::string_view text) {
    if (text.empty())
        return {};
    std::string out = " fault: ";
    for (char c : text.substr(0, 200))
        out.push_back(c >= ' ' && c < 0x7F ? c : '?');
    return out;
}

void LibraryLog(void* self, const char* format, va_list arguments) {
    const auto* log = static_cast<const std::function<void(const std::string&)>*>(self);
    if (!*log)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = std::string("libmicrohttpd: ") + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    (*log)(line);
}

} // namespace

struct HttpServer::Exchange {
    std::string body;
    std::string contentType;
    std::string address;
    Clock::time_point started = Clock::now();
    size_t counted = 0; // bytes of body counted in the server's total
    // A refusal decided while the body arrives; the library sends a reply
    // only once the whole request is in, so the rest is read and dropped.
    std::string refusal;
    bool tooLarge = false;
    bool answered = false;
};

namespace {

void Completed(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    if (*context != nullptr) {
        static_cast<HttpServer*>(self)->Forget(static_cast<HttpServer::Exchange*>(*context));
        *context = nullptr;
    }
}

} // namespace

HttpServer::HttpServer(RequestHandler& handler, Settings settings)
    : handler_(handler), settings_(std::move(settings)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    if (inet_pton(AF_INET, settings_.address.c_str(), &address.sin_addr) != 1)
        throw Exception("Not an IPv4 address: " + settings_.address);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    const bool tls = !settings_.tlsCertificatePem.empty() && !settings_.tlsKeyPem.empty();
    if (tls)
        flags |= MHD_USE_TLS;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_THREAD_POOL_SIZE, settings_.threads, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, settings_.maxConnections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings_.maxPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(settings_.memoryPerConnection),
         nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, settings_.idleSeconds, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), this},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LibraryLog), &settings_.log},
    };
    if (tls) {
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(settings_.tlsCertificatePem.c_str())});
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(settings_.tlsKeyPem.c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callback, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (daemon_ == nullptr)
        throw Exception("Cannot listen on " + settings_.address + ":" +
                        std::to_string(settings_.port));
    const auto* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : settings_.port;
}

HttpServer::~HttpServer() {
    MHD_stop_daemon(daemon_);
}

int HttpServer::Answer(MHD_Connection* connection, const char* url, const char* method,
                       const char* uploadData, size_t* uploadSize, void** context) {
    if (*context == nullptr) {
        auto exchange = std::make_unique<Exchange>();
        exchange->address = AddressOf(connection);
        if (settings_.trustForwardedFor) {
            const char* forwarded =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Forwarded-For");
            if (forwarded != nullptr) {
                std::string_view last(forwarded);
                last = last.substr(last.rfind(',') == std::string_view::npos ? 0
                                                                             : last.rfind(',') + 1);
                while (!last.empty() && last.front() == ' ')
                    last.remove_prefix(1);
                while (!last.empty() && last.back() == ' ')
                    last.remove_suffix(1);
                if (!last.empty() && last.size() <= 64)
                    exchange->address = std::string(last);
            }
        }
        const char* type =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        exchange->contentType = type ? type : "";
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoull(length, nullptr, 10) > settings_.maxBodyBytes)
            exchange->tooLarge = true;
        *context = exchange.release();
        Exchange& fresh = *static_cast<Exchange*>(*context);
        if (std::strcmp(url, kScriptPath) != 0)
            return Reply(connection, fresh, MHD_HTTP_NOT_FOUND, Plain("Not Found"));
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
            return Reply(connection, fresh, MHD_HTTP_METHOD_NOT_ALLOWED,
                         Plain("Method Not Allowed"));
        if (fresh.tooLarge)
            return Reply(connection, fresh, MHD_HTTP_OK,
                         Plain(ReplyWriter::Failure(Local("请求太大"))));
        return MHD_YES;
    }
    Exchange& exchange = *static_cast<Exchange*>(*context);
    if (exchange.answered) {
        *uploadSize = 0; // the rest of a refused body is dropped
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        const size_t n = *uploadSize;
        *uploadSize = 0;
        if (!exchange.refusal.empty())
            return MHD_YES;
        if (exchange.body.size() + n > settings_.maxBodyBytes) {
            exchange.refusal = ReplyWriter::Failure(Local("请求太大"));
        } else if (buffered_.fetch_add(n) + n > settings_.maxBufferedBytes) {
            buffered_ -= n;
            exchange.refusal = ReplyWriter::Failure(Local("服务器繁忙，请稍后再试"));
        } else {
            exchange.counted += n;
            exchange.body.append(uploadData, n);
            return MHD_YES;
        }
        DropBody(exchange);
        return MHD_YES;
    }
    if (!exchange.refusal.empty())
        return Reply(connection, exchange, MHD_HTTP_OK, Plain(exchange.refusal));
    RequestHandler::Response response =
        handler_.Handle({exchange.address, exchange.contentType, exchange.body});
    DropBody(exchange);
    return Reply(connection, exchange, MHD_HTTP_OK, std::move(response));
}

void HttpServer::DropBody(Exchange& exchange) {
    buffered_ -= exchange.counted;
    exchange.counted = 0;
    std::string().swap(exchange.body);
}

void HttpServer::Forget(Exchange* exchange) {
    std::unique_ptr<Exchange> gone(exchange);
    DropBody(*gone);
}

int HttpServer::Reply(MHD_Connection* connection, Exchange& exchange, unsigned status,
                      RequestHandler::Response response) {
    exchange.answered = true;
    MHD_Response* reply = nullptr;
    uint64_t bytes = 0;
    if (response.filePath) {
        const int fd = ::open(response.filePath->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            bytes = static_cast<uint64_t>(info.st_size);
            reply = MHD_create_response_from_fd64(bytes, fd);
        } else {
            if (fd >= 0)
                ::close(fd);
            response.body = ReplyWriter::Failure(Local("文件不存在"));
        }
        if (reply)
            MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    "application/octet-stream");
    }
    if (reply == nullptr) {
        bytes = response.body.size();
        reply = MHD_create_response_from_buffer(response.body.size(), response.body.data(),
                                                MHD_RESPMEM_MUST_COPY);
        if (reply)
            MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=GBK");
    }
    if (reply == nullptr)
        return MHD_NO;
    const MHD_Result queued = MHD_queue_response(connection, status, reply);
    MHD_destroy_response(reply);
    if (settings_.log) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.started);
        settings_.log(Now() + " " + Printable(exchange.address) + " " + Printable(response.action) +
                      " " + std::to_string(status) + " " + std::to_string(bytes) + " " +
                      std::to_string(ms.count()) + "ms" + Fault(response.fault));
    }
    return queued;
}

} // namespace vorel
