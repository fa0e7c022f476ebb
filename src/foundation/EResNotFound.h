/*
 * An Exception subtype that takes its message as Exception does, so handlers can catch it apart
 * from others.
 */
#pragma once

#include "foundation/Exception.h"

namespace vorel {

class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
