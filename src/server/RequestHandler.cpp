/*
 * Turns a parsed request into a reply. Handle rejects bodies that failed to parse, then Guarded
 * runs Dispatch. Dispatch finds the action's route, resolves the caller from the access number
 * when the route needs a login, and calls the route's handler. Handlers refuse by throwing
 * Refusal. Guarded turns refusals, busy and full stores, busy credentials and any other standard
 * exception into a failure reply, and keeps the text of store and unexpected errors in fault. The
 * remaining members handle versions, lessons, bulletins, forum topics and replies, downloads and
 * uploads. Uploads are inflated within size bounds and checked, then stored still compressed.
 */
#include "server/RequestHandler.h"

#include "foundation/TextCodec.h"
#include "foundation/TextParsing.h"
#include "server/BoundedInflater.h"
#include "server/CatalogRules.h"
#include "server/LessonFileCheck.h"
#include "server/Refusal.h"
#include "server/ReplyWriter.h"
#include "server/RequestForm.h"

#include <limits>

namespace vorel {

namespace {

using FileKind = ServerStore::FileKind;
namespace field = protocol::field;

// CatalogID values of transfers, as numbers.
constexpr int64_t kCatalogKind = static_cast<int64_t>(FileKind::Catalog);
constexpr int64_t kInfoKind = static_cast<int64_t>(FileKind::Info);
constexpr int64_t kAudioKind = static_cast<int64_t>(FileKind::Audio);
// The catalog is the one file of its kind.
constexpr int64_t kCatalogFile = 1;

using protocol::code::kNoRight;
using protocol::code::kNoSession;
using protocol::code::kPasswordAgain;
using protocol::code::kRefused;

// A number field: at most 18 digits after an optional '-', as ever.
std::optional<int64_t> FieldNumber(std::string_view text, int64_t low, int64_t high) {
    // Example: "-123" passes this check at 4 bytes, while a 19-digit number without a sign is
    // refused here before ParseNumber sees it.
    if (text.size() > (text.starts_with('-') ? 19u : 18u))
        return std::nullopt;
    return ParseNumber(text, low, high);
}

std::string Ok() {
    return "0";
}

// Refuses an uploaded catalog for what CatalogRules found.
void RefuseCatalog(CatalogRules::Verdict verdict, const CatalogRules::Limits& limits) {
    // Returns quietly on Accepted. For any other verdict, the code and text come from
    // CatalogRules::RefusalOf.
    if (verdict == CatalogRules::Verdict::Accepted)
        return;
    const auto refusal = CatalogRules::RefusalOf(verdict, limits);
    throw Refusal(refusal.noRight ? kNoRight : kRefused, refusal.word);
}

// One of the places for checking uploads, held while the upload is checked.
class UploadPlace {
public:
    // Increments first and undoes the increment when over the limit, so concurrent requests share
    // one count without a lock. Example: with a limit of 2 and two places held, a third raises
    // used_ to 3, drops it back to 2 and is refused. The destructor frees the place on every exit,
    // refusals included.
    UploadPlace(std::atomic<int>& used, int limit) : used_(used) {
        if (++used_ > limit) {
            --used_;
            throw Refusal(kRefused, "服务器繁忙，请稍后再试");
        }
    }
    ~UploadPlace() { --used_; }
    UploadPlace(const UploadPlace&) = delete;
    UploadPlace& operator=(const UploadPlace&) = delete;

private:
    std::atomic<int>& used_;
};

} // namespace

// The three throttles keep their records in the store under separate labels; the three hash
// budgets are built from their settings alone.
RequestHandler::RequestHandler(ServerStore& store, Credentials& credentials, ServerClock& clock,
                               Settings settings)
    : store_(store), credentials_(credentials), clock_(clock), settings_(settings),
      names_(store, "name", settings.nameThrottle),
      addresses_(store, "address", settings.addressThrottle),
      registrations_(store, "registration", settings.registrationThrottle),
      nameHashes_(settings.nameHashes), changeHashes_(settings.changeHashes),
      addressHashes_(settings.addressHashes), signedIn_(store, settings.sessionIdleMs) {}

// True when the address has been noted by Dispatch within the session idle time.
bool RequestHandler::SignedInFrom(const std::string& address) {
    return signedIn_.Knows(address, clock_.NowMs());
}

bool RequestHandler::ValidName(std::string_view name) {
    // Refuses empty names, names over kMaxNameBytes, any control byte (below 0x20, or 0x7F), and
    // names made only of spaces. Example: "  a" passes, while "   " and "a\tb" do not. Bytes of
    // 0x80 and above are accepted as they are.
    if (name.empty() || name.size() > kMaxNameBytes)
        return false;
    bool visible = false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        visible = visible || byte != ' ';
    }
    return visible;
}

