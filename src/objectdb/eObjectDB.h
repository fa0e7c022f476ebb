#pragma once

#include "foundation/Exception.h"

namespace vorel {

// Every failure of the object database: file, pages, rows, record sets and
// connection. Messages are fixed local text.
class eObjectDB : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorel
