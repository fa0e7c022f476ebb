#pragma once

#include "server/Credentials.h"
#include "server/LoginThrottle.h"
#include "server/ServerClock.h"
#include "server/ServerStore.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

class RequestForm;

// Answers one request of the script: decodes the body, checks the access
// number and rights, runs the action on the store and writes the reply in
// the client's grammar. Refusals are replies with a non-zero code and a
// word; nothing a request sends can crash the handler or change stored data
// when it is refused. Safe to call from many threads at once.
class RequestHandler {
public:
    struct Settings {
        int64_t sessionIdleMs = 2 * 60 * 60 * 1000;
        LoginThrottle::Settings nameThrottle{};
        LoginThrottle::Settings addressThrottle{20, 1000, 15 * 60 * 1000, 60 * 60 * 1000};
        // New accounts per address: a class behind one school address
        // registers freely, a script creating thousands is slowed.
        LoginThrottle::Settings registrationThrottle{50, 60 * 1000, 60 * 60 * 1000, 60 * 60 * 1000};
        size_t maxTreeBytes = 16u << 20;   // a catalog or repeat-information file
        size_t maxAudioBytes = 256u << 20; // an MP3 file
        size_t maxTextBytes = 64u << 10;   // a forum post or bulletin
        int64_t maxPageSize = 100;         // topics or replies per request
        // Uploads inflated and checked at once (each may hold its file twice).
        int parallelUploads = 2;
    };

    struct Request {
        std::string address;
        std::string contentType;
        std::string_view body;
    };

    struct Response {
        std::string action;                  // for the log; never a secret
        std::string body;                    // the reply, unless filePath is set
        std::optional<std::string> filePath; // a stored file sent as it is
        std::string fault;                   // for the log: what went wrong inside
    };

    RequestHandler(ServerStore& store, Credentials& credentials, ServerClock& clock,
                   Settings settings);

    Response Handle(const Request& request);

    // Limits the administration uses as well.
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kMaxPasswordBytes = 1024;

    // Whether name is acceptable as a user name.
    static bool ValidName(std::string_view name);
    // Whether the action hashes a password or answer (memory-hard, slow):
    // such requests run on the server's hashing pool.
    static bool HashesPasswords(std::string_view action);

private:
    struct Caller {
        ServerStore::User user;
    };

    Response Dispatch(const std::string& action, const RequestForm& form, const Request& request);
    Caller RequireLogin(const RequestForm& form);

    std::string Authenticate(const RequestForm& form, const std::string& address);
    std::string Register(const RequestForm& form, const std::string& address);
    std::string ChangePassword(const RequestForm& form, const std::string& address);
    std::string SetQuestions(const RequestForm& form);
    std::string Recover(const RequestForm& form, const std::string& address);
    std::string CheckVersion(const RequestForm& form);
    std::string AddCatalog(const RequestForm& form);
    std::string CheckRights(const RequestForm& form);
    std::string Bulletin(const std::string& action, const RequestForm& form);
    std::string Topics(const RequestForm& form);
    std::string Articles(const RequestForm& form);
    std::string PostTopic(const RequestForm& form);
    std::string PostReply(const RequestForm& form);
    Response Download(const RequestForm& form);
    Response DownloadClient(const RequestForm& form);
    std::string Upload(const RequestForm& form);

    std::string NewSession(int64_t userId);
    void CheckThrottle(const std::string& name, const std::string& address);
    void NoteFailure(const std::string& name, const std::string& address);
    bool MayEdit(const Caller& caller, int64_t lessonId);
    std::string UploadCatalog(const Caller& caller, std::string_view compressed, size_t consumed,
                              const std::string& data);

    ServerStore& store_;
    Credentials& credentials_;
    ServerClock& clock_;
    Settings settings_;
    LoginThrottle names_;
    LoginThrottle addresses_;
    LoginThrottle registrations_;
    std::mutex catalogMutex_;
    std::atomic<int> uploadsChecking_{0};
};

} // namespace vorel
