/*
 * Carries out the server's actions as form-encoded POSTs to one script under the server root. Each
 * public operation takes a BusyGuard, starts a fresh parameter list with BeginAction and adds its
 * fields. It then runs either a short status exchange through Execute or a transfer through
 * Download or Upload, which open a progress window and pass the data through the compressor.
 * Replies land in a NetStreamClass that Post rewinds, and are read token by token. The access
 * number stored by Login is sent with most later actions, and each kind of reply has its own size
 * limit, set on the HTTP client before every post.
 */
#include "net/NetClass.h"

#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "net/ArticleListClass.h"
#include "net/BusyIndicator.h"
#include "net/ECompressionError.h"
#include "net/EPasswordAgain.h"
#include "net/ForumListClass.h"
#include "net/MultipartBodyClass.h"
#include "net/NetStreamClass.h"
#include "net/RequestEncoder.h"
#include "net/TransferWindowFactory.h"
#include "net/ZLibClass.h"

#include <chrono>
#include <memory>

#ifndef VOREL_SERVER_ROOT
// Used only when the build defines no server root.
#define VOREL_SERVER_ROOT "http://127.0.0.1:8080/"
#endif

namespace vorel {

namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
constexpr std::string_view kUnknownError = "未知错误：";

using protocol::Action;
using protocol::FileKind;
using protocol::KindId;
namespace field = protocol::field;

// Quest1, Answer2, ...
std::string Numbered(std::string_view prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

// Forwards to the destination of a download and refuses to let it grow more
// than a fixed number of bytes past where the download started.
class CappedStream : public StreamClass {
public:
    // The end is fixed at construction: a destination at position 100 with limit 1000 refuses any
    // write that would reach past 1100. Only Write is checked; every other call goes straight to
    // the destination.
    CappedStream(StreamClass& target, int64_t limit)
        : target_(target), end_(target.GetPosition() + limit), limit_(limit) {}

    int64_t GetPosition() override { return target_.GetPosition(); }
    int64_t GetSize() override { return target_.GetSize(); }
    int32_t Read(void* buffer, int32_t count) override { return target_.Read(buffer, count); }
    void SetSize(int64_t newSize) override { target_.SetSize(newSize); }
    int32_t Seek(int32_t offset, int origin) override { return target_.Seek(offset, origin); }
    int32_t Write(const void* buffer, int32_t count) override {
        if (target_.GetPosition() + count > end_)
            throw Exception("Downloaded file larger than the limit of " + std::to_string(limit_) +
                            " bytes");
        return target_.Write(buffer, count);
    }

private:
    StreamClass& target_;
    int64_t end_;
    int64_t limit_;
};

} // namespace

// Marks the client busy for one operation; a nested operation is refused
// rather than sharing Params, the connection and the reply.
class NetClass::BusyGuard {
public:
    // A nested call throws from the constructor, so its destructor never runs and the flag stays
    // set until the outer operation ends.
    explicit BusyGuard(NetClass& owner) : owner_(owner) {
        if (owner_.busy_)
            throw Exception(Local("正在与服务器通信，请等当前请求结束后再试"));
        owner_.busy_ = true;
    }
    // Clears the flag on every exit, exceptions included.
    ~BusyGuard() { owner_.busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    NetClass& owner_;
};

std::string NetClass::DefaultServerRoot() {
    return VOREL_SERVER_ROOT;
}

// Both constructors append "Vorel/" to the root, so the root is expected to end in '/'.
NetClass::NetClass(ZLibClass& compressor, std::string serverRoot)
    : compressor_(&compressor), baseURL_(std::move(serverRoot) + "Vorel/") {}

// Without a compressor, Compressor() throws, so Download and Upload fail while status actions
// still work.
NetClass::NetClass(std::string serverRoot) : baseURL_(std::move(serverRoot) + "Vorel/") {}

ZLibClass& NetClass::Compressor() const {
    if (compressor_ == nullptr)
        throw Exception("No compressor is attached to the server client");
    return *compressor_;
}

NetClass::~NetClass() = default;

// Caps of 16 MiB for status replies, 64 MiB for the catalog kind (also used for every non-audio
// DownloadByID), 1024 MiB for audio and 256 MiB for client packages.
NetClass::TransferLimits NetClass::TransferLimits::Program() {
    constexpr int64_t kMiB = int64_t{1} << 20;
    TransferLimits limits;
    limits.StatusReply = 16 * kMiB;
    limits.Catalog = 64 * kMiB;
    limits.Audio = 1024 * kMiB;
    limits.Package = 256 * kMiB;
    return limits;
}

void NetClass::SetTransferLimit(int64_t bytes) {
    limits_ = {bytes, bytes, bytes, bytes};
}

// Clearing first keeps the fields of the previous action out of this one; the access number, when
// sent, comes before the action name.
void NetClass::BeginAction(protocol::Action action, bool withAccessID) {
    params_.clear();
    if (withAccessID)
        AddParam(field::kAccessId, accessID_);
    AddParam(field::kActionName, NameOf(action));
}

// Stored as name=value. Upload later splits each entry at its first '=', so a value may itself
// contain '='.
void NetClass::AddParam(std::string_view name, std::string_view value) {
    std::string entry(name);
    entry += '=';
    entry += value;
    params_.push_back(std::move(entry));
}

// All three questions go in before the three answers.
void NetClass::AddQuestions(std::string_view q1, std::string_view a1, std::string_view q2,
                            std::string_view a2, std::string_view q3, std::string_view a3) {
    AddParam(Numbered(field::kQuestionPrefix, 1), q1);
    AddParam(Numbered(field::kQuestionPrefix, 2), q2);
    AddParam(Numbered(field::kQuestionPrefix, 3), q3);
    AddParam(Numbered(field::kAnswerPrefix, 1), a1);
    AddParam(Numbered(field::kAnswerPrefix, 2), a2);
    AddParam(Numbered(field::kAnswerPrefix, 3), a3);
}

// The reply limit is set on the shared client for every call, since each kind of reply has its own
// limit. The reply is then rewound so it can be parsed from the start.
void NetClass::Post(std::string_view url, std::string_view contentType, StreamClass& body,
                    NetStreamClass& reply, TransferProgress* progress, int64_t replyLimit,
                    std::chrono::milliseconds deadline) {
    http_.SetReplyLimit(replyLimit);
    http_.Post(std::string(url), contentType, body, reply, progress, deadline);
    reply.SetPosition(0);
}

// Status exchanges run under the busy indicator with the status reply limit and statusDeadline_,
// and without a progress window.
void NetClass::Execute(std::string_view script, NetStreamClass& reply) {
    // Transfers show their progress window instead.
    BusyIndication busy(busyIndicator_);
    MemoryStreamClass body;
    body.WriteText(RequestEncoder::FormBody(params_));
    body.SetPosition(0);
    Post(baseURL_ + std::string(script), kFormContentType, body, reply, nullptr,
         limits_.StatusReply, statusDeadline_);
}

// Throws the reply's message, with the unknown-error text, when the status does not read as
// success.
void NetClass::RunStatusAction(NetStreamClass& reply) {
    Execute(kScript, reply);
    if (!reply.ReadStatus())
        throw Exception(reply.MessageWithToken(kUnknownError));
}

void NetClass::RequireLogin() const {
    if (!IsLoggedIn())
        throw Exception(Local("尚未登录，不能更改用户密码"));
}

// After a successful status the access number is always replaced, and the user name is stored even
// when no number came back.
void NetClass::Login(protocol::Action action, std::string_view name, std::string_view password) {
    BusyGuard busy(*this);
    BeginAction(action, false);
    AddParam(field::kUserName, name);
    AddParam(field::kPassword, password);
    NetStreamClass reply;
    RunStatusAction(reply);
    // A reply without an access number leaves nobody logged in: keeping the
    // previous user's number would run requests as that user under the new name.
    accessID_ = reply.ReadNumber() ? reply.Token() : std::string();
    userName_ = name;
}

void NetClass::Authenticate(std::string_view name, std::string_view password) {
    Login(Action::Authenticate, name, password);
}

void NetClass::RegisterUser(std::string_view name, std::string_view password) {
    Login(Action::RegisterUser, name, password);
}

void NetClass::ChangePassword(std::string_view oldPassword, std::string_view newPassword) {
    BusyGuard busy(*this);
    RequireLogin();
    BeginAction(Action::ChangePassword, true);
    AddParam(field::kOldPassword, oldPassword);
    AddParam(field::kNewPassword, newPassword);
    NetStreamClass reply;
    RunStatusAction(reply);
}

void NetClass::SetPasswordQuestions(std::string_view q1, std::string_view a1, std::string_view q2,
                                    std::string_view a2, std::string_view q3, std::string_view a3) {
    BusyGuard busy(*this);
    RequireLogin();
    BeginAction(Action::SetPasswordQuestions, true);
    AddQuestions(q1, a1, q2, a2, q3, a3);
    NetStreamClass reply;
    try {
        RunStatusAction(reply);
    } catch (const Exception& refusal) {
        // A refusal whose status code asks for the password again becomes EPasswordAgain with the
        // same message; any other exception goes on unchanged.
        if (reply.StatusCode() == protocol::code::kPasswordAgain)
            throw EPasswordAgain(refusal.Message());
        throw;
    }
}

void NetClass::RecoverPassword(std::string_view q1, std::string_view a1, std::string_view q2,
                               std::string_view a2, std::string_view q3, std::string_view a3,
                               std::string_view name, std::string_view newPassword) {
    BusyGuard busy(*this);
    BeginAction(Action::RecoverPassword, false);
    AddQuestions(q1, a1, q2, a2, q3, a3);
    AddParam(field::kRecoverName, name);
    AddParam(field::kRecoverPassword, newPassword);
    NetStreamClass reply;
    RunStatusAction(reply);
}

// version goes in as the client's version and comes back as the server's. When the result is
// false, version may already hold the server's number while label is unchanged.
bool NetClass::CheckVersion(std::string& version, std::string& label) {
    BusyGuard busy(*this);
    BeginAction(Action::CheckVersion, false);
    AddParam(field::kClientVersion, version);
    NetStreamClass reply;
    Execute(kScript, reply);
    if (!reply.ReadStatus() || !reply.ReadNumber())
        return false;
    version = reply.Token();
    if (!reply.ReadWord())
        return false;
    label = reply.Token();
    return true;
}

int32_t NetClass::AddCatalog(std::string_view infoName, std::string_view audioName) {
    BusyGuard busy(*this);
    BeginAction(Action::AddCatalog, true);
    AddParam(field::kOwnerId, "1");
    AddParam(field::kInfoName, infoName);
    AddParam(field::kAudioName, audioName);
    NetStreamClass reply;
    RunStatusAction(reply);
    // -1 when the reply carries no number.
    return reply.ReadNumber() ? StrToInt(reply.Token()) : -1;
}

bool NetClass::CheckRights(std::string_view fileID) {
    BusyGuard busy(*this);
    BeginAction(Action::CheckRights, true);
    AddParam(field::kFileId, fileID);
    NetStreamClass reply;
    Execute(kScript, reply);
    // True only when the status reads as success and the following number is exactly "1".
    return reply.ReadStatus() && reply.ReadNumber() && reply.Token() == "1";
}

bool NetClass::GetBulletin(int32_t& index, std::string& text, bool previous) {
    BusyGuard busy(*this);
    // -1 asks for the latest bulletin; any other index asks for the one before or after it.
    // ReadBulletin then updates index and text for the next call.
    if (index == -1) {
        BeginAction(Action::LastBulletin, true);
    } else {
        BeginAction(previous ? Action::PreviousBulletin : Action::NextBulletin, true);
        AddParam(field::kMessageIndex, std::to_string(index));
    }
    NetStreamClass reply;
    Execute(kScript, reply);
    if (!reply.ReadStatus())
        return false;
    reply.ReadBulletin(index, text);
    return true;
}

void NetClass::GetTopics(int32_t start, ForumListClass& list) {
    BusyGuard busy(*this);
    BeginAction(Action::ForumTopics, true);
    AddParam(field::kMessageStart, std::to_string(start));
    // The page size asked for is the list's capacity.
    AddParam(field::kMessageCount, std::to_string(list.Capacity()));
    NetStreamClass reply;
    Execute(kScript, reply);
    // A status that does not read as success leaves the list as it was.
    if (reply.ReadStatus())
        reply.ReadTopics(list);
}

void NetClass::GetReplies(int32_t start, std::string_view threadID, ArticleListClass& list) {
    BusyGuard busy(*this);
    BeginAction(Action::ForumArticles, true);
    AddParam(field::kMessageStart, std::to_string(start));
    AddParam(field::kMessageCount, std::to_string(list.Capacity()));
    AddParam(field::kThreadId, threadID);
    NetStreamClass reply;
    Execute(kScript, reply);
    if (reply.ReadStatus())
        reply.ReadReplies(list);
}

void NetClass::PostTopic(int32_t status, std::string_view title, std::string_view content) {
    BusyGuard busy(*this);
    BeginAction(Action::PostTopic, true);
    AddParam(field::kStatus, std::to_string(status));
    AddParam(field::kTitle, title);
    AddParam(field::kContent, content);
    NetStreamClass reply;
    Execute(kScript, reply);
    // The confirmation is shown only when the status reads as success.
    if (reply.ReadStatus())
        ShowInfo(Local("论坛信息发布成功"));
}

void NetClass::PostReply(std::string_view threadID, std::string_view content) {
    BusyGuard busy(*this);
    BeginAction(Action::PostReply, true);
    AddParam(field::kThreadId, threadID);
    AddParam(field::kContent, content);
    NetStreamClass reply;
    Execute(kScript, reply);
    if (reply.ReadStatus())
        ShowInfo(Local("回复信息发布成功"));
}

void NetClass::DownloadByID(std::string_view task, std::string_view catalogID,
                            std::string_view fileID, std::string_view path,
                            StreamClass& destination) {
    BusyGuard busy(*this);
    BeginAction(Action::DownloadById, true);
    AddParam(field::kCatalogId, catalogID);
    AddParam(field::kFileId, fileID);
    AddParam(field::kPath, path);
    // Audio files get the audio cap; any other catalog gets the catalog cap.
    Download(task, catalogID == KindId(FileKind::Audio) ? limits_.Audio : limits_.Catalog,
             destination);
}

void NetClass::DownloadNewClient(std::string_view task, std::string_view fileID,
                                 std::string_view path, StreamClass& destination) {
    BusyGuard busy(*this);
    BeginAction(Action::DownloadNewClient, true);
    AddParam(field::kFileId, fileID);
    AddParam(field::kPath, path);
    Download(task, limits_.Package, destination);
}

// Callers already hold the operation's BusyGuard and have filled params_, from which the request
// body is built.
void NetClass::Download(std::string_view task, int64_t limit, StreamClass& destination) {
    NetStreamClass reply;
    MemoryStreamClass body;
    body.WriteText(RequestEncoder::FormBody(params_));
    body.SetPosition(0);
    // The window lives exactly as long as the transfer, on every path.
    std::unique_ptr<TransferProgress> window = windows_ ? windows_->Open(task) : nullptr;
    // No deadline is passed, so a long transfer runs until it finishes, stalls or is cancelled.
    Post(baseURL_ + std::string(kScript), kFormContentType, body, reply, window.get(), limit);
    // A failure reply raises its word here; a zlib stream is not a status.
    reply.ReadStatus();
    // An empty reply holds no file at all, not an empty one.
    if (reply.GetSize() == 0)
        throw ECompressionError("error");
    // ReadStatus moved the position, so the reply is rewound for the decompressor.
    reply.SetPosition(0);
    // The cap bounds the decompressed file, while the reply limit bounded the compressed download.
    CappedStream capped(destination, limit);
    Compressor().Decompress(reply, capped);
    // Rewound so the caller reads the file from its start.
    destination.SetPosition(0);
}

void NetClass::Upload(std::string_view task, std::string_view catalogID, std::string_view fileID,
                      std::string_view path, StreamClass& source) {
    BusyGuard busy(*this);
    BeginAction(Action::Upload, true);
    AddParam(field::kCatalogId, catalogID);
    AddParam(field::kFileId, fileID);
    AddParam(field::kPath, path);
    NetStreamClass reply;

    MultipartBodyClass body(MultipartBodyClass::MakeBoundary(std::chrono::system_clock::now()));
    // Rewound so the whole source is compressed, whatever its position was.
    source.SetPosition(0);
    // The compressed file is the first part; each parameter then follows as its own part.
    Compressor().Compress(source,
                          body.BeginPart("form-data; name=\"" + std::string(field::kUploadFile) +
                                         "\"; filename=\"up_tmp.dat\""));
    for (const std::string& entry : params_) {
        const size_t equals = entry.find('=');
        body.AddPart("form-data; name=\"" + entry.substr(0, equals) + "\"",
                     std::string_view(entry).substr(equals + 1));
    }
    body.Finish();
    body.Body().SetPosition(0);
    std::unique_ptr<TransferProgress> window = windows_ ? windows_->Open(task) : nullptr;
    // Only the status reply limit applies, because the reply to an upload holds just a status.
    Post(baseURL_ + std::string(kScript), body.ContentType(), body.Body(), reply, window.get(),
         limits_.StatusReply);
    if (!reply.ReadStatus())
        throw Exception(reply.MessageWithToken(kUnknownError));
}

} // namespace vorel
