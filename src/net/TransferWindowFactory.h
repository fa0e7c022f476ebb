#pragma once

#include "net/TransferProgress.h"

#include <memory>
#include <string_view>

namespace vorel {

// Opens the progress window of one transfer. The window is shown and drawn
// before Open returns and closes when the returned object is destroyed.
class TransferWindowFactory {
public:
    virtual ~TransferWindowFactory() = default;
    // task: local text naming the transfer.
    virtual std::unique_ptr<TransferProgress> Open(std::string_view task) = 0;
};

} // namespace vorel
