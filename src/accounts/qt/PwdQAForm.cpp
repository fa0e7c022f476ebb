/*
 * Builds the password questions dialog: one question box and one answer edit per question, plus
 * recovery fields that start hidden. The form model gets AskPassword as its prompt for when it
 * needs the user's password. SetRecoveryMode shows the recovery fields and sets recovering_.
 * ConfirmChange reads that flag to choose Recover or SetQuestions, and the outcome picks what gets
 * focus. Recovery names fill the question boxes from the model's remembered questions.
 */
#include "accounts/qt/PwdQAForm.h"

#include "accounts/qt/PasswordLineEdit.h"
#include "foundation/qt/QtText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorel {

PwdQAForm::PwdQAForm(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store, QWidget* owner)
    : PasswordDialog(QStringLiteral("密码问题"), net, dbms, store, owner) {
    topLabel_ =
        new QLabel(QStringLiteral("密码问题用于你密码遗忘时重设密码，因此请务必仔细填写："), this);
    auto* box = new QGroupBox(this);
    BuildFields(box);
    Arrange(box)->insertWidget(0, topLabel_);
    resize(450, 300);
    // The lambda captures this; the model is a member of this dialog, so it does not outlive it.
    Model().SetPasswordPrompt([this](const std::string& why) { return AskPassword(why); });
}

// nullopt on cancel; the label joins the reason with the model's user name.
std::optional<std::string> PwdQAForm::AskPassword(const std::string& why) {
    QInputDialog ask(this);
    ask.setWindowTitle(windowTitle());
    ask.setLabelText(QtText::ToQString(why) + QStringLiteral("\n\n") +
                     QtText::ToQString(Model().UserName()) + QStringLiteral(" 的密码："));
    ask.setTextEchoMode(QLineEdit::Password);
    ask.setOkButtonText(QStringLiteral("登录"));
    ask.setCancelButtonText(QStringLiteral("取消"));
    if (ask.exec() != QDialog::Accepted)
        return std::nullopt;
    return QtText::FromQString(ask.textValue());
}

namespace {

// A caption left of its field; the label's buddy is what a screen reader
// announces for the field.
void AddLabelled(QGridLayout* grid, int row, int column, const QString& caption, QWidget* field,
                 int span = 1) {
    // Parented to the grid's widget, so the box owns the label.
    auto* label = new QLabel(caption, grid->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, column);
    // span widens the field; the name field uses 3 to cover the new and confirm password columns
    // below it.
    grid->addWidget(field, row, column + 1, 1, span);
}

} // namespace

void PwdQAForm::BuildFields(QGroupBox* box) {
    auto* grid = new QGridLayout(box);
    QStringList items;
    for (const std::string& question : PasswordFormModel::QuestionList())
        items << QtText::ToQString(question);
    for (size_t i = 0; i < PasswordFormModel::kQuestionCount; ++i) {
        // Each question takes two rows, question at 2i and answer at 2i+1. For three questions
        // that is rows 0 to 5, so the recovery fields go in row 6.
        const int row = static_cast<int>(2 * i);
        const QString number = QString::number(i + 1);
        questions_[i] = new QComboBox(box);
        // Editable so the user can type a question of their own; NoInsert keeps the list
        // unchanged.
        questions_[i]->setEditable(true);
        questions_[i]->setInsertPolicy(QComboBox::NoInsert);
        questions_[i]->addItems(items);
        questions_[i]->setCurrentIndex(0);
        questions_[i]->setMinimumWidth(250);
        answers_[i] = new QLineEdit(box);
        AddLabelled(grid, row, 0, QStringLiteral("问题") + number, questions_[i]);
        AddLabelled(grid, row + 1, 0, QStringLiteral("回答") + number, answers_[i]);
    }
    recoverFields_ = new QWidget(box);
    auto* recoverGrid = new QGridLayout(recoverFields_);
    // Zero margins keep the inner grid's edges aligned with the question rows.
    recoverGrid->setContentsMargins(0, 0, 0, 0);
    recoverName_ = new QLineEdit(recoverFields_);
    recoverNewPassword_ = new PasswordLineEdit(recoverFields_);
    recoverConfirm_ = new PasswordLineEdit(recoverFields_);
    AddLabelled(recoverGrid, 0, 0, QStringLiteral("用户名"), recoverName_, 3);
    AddLabelled(recoverGrid, 1, 0, QStringLiteral("新密码"), recoverNewPassword_);
    AddLabelled(recoverGrid, 1, 2, QStringLiteral("确认密码"), recoverConfirm_);
    grid->addWidget(recoverFields_, 6, 0, 1, 2);
    recoverFields_->hide();
    // editingFinished fires in either mode; questions are looked up only while recovering.
    connect(recoverName_, &QLineEdit::editingFinished, this, [this] {
        if (recovering_)
            ShowRememberedQuestions();
    });
}

void PwdQAForm::SetRecoveryMode() {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 密码恢复"));
    topLabel_->setText(QStringLiteral("请正确填写你所设定的密码问题："));
    recoverFields_->show();
    // Taller for the extra recovery rows; the width stays as it is.
    resize(width(), 350);
    recovering_ = true;
}

void PwdQAForm::SetRecoveryName(const QString& name) {
    recoverName_->setText(name);
    ShowRememberedQuestions();
}

void PwdQAForm::ShowRememberedQuestions() {
    const auto texts = Model().RememberedQuestions(QtText::FromQString(recoverName_->text()));
    // Nothing remembered for this name leaves the question boxes as they are.
    if (!texts)
        return;
    for (size_t i = 0; i < PasswordFormModel::kQuestionCount; ++i) {
        const QString text = QtText::ToQString((*texts)[i]);
        // An exact list match selects the item; any other text goes into the editable field.
        const int index = questions_[i]->findText(text);
        if (index >= 0)
            questions_[i]->setCurrentIndex(index);
        else
            questions_[i]->setEditText(text);
    }
    answers_[0]->setFocus();
}

void PwdQAForm::SetFirstTime() {
    ChangeButton()->setText(QStringLiteral("确定"));
}

PasswordFormModel::Questions PwdQAForm::Entered() const {
    PasswordFormModel::Questions entered;
    for (size_t i = 0; i < PasswordFormModel::kQuestionCount; ++i) {
        // currentText also returns a question the user typed.
        entered[i].Question = QtText::FromQString(questions_[i]->currentText());
        entered[i].Answer = QtText::FromQString(answers_[i]->text());
    }
    return entered;
}

void PwdQAForm::ConfirmChange() {
    PasswordOutcome outcome;
    if (recovering_)
        outcome = Model().Recover(Entered(), QtText::FromQString(recoverName_->text()),
                                  QtText::FromQString(recoverNewPassword_->text()),
                                  QtText::FromQString(recoverConfirm_->text()));
    else
        outcome = Model().SetQuestions(Entered());
    // Any outcome other than Accepted keeps the dialog open.
    switch (outcome) {
    case PasswordOutcome::Accepted:
        accept();
        break;
    case PasswordOutcome::StayFocusPassword:
        recoverNewPassword_->setFocus();
        break;
    case PasswordOutcome::StayFocusFirstAnswer:
        answers_[0]->setFocus();
        break;
    }
}

} // namespace vorel
