#include "server/RequestHandler.h"

namespace vorel {

namespace {

using protocol::Action;
using Response = RequestHandler::Response;

// The reply of an action that answers with a body.
Response Body(std::string body) {
    Response response;
    response.body = std::move(body);
    return response;
}

} // namespace

// One row per action: whether it needs a log-in, whether it hashes a
// password (it then runs on the hashing pool), and its handler.
const std::array<RequestHandler::Route, protocol::kActions.size()> RequestHandler::kRoutes = {{
    {Action::Authenticate, false, true,
     [](RequestHandler& h, const Call& c) {
         return Body(h.Authenticate(c.form, c.request.address));
     }},
    {Action::RegisterUser, false, true,
     [](RequestHandler& h, const Call& c) { return Body(h.Register(c.form, c.request.address)); }},
    {Action::ChangePassword, true, true,
     [](RequestHandler& h, const Call& c) {
         return Body(h.ChangePassword(c.caller, c.form, c.request.address));
     }},
    {Action::SetPasswordQuestions, true, true,
     [](RequestHandler& h, const Call& c) { return Body(h.SetQuestions(c.caller, c.form)); }},
    {Action::RecoverPassword, false, true,
     [](RequestHandler& h, const Call& c) { return Body(h.Recover(c.form, c.request.address)); }},
    {Action::CheckVersion, false, false,
     [](RequestHandler& h, const Call& c) { return Body(h.CheckVersion(c.form)); }},
    {Action::AddCatalog, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.AddCatalog(c.caller, c.form)); }},
    {Action::CheckRights, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.CheckRights(c.caller, c.form)); }},
    {Action::LastBulletin, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.Bulletin(c.action, c.form)); }},
    {Action::PreviousBulletin, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.Bulletin(c.action, c.form)); }},
    {Action::NextBulletin, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.Bulletin(c.action, c.form)); }},
    {Action::ForumTopics, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.Topics(c.form)); }},
    {Action::ForumArticles, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.Articles(c.form)); }},
    {Action::PostTopic, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.PostTopic(c.caller, c.form)); }},
    {Action::PostReply, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.PostReply(c.caller, c.form)); }},
    {Action::DownloadById, true, false,
     [](RequestHandler& h, const Call& c) { return h.Download(c.form); }},
    {Action::DownloadNewClient, false, false,
     [](RequestHandler& h, const Call& c) { return h.DownloadClient(c.form); }},
    {Action::Upload, true, false,
     [](RequestHandler& h, const Call& c) { return Body(h.Upload(c.caller, c.form)); }},
}};

} // namespace vorel
