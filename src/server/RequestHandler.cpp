#include "server/RequestHandler.h"

#include "foundation/TextCodec.h"
#include "server/BoundedInflater.h"
#include "server/CatalogRules.h"
#include "server/LessonFileCheck.h"
#include "server/ReplyWriter.h"
#include "server/RequestForm.h"

#include <exception>
#include <limits>

namespace vorel {

namespace {

using FileKind = ServerStore::FileKind;

// Failure codes; the client shows only the word.
constexpr int kRefused = 1;
constexpr int kNoSession = 2;
constexpr int kNoRight = 3;

std::optional<int64_t> ParseNumber(std::string_view text, int64_t low, int64_t high) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::string Ok() {
    return "0";
}

// A refused request: the reply's code and word (UTF-8 in the source).
class Refusal : public std::exception {
public:
    Refusal(int code, std::string_view utf8Word) : code_(code), word_(Local(utf8Word)) {}
    const char* what() const noexcept override { return word_.c_str(); }
    std::string Reply() const { return ReplyWriter::Failure(word_, code_); }

private:
    int code_;
    std::string word_;
};

// One of the places for checking uploads, held while the upload is checked.
class UploadPlace {
public:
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

RequestHandler::RequestHandler(ServerStore& store, Credentials& credentials, ServerClock& clock,
                               Settings settings)
    : store_(store), credentials_(credentials), clock_(clock), settings_(settings),
      names_(settings.nameThrottle), addresses_(settings.addressThrottle),
      registrations_(settings.registrationThrottle) {}

bool RequestHandler::ValidName(std::string_view name) {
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

bool RequestHandler::HashesPasswords(std::string_view action) {
    return action == "AUTHENTICATE" || action == "REGISTER_USER" || action == "CHANGE_PWD" ||
           action == "SET_PWD_QUESTION" || action == "RECOVER_PWD";
}

RequestHandler::Response RequestHandler::Handle(const Request& request) {
    RequestForm form;
    Response response;
    switch (form.Parse(request.contentType, request.body)) {
    case RequestForm::Result::UnsupportedType:
        response.body = ReplyWriter::Failure(Local("不支持的请求格式"));
        return response;
    case RequestForm::Result::Malformed:
        response.body = ReplyWriter::Failure(Local("请求格式错误"));
        return response;
    case RequestForm::Result::Ok:
        break;
    }
    const std::string action = form.GetOr("ActionName");
    response.action = action.size() <= 32 ? action : action.substr(0, 32);
    try {
        Response answer = Dispatch(action, form, request);
        answer.action = response.action;
        return answer;
    } catch (const Refusal& refusal) {
        response.body = refusal.Reply();
    } catch (const Credentials::Busy&) {
        response.body = ReplyWriter::Failure(Local("服务器繁忙，请稍后再试"));
    } catch (const std::exception& e) {
        response.body = ReplyWriter::Failure(Local("服务器内部错误，请稍后再试"));
        response.fault = e.what();
    }
    return response;
}

RequestHandler::Response RequestHandler::Dispatch(const std::string& action,
                                                  const RequestForm& form, const Request& request) {
    Response response;
    std::string& body = response.body;
    if (action == "AUTHENTICATE")
        body = Authenticate(form, request.address);
    else if (action == "REGISTER_USER")
        body = Register(form, request.address);
    else if (action == "CHANGE_PWD")
        body = ChangePassword(form, request.address);
    else if (action == "SET_PWD_QUESTION")
        body = SetQuestions(form);
    else if (action == "RECOVER_PWD")
        body = Recover(form, request.address);
    else if (action == "CHECK_VERSION")
        body = CheckVersion(form);
    else if (action == "ADD_CATALOG")
        body = AddCatalog(form);
    else if (action == "CHECK_RIGHTS")
        body = CheckRights(form);
    else if (action == "GET_LAST_BBS" || action == "GET_PREV_BBS" || action == "GET_NEXT_BBS")
        body = Bulletin(action, form);
    else if (action == "GET_FORUM_MSG")
        body = Topics(form);
    else if (action == "GET_FORUM_ARTICLE")
        body = Articles(form);
    else if (action == "POST_FORUM")
        body = PostTopic(form);
    else if (action == "POST_ARTICLE")
        body = PostReply(form);
    else if (action == "DOWNLOAD_BY_ID")
        return Download(form);
    else if (action == "DOWNLOAD_NEW_CLIENT")
        return DownloadClient(form);
    else if (action == "UPLOAD2")
        body = Upload(form);
    else
        throw Refusal(kRefused, "未知的操作");
    return response;
}

namespace {

int64_t NumberParam(const RequestForm& form, std::string_view name, int64_t low, int64_t high) {
    const auto value = form.Get(name);
    const auto number = value ? ParseNumber(*value, low, high) : std::nullopt;
    if (!number)
        throw Refusal(kRefused, "参数错误");
    return *number;
}

} // namespace

RequestHandler::Caller RequestHandler::RequireLogin(const RequestForm& form) {
    const std::string access = form.GetOr("AccessID");
    if (access.empty())
        throw Refusal(kNoSession, "请先登录");
    bool digits = access.size() <= 40;
    for (char c : access)
        digits = digits && c >= '0' && c <= '9';
    const auto userId = digits ? store_.UseSession(Credentials::AccessHash(access), clock_.NowMs(),
                                                   settings_.sessionIdleMs)
                               : std::nullopt;
    if (!userId)
        throw Refusal(kNoSession, "登录已过期，请重新登录");
    auto user = store_.UserById(*userId);
    if (!user)
        throw Refusal(kNoSession, "登录已过期，请重新登录");
    return Caller{std::move(*user)};
}

std::string RequestHandler::NewSession(int64_t userId) {
    const std::string access = Credentials::NewAccessNumber();
    store_.AddSession(Credentials::AccessHash(access), userId, clock_.NowMs());
    ReplyWriter reply;
    reply.Word(access);
    return reply.Body();
}

void RequestHandler::CheckThrottle(const std::string& name, const std::string& address) {
    const int64_t now = clock_.NowMs();
    if (names_.WaitFor(name, now) > 0 || addresses_.WaitFor(address, now) > 0)
        throw Refusal(kRefused, "尝试次数过多，请稍后再试");
}

void RequestHandler::NoteFailure(const std::string& name, const std::string& address) {
    const int64_t now = clock_.NowMs();
    names_.Failed(name, now);
    addresses_.Failed(address, now);
}

std::string RequestHandler::Authenticate(const RequestForm& form, const std::string& address) {
    const std::string name = form.GetOr("username");
    const std::string password = form.GetOr("passwd");
    if (!ValidName(name) || password.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "用户名或密码错误");
    CheckThrottle(name, address);
    const auto user = store_.FindUser(name);
    // A missing user costs the same time as a wrong password.
    const bool good =
        credentials_.Verify(user ? user->PasswordHash : credentials_.DummyHash(), password) &&
        user.has_value();
    if (!good) {
        NoteFailure(name, address);
        throw Refusal(kRefused, "用户名或密码错误");
    }
    names_.Succeeded(name);
    return NewSession(user->Id);
}

std::string RequestHandler::Register(const RequestForm& form, const std::string& address) {
    const std::string name = form.GetOr("username");
    const std::string password = form.GetOr("passwd");
    if (!ValidName(name))
        throw Refusal(kRefused, "用户名不合规：不能为空，不超过64字节，不含控制字符");
    if (password.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "密码太长");
    if (registrations_.WaitFor(address, clock_.NowMs()) > 0)
        throw Refusal(kRefused, "注册过于频繁，请稍后再试");
    if (store_.FindUser(name))
        throw Refusal(kRefused, "该用户名已被注册");
    const auto id = store_.CreateUser(name, credentials_.Hash(password), false);
    if (!id)
        throw Refusal(kRefused, "该用户名已被注册");
    registrations_.Failed(address, clock_.NowMs());
    return NewSession(*id);
}

std::string RequestHandler::ChangePassword(const RequestForm& form, const std::string& address) {
    const Caller caller = RequireLogin(form);
    const std::string old = form.GetOr("OldPasswd");
    const std::string fresh = form.GetOr("NewPasswd");
    if (fresh.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "密码太长");
    CheckThrottle(caller.user.Name, address);
    if (!credentials_.Verify(caller.user.PasswordHash, old)) {
        NoteFailure(caller.user.Name, address);
        throw Refusal(kRefused, "旧密码不正确");
    }
    store_.SetPassword(caller.user.Id, credentials_.Hash(fresh));
    // Other logins of the account end; this one goes on.
    store_.DropUserSessions(caller.user.Id);
    store_.AddSession(Credentials::AccessHash(form.GetOr("AccessID")), caller.user.Id,
                      clock_.NowMs());
    return Ok();
}

std::string RequestHandler::SetQuestions(const RequestForm& form) {
    const Caller caller = RequireLogin(form);
    std::array<std::string, 3> questions;
    std::array<std::string, 3> hashes;
    for (size_t i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string question = form.GetOr("Quest" + n);
        const std::string answer = Credentials::NormalizeAnswer(form.GetOr("Answer" + n));
        if (question.size() > 250 || answer.size() > kMaxPasswordBytes)
            throw Refusal(kRefused, "密码问题或回答太长");
        if (answer.empty())
            continue;
        questions[i] = question;
        hashes[i] = credentials_.Hash(answer);
    }
    if (hashes[0].empty() && hashes[1].empty() && hashes[2].empty())
        throw Refusal(kRefused, "你应当至少填写一个密码问题");
    store_.SetQuestions(caller.user.Id, questions, hashes);
    return Ok();
}

std::string RequestHandler::Recover(const RequestForm& form, const std::string& address) {
    const std::string name = form.GetOr("UserName");
    const std::string fresh = form.GetOr("NewPwd");
    if (!ValidName(name) || fresh.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "密码问题回答错误");
    CheckThrottle(name, address);
    const auto user = store_.FindUser(name);
    bool right = user.has_value();
    bool anySet = false;
    for (size_t i = 0; i < 3 && right; ++i) {
        if (user->AnswerHashes[i].empty())
            continue;
        anySet = true;
        const std::string n = std::to_string(i + 1);
        right = form.GetOr("Quest" + n) == user->Questions[i] &&
                credentials_.Verify(user->AnswerHashes[i],
                                    Credentials::NormalizeAnswer(form.GetOr("Answer" + n)));
    }
    if (!user)
        credentials_.Verify(credentials_.DummyHash(), "x");
    if (!right || !anySet) {
        NoteFailure(name, address);
        throw Refusal(kRefused, "密码问题回答错误");
    }
    names_.Succeeded(name);
    store_.SetPassword(user->Id, credentials_.Hash(fresh));
    store_.DropUserSessions(user->Id);
    return Ok();
}

std::string RequestHandler::CheckVersion(const RequestForm& form) {
    const int64_t version =
        NumberParam(form, "ClientVersion", 0, std::numeric_limits<int32_t>::max());
    const auto release = store_.LatestRelease();
    ReplyWriter reply;
    if (release && release->Version > version) {
        reply.Number(release->Id);
        reply.Word(release->Label);
    }
    return reply.Body();
}

std::string RequestHandler::AddCatalog(const RequestForm& form) {
    const Caller caller = RequireLogin(form);
    const std::string info = form.GetOr("InfoName");
    const std::string audio = form.GetOr("AudioName");
    if (info.size() > 250 || audio.size() > 250)
        throw Refusal(kRefused, "文件名太长");
    ReplyWriter reply;
    reply.Number(store_.AddLesson(caller.user.Id, info, audio));
    return reply.Body();
}

bool RequestHandler::MayEdit(const Caller& caller, int64_t lessonId) {
    if (caller.user.Admin)
        return store_.FindLesson(lessonId).has_value();
    const auto lesson = store_.FindLesson(lessonId);
    return lesson && lesson->OwnerId == caller.user.Id;
}

std::string RequestHandler::CheckRights(const RequestForm& form) {
    const Caller caller = RequireLogin(form);
    const auto id = ParseNumber(form.GetOr("FileID"), 0, std::numeric_limits<int32_t>::max());
    ReplyWriter reply;
    reply.Number(id && MayEdit(caller, *id) ? 1 : 0);
    return reply.Body();
}

std::string RequestHandler::Bulletin(const std::string& action, const RequestForm& form) {
    RequireLogin(form);
    std::optional<ServerStore::Bulletin> bulletin;
    if (action == "GET_LAST_BBS") {
        bulletin = store_.LastBulletin();
        if (!bulletin) {
            ReplyWriter reply;
            reply.LongField(Local("暂无公告"));
            return reply.Body();
        }
    } else {
        const int64_t index = NumberParam(form, "MsgIndex", std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
        const bool previous = action == "GET_PREV_BBS";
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
    RequireLogin(form);
    const int64_t start = NumberParam(form, "MsgStart", std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
    const int64_t count = NumberParam(form, "MsgCount", std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
    ReplyWriter reply;
    const auto topics = store_.ListTopics(std::max<int64_t>(start, 0),
                                          std::clamp<int64_t>(count, 0, settings_.maxPageSize));
    for (const auto& topic : topics) {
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
    RequireLogin(form);
    const int64_t start = NumberParam(form, "MsgStart", std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
    const int64_t count = NumberParam(form, "MsgCount", std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
    const auto thread = ParseNumber(form.GetOr("ThreadID"), 1, std::numeric_limits<int64_t>::max());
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

std::string RequestHandler::PostTopic(const RequestForm& form) {
    const Caller caller = RequireLogin(form);
    const auto status = ParseNumber(form.GetOr("Status", "0"), std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
    const std::string title = form.GetOr("Title");
    const std::string content = form.GetOr("Content");
    if (!status)
        throw Refusal(kRefused, "参数错误");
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

std::string RequestHandler::PostReply(const RequestForm& form) {
    const Caller caller = RequireLogin(form);
    const auto thread = ParseNumber(form.GetOr("ThreadID"), 1, std::numeric_limits<int64_t>::max());
    const std::string content = form.GetOr("Content");
    if (content.empty())
        throw Refusal(kRefused, "内容不能为空");
    if (content.size() > settings_.maxTextBytes)
        throw Refusal(kRefused, "内容太长");
    if (!thread || !store_.AddReply(*thread, caller.user.Name, content, clock_.Stamp()))
        throw Refusal(kRefused, "主题不存在");
    return Ok();
}

RequestHandler::Response RequestHandler::Download(const RequestForm& form) {
    RequireLogin(form);
    // Path= names a directory of the original server; files are found by
    // kind and id only.
    const auto kind = ParseNumber(form.GetOr("CatalogID"), 0, 99);
    const auto id = ParseNumber(form.GetOr("FileID"), 0, std::numeric_limits<int32_t>::max());
    if (!kind || !id || (*kind != 10 && *kind != 20 && *kind != 30) || (*kind == 10 && *id != 1))
        throw Refusal(kRefused, "参数错误");
    Response response;
    const auto fileKind = static_cast<FileKind>(*kind);
    response.filePath = store_.FilePath(fileKind, *id);
    if (!response.filePath) {
        if (fileKind != FileKind::Catalog)
            throw Refusal(kRefused, "文件不存在");
        // No catalog yet: the compressed empty catalog.
        response.body = std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    }
    return response;
}

RequestHandler::Response RequestHandler::DownloadClient(const RequestForm& form) {
    const auto id = ParseNumber(form.GetOr("FileID"), 1, std::numeric_limits<int64_t>::max());
    Response response;
    if (id)
        response.filePath = store_.FilePath(FileKind::Release, *id);
    if (!response.filePath)
        throw Refusal(kRefused, "没有这个版本的程序");
    return response;
}

std::string RequestHandler::Upload(const RequestForm& form) {
    const Caller caller = RequireLogin(form);
    const auto kind = ParseNumber(form.GetOr("CatalogID"), 0, 99);
    const auto id = ParseNumber(form.GetOr("FileID"), 0, std::numeric_limits<int32_t>::max());
    if (!kind || !id || !form.File())
        throw Refusal(kRefused, "参数错误");
    const std::string_view compressed = *form.File();
    const bool tree = *kind == 10 || *kind == 20;
    if (!tree && *kind != 30)
        throw Refusal(kRefused, "参数错误");
    if (*kind == 10 && *id != 1)
        throw Refusal(kRefused, "参数错误");
    if (*kind != 10 && !MayEdit(caller, *id))
        throw Refusal(kNoRight, "你没有修改这个课文的权限");
    UploadPlace place(uploadsChecking_, settings_.parallelUploads);
    const auto inflated = BoundedInflater::Inflate(compressed, tree ? settings_.maxTreeBytes
                                                                    : settings_.maxAudioBytes);
    if (inflated.result == BoundedInflater::Result::TooLarge)
        throw Refusal(kRefused, "上传的文件太大");
    if (inflated.result != BoundedInflater::Result::Ok)
        throw Refusal(kRefused, "上传的文件已损坏");
    if (*kind == 10)
        return UploadCatalog(caller, compressed, inflated.consumed, inflated.data);
    const bool valid = *kind == 20 ? LessonFileCheck::IsCompleteInfo(inflated.data)
                                   : LessonFileCheck::IsPlayableAudio(inflated.data);
    if (!valid)
        throw Refusal(kRefused, *kind == 20 ? "复读信息文件格式错误" : "音频文件无法播放");
    store_.PutFile(static_cast<FileKind>(*kind), *id,
                   std::string(compressed.substr(0, inflated.consumed)));
    return Ok();
}

std::string RequestHandler::UploadCatalog(const Caller& caller, std::string_view compressed,
                                          size_t consumed, const std::string& data) {
    // Two uploads at once would each be checked against the same old catalog.
    std::lock_guard lock(catalogMutex_);
    std::string stored;
    if (const auto file = store_.ReadFile(FileKind::Catalog, 1)) {
        const auto old = BoundedInflater::Inflate(*file, settings_.maxTreeBytes);
        if (old.result != BoundedInflater::Result::Ok)
            throw std::runtime_error("stored catalog damaged");
        stored = old.data;
    }
    const auto verdict =
        CatalogRules::Check(stored, data, caller.user.Admin, [&](int32_t lessonId) {
            const auto lesson = store_.FindLesson(lessonId);
            return lesson && lesson->OwnerId == caller.user.Id;
        });
    switch (verdict) {
    case CatalogRules::Verdict::Accepted:
        break;
    case CatalogRules::Verdict::Malformed:
        throw Refusal(kRefused, "目录文件格式错误");
    case CatalogRules::Verdict::ChangesEntries:
        throw Refusal(kNoRight, "只能添加目录项，不能修改或删除已有的目录项");
    case CatalogRules::Verdict::ForeignLesson:
        throw Refusal(kNoRight, "目录中含有不属于你的课文");
    }
    store_.PutFile(FileKind::Catalog, 1, std::string(compressed.substr(0, consumed)));
    return Ok();
}

} // namespace vorel
