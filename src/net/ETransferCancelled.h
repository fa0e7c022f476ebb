#pragma once

#include "net/EHttpClientException.h"

namespace vorel {

// A transfer the user cancelled in its window: nothing of it was kept.
class ETransferCancelled : public EHttpClientException {
public:
    using EHttpClientException::EHttpClientException;
};

} // namespace vorel
