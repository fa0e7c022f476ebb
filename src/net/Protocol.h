#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The words client and server exchange, in one place: a new action is one
// enum value and one row of kActions here, then one route row and its
// handler on the server (and a call of NetClass on the client).
namespace vorel::protocol {

enum class Action {
    Authenticate,
    RegisterUser,
    ChangePassword,
    SetPasswordQuestions,
    RecoverPassword,
    CheckVersion,
    AddCatalog,
    CheckRights,
    LastBulletin,
    PreviousBulletin,
    NextBulletin,
    ForumTopics,
    ForumArticles,
    PostTopic,
    PostReply,
    DownloadById,
    DownloadNewClient,
    Upload,
};

struct ActionRow {
    Action action;
    std::string_view name; // the ActionName field's value
};

inline constexpr auto kActions = std::to_array<ActionRow>({
    {Action::Authenticate, "AUTHENTICATE"},
    {Action::RegisterUser, "REGISTER_USER"},
    {Action::ChangePassword, "CHANGE_PWD"},
    {Action::SetPasswordQuestions, "SET_PWD_QUESTION"},
    {Action::RecoverPassword, "RECOVER_PWD"},
    {Action::CheckVersion, "CHECK_VERSION"},
    {Action::AddCatalog, "ADD_CATALOG"},
    {Action::CheckRights, "CHECK_RIGHTS"},
    {Action::LastBulletin, "GET_LAST_BBS"},
    {Action::PreviousBulletin, "GET_PREV_BBS"},
    {Action::NextBulletin, "GET_NEXT_BBS"},
    {Action::ForumTopics, "GET_FORUM_MSG"},
    {Action::ForumArticles, "GET_FORUM_ARTICLE"},
    {Action::PostTopic, "POST_FORUM"},
    {Action::PostReply, "POST_ARTICLE"},
    {Action::DownloadById, "DOWNLOAD_BY_ID"},
    {Action::DownloadNewClient, "DOWNLOAD_NEW_CLIENT"},
    {Action::Upload, "UPLOAD2"},
});

constexpr std::string_view NameOf(Action action) {
    for (const ActionRow& row : kActions)
        if (row.action == action)
            return row.name;
    return {};
}

constexpr std::optional<Action> ActionNamed(std::string_view name) {
    for (const ActionRow& row : kActions)
        if (row.name == name)
            return row.action;
    return std::nullopt;
}

// Field names of the request form.
namespace field {
inline constexpr std::string_view kAccessId = "AccessID";
inline constexpr std::string_view kActionName = "ActionName";
inline constexpr std::string_view kUserName = "username"; // log-in and registration
inline constexpr std::string_view kPassword = "passwd";
inline constexpr std::string_view kOldPassword = "OldPasswd";
inline constexpr std::string_view kNewPassword = "NewPasswd";
// Quest1..3 and Answer1..3.
inline constexpr std::string_view kQuestionPrefix = "Quest";
inline constexpr std::string_view kAnswerPrefix = "Answer";
inline constexpr std::string_view kRecoverName = "UserName";
inline constexpr std::string_view kRecoverPassword = "NewPwd";
inline constexpr std::string_view kClientVersion = "ClientVersion";
inline constexpr std::string_view kOwnerId = "OwnerID";
inline constexpr std::string_view kInfoName = "InfoName";
inline constexpr std::string_view kAudioName = "AudioName";
inline constexpr std::string_view kCatalogId = "CatalogID"; // the file kind
inline constexpr std::string_view kFileId = "FileID";
inline constexpr std::string_view kPath = "Path";
inline constexpr std::string_view kMessageIndex = "MsgIndex";
inline constexpr std::string_view kMessageStart = "MsgStart";
inline constexpr std::string_view kMessageCount = "MsgCount";
inline constexpr std::string_view kThreadId = "ThreadID";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kTitle = "Title";
inline constexpr std::string_view kContent = "Content";
// The multipart part that carries an uploaded file.
inline constexpr std::string_view kUploadFile = "newfile";
} // namespace field

// Codes of a refused request's reply; the client shows the word.
namespace code {
inline constexpr int kRefused = 1;
inline constexpr int kNoSession = 2;
inline constexpr int kNoRight = 3;
// The action needs a password given on this login lately: the client asks
// for it, logs in again and retries.
inline constexpr int kPasswordAgain = 4;
} // namespace code

// The Status of a new forum topic.
inline constexpr int32_t kNewTopicStatus = 0;

// What CatalogID names in transfers.
enum class FileKind : int { Catalog = 10, Info = 20, Audio = 30 };

constexpr std::string_view KindId(FileKind kind) {
    switch (kind) {
    case FileKind::Catalog:
        return "10";
    case FileKind::Info:
        return "20";
    case FileKind::Audio:
        break;
    }
    return "30";
}

// The catalog is the one file of its kind.
inline constexpr std::string_view kCatalogFileId = "1";
// Paths the client sends with transfers; the server finds files by kind and
// id only.
inline constexpr std::string_view kCatalogPath = "../../db/";
inline constexpr std::string_view kInfoPath = "../../db/V1/";
inline constexpr std::string_view kAudioPath = "../../db/";
inline constexpr std::string_view kClientPath = "../../db/ExeFile/";

} // namespace vorel::protocol
