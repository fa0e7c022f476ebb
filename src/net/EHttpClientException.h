#pragma once

#include "foundation/Exception.h"

namespace vorel {

// A request that failed in the HTTP layer: transport, status of 300 or more,
// or a body that could not be sent or kept.
class EHttpClientException : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
