/*
 * A dialog for announcements: a BulletinBrowser fetches them and steps through them, and each step
 * that reports an arrival replaces the read-only text with the browser's current text. The latest
 * announcement is fetched either by the caller through ShowLatest before exec or, failing that, on
 * the first show; shown_ keeps this to a single fetch.
 */
#include "forum/qt/BBSShowForm.h"

#include "foundation/qt/QtText.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorel {

BBSShowForm::BBSShowForm(NetClass& net, QWidget* parent)
    : QDialog(parent), browser_(net), label_(new QPlainTextEdit(this)),
      previous_(new QPushButton(QStringLiteral("上一条"), this)),
      next_(new QPushButton(QStringLiteral("下一条"), this)) {
    setWindowTitle(QStringLiteral("公告信息"));
    resize(410, 360);

    auto* buttons = new QDialogButtonBox(this);
    // OK and Cancel both just close the dialog; it has no input to keep.
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The window's own font: a Latin-only face mixes in a fallback for
    // every Chinese character.
    label_->setReadOnly(true);
    label_->setFrameShape(QFrame::NoFrame);
    label_->viewport()->setAutoFillBackground(false);
    label_->setFocusPolicy(Qt::NoFocus);
    label_->setAccessibleName(QStringLiteral("公告内容"));

    auto* group = new QGroupBox(QStringLiteral("公告信息"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(label_);

    auto* steps = new QHBoxLayout;
    steps->addStretch();
    previous_->setMinimumWidth(70);
    next_->setMinimumWidth(70);
    // With autoDefault left on, a focused step button would take Enter away from the default OK
    // button.
    previous_->setAutoDefault(false);
    next_->setAutoDefault(false);
    steps->addWidget(previous_);
    steps->addWidget(next_);
    connect(previous_, &QPushButton::clicked, this, &BBSShowForm::ShowPrevious);
    connect(next_, &QPushButton::clicked, this, &BBSShowForm::ShowNext);

    auto* layout = new QVBoxLayout(this);
    // The OK and Cancel box sits above the text, and the text group takes all the extra height
    // (stretch 1).
    layout->addWidget(buttons);
    layout->addWidget(group, 1);
    layout->addLayout(steps);
}

void BBSShowForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show fetches; showing the dialog again after a hide keeps the announcement
    // already on screen.
    if (shown_)
        return;
    shown_ = true;
    ShowLatest();
}

// A step that brought nothing leaves the previous text in place.
bool BBSShowForm::Show(bool arrived) {
    if (arrived)
        label_->setPlainText(QtText::ToQString(browser_.Text()));
    return arrived;
}

bool BBSShowForm::ShowLatest() {
    // Set before fetching, so that a ShowLatest call ahead of exec stops showEvent from fetching
    // again, even when this fetch raises.
    shown_ = true;
    return Show(browser_.ShowLatest());
}

void BBSShowForm::ShowPrevious() {
    // The result is dropped: a failed step just keeps the old text.
    Show(browser_.Previous());
}

void BBSShowForm::ShowNext() {
    Show(browser_.Next());
}

} // namespace vorel
