#pragma once

#include "foundation/StreamClass.h"
#include "net/HttpClientClass.h"
#include "net/Protocol.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

class ArticleListClass;
class BusyIndicator;
class ForumListClass;
class NetStreamClass;
class StreamClass;
class TransferWindowFactory;
class ZLibClass;

// The client of the server script: one operation per server action. Texts
// are local 8-bit text. Failures are exceptions carrying the server's word or
// a fixed message. One request at a time: an operation called while another
// one runs (for example from an event handled during a transfer) is refused.
class NetClass {
public:
    static constexpr std::string_view kScript = "QuorinV7.php";
    // The server root of the build, for example "http://host/".
    static std::string DefaultServerRoot();

    explicit NetClass(ZLibClass& compressor, std::string serverRoot = DefaultServerRoot());
    // The program creates its client before the compressor that transfers
    // use; SetCompressor joins them once both exist.
    explicit NetClass(std::string serverRoot = DefaultServerRoot());
    NetClass(const NetClass&) = delete;
    NetClass& operator=(const NetClass&) = delete;
    ~NetClass();

    // The transfer operations show their progress through windows from this
    // factory (not owned; null shows nothing).
    void SetTransferWindows(TransferWindowFactory* factory) { windows_ = factory; }
    void SetCompressor(ZLibClass* compressor) { compressor_ = compressor; }
    HttpClientClass& HttpClient() { return http_; }
    // Largest reply or downloaded file (decompressed) of each kind; larger
    // ones fail with a clear message instead of filling memory.
    struct TransferLimits {
        int64_t StatusReply = StreamClass::kMaxSize; // replies of the status actions
        int64_t Catalog = StreamClass::kMaxSize;     // catalog and repeat information
        int64_t Audio = StreamClass::kMaxSize;       // lesson audio (catalog id 30)
        int64_t Package = StreamClass::kMaxSize;     // program updates
        // What the program allows itself.
        static TransferLimits Program();
    };
    void SetTransferLimits(const TransferLimits& limits) { limits_ = limits; }
    const TransferLimits& Limits() const { return limits_; }
    // Every kind at once.
    void SetTransferLimit(int64_t bytes);
    // Every status action (all but the three transfers) ends after this
    // long: it holds the window without a way to cancel it.
    static constexpr std::chrono::milliseconds kStatusDeadline{60'000};
    void SetStatusDeadline(std::chrono::milliseconds deadline) { statusDeadline_ = deadline; }
    // Told when a status action starts and ends (a busy cursor); not owned,
    // null tells no one.
    void SetBusyIndicator(BusyIndicator* indicator) { busyIndicator_ = indicator; }

    const std::string& BaseURL() const { return baseURL_; }
    const std::string& AccessID() const { return accessID_; }
    const std::string& UserName() const { return userName_; }
    const std::vector<std::string>& Params() const { return params_; }
    bool IsLoggedIn() const { return !accessID_.empty(); }
    bool IsBusy() const { return busy_; }

    void Authenticate(std::string_view name, std::string_view password);
    // Log out: later requests go without an access number and no user name.
    void ForgetLogin() {
        accessID_.clear();
        userName_.clear();
    }
    void RegisterUser(std::string_view name, std::string_view password);
    void ChangePassword(std::string_view oldPassword, std::string_view newPassword);
    // Raises EPasswordAgain when the server wants a fresh password login first.
    void SetPasswordQuestions(std::string_view q1, std::string_view a1, std::string_view q2,
                              std::string_view a2, std::string_view q3, std::string_view a3);
    void RecoverPassword(std::string_view q1, std::string_view a1, std::string_view q2,
                         std::string_view a2, std::string_view q3, std::string_view a3,
                         std::string_view name, std::string_view newPassword);
    // version is sent and replaced by the server's number; true when a
    // number and a label both came back.
    bool CheckVersion(std::string& version, std::string& label);
    // The new entry's identifier, -1 when the server sent none.
    int32_t AddCatalog(std::string_view infoName, std::string_view audioName);
    bool CheckRights(std::string_view fileID);
    // index -1 asks for the latest bulletin; otherwise the one before
    // (previous) or after it.
    bool GetBulletin(int32_t& index, std::string& text, bool previous);
    void GetTopics(int32_t start, ForumListClass& list);
    void GetReplies(int32_t start, std::string_view threadID, ArticleListClass& list);
    void PostTopic(int32_t status, std::string_view title, std::string_view content);
    void PostReply(std::string_view threadID, std::string_view content);

    // Decompress the downloaded file into destination from its position;
    // destination's position is 0 afterwards.
    void DownloadByID(std::string_view task, std::string_view catalogID, std::string_view fileID,
                      std::string_view path, StreamClass& destination);
    void DownloadNewClient(std::string_view task, std::string_view fileID, std::string_view path,
                           StreamClass& destination);
    // Sends the whole of source, compressed.
    void Upload(std::string_view task, std::string_view catalogID, std::string_view fileID,
                std::string_view path, StreamClass& source);

    // Posts Params form-encoded to BaseURL + script; the reply lands in reply
    // at position 0.
    void Execute(std::string_view script, NetStreamClass& reply);

private:
    class BusyGuard;

    void BeginAction(protocol::Action action, bool withAccessID);
    void AddParam(std::string_view name, std::string_view value);
    // The three questions, then the three answers.
    void AddQuestions(std::string_view q1, std::string_view a1, std::string_view q2,
                      std::string_view a2, std::string_view q3, std::string_view a3);
    void Login(protocol::Action action, std::string_view name, std::string_view password);
    void RunStatusAction(NetStreamClass& reply);
    void RequireLogin() const;
    void Download(std::string_view task, int64_t limit, StreamClass& destination);
    void Post(std::string_view url, std::string_view contentType, StreamClass& body,
              NetStreamClass& reply, TransferProgress* progress, int64_t replyLimit,
              std::chrono::milliseconds deadline = std::chrono::milliseconds::zero());

    ZLibClass& Compressor() const;

    ZLibClass* compressor_ = nullptr;
    std::string baseURL_;
    std::vector<std::string> params_;
    HttpClientClass http_;
    std::string accessID_;
    std::string userName_;
    TransferWindowFactory* windows_ = nullptr;
    TransferLimits limits_;
    BusyIndicator* busyIndicator_ = nullptr;
    std::chrono::milliseconds statusDeadline_ = kStatusDeadline;
    bool busy_ = false;
};

} // namespace vorel