// An action name that protocol::ActionNamed does not know, or that no route lists, gives nullptr.
const RequestHandler::Route* RequestHandler::RouteOf(std::string_view action) {
    const auto named = protocol::ActionNamed(action);
    for (const Route& route : Routes())
        if (named && route.action == *named)
            return &route;
    return nullptr;
}

RequestHandler::Response RequestHandler::Handle(const Request& request) {
    const RequestForm& form = request.form;
    Response response;
    // A parse failure is answered before any action runs, so no handler ever sees a bad form.
    switch (request.parsed) {
    case RequestForm::Result::UnsupportedType:
        response.body = ReplyWriter::Failure(Local("不支持的请求格式"));
        return response;
    case RequestForm::Result::Malformed:
        response.body = ReplyWriter::Failure(Local("请求格式错误"));
        return response;
    case RequestForm::Result::Ok:
        break;
    }
    const std::string action = form.GetOr(field::kActionName);
    return Guarded(action, [&] { return Dispatch(action, request); });
}

RequestHandler::Response RequestHandler::Guarded(const std::string& action,
                                                 const std::function<Response()>& run) {
    Response response;
    // The action echoed in the response is cut to 32 bytes.
    response.action = action.size() <= 32 ? action : action.substr(0, 32);
    try {
        // The handler's response is returned whole, except that its action is replaced by the cut
        // one.
        Response answer = run();
        answer.action = response.action;
        return answer;
    } catch (const Refusal& refusal) {
        response.body = refusal.Reply();
    } catch (const Credentials::Busy&) {
        response.body = ReplyWriter::Failure(Local("服务器繁忙，请稍后再试"));
    } catch (const ServerStore::Busy& busy) {
        response.body = ReplyWriter::Failure(Local("服务器繁忙，请稍后再试"));
        response.fault = busy.what();
    } catch (const ServerStore::Full& full) {
        response.body = ReplyWriter::Failure(Local("服务器存储空间已满"));
        response.fault = full.what();
    } catch (const std::exception& e) {
        response.body = ReplyWriter::Failure(Local("服务器内部错误，请稍后再试"));
        response.fault = e.what();
    }
    return response;
}

using protocol::Action;

RequestHandler::Response RequestHandler::Dispatch(const std::string& action,
                                                  const Request& request) {
    const Route* route = RouteOf(action);
    if (route == nullptr)
        throw Refusal(kRefused, "未知的操作");
    // The login check runs before the handler, so an action that needs a login never runs without
    // a live session.
    const Caller caller = route->needsLogin ? RequireLogin(request.form) : Caller{};
    Response response = route->handle(*this, Call{route->action, request.form, request, caller});
    // A session proved, or made by a login or registration that returns.
    if (route->needsLogin || route->action == Action::Authenticate ||
        route->action == Action::RegisterUser)
        signedIn_.Note(request.address, clock_.NowMs());
    return response;
}

namespace {

// A missing value, a value that is not a number and a value out of range all get the same refusal.
int64_t NumberParam(const RequestForm& form, std::string_view name, int64_t low, int64_t high) {
    const auto value = form.Get(name);
    const auto number = value ? FieldNumber(*value, low, high) : std::nullopt;
    if (!number)
        throw Refusal(kRefused, "参数错误");
    return *number;
}

} // namespace

RequestHandler::Caller RequestHandler::RequireLogin(const RequestForm& form) {
    const std::string access = form.GetOr(field::kAccessId);
    if (access.empty())
        throw Refusal(kNoSession, "请先登录");
    // An access number must be at most 40 decimal digits. Anything else gets the same refusal as
    // an unknown one, without a store lookup.
    bool digits = access.size() <= 40;
    for (char c : access)
        digits = digits && c >= '0' && c <= '9';
    auto user = digits ? store_.SessionUser(Credentials::AccessHash(access), clock_.NowMs(),
                                            settings_.sessionIdleMs)
                       : std::nullopt;
    if (!user)
        throw Refusal(kNoSession, "登录已过期，请重新登录");
    return Caller{std::move(*user)};
}

