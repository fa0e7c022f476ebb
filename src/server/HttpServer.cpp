#include "server/HttpServer.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "server/DescriptorShares.h"
#include "server/PeerAddress.h"
#include "server/ReplyWriter.h"
#include "server/RequestBody.h"
#include "server/RequestForm.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

namespace vorel {

namespace {

using Clock = std::chrono::steady_clock;

// No exception may leave a callback of the library (it would end the
// process): a request that fails so loses its connection instead.
MHD_Result Callback(void* self, MHD_Connection* connection, const char* url, const char* method,
                    const char* /*version*/, const char* uploadData, size_t* uploadSize,
                    void** context) {
    try {
        return static_cast<MHD_Result>(static_cast<HttpServer*>(self)->Answer(
            connection, url, method, uploadData, uploadSize, context));
    } catch (...) {
        return MHD_NO;
    }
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

// The library's own messages (broken connections, TLS failures) go to the
// server's log, or nowhere when it has none.
void LibraryLog(void* self, const char* format, va_list arguments) try {
    const auto* log = static_cast<const std::function<void(const std::string&)>*>(self);
    if (!*log)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = std::string("libmicrohttpd: ") + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    (*log)(line);
} catch (...) {
}

// Made once, so that saying "busy" needs no conversion (nor descriptor).
const std::string& Busy() {
    static const std::string word = ReplyWriter::Failure(Local("服务器繁忙，请稍后再试"));
    return word;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Whether the request's headers announce a body.
bool BodyFollows(MHD_Connection* connection) {
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length != nullptr)
        return std::strtoull(length, nullptr, 10) > 0;
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                       MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
}

using FileSource = ServerStore::FileSource;

// What the library holds of a file reply until it is done with it.
struct HeldFile {
    std::shared_ptr<FileSource> source;
};

ssize_t ReadHeldFile(void* held, uint64_t offset, char* buffer, size_t max) {
    try {
        const size_t n =
            static_cast<HeldFile*>(held)->source->Read(static_cast<int64_t>(offset), buffer, max);
        // The size was announced: a shorter file ends the connection.
        return n > 0 ? static_cast<ssize_t>(n) : MHD_CONTENT_READER_END_WITH_ERROR;
    } catch (const std::exception&) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

void ReleaseHeldFile(void* held) {
    std::unique_ptr<HeldFile> released(static_cast<HeldFile*>(held));
}

// A stored file's reply: sent from its descriptor when it has one, else read
// piece by piece while the client takes it, so no file is held whole.
MHD_Response* FileReply(std::shared_ptr<FileSource> file) {
    const auto size = static_cast<uint64_t>(file->Size());
    const int fd = file->TakeDescriptor();
    if (fd >= 0)
        return MHD_create_response_from_fd64(size, fd);
    auto held = std::make_unique<HeldFile>(HeldFile{std::move(file)});
    MHD_Response* reply = MHD_create_response_from_callback(size, 64u << 10, &ReadHeldFile,
                                                            held.get(), &ReleaseHeldFile);
    if (reply)
        (void)held.release(); // the library's now
    return reply;
}

} // namespace

struct HttpServer::Exchange {
    explicit Exchange(const Settings& settings)
        : body(settings.spoolDirectory, settings.spillAboveBytes) {}

    RequestBody body;
    SpillBudget::Reservation disk; // room for the body once it is spilled
    // Parsed once the whole body is in; it points into the body.
    RequestForm form;
    RequestForm::Result parsed = RequestForm::Result::Ok;
    std::string contentType;
    std::string address;
    Clock::time_point started = Clock::now();
    ConnectionWatch::Entry* connection = nullptr;
    size_t limit = 0;   // the most body bytes of this kind of request
    size_t counted = 0; // memory of the body counted in the server's total
    bool answered = false;
    bool bodyPending = false; // declared and not read to its end yet
    bool declared = false;    // its length was given
    // A request handed to the hashing pool: its answer, set by the pool.
    std::mutex mutex;
    bool handedOver = false;
    std::optional<RequestHandler::Response> ready;
};

namespace {

void Completed(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    if (*context != nullptr) {
        static_cast<HttpServer*>(self)->Forget(static_cast<HttpServer::Exchange*>(*context));
        *context = nullptr;
    }
}

void ConnectionNotice(void* self, MHD_Connection* connection, void** socketContext,
                      MHD_ConnectionNotificationCode code) try {
    auto* server = static_cast<HttpServer*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        server->ConnectionOpened(connection, socketContext);
    else if (*socketContext != nullptr)
        server->ConnectionClosed(connection, *socketContext);
} catch (...) {
}

ConnectionWatch::Entry* EntryOf(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionWatch::Entry*>(info->socket_context) : nullptr;
}

} // namespace

void HttpServer::KeepAllocatorMemory() {
    (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    (void)::mallopt(M_TRIM_THRESHOLD, 8 << 20);
    (void)::mallopt(M_TOP_PAD, 1 << 20);
}

HttpServer::HttpServer(RequestHandler& handler, Settings settings)
    : handler_(handler), settings_(std::move(settings)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    if (inet_pton(AF_INET, settings_.address.c_str(), &address.sin_addr) != 1)
        throw Exception("Not an IPv4 address: " + settings_.address);
    FitDescriptors();
    watch_ = std::make_unique<ConnectionWatch>(ConnectionWatch::Settings{
        settings_.maxConnections, settings_.headerTime, settings_.bodyGrace, settings_.minBodyRate,
        std::chrono::milliseconds(250), settings_.replyGrace, settings_.minReplyRate});
    pool_ = std::make_unique<HashingPool>(settings_.hashing);
    closer_ = std::make_unique<LingeringCloser>(settings_.linger);
    spill_ = std::make_unique<SpillBudget>(settings_.spoolDirectory, settings_.spill);
    // poll(), not epoll: with epoll, quiescing a pool of workers races the
    // workers' own removal of the listening socket from their event sets,
    // and the library aborts the process when it loses that race.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ERROR_LOG |
                     MHD_ALLOW_SUSPEND_RESUME;
    const bool tls = !settings_.tlsCertificatePem.empty() && !settings_.tlsKeyPem.empty();
    if (tls)
        flags |= MHD_USE_TLS;
    // Places beyond the limit, so that a connection over it can be told the
    // server is busy rather than be cut off.
    const auto spare = static_cast<unsigned>(DescriptorShares::SpareFor(settings_.maxConnections));
    // The logger comes first: the library reports option problems through
    // whatever logger it has at that moment.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LibraryLog), &settings_.log},
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_THREAD_POOL_SIZE, settings_.threads, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, settings_.maxConnections + spare, nullptr},
        // Behind a proxy every connection comes from the proxy.
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT,
         settings_.trustForwardedFor ? 0 : settings_.maxPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(settings_.memoryPerConnection),
         nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, settings_.idleSeconds, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&ConnectionNotice), this},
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

// A process started with a low descriptor limit serves fewer connections
// rather than failing to accept them, or its store failing to open files.
void HttpServer::FitDescriptors() {
    if (!settings_.fitDescriptors)
        return;
    const size_t limit = DescriptorShares::Limit();
    const auto shares = DescriptorShares::Divide(limit, settings_.threads, settings_.maxConnections,
                                                 settings_.linger.sockets);
    if (shares.connections == 0)
        throw Exception("Too few open files allowed to serve (" + std::to_string(limit) +
                        "); raise the limit (ulimit -n, LimitNOFILE)");
    settings_.maxConnections = static_cast<unsigned>(shares.connections);
    settings_.linger.sockets = shares.lingering;
    if (settings_.log)
        settings_.log("Open files allowed: " + std::to_string(limit) + "; connections at most " +
                      std::to_string(shares.connections) + " (and " + std::to_string(shares.spare) +
                      " to say busy), lingering sockets " + std::to_string(shares.lingering) +
                      ", " + std::to_string(DescriptorShares::kStoreReserve) +
                      " kept for the store");
}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Stop() {
    if (daemon_ == nullptr)
        return;
    stopping_ = true;
    const auto deadline = Clock::now() + settings_.stopGrace;
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    // A worker still waiting in poll() keeps the socket alive after close;
    // shutdown ends listening at once, so new connections are refused now.
    if (listening != MHD_INVALID_SOCKET) {
        ::shutdown(listening, SHUT_RDWR);
        ::close(listening);
    }
    watch_->CloseIdle();
    // Hashing requests not started by the deadline are answered "busy";
    // every suspended connection is resumed with its answer.
    pool_->Stop(deadline);
    // A moment beyond the grace for the last answers to go out.
    const auto last = std::max(deadline, Clock::now()) + std::chrono::milliseconds(500);
    while (exchanges_ > 0 && Clock::now() < last)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

void HttpServer::ConnectionOpened(MHD_Connection* connection, void** socketContext) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr)
        return;
    *socketContext = watch_->Opened(info->connect_fd, PeerAddress::Text(connection));
}

void HttpServer::ConnectionClosed(MHD_Connection* connection, void* socketContext) {
    auto* entry = static_cast<ConnectionWatch::Entry*>(socketContext);
    if (ConnectionWatch::BodyLeftUnread(entry))
        Linger(connection);
    watch_->Closed(entry);
}

// The library closes its descriptor right after this notice; a duplicate
// keeps the socket open for the closer.
void HttpServer::Linger(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr)
        return;
    const int fd = ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (!PeerAddress::Same(fd, connection)) {
        ::close(fd);
        return;
    }
    closer_->Close(fd);
}

