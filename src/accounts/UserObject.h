#pragma once

#include "objectdb/BaseObjectClass.h"

namespace vorel {

// A row of the local user table: a login name the login dialog remembers.
class UserObject : public BaseObjectClass {
public:
    static const TableEntry& kTable;

    UserObject();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    std::string UserName;
    std::string Password;
    bool RememberPassword = false;
};

} // namespace vorel