std::string RequestHandler::CheckVersion(const RequestForm& form) {
    const int64_t version =
        NumberParam(form, field::kClientVersion, 0, std::numeric_limits<int32_t>::max());
    // The reply stays empty when there is no release newer than the client's version.
    const auto release = store_.LatestRelease();
    ReplyWriter reply;
    if (release && release->Version > version) {
        reply.Number(release->Id);
        reply.Word(release->Label);
    }
    return reply.Body();
}

std::string RequestHandler::AddCatalog(const Caller& caller, const RequestForm& form) {
    const std::string info = form.GetOr(field::kInfoName);
    const std::string audio = form.GetOr(field::kAudioName);
    if (info.size() > 250 || audio.size() > 250)
        throw Refusal(kRefused, "文件名太长");
    ReplyWriter reply;
    reply.Number(store_.AddLesson(caller.user.Id, info, audio));
    return reply.Body();
}

// An administrator may edit any lesson that exists; anyone else only lessons they own.
bool RequestHandler::MayEdit(const Caller& caller, int64_t lessonId) {
    if (caller.user.Admin)
        return store_.FindLesson(lessonId).has_value();
    const auto lesson = store_.FindLesson(lessonId);
    return lesson && lesson->OwnerId == caller.user.Id;
}

std::string RequestHandler::CheckRights(const Caller& caller, const RequestForm& form) {
    const auto id = FieldNumber(form.GetOr(field::kFileId), 0, std::numeric_limits<int32_t>::max());
    ReplyWriter reply;
    // A bad id and a lack of right both answer 0, never a refusal.
    reply.Number(id && MayEdit(caller, *id) ? 1 : 0);
    return reply.Body();
}

