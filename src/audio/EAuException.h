#pragma once

#include "foundation/Exception.h"

namespace vorel {

// Failure of the audio engine; carries only its message.
class EAuException : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
