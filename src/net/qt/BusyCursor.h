#pragma once

#include "net/BusyIndicator.h"

namespace vorel {

// The wait cursor over the whole application while a status action runs.
class BusyCursor : public BusyIndicator {
public:
    void BeginBusy() override;
    void EndBusy() noexcept override;
};

} // namespace vorel
