#pragma once

#include "foundation/Exception.h"

namespace vorel {

// The server wants the password given again on this login before it does
// what was asked (setting the password questions); the message is its word.
class EPasswordAgain : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
