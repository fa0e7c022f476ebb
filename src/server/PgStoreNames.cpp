// Name keys of accounts made under earlier look-alike rules, renewed once.
#include "server/PgConnection.h"
#include "server/PgStore.h"
#include "server/UserNames.h"

#include <utility>
#include <vector>

namespace vorel {

void PgStore::RenewNameKeys(PgConnection& c) {
    // Current keys sort in one range, so the index finds the others.
    const auto rows = c.Run("old_name_keys",
                            "SELECT id, name FROM users WHERE name_key < $1 OR name_key >= $2 "
                            "ORDER BY id",
                            {PgConnection::Bytes(std::string(UserNames::kCurrentKeysFrom)),
                             PgConnection::Bytes(std::string(UserNames::kCurrentKeysBelow))});
    for (int row = 0; row < rows.Rows(); ++row) {
        const int64_t id = rows.Int(row, 0);
        // Look-alikes that exist already keep working: the first keeps the
        // key, a later one a key of its own.
        std::string key = UserNames::Key(rows.Text(row, 1));
        if (c.Run("name_key_taken", "SELECT 1 FROM users WHERE name_key = $1",
                  {PgConnection::Bytes(key)})
                .Rows() > 0)
            key = UserNames::KeyOfLaterLookAlike(key, id);
        c.Run("renew_name_key", "UPDATE users SET name_key = $1 WHERE id = $2",
              {PgConnection::Bytes(key), PgConnection::Number(id)});
    }
}

} // namespace vorel