std::string RequestHandler::Bulletin(Action action, const RequestForm& form) {
    std::optional<ServerStore::Bulletin> bulletin;
    // With no bulletin at all, the latest request gets a placeholder text and no id, rather than a
    // refusal.
    if (action == Action::LastBulletin) {
        bulletin = store_.LastBulletin();
        if (!bulletin) {
            ReplyWriter reply;
            reply.LongField(Local("暂无公告"));
            return reply.Body();
        }
    } else {
        const int64_t index =
            NumberParam(form, field::kMessageIndex, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
        const bool previous = action == Action::PreviousBulletin;
        bulletin = previous ? store_.BulletinBefore(index) : store_.BulletinAfter(index);
        if (!bulletin)
            throw Refusal(kRefused, previous ? "已经是第一条公告" : "已经是最新的公告");
    }
    ReplyWriter reply;
    reply.Number(bulletin->Id);
    reply.LongField(bulletin->Text);
    return reply.Body();
}

std::string RequestHandler::Topics(const RequestForm& form) {
    const int64_t start =
        NumberParam(form, field::kMessageStart, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
    const int64_t count =
        NumberParam(form, field::kMessageCount, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
    ReplyWriter reply;
    // A negative start becomes 0, and count is clamped to 0..maxPageSize. For example, a count of
    // 500 with maxPageSize at 50 lists at most 50 topics.
    const auto topics = store_.ListTopics(std::max<int64_t>(start, 0),
                                          std::clamp<int64_t>(count, 0, settings_.maxPageSize));
    for (const auto& topic : topics) {
        // Each topic is eight short fields in this fixed order, with no separator between topics.
        reply.ShortField(std::to_string(topic.Id));
        reply.ShortField(std::to_string(topic.Status));
        reply.ShortField(topic.Title);
        reply.ShortField(topic.Author);
        reply.ShortField(std::to_string(topic.Views));
        reply.ShortField(std::to_string(topic.Replies));
        reply.ShortField(topic.ReplyTime);
        reply.ShortField(topic.PostTime);
    }
    return reply.Body();
}

std::string RequestHandler::Articles(const RequestForm& form) {
    const int64_t start =
        NumberParam(form, field::kMessageStart, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
    const int64_t count =
        NumberParam(form, field::kMessageCount, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
    // A missing or bad thread id gets the same refusal as a topic that does not exist.
    const auto thread =
        FieldNumber(form.GetOr(field::kThreadId), 1, std::numeric_limits<int64_t>::max());
    const auto articles =
        thread ? store_.ReadTopic(*thread, std::max<int64_t>(start, 0),
                                  std::clamp<int64_t>(count, 0, settings_.maxPageSize))
               : std::nullopt;
    if (!articles)
        throw Refusal(kRefused, "主题不存在");
    ReplyWriter reply;
    for (const auto& article : *articles) {
        reply.ShortField(article.Author);
        reply.LongField(article.Content);
        reply.ShortField(article.PostTime);
    }
    return reply.Body();
}

std::string RequestHandler::PostTopic(const Caller& caller, const RequestForm& form) {
    // When no status is sent, "0" is parsed in its place.
    const auto status =
        FieldNumber(form.GetOr(field::kStatus, "0"), std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
    const std::string title = form.GetOr(field::kTitle);
    const std::string content = form.GetOr(field::kContent);
    if (!status)
        throw Refusal(kRefused, "参数错误");
    // The title must not be empty, but the content may be, up to maxTextBytes.
    if (title.empty())
        throw Refusal(kRefused, "标题栏不能为空");
    if (content.size() > settings_.maxTextBytes)
        throw Refusal(kRefused, "内容太长");
    // Titles are listed as short fields; a longer one is kept cut.
    store_.AddTopic(static_cast<int32_t>(*status),
                    std::string(ReplyWriter::CutText(title, ReplyWriter::kMaxShortField)),
                    caller.user.Name, content, clock_.Stamp());
    return Ok();
}

std::string RequestHandler::PostReply(const Caller& caller, const RequestForm& form) {
    const auto thread =
        FieldNumber(form.GetOr(field::kThreadId), 1, std::numeric_limits<int64_t>::max());
    const std::string content = form.GetOr(field::kContent);
    if (content.empty())
        throw Refusal(kRefused, "内容不能为空");
    if (content.size() > settings_.maxTextBytes)
        throw Refusal(kRefused, "内容太长");
    // AddReply returning false gets the same refusal as a bad thread id.
    if (!thread || !store_.AddReply(*thread, caller.user.Name, content, clock_.Stamp()))
        throw Refusal(kRefused, "主题不存在");
    return Ok();
}

RequestHandler::Response RequestHandler::Download(const RequestForm& form) {
    // Path= names a directory of the original server; files are found by
    // kind and id only.
    const auto kind = FieldNumber(form.GetOr(field::kCatalogId), 0, 99);
    const auto id = FieldNumber(form.GetOr(field::kFileId), 0, std::numeric_limits<int32_t>::max());
    // Only the catalog, info and audio kinds are served, and the catalog only under id 1.
    if (!kind || !id || (*kind != kCatalogKind && *kind != kInfoKind && *kind != kAudioKind) ||
        (*kind == kCatalogKind && *id != kCatalogFile))
        throw Refusal(kRefused, "参数错误");
    Response response;
    const auto fileKind = static_cast<FileKind>(*kind);
    response.file = store_.OpenFile(fileKind, *id);
    if (!response.file) {
        if (fileKind != FileKind::Catalog)
            throw Refusal(kRefused, "文件不存在");
        // No catalog yet: the compressed empty catalog.
        response.body = std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    }
    return response;
}

RequestHandler::Response RequestHandler::DownloadClient(const RequestForm& form) {
    // Client releases are numbered from 1; a bad id simply finds no file.
    const auto id = FieldNumber(form.GetOr(field::kFileId), 1, std::numeric_limits<int64_t>::max());
    Response response;
    if (id)
        response.file = store_.OpenFile(FileKind::Release, *id);
    if (!response.file)
        throw Refusal(kRefused, "没有这个版本的程序");
    return response;
}

// Runs cheap checks first, in order: parameters, kind, the catalog id, and the right to edit the
// lesson. Next it takes a hold for the account and a place among the parallel checks, then
// inflates within a bound chosen by kind and checks the content. The compressed bytes are stored
// only after all of this succeeds.
std::string RequestHandler::Upload(const Caller& caller, const RequestForm& form) {
    const auto kind = FieldNumber(form.GetOr(field::kCatalogId), 0, 99);
    const auto id = FieldNumber(form.GetOr(field::kFileId), 0, std::numeric_limits<int32_t>::max());
    if (!kind || !id || !form.File())
        throw Refusal(kRefused, "参数错误");
    const std::string_view compressed = *form.File();
    const bool tree = *kind == kCatalogKind || *kind == kInfoKind;
    if (!tree && *kind != kAudioKind)
        throw Refusal(kRefused, "参数错误");
    if (*kind == kCatalogKind && *id != kCatalogFile)
        throw Refusal(kRefused, "参数错误");
    // The catalog belongs to no lesson, so this right check is skipped for it; CatalogRules
    // decides what a catalog upload may change.
    if (*kind != kCatalogKind && !MayEdit(caller, *id))
        throw Refusal(kNoRight, "你没有修改这个课文的权限");
    // held must live until the function returns, so the hold covers inflation, checks and storing.
    const auto held = accountUploads_.Enter(caller.user.Id);
    if (!held)
        throw Refusal(kRefused, "服务器繁忙，请稍后再试");
    UploadPlace place(uploadsChecking_, settings_.parallelUploads);
    // A plain user's catalog is inflated no further than it may grow.
    const bool boundedCatalog = *kind == kCatalogKind && !caller.user.Admin;
    const auto& limits = settings_.catalogLimits;
    const auto inflated = BoundedInflater::Inflate(
        compressed, !tree            ? settings_.maxAudioBytes
                    : boundedCatalog ? std::min(settings_.maxTreeBytes, limits.maxBytes)
                                     : settings_.maxTreeBytes);
    // When the smaller catalog limit is what stopped inflation, the catalog's own TooLarge refusal
    // is given instead of the general too-large one.
    if (inflated.result == BoundedInflater::Result::TooLarge && boundedCatalog &&
        limits.maxBytes < settings_.maxTreeBytes)
        RefuseCatalog(CatalogRules::Verdict::TooLarge, limits);
    if (inflated.result == BoundedInflater::Result::TooLarge)
        throw Refusal(kRefused, "上传的文件太大");
    if (inflated.result != BoundedInflater::Result::Ok)
        throw Refusal(kRefused, "上传的文件已损坏");
    if (*kind == kCatalogKind)
        return UploadCatalog(caller, compressed, inflated.consumed, inflated.data);
    if (*kind == kInfoKind) {
        const auto info = LessonFileCheck::CheckInfo(inflated.data);
        if (info == TreeCheck::Result::TooDeep)
            throw Refusal(kRefused, CatalogRules::TooDeepWord("复读信息"));
        if (info != TreeCheck::Result::Complete)
            throw Refusal(kRefused, "复读信息文件格式错误");
    } else if (!LessonFileCheck::IsPlayableAudio(inflated.data)) {
        throw Refusal(kRefused, "音频文件无法播放");
    }
    // Only the consumed prefix is stored, so any bytes after the end of the compressed stream are
    // dropped.
    store_.PutFile(static_cast<FileKind>(*kind), *id,
                   std::string(compressed.substr(0, inflated.consumed)));
    return Ok();
}

std::string RequestHandler::UploadCatalog(const Caller& caller, std::string_view compressed,
                                          size_t consumed, const std::string& data) {
    const auto& limits = settings_.catalogLimits;
    // The upload is loaded and bounded before the lock, which is held only
    // to match it with the stored catalog and store it: two uploads at once
    // would each be checked against the same old catalog.
    const auto upload = CatalogRules::LoadUpload(data, caller.user.Admin, limits);
    RefuseCatalog(upload.verdict, limits);
    const auto lock = store_.LockCatalog();
    // An administrator may replace whatever is stored, even a damaged file.
    std::string stored;
    // For an administrator, nothing is read and stored stays empty, so the upload is compared
    // against an empty catalog.
    if (const auto file =
            caller.user.Admin ? std::nullopt : store_.ReadFile(FileKind::Catalog, kCatalogFile)) {
        // A stored catalog that does not inflate within maxTreeBytes blocks every plain user's
        // upload.
        const auto old = BoundedInflater::Inflate(*file, settings_.maxTreeBytes);
        if (old.result != BoundedInflater::Result::Ok)
            RefuseCatalog(CatalogRules::Verdict::StoredDamaged, limits);
        stored = old.data;
    }
    // Compare receives a test of lesson ownership, so a plain user's changes can be judged lesson
    // by lesson.
    RefuseCatalog(CatalogRules::Compare(
                      stored, *upload.tree, caller.user.Admin,
                      [&](int32_t lessonId) {
                          const auto lesson = store_.FindLesson(lessonId);
                          return lesson && lesson->OwnerId == caller.user.Id;
                      },
                      limits),
                  limits);
    // The write happens while the lock is still held; the lock is released only when the function
    // returns.
    store_.PutFile(FileKind::Catalog, kCatalogFile, std::string(compressed.substr(0, consumed)));
    return Ok();
}

} // namespace vorel
