/*
 * Builds the login and registration dialog and fills the name box from the model's saved users,
 * where picking a name loads its saved password choice. ConfirmLogin collects every field into a
 * LoginEntry, and LoginModel decides whether the dialog closes. ForgotPassword shows PwdQAForm
 * through runRecovery_, which tests can replace. After a recovery it switches to login mode and
 * logs in with the recovered name and password.
 */
#include "accounts/qt/LoginForm.h"

#include "accounts/qt/PasswordLineEdit.h"
#include "accounts/qt/PwdQAForm.h"
#include "foundation/qt/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vorel {

LoginForm::LoginForm(NetClass& net, ObjectDBMSClass& dbms, CredentialStore* store, QWidget* owner)
    : QDialog(owner), net_(net), dbms_(dbms), store_(store), model_(net, dbms, store),
      runRecovery_([](PwdQAForm& form) { return form.exec() == QDialog::Accepted; }) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 用户登录／注册"));
    BuildControls();
    // Needs the combo and password edit that BuildControls creates, so it must come second.
    LoadSavedUsers();
    resize(350, 270);
}

void LoginForm::BuildControls() {
    auto* modeBox = new QGroupBox(this);
    auto* modeLayout = new QHBoxLayout(modeBox);
    modeGroup_ = new QButtonGroup(this);
    const QString modeTexts[] = {QStringLiteral("老用户登录"), QStringLiteral("新用户注册")};
    // Ids 0 and 1 are what ModeButton gets by casting a LoginMode, and Mode reads id 1 as
    // Register, so modeTexts must follow LoginMode's order.
    for (int id = 0; id < 2; ++id) {
        auto* button = new QRadioButton(modeTexts[id], modeBox);
        modeGroup_->addButton(button, id);
        modeLayout->addWidget(button);
    }
    // Login mode is checked without calling ModeChanged, so the confirm row is hidden by hand
    // below.
    modeGroup_->button(0)->setChecked(true);
    connect(modeGroup_, &QButtonGroup::idClicked, this, &LoginForm::ModeChanged);

    auto* fields = new QGroupBox(this);
    auto* grid = new QGridLayout(fields);
    userNameCombo_ = new QComboBox(fields);
    userNameCombo_->setEditable(true);
    // Typed names are not added as items; ConfirmLogin reads the name from currentText.
    userNameCombo_->setInsertPolicy(QComboBox::NoInsert);
    userNameCombo_->setMinimumWidth(200);
    passwordEdit_ = new PasswordLineEdit(fields);
    confirmLabel_ = new QLabel(QStringLiteral("确认密码"), fields);
    confirmEdit_ = new PasswordLineEdit(fields);
    saveNameCheck_ = new QCheckBox(QStringLiteral("保存用户名"), fields);
    saveNameCheck_->setChecked(true);
    savePasswordCheck_ = new QCheckBox(QStringLiteral("保存密码"), fields);
    auto* nameLabel = new QLabel(QStringLiteral("用户名"), fields);
    auto* passwordLabel = new QLabel(QStringLiteral("用户密码"), fields);
    // Screen readers announce an edit by the label whose buddy it is.
    nameLabel->setBuddy(userNameCombo_);
    passwordLabel->setBuddy(passwordEdit_);
    confirmLabel_->setBuddy(confirmEdit_);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(userNameCombo_, 0, 1, 1, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(passwordEdit_, 1, 1, 1, 2);
    grid->addWidget(confirmLabel_, 2, 0);
    grid->addWidget(confirmEdit_, 2, 1, 1, 2);
    grid->addWidget(saveNameCheck_, 3, 0, 1, 2);
    grid->addWidget(savePasswordCheck_, 3, 2);
    forgotButton_ = new QPushButton(QStringLiteral("忘记密码?"), fields);
    forgotButton_->setFlat(true);
    forgotButton_->setCursor(Qt::PointingHandCursor);
    forgotButton_->setToolTip(QStringLiteral("用密码问题为此用户名重设密码"));
    // Not the default button: Enter still logs in.
    forgotButton_->setAutoDefault(false);
    grid->addWidget(forgotButton_, 4, 2, Qt::AlignRight);
    connect(forgotButton_, &QPushButton::clicked, this, &LoginForm::ForgotPassword);
    confirmLabel_->hide();
    confirmEdit_->hide();
    // With no keyring the box is disabled, and UserChosen then never checks it.
    if (!model_.CanRememberPasswords()) {
        savePasswordCheck_->setEnabled(false);
        savePasswordCheck_->setToolTip(
            QStringLiteral("系统没有可用的密钥环（钥匙串），密码无法安全保存"));
    }
    connect(userNameCombo_, &QComboBox::currentIndexChanged, this, &LoginForm::UserChosen);

    loginButton_ = new QPushButton(QStringLiteral("登录"), this);
    loginButton_->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    connect(loginButton_, &QPushButton::clicked, this, &LoginForm::ConfirmLogin);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(loginButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modeBox);
    layout->addWidget(fields);
    layout->addStretch();
    layout->addLayout(buttons);
}

void LoginForm::LoadSavedUsers() {
    for (const std::string& name : model_.UserNames())
        userNameCombo_->addItem(QtText::ToQString(name));
    // Typing starts where it is needed: the name, or the password of the
    // remembered name.
    if (userNameCombo_->count() > 0) {
        // Loads the first saved name's password choice so that typing can start in the password
        // edit.
        UserChosen(0);
        passwordEdit_->setFocus();
    } else {
        // Index -1 clears the edit text; UserChosen ignores it.
        userNameCombo_->setCurrentIndex(-1);
        userNameCombo_->setFocus();
    }
}

void LoginForm::UserChosen(int index) {
    if (index < 0)
        return;
    const SavedChoice choice = model_.Choose(index);
    // Checked only when the model saved a password for this name and saving is possible, so a
    // disabled box always stays unchecked.
    savePasswordCheck_->setChecked(choice.SavePassword && savePasswordCheck_->isEnabled());
    passwordEdit_->setText(QtText::ToQString(choice.Password));
}

LoginMode LoginForm::Mode() const {
    // Any id other than 1, including -1 when nothing is checked, counts as LogIn.
    return modeGroup_->checkedId() == 1 ? LoginMode::Register : LoginMode::LogIn;
}

QRadioButton* LoginForm::ModeButton(LoginMode mode) const {
    return static_cast<QRadioButton*>(modeGroup_->button(static_cast<int>(mode)));
}

void LoginForm::SetMode(LoginMode mode) {
    ModeButton(mode)->setChecked(true);
    // setChecked from code does not emit idClicked, so the widgets are updated directly.
    ModeChanged();
}

void LoginForm::ModeChanged() {
    const bool registering = Mode() == LoginMode::Register;
    // The check boxes keep their state while hidden and still apply.
    saveNameCheck_->setVisible(!registering);
    savePasswordCheck_->setVisible(!registering);
    confirmLabel_->setVisible(registering);
    confirmEdit_->setVisible(registering);
    forgotButton_->setVisible(!registering);
    loginButton_->setText(registering ? QStringLiteral("注册") : QStringLiteral("登录"));
}

void LoginForm::ForgotPassword() {
    PwdQAForm recovery(net_, &dbms_, store_, this);
    recovery.SetRecoveryMode();
    // Prefilling the name also loads the questions remembered for it.
    recovery.SetRecoveryName(userNameCombo_->currentText());
    // False on cancel, which leaves this dialog unchanged.
    if (!runRecovery_(recovery))
        return;
    recovered_ = true;
    // The recovery set the password: the learner is let in with it at once.
    SetMode(LoginMode::LogIn);
    userNameCombo_->setEditText(recovery.RecoverName()->text());
    passwordEdit_->setText(recovery.RecoverNewPassword()->text());
    // The save check boxes still apply to this login as currently set.
    ConfirmLogin();
}

void LoginForm::ConfirmLogin() {
    LoginEntry entry;
    entry.Mode = Mode();
    entry.UserName = QtText::FromQString(userNameCombo_->currentText());
    entry.Password = QtText::FromQString(passwordEdit_->text());
    entry.Confirm = QtText::FromQString(confirmEdit_->text());
    entry.SaveName = saveNameCheck_->isChecked();
    entry.SavePassword = savePasswordCheck_->isChecked();
    // Stay leaves focus and fields as they are.
    switch (model_.Confirm(entry)) {
    case LoginOutcome::Accepted:
        accept();
        break;
    case LoginOutcome::StayFocusPassword:
        passwordEdit_->setFocus();
        break;
    case LoginOutcome::Stay:
        break;
    }
}

} // namespace vorel
