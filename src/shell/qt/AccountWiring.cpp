/*
 * Forwards each account command to a new AccountCommands built on the current owner, network,
 * database and credential store, so a store set by SetCredentialStore takes effect at the next
 * command. keychain_ owns the default keyring store and is declared before store_, which the
 * initialiser points at it.
 */
#include "shell/qt/AccountWiring.h"

#include "accounts/LoginSequence.h"
#include "accounts/qt/AccountCommands.h"
#include "objectdb/qt/QtKeychainCredentialStore.h"

namespace vorel {

AccountWiring::AccountWiring(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms, Catalog catalog,
                             std::function<void(const std::string& userName)> showUser)
    : owner_(owner), net_(net), dbms_(dbms), catalog_(std::move(catalog)),
      showUser_(std::move(showUser)), keychain_(std::make_unique<QtKeychainCredentialStore>()),
      store_(keychain_.get()) {}

AccountWiring::~AccountWiring() = default;

// The login steps are rebuilt from the stored callbacks on each call.
bool AccountWiring::Login() {
    LoginSteps steps;
    steps.CatalogModified = catalog_.modified;
    steps.SaveCatalog = catalog_.save;
    steps.ShowUser = showUser_;
    steps.ReplaceCatalog = catalog_.replace;
    return AccountCommands(owner_, net_, dbms_, store_).Login(std::move(steps));
}

void AccountWiring::ChangePassword() {
    AccountCommands(owner_, net_, dbms_, store_).ChangePassword();
}

void AccountWiring::PasswordQuestions(bool recovering) {
    AccountCommands(owner_, net_, dbms_, store_).PasswordQuestions(recovering);
}

} // namespace vorel
