#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// Where remembered passwords live instead of the database file, keyed by
// user name. Names and passwords are local 8-bit text. Every failure of the
// underlying store counts as "no store": the calls then answer false/none.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Whether passwords can be kept at all (a keyring is running).
    virtual bool Available() = 0;
    virtual bool Store(std::string_view userName, std::string_view password) = 0;
    // The stored password; none when there is none or no store.
    virtual std::optional<std::string> Load(std::string_view userName) = 0;
    // True when afterwards no password is stored for the user.
    virtual bool Remove(std::string_view userName) = 0;
};

} // namespace vorel
