/*
 * Carries out the account actions for RequestHandler: log-in, registration, password change,
 * setting recovery questions and recovery. Each action refuses by throwing Refusal. Before any
 * password or answer is hashed, the action spends one unit through SpendHash, from a per-account
 * hash budget and from the per-address budget; AdmitHashing tests those same budgets up front
 * without spending them. Failed guesses are recorded in the name and address throttles, which
 * CheckThrottle reads first, and a success clears the name's record. A successful log-in or
 * registration ends in NewSession, which stores only the hash of a fresh access number and returns
 * the number itself.
 */
#include "server/RequestHandler.h"

#include "server/Refusal.h"
#include "server/ReplyWriter.h"
#include "server/UserNames.h"

// The account actions: log-in, registration, password and questions,
// recovery. Each spends a hash of its budgets just before it hashes.
namespace vorel {

namespace {

namespace field = protocol::field;
using protocol::code::kPasswordAgain;
using protocol::code::kRefused;

// The refusal text given when UserNames::AllowedForNew rejects a name at registration; every way a
// name can fail gets the same words.
constexpr std::string_view kNameRulesWord =
    "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符";
// In this file, every refusal from a throttle or a hash budget uses this one text, so the reply
// does not show which limit was reached.
constexpr std::string_view kTooManyWord = "尝试次数过多，请稍后再试";

// The reply body of a success that carries no data.
std::string Ok() {
    return "0";
}

} // namespace

// Looks ahead at whether an action's hash budgets would let it run, before the action itself runs.
// It returns nothing when the form did not parse, the action is unknown, or its route hashes
// nothing. Otherwise it returns a turn that names the budget account and fills in refusal when a
// limit or the login check says no. Allows only tests the budgets; the actual spending happens
// later, through SpendHash inside the action.
std::optional<RequestHandler::HashingTurn> RequestHandler::AdmitHashing(const Request& request) {
    if (request.parsed != RequestForm::Result::Ok)
        return std::nullopt;
    const std::string action = request.form.GetOr(field::kActionName);
    const Route* route = RouteOf(action);
    if (route == nullptr || route->hashes == Hashes::Nothing)
        return std::nullopt;
    HashingTurn turn;
    // Guarded turns any exception it catches into a response with a body, including the Refusal
    // that RequireLogin throws for a missing or expired session. The lambda's own empty Response
    // comes back with an empty body, and that empty body is what marks a turn that was not
    // refused.
    Response answer = Guarded(action, [&] {
        const bool caller = route->hashes == Hashes::ForCaller;
        // Actions that hash for the signed-in caller are counted per user id against
        // changeHashes_. All others are counted per name key against nameHashes_.
        turn.account = caller ? CallerAccount(RequireLogin(request.form))
                              : NameAccount(request.form.GetOr(route->accountField));
        const int64_t now = clock_.NowMs();
        // Both the account's budget and the address's budget must allow the hash.
        if (!(caller ? changeHashes_ : nameHashes_).Allows(turn.account, now) ||
            !addressHashes_.Allows(request.address, now))
            throw Refusal(kRefused, kTooManyWord);
        return Response{};
    });
    if (!answer.body.empty())
        turn.refusal = std::move(answer);
    return turn;
}

// Look-alike names are one account.
std::string RequestHandler::NameAccount(std::string_view name) {
    return "name:" + UserNames::Key(name);
}

std::string RequestHandler::CallerAccount(const Caller& caller) {
    // Keys the caller by user id; for example, user 42 becomes "user:42". The budget therefore
    // follows the account, not the name it was reached by.
    return "user:" + std::to_string(caller.user.Id);
}

// Takes one unit from the account's budget, then one from the address's. If the address has none
// left, the account's unit is given back, so a refusal caused by the address does not drain the
// account. Must be called before the hash is computed. It either throws or leaves both units
// taken.
void RequestHandler::SpendHash(HashBudget& budget, const std::string& account,
                               const std::string& address) {
    const int64_t now = clock_.NowMs();
    if (!budget.Take(account, now))
        throw Refusal(kRefused, kTooManyWord);
    if (!addressHashes_.Take(address, now)) {
        budget.GiveBack(account, now);
        throw Refusal(kRefused, kTooManyWord);
    }
}

// The store keeps only AccessHash of the new access number. The plain number appears only in the
// reply, as its single word.
std::string RequestHandler::NewSession(int64_t userId) {
    const std::string access = Credentials::NewAccessNumber();
    store_.AddSession(Credentials::AccessHash(access), userId, clock_.NowMs());
    ReplyWriter reply;
    reply.Word(access);
    return reply.Body();
}

// Refuses while either the name or the address is still waiting after earlier failures. It
// computes no hash, so callers run it before SpendHash.
void RequestHandler::CheckThrottle(const std::string& name, const std::string& address) {
    const int64_t now = clock_.NowMs();
    if (names_.WaitFor(name, now) > 0 || addresses_.WaitFor(address, now) > 0)
        throw Refusal(kRefused, kTooManyWord);
}

// Counts one failed guess against both the name and the address; CheckThrottle reads these records
// back.
void RequestHandler::NoteFailure(const std::string& name, const std::string& address) {
    const int64_t now = clock_.NowMs();
    names_.Failed(name, now);
    addresses_.Failed(address, now);
}

std::string RequestHandler::Authenticate(const RequestForm& form, const std::string& address) {
    const std::string name = form.GetOr(field::kUserName);
    const std::string password = form.GetOr(field::kPassword);
    // A name that cannot exist is refused with the same text as a wrong password, before any
    // throttle record is made or any hash is spent.
    if (!ValidName(name) || password.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "用户名或密码错误");
    CheckThrottle(name, address);
    SpendHash(nameHashes_, NameAccount(name), address);
    // Verify comes first in the && below and is given DummyHash when the user is missing, so the
    // hash is never skipped; user.has_value() then makes the result false for an unknown name.
    const auto user = store_.FindUser(name);
    // A missing user costs the same time as a wrong password.
    const bool good =
        credentials_.Verify(user ? user->PasswordHash : credentials_.DummyHash(), password) &&
        user.has_value();
    if (!good) {
        NoteFailure(name, address);
        throw Refusal(kRefused, "用户名或密码错误");
    }
    // Only the name's failure record is cleared on success; the address keeps its count.
    names_.Succeeded(name);
    return NewSession(user->Id);
}

// Checks run from cheapest to costliest: name rules, password length, the address's registration
// wait, and an existing user. Only after all of them pass is a hash spent and the user created,
// without admin rights.
std::string RequestHandler::Register(const RequestForm& form, const std::string& address) {
    const std::string name = form.GetOr(field::kUserName);
    const std::string password = form.GetOr(field::kPassword);
    if (!UserNames::AllowedForNew(name))
        throw Refusal(kRefused, kNameRulesWord);
    if (password.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "密码太长");
    if (registrations_.WaitFor(address, clock_.NowMs()) > 0)
        throw Refusal(kRefused, "注册过于频繁，请稍后再试");
    if (store_.FindUser(name))
        throw Refusal(kRefused, "该用户名已被注册");
    SpendHash(nameHashes_, NameAccount(name), address);
    const auto id = store_.CreateUser(name, credentials_.Hash(password), false);
    if (!id)
        throw Refusal(kRefused, "该用户名已被注册");
    // Each successful registration is entered in the address's registration throttle through
    // Failed. The WaitFor check above may then make that address's next registration wait.
    registrations_.Failed(address, clock_.NowMs());
    return NewSession(*id);
}

// Requires the old password even from a signed-in caller. The throttle is keyed by the user's
// name, the same key log-in uses, so wrong old passwords and wrong log-in passwords add to one
// record. The hash budget, by contrast, is keyed by user id.
std::string RequestHandler::ChangePassword(const Caller& caller, const RequestForm& form,
                                           const std::string& address) {
    const std::string old = form.GetOr(field::kOldPassword);
    const std::string fresh = form.GetOr(field::kNewPassword);
    if (fresh.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "密码太长");
    CheckThrottle(caller.user.Name, address);
    SpendHash(changeHashes_, CallerAccount(caller), address);
    if (!credentials_.Verify(caller.user.PasswordHash, old)) {
        NoteFailure(caller.user.Name, address);
        throw Refusal(kRefused, "旧密码不正确");
    }
    store_.SetPassword(caller.user.Id, credentials_.Hash(fresh));
    // Other logins of the account end; this one goes on.
    store_.DropUserSessions(caller.user.Id);
    // The caller's own access number is stored again under its hash, stamped with the current
    // time, because DropUserSessions removed it along with the others.
    store_.AddSession(Credentials::AccessHash(form.GetOr(field::kAccessId)), caller.user.Id,
                      clock_.NowMs());
    return Ok();
}

// Stores up to three recovery questions with hashed answers.
std::string RequestHandler::SetQuestions(const Caller& caller, const RequestForm& form,
                                         const std::string& address) {
    // Whoever holds a stolen access number must not make the account his
    // own through new questions: that needs the password, given lately.
    const auto proven =
        store_.SessionProvenMs(Credentials::AccessHash(form.GetOr(field::kAccessId)));
    // Example: with questionsLoginMs at 600000, a session whose proof was recorded at time t can
    // set questions only until t + 600000 ms. A session with no recorded proof is always sent to
    // log in again.
    if (!proven || clock_.NowMs() - *proven > settings_.questionsLoginMs)
        throw Refusal(kPasswordAgain, "为了账号安全，请先输入密码重新登录，再设置密码问题");
    // One unit is spent from the budget, although up to three answers are hashed below.
    SpendHash(changeHashes_, CallerAccount(caller), address);
    std::array<std::string, 3> questions;
    std::array<std::string, 3> hashes;
    for (size_t i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string question = form.GetOr(std::string(field::kQuestionPrefix) + n);
        // Answers are normalised before hashing, just as Recover normalises them before verifying,
        // so both sides compare the same form.
        const std::string answer =
            Credentials::NormalizeAnswer(form.GetOr(std::string(field::kAnswerPrefix) + n));
        // Lengths are checked in every place, even where the answer is empty. One item that is too
        // long refuses the whole request before anything is stored.
        if (question.size() > 250 || answer.size() > kMaxPasswordBytes)
            throw Refusal(kRefused, "密码问题或回答太长");
        if (answer.empty())
            continue;
        questions[i] = question;
        hashes[i] = credentials_.Hash(answer);
    }
    if (hashes[0].empty() && hashes[1].empty() && hashes[2].empty())
        throw Refusal(kRefused, "你应当至少填写一个密码问题");
    // All three places are passed on; a place whose answer was empty goes with an empty question
    // and an empty hash.
    store_.SetQuestions(caller.user.Id, questions, hashes);
    return Ok();
}

// Sets a new password for the named user when every place that has an answer hash is answered
// correctly under the exact stored question text. Places with no hash are ignored, and a user with
// none set cannot recover. Success ends all of the user's sessions and creates none, so the user
// must then log in.
std::string RequestHandler::Recover(const RequestForm& form, const std::string& address) {
    const std::string name = form.GetOr(field::kRecoverName);
    const std::string fresh = form.GetOr(field::kRecoverPassword);
    if (!ValidName(name) || fresh.size() > kMaxPasswordBytes)
        throw Refusal(kRefused, "密码问题回答错误");
    CheckThrottle(name, address);
    SpendHash(nameHashes_, NameAccount(name), address);
    const auto user = store_.FindUser(name);
    // Each of the three places costs one verification whether the user, the
    // question or its text is there or not, so the time tells nothing.
    bool right = user.has_value();
    bool anySet = false;
    for (size_t i = 0; i < 3; ++i) {
        const bool set = user && !user->AnswerHashes[i].empty();
        const std::string n = std::to_string(i + 1);
        const bool answered = credentials_.Verify(
            set ? user->AnswerHashes[i] : credentials_.DummyHash(),
            Credentials::NormalizeAnswer(form.GetOr(std::string(field::kAnswerPrefix) + n)));
        // Example: with hashes only in places 1 and 3, place 2 still runs one Verify against
        // DummyHash and is then skipped, while right needs both place 1 and place 3 to match.
        if (!set)
            continue;
        anySet = true;
        // The client must send back the stored question text byte for byte, besides the right
        // answer.
        right = right && answered &&
                form.GetOr(std::string(field::kQuestionPrefix) + n) == user->Questions[i];
    }
    // For a missing user, right starts false and anySet stays false, so the refusal is taken and
    // user is never dereferenced below.
    if (!right || !anySet) {
        NoteFailure(name, address);
        throw Refusal(kRefused, "密码问题回答错误");
    }
    names_.Succeeded(name);
    store_.SetPassword(user->Id, credentials_.Hash(fresh));
    // Every session of the account ends, so anyone holding an older access number is signed out.
    store_.DropUserSessions(user->Id);
    return Ok();
}

} // namespace vorel
