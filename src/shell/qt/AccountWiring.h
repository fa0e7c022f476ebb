#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vorel {

class CredentialStore;
class NetClass;
class ObjectDBMSClass;

// The main window's account commands: the login with its catalog steps, the
// password change and the password questions. Remembered passwords go to the
// system keyring unless another store is set.
class AccountWiring {
public:
    struct Catalog {
        std::function<bool()> modified;
        std::function<void()> save;
        std::function<void()> replace;
    };

    AccountWiring(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms, Catalog catalog,
                  std::function<void(const std::string& userName)> showUser);
    ~AccountWiring();

    void SetCredentialStore(CredentialStore* store) { store_ = store; }

    // True when the login dialog ended with OK.
    bool Login();
    void ChangePassword();
    void PasswordQuestions(bool recovering);

private:
    QWidget* owner_;
    NetClass& net_;
    ObjectDBMSClass& dbms_;
    Catalog catalog_;
    std::function<void(const std::string&)> showUser_;
    std::unique_ptr<CredentialStore> keychain_;
    CredentialStore* store_;
};

} // namespace vorel
