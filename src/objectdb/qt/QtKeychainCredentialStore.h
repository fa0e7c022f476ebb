#pragma once

#include "objectdb/CredentialStore.h"

#include <optional>

namespace vorel {

// Remembered passwords in the system keyring (Secret Service, KWallet,
// Windows Credential Manager, macOS Keychain) under the service "Vorel".
// Every keyring failure counts as "no store".
class QtKeychainCredentialStore : public CredentialStore {
public:
    static constexpr const char* kService = "Vorel";

    bool Available() override;
    bool Store(std::string_view userName, std::string_view password) override;
    std::optional<std::string> Load(std::string_view userName) override;
    bool Remove(std::string_view userName) override;

private:
    std::optional<bool> available_;
};

} // namespace vorel
