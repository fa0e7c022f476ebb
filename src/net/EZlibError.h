/*
 * An Exception subclass that only takes over the base constructors.
 */
#pragma once

#include "foundation/Exception.h"

namespace vorel {

class EZlibError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
