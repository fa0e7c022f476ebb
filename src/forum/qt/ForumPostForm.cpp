#include "forum/qt/ForumPostForm.h"

#include "forum/ForumPostRules.h"
#include "forum/qt/ForumToolPanel.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vorel {

ForumPostForm::ForumPostForm(Send send, QWidget* parent)
    : QDialog(parent), send_(std::move(send)), title_(new QLineEdit(this)),
      content_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("发新贴"));
    resize(400, 340);
    auto* panel = new ForumToolPanel(this);
    confirm_ = panel->AddButton(QStringLiteral("确认"), 218, QStringLiteral("上传文章"));
    exit_ = panel->AddButton(QStringLiteral("退出"), 67, QStringLiteral("退出不上传"));
    connect(confirm_, &QAction::triggered, this, &ForumPostForm::Confirm);
    connect(exit_, &QAction::triggered, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(20, 12, 20, 20);
    fields->addWidget(new QLabel(QStringLiteral("标题"), this), 0, 0);
    fields->addWidget(title_, 0, 1);
    auto* contentLabel = new QLabel(QStringLiteral("内容"), this);
    fields->addWidget(contentLabel, 1, 0, Qt::AlignTop);
    fields->addWidget(content_, 1, 1);
    fields->setColumnMinimumWidth(0, 60);
    content_->setMinimumHeight(200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    layout->addLayout(fields);
    title_->setFocus();
}

void ForumPostForm::Confirm() {
    const std::string title = QtText::FromQString(title_->text());
    if (const std::string refusal = ForumPostRules::CheckTopic(title); !refusal.empty()) {
        ShowError(Local(refusal));
        title_->setFocus();
        return;
    }
    try {
        send_(title, QtText::FromQString(content_->toPlainText()));
    } catch (const Exception& failure) {
        ShowError(failure.Message());
        return;
    }
    accept();
}

} // namespace vorel