int HttpServer::Answer(MHD_Connection* connection, const char* url, const char* method,
                       const char* uploadData, size_t* uploadSize, void** context) {
    if (*context == nullptr)
        return Begin(connection, url, method, context);
    Exchange& exchange = *static_cast<Exchange*>(*context);
    if (exchange.answered) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        const size_t n = *uploadSize;
        *uploadSize = 0;
        // Past its limit or out of room, a body is not read further.
        return Receive(exchange, uploadData, n) ? MHD_YES : MHD_NO;
    }
    exchange.bodyPending = false; // all of it is in
    return Finish(connection, exchange);
}

int HttpServer::Begin(MHD_Connection* connection, const char* url, const char* method,
                      void** context) {
    auto owned = std::make_unique<Exchange>(settings_);
    Exchange& exchange = *owned;
    *context = owned.release();
    ++exchanges_;
    exchange.connection = EntryOf(connection);
    if (exchange.connection)
        ConnectionWatch::RequestBegan(exchange.connection);
    exchange.address = PeerAddress::Text(connection);
    if (settings_.trustForwardedFor) {
        std::string forwarded = PeerAddress::Forwarded(connection);
        if (!forwarded.empty())
            exchange.address = std::move(forwarded);
    }
    const char* type =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    exchange.contentType = type ? type : "";
    exchange.bodyPending = BodyFollows(connection);
    if (exchange.connection && !ConnectionWatch::Admitted(exchange.connection))
        return Reply(connection, exchange, MHD_HTTP_OK, Plain(Busy()));
    if (std::strcmp(url, kScriptPath) != 0)
        return Reply(connection, exchange, MHD_HTTP_NOT_FOUND, Plain("Not Found"));
    if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
        return Reply(connection, exchange, MHD_HTTP_METHOD_NOT_ALLOWED,
                     Plain("Method Not Allowed"));
    // Only an address a learner logged in from may send more than a form.
    bool anonymous = false;
    if (StartsWith(exchange.contentType, "multipart/form-data")) {
        anonymous = !handler_.SignedInFrom(exchange.address);
        exchange.limit = anonymous ? settings_.maxFormBytes : settings_.maxBodyBytes;
    } else if (StartsWith(exchange.contentType, "application/x-www-form-urlencoded"))
        exchange.limit = settings_.maxFormBytes;
    else
        return Reply(connection, exchange, MHD_HTTP_OK,
                     Plain(ReplyWriter::Failure(Local("不支持的请求格式"))));
    // A body refused by its declared length is never read.
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length != nullptr) {
        const unsigned long long declared = std::strtoull(length, nullptr, 10);
        if (anonymous && declared > exchange.limit && declared <= settings_.maxBodyBytes)
            return Reply(connection, exchange, MHD_HTTP_OK,
                         Plain(ReplyWriter::Failure(Local("登录已过期，请重新登录"), 2)));
        if (declared > exchange.limit)
            return Reply(connection, exchange, MHD_HTTP_OK,
                         Plain(ReplyWriter::Failure(Local("请求太大"))));
        if (declared <= settings_.spillAboveBytes &&
            buffered_ + declared > settings_.maxBufferedBytes)
            return Reply(connection, exchange, MHD_HTTP_OK, Plain(Busy()));
        exchange.declared = true;
        if (declared > settings_.spillAboveBytes && !RoomOnDisk(exchange, declared))
            return Reply(connection, exchange, MHD_HTTP_OK, Plain(Busy()));
        exchange.body.Expect(static_cast<size_t>(declared));
        Count(exchange);
    }
    return MHD_YES;
}

bool HttpServer::Receive(Exchange& exchange, const char* data, size_t size) {
    if (exchange.connection)
        ConnectionWatch::BodyArrived(exchange.connection, size);
    const size_t total = exchange.body.Size() + size;
    if (total > exchange.limit)
        return false;
    if (total > settings_.spillAboveBytes && total > exchange.disk.Bytes() &&
        !RoomOnDisk(exchange, total))
        return false;
    if (!exchange.body.Append({data, size}))
        return false;
    Count(exchange);
    return buffered_ <= settings_.maxBufferedBytes;
}

// Disk room for a body of that size: its declared length at once, or for a
// body of unknown length, a megabyte ahead.
bool HttpServer::RoomOnDisk(Exchange& exchange, size_t bodyBytes) {
    const uint64_t ahead =
        exchange.declared ? bodyBytes
                          : std::min<uint64_t>(exchange.limit, exchange.disk.Bytes() + (1u << 20));
    return spill_->Grow(exchange.disk, exchange.address, std::max<uint64_t>(ahead, bodyBytes));
}

// Brings the server's total up to date with the body's real memory.
void HttpServer::Count(Exchange& exchange) {
    const size_t now = exchange.body.MemoryBytes();
    if (now >= exchange.counted)
        buffered_ += now - exchange.counted;
    else
        buffered_ -= exchange.counted - now;
    exchange.counted = now;
}

