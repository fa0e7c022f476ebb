/*
 * Another Exception subtype that takes its message as Exception does.
 */
#pragma once

#include "foundation/Exception.h"

namespace vorel {

class eStreamError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
