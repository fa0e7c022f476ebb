#include "accounts/qt/AccountCommands.h"

#include "accounts/qt/ChgPwdForm.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "objectdb/qt/QtKeychainCredentialStore.h"

namespace vorel {

AccountCommands::AccountCommands(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms)
    : owner_(owner), net_(net), dbms_(dbms),
      keychain_(std::make_unique<QtKeychainCredentialStore>()), store_(keychain_.get()) {}

AccountCommands::AccountCommands(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms,
                                 CredentialStore* store)
    : owner_(owner), net_(net), dbms_(dbms), store_(store) {}

AccountCommands::~AccountCommands() = default;

bool AccountCommands::Login(LoginSteps steps) {
    if (!steps.ShowLoginDialog)
        steps.ShowLoginDialog = [this]() -> std::optional<LoginMode> {
            LoginForm form(net_, dbms_, store_, owner_);
            if (form.exec() != QDialog::Accepted)
                return std::nullopt;
            return form.Mode();
        };
    if (!steps.ShowQuestionsDialog)
        steps.ShowQuestionsDialog = [this] {
            PwdQAForm form(net_, &dbms_, store_, owner_);
            form.SetFirstTime();
            form.exec();
        };
    return LoginSequence::Run(net_, steps);
}

void AccountCommands::ChangePassword() {
    ChgPwdForm form(net_, &dbms_, store_, owner_);
    form.exec();
}

void AccountCommands::PasswordQuestions(bool recovering) {
    PwdQAForm form(net_, &dbms_, store_, owner_);
    if (recovering)
        form.SetRecoveryMode();
    form.exec();
}

} // namespace vorel
