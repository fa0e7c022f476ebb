#pragma once

#include <string_view>

namespace vorel {

// The four boxes every window uses. Texts are local 8-bit text. The shell
// installs the real implementation; tests install a recorder.
class MessageHelpers {
public:
    virtual ~MessageHelpers() = default;
    virtual void ShowMessage(std::string_view text) = 0;
    virtual void ShowError(std::string_view text) = 0;
    virtual void ShowInfo(std::string_view text) = 0;
    virtual bool Confirm(std::string_view text) = 0;

    // Installs the program-wide implementation (not owned); returns the old one.
    static MessageHelpers* Install(MessageHelpers* helpers);
    static MessageHelpers* Installed();
};

// A null text shows as an empty text. Without an installed implementation the
// boxes show nothing and Confirm answers false.
void ShowMessage(std::string_view text);
void ShowError(std::string_view text);
void ShowInfo(std::string_view text);
bool Confirm(std::string_view text);
void ShowMessage(const char* text);
void ShowError(const char* text);
void ShowInfo(const char* text);
bool Confirm(const char* text);

} // namespace vorel
