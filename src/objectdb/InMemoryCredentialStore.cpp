/*
 * Keeps user names and passwords in a map while available; when switched off every call fails
 * (false or empty) without touching the map.
 */
#include "objectdb/InMemoryCredentialStore.h"

namespace vorel {

bool InMemoryCredentialStore::Store(std::string_view userName, std::string_view password) {
    if (!available_)
        return false;
    entries_.insert_or_assign(std::string(userName), std::string(password));
    return true;
}

std::optional<std::string> InMemoryCredentialStore::Load(std::string_view userName) {
    if (!available_)
        return std::nullopt;
    const auto found = entries_.find(userName);
    if (found == entries_.end())
        return std::nullopt;
    // Returns a copy of the stored password.
    return found->second;
}

bool InMemoryCredentialStore::Remove(std::string_view userName) {
    if (!available_)
        return false;
    const auto found = entries_.find(userName);
    if (found != entries_.end())
        entries_.erase(found);
    // Removing an absent name still succeeds.
    return true;
}

} // namespace vorel
