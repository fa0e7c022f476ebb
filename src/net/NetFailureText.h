#pragma once

#include <string>
#include <string_view>

namespace vorel {

class Exception;

// What went wrong in a request, as far as the learner can act on it.
enum class NetFailure { Connect, Resolve, TimeOut, Secure, Status, Other };

// The Chinese sentence a learner reads for a failed request: what happened
// and what to do. The technical text stays in the exception's message.
class NetFailureText {
public:
    // Local text; status is used only for NetFailure::Status.
    static std::string Sentence(NetFailure failure, std::string_view server, long status = 0);
    // "host:port" of an http(s) URL, the port defaulted by the scheme; the
    // URL itself when it cannot be taken apart.
    static std::string ServerOf(std::string_view url);
    // What a message box shows for a failure: a failed request's sentence
    // (its technical text goes to the standard error), else the message.
    static std::string ForLearner(const Exception& failure);
};

} // namespace vorel
