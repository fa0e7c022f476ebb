#include "forum/qt/ArticlePostForm.h"

#include "forum/ForumPostRules.h"
#include "forum/qt/ForumToolPanel.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vorel {

ArticlePostForm::ArticlePostForm(Send send, QWidget* parent)
    : QDialog(parent), send_(std::move(send)), content_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("回复"));
    resize(400, 340);
    auto* panel = new ForumToolPanel(this);
    confirm_ = panel->AddButton(QStringLiteral("确认"), 218, QStringLiteral("上传"));
    exit_ = panel->AddButton(QStringLiteral("退出"), 67, QStringLiteral("退出不上传"));
    connect(confirm_, &QAction::triggered, this, &ArticlePostForm::Confirm);
    connect(exit_, &QAction::triggered, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(20, 12, 20, 20);
    fields->addWidget(new QLabel(QStringLiteral("内容"), this), 0, 0, Qt::AlignTop);
    fields->addWidget(content_, 0, 1);
    fields->setColumnMinimumWidth(0, 60);
    content_->setMinimumHeight(200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    layout->addLayout(fields);
    content_->setFocus();
}

void ArticlePostForm::Confirm() {
    const std::string content = QtText::FromQString(content_->toPlainText());
    if (const std::string refusal = ForumPostRules::CheckReply(content); !refusal.empty()) {
        ShowError(Local(refusal));
        content_->setFocus();
        return;
    }
    try {
        send_(content);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
        return;
    }
    accept();
}

} // namespace vorel
