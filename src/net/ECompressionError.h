/*
 * Derives from EZlibError, reusing its constructors and adding no members, so handlers can catch
 * it separately.
 */
#pragma once

#include "net/EZlibError.h"

namespace vorel {

class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};

} // namespace vorel