int HttpServer::Finish(MHD_Connection* connection, Exchange& exchange) {
    std::unique_lock lock(exchange.mutex);
    if (exchange.ready) {
        RequestHandler::Response response = std::move(*exchange.ready);
        exchange.ready.reset();
        lock.unlock();
        DropBody(exchange);
        return Reply(connection, exchange, MHD_HTTP_OK, std::move(response));
    }
    if (exchange.connection)
        ConnectionWatch::Served(exchange.connection);
    if (exchange.handedOver) {
        MHD_suspend_connection(connection); // woken too early: wait on
        return MHD_YES;
    }
    const std::string_view body = exchange.body.View();
    if (body.size() != exchange.body.Size()) {
        lock.unlock();
        DropBody(exchange);
        return Reply(connection, exchange, MHD_HTTP_OK, Plain(Busy()));
    }
    exchange.parsed = exchange.form.Parse(exchange.contentType, body);
    const RequestHandler::Request request{exchange.address, exchange.form, exchange.parsed};
    // Whatever the body's size: a login padded far beyond a password's need
    // still hashes.
    std::optional<RequestHandler::HashingTurn> turn = handler_.AdmitHashing(request);
    if (!turn || turn->refusal) {
        lock.unlock();
        RequestHandler::Response response =
            turn ? std::move(*turn->refusal) : handler_.Handle(request);
        DropBody(exchange);
        return Reply(connection, exchange, MHD_HTTP_OK, std::move(response));
    }
    // The connection sleeps until the pool has the answer; the lock keeps
    // the wake-up from coming before the sleep.
    Exchange* handed = &exchange;
    const bool queued = pool_->Submit(
        [this, handed, connection](bool inTime) {
            RequestHandler::Response response =
                inTime ? handler_.Handle({handed->address, handed->form, handed->parsed})
                       : Plain(Busy());
            {
                std::lock_guard done(handed->mutex);
                handed->ready = std::move(response);
            }
            MHD_resume_connection(connection);
        },
        {exchange.address, turn->account});
    if (!queued) {
        lock.unlock();
        DropBody(exchange);
        return Reply(connection, exchange, MHD_HTTP_OK, Plain(Busy()));
    }
    exchange.handedOver = true;
    MHD_suspend_connection(connection);
    return MHD_YES;
}

void HttpServer::DropBody(Exchange& exchange) {
    exchange.body.Release();
    exchange.disk.Release();
    Count(exchange);
}

void HttpServer::Forget(Exchange* exchange) {
    std::unique_ptr<Exchange> gone(exchange);
    DropBody(*gone);
    if (gone->connection)
        ConnectionWatch::RequestEnded(gone->connection);
    --exchanges_;
}

int HttpServer::Reply(MHD_Connection* connection, Exchange& exchange, unsigned status,
                      RequestHandler::Response response) {
    exchange.answered = true;
    if (exchange.connection) {
        ConnectionWatch::Replying(exchange.connection);
        if (exchange.bodyPending)
            ConnectionWatch::AnsweredBeforeBody(exchange.connection);
    }
    MHD_Response* reply = nullptr;
    uint64_t bytes = 0;
    if (response.file) {
        bytes = static_cast<uint64_t>(response.file->Size());
        reply = FileReply(std::move(response.file));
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
    // While stopping, and for a connection over the limit, the connection
    // ends with this reply.
    const bool admitted =
        exchange.connection == nullptr || ConnectionWatch::Admitted(exchange.connection);
    if (stopping_ || !admitted)
        MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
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
