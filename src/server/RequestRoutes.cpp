/*
 * Builds the fixed dispatch table that RequestHandler looks actions up in. Each row pairs a
 * protocol action with whether it needs a log-in, whose hash budget it spends (for a named
 * account, the form field naming it), and a captureless lambda that passes the call's form,
 * caller, address or action to the matching member. Most members return text, which Body wraps
 * into a Response; the two download rows return their Response as it is, so that it can carry a
 * stored file. The table is built at compile time and handed out as a span over static storage.
 */
#include "server/RequestHandler.h"

#include <array>
#include <span>

namespace vorel {

namespace {

using protocol::Action;
using Response = RequestHandler::Response;
namespace field = protocol::field;

// The reply of an action that answers with a body.
Response Body(std::string body) {
    // Only the body is set; action, file and fault stay empty, so the reply is this text alone.
    Response response;
    response.body = std::move(body);
    return response;
}

} // namespace

// One row per action: whether it needs a log-in, whose hash budget it spends
// (it then runs on the hashing pool), and its handler. A row leaves out what
// its action does not need.
std::span<const RequestHandler::Route> RequestHandler::Routes() {
    // Designated initializers must name Route's fields in declaration order (action, needsLogin,
    // hashes, accountField, handle). A row may skip any of them, and a skipped field keeps its
    // default: no log-in, no hashing, no account field. The lambdas capture nothing, so each
    // converts to the plain function pointer that handle holds.
    static constexpr auto kRoutes = std::to_array<Route>({
        {.action = Action::Authenticate,
         .hashes = Hashes::ForNamedAccount,
         .accountField = field::kUserName,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Authenticate(c.form, c.request.address)); }},
        {.action = Action::RegisterUser,
         .hashes = Hashes::ForNamedAccount,
         .accountField = field::kUserName,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Register(c.form, c.request.address)); }},
        {.action = Action::ChangePassword,
         .needsLogin = true,
         .hashes = Hashes::ForCaller,
         .handle =
             [](RequestHandler& h, const Call& c) {
                 // The two ForCaller rows also need a log-in, because their hashes are charged to
                 // the logged-in caller's account and not to an account named in the form.
                 return Body(h.ChangePassword(c.caller, c.form, c.request.address));
             }},
        {.action = Action::SetPasswordQuestions,
         .needsLogin = true,
         .hashes = Hashes::ForCaller,
         .handle =
             [](RequestHandler& h, const Call& c) {
                 return Body(h.SetQuestions(c.caller, c.form, c.request.address));
             }},
        {.action = Action::RecoverPassword,
         .hashes = Hashes::ForNamedAccount,
         .accountField = field::kRecoverName,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Recover(c.form, c.request.address)); }},
        {.action = Action::CheckVersion,
         .handle = [](RequestHandler& h, const Call& c) { return Body(h.CheckVersion(c.form)); }},
        {.action = Action::AddCatalog,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.AddCatalog(c.caller, c.form)); }},
        {.action = Action::CheckRights,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.CheckRights(c.caller, c.form)); }},
        {.action = Action::LastBulletin,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Bulletin(c.action, c.form)); }},
        {.action = Action::PreviousBulletin,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Bulletin(c.action, c.form)); }},
        {.action = Action::NextBulletin,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Bulletin(c.action, c.form)); }},
        {.action = Action::ForumTopics,
         .needsLogin = true,
         .handle = [](RequestHandler& h, const Call& c) { return Body(h.Topics(c.form)); }},
        {.action = Action::ForumArticles,
         .needsLogin = true,
         .handle = [](RequestHandler& h, const Call& c) { return Body(h.Articles(c.form)); }},
        {.action = Action::PostTopic,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.PostTopic(c.caller, c.form)); }},
        {.action = Action::PostReply,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.PostReply(c.caller, c.form)); }},
        {.action = Action::DownloadById,
         .needsLogin = true,
         .handle = [](RequestHandler& h, const Call& c) { return h.Download(c.form); }},
        {.action = Action::DownloadNewClient,
         .handle = [](RequestHandler& h, const Call& c) { return h.DownloadClient(c.form); }},
        {.action = Action::Upload,
         .needsLogin = true,
         .handle = [](RequestHandler& h,
                      const Call& c) { return Body(h.Upload(c.caller, c.form)); }},
    });
    // Only the counts are compared: a row left out for one action and doubled for another would
    // still compile, so each new action needs its own row here.
    static_assert(kRoutes.size() == protocol::kActions.size(), "one route for each action");
    // The array is static, so the span stays valid for the life of the program.
    return kRoutes;
}

} // namespace vorel
