#pragma once

#include "net/TransferWindowFactory.h"

namespace vorel {

// Opens an HTTPForm for each transfer: shown at once and drawn before the
// request starts.
class HTTPFormFactory : public TransferWindowFactory {
public:
    std::unique_ptr<TransferProgress> Open(std::string_view task) override;
};

} // namespace vorel
