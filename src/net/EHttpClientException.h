#pragma once

#include "foundation/Exception.h"

#include <string>

namespace vorel {

// A request that failed in the HTTP layer: transport, status of 300 or more,
// or a body that could not be sent or kept. The message is the technical
// text; the summary, when there is one, is the sentence for the learner.
class EHttpClientException : public Exception {
public:
    using Exception::Exception;
    EHttpClientException(std::string message, std::string summary)
        : Exception(std::move(message)), summary_(std::move(summary)) {}

    // Local text; the message itself when no summary was given.
    const std::string& Summary() const noexcept { return summary_.empty() ? Message() : summary_; }

private:
    std::string summary_;
};

} // namespace vorel
