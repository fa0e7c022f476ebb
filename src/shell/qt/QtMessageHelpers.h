#pragma once

#include "foundation/MessageHelpers.h"

namespace vorel {

// The four boxes shown with Qt; texts are shown as plain text, never markup.
class QtMessageHelpers : public MessageHelpers {
public:
    void ShowMessage(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowInfo(std::string_view text) override;
    bool Confirm(std::string_view text) override;
};

} // namespace vorel
