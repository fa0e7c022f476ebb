#pragma once

#include "objectdb/CredentialStore.h"

#include <map>

namespace vorel {

// A credential store in memory; it can be switched off to stand for a system
// without a keyring.
class InMemoryCredentialStore : public CredentialStore {
public:
    bool Available() override { return available_; }
    bool Store(std::string_view userName, std::string_view password) override;
    std::optional<std::string> Load(std::string_view userName) override;
    bool Remove(std::string_view userName) override;

    void SetAvailable(bool available) { available_ = available; }
    const std::map<std::string, std::string, std::less<>>& Entries() const { return entries_; }

private:
    bool available_ = true;
    std::map<std::string, std::string, std::less<>> entries_;
};

} // namespace vorel
