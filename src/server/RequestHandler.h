#pragma once

#include "net/Protocol.h"
#include "server/AccountUploads.h"
#include "server/CatalogRules.h"
#include "server/Credentials.h"
#include "server/HashBudget.h"
#include "server/LoginThrottle.h"
#include "server/RequestForm.h"
#include "server/ServerClock.h"
#include "server/ServerStore.h"
#include "server/SignedInAddresses.h"
#include "server/StoredThrottle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorel {

// Answers one request of the script: takes the decoded form, checks the access
// number and rights, runs the action on the store and writes the reply in
// the client's grammar. Refusals are replies with a non-zero code and a
// word; nothing a request sends can crash the handler or change stored data
// when it is refused. Safe to call from many threads at once.
class RequestHandler {
public:
    struct Settings {
        int64_t sessionIdleMs = 2 * 60 * 60 * 1000;
        // Setting the password questions needs a password login this recent.
        int64_t questionsLoginMs = 10 * 60 * 1000;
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
        // What a plain user's catalog upload may add and how large it may grow.
        CatalogRules::Limits catalogLimits{};
        // Password hashes each may ask for, successes included: an account
        // for its log-ins, registration and recoveries; an account for its
        // password and question changes; an address for all of them (a
        // class behind one school address logs in at once).
        HashBudget::Settings nameHashes{.burst = 20, .perMinute = 10};
        HashBudget::Settings changeHashes{.burst = 3, .perMinute = 3};
        HashBudget::Settings addressHashes{.burst = 200, .perMinute = 120};
    };

    // A request as the HTTP side decoded it, once: the form is only read
    // when it parsed.
    struct Request {
        std::string address;
        const RequestForm& form;
        RequestForm::Result parsed = RequestForm::Result::Ok;
    };

    struct Response {
        std::string action;                            // for the log; never a secret
        std::string body;                              // the reply, unless file is set
        std::shared_ptr<ServerStore::FileSource> file; // a stored file sent as it is
        std::string fault;                             // for the log: what went wrong inside
    };

    RequestHandler(ServerStore& store, Credentials& credentials, ServerClock& clock,
                   Settings settings);

    Response Handle(const Request& request);

    // Limits the administration uses as well.
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kMaxPasswordBytes = 1024;

    // Whether name may be looked up as a user name; new accounts follow the
    // stricter UserNames::AllowedForNew.
    static bool ValidName(std::string_view name);

    // For a request that hashes a password or answer (memory-hard, slow),
    // which runs on the server's hashing pool: the account whose turn it
    // takes there, or the refusal to send at once when the account or the
    // address has no hash left. nullopt for any other request.
    struct HashingTurn {
        std::string account;
        std::optional<Response> refusal;
    };
    std::optional<HashingTurn> AdmitHashing(const Request& request);
    // Whether a learner logged in from address lately: only such addresses
    // may send bodies larger than a form.
    bool SignedInFrom(const std::string& address);

private:
    struct Caller {
        ServerStore::User user;
    };
    // One request on its way to its action; caller is the logged-in user
    // for actions that need a log-in.
    struct Call {
        protocol::Action action;
        const RequestForm& form;
        const Request& request;
        const Caller& caller;
    };
    // Whose hash budget an action spends and whose turn it takes.
    enum class Hashes { Nothing, ForNamedAccount, ForCaller };
    // The dispatch table: a new action is one row (and one function).
    struct Route {
        protocol::Action action;
        bool needsLogin = false;
        Hashes hashes = Hashes::Nothing;
        // For Hashes::ForNamedAccount: the field naming the account.
        std::string_view accountField = {};
        Response (*handle)(RequestHandler& self, const Call& call) = nullptr;
    };
    // In RequestRoutes.cpp; one row for each action of the protocol.
    static std::span<const Route> Routes();
    static const Route* RouteOf(std::string_view action);

    Response Dispatch(const std::string& action, const Request& request);
    // run's answer, or the reply of what it raised.
    Response Guarded(const std::string& action, const std::function<Response()>& run);
    Caller RequireLogin(const RequestForm& form);

    std::string Authenticate(const RequestForm& form, const std::string& address);
    std::string Register(const RequestForm& form, const std::string& address);
    std::string ChangePassword(const Caller& caller, const RequestForm& form,
                               const std::string& address);
    std::string SetQuestions(const Caller& caller, const RequestForm& form,
                             const std::string& address);
    std::string Recover(const RequestForm& form, const std::string& address);
    std::string CheckVersion(const RequestForm& form);
    std::string AddCatalog(const Caller& caller, const RequestForm& form);
    std::string CheckRights(const Caller& caller, const RequestForm& form);
    std::string Bulletin(protocol::Action action, const RequestForm& form);
    std::string Topics(const RequestForm& form);
    std::string Articles(const RequestForm& form);
    std::string PostTopic(const Caller& caller, const RequestForm& form);
    std::string PostReply(const Caller& caller, const RequestForm& form);
    Response Download(const RequestForm& form);
    Response DownloadClient(const RequestForm& form);
    std::string Upload(const Caller& caller, const RequestForm& form);

    std::string NewSession(int64_t userId);
    void CheckThrottle(const std::string& name, const std::string& address);
    void NoteFailure(const std::string& name, const std::string& address);
    static std::string NameAccount(std::string_view name);
    static std::string CallerAccount(const Caller& caller);
    void SpendHash(HashBudget& budget, const std::string& account, const std::string& address);
    bool MayEdit(const Caller& caller, int64_t lessonId);
    std::string UploadCatalog(const Caller& caller, std::string_view compressed, size_t consumed,
                              const std::string& data);

    ServerStore& store_;
    Credentials& credentials_;
    ServerClock& clock_;
    Settings settings_;
    // Kept in the store, so that they hold across server processes.
    StoredThrottle names_;
    StoredThrottle addresses_;
    StoredThrottle registrations_;
    HashBudget nameHashes_;
    HashBudget changeHashes_;
    HashBudget addressHashes_;
    std::atomic<int> uploadsChecking_{0};
    AccountUploads accountUploads_;
    SignedInAddresses signedIn_;
};

} // namespace vorel
