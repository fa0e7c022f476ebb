#include "forum/qt/ArticleViewForm.h"

#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ArticleViewTree.h"
#include "forum/qt/ForumToolPanel.h"
#include "net/NetClass.h"

#include <QAction>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace vorel {

ArticleViewForm::ArticleViewForm(NetClass& net, std::string threadID, QWidget* parent)
    : QDialog(parent), net_(net), panel_(new ForumToolPanel(this)),
      view_(new ArticleViewTree(net, std::move(threadID), this)) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 文章浏览"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    layout->addWidget(view_);

    view_->Refresh();
    const QString size = QString::number(view_->Replies().PageSize());
    buttons_.reply = panel_->AddButton(QStringLiteral("回复"), 154, QStringLiteral("回复"));
    buttons_.refresh =
        panel_->AddButton(QStringLiteral("刷新"), 160, QStringLiteral("刷新显示内容"));
    buttons_.previous = panel_->AddButton(QStringLiteral("上页"), 1,
                                          QStringLiteral("上") + size + QStringLiteral("条回复"));
    buttons_.next = panel_->AddButton(QStringLiteral("下页"), 2,
                                      QStringLiteral("下") + size + QStringLiteral("条回复"));
    buttons_.exit = panel_->AddButton(QStringLiteral("退出"), 67, QStringLiteral("退出"));
    connect(buttons_.reply, &QAction::triggered, this, &ArticleViewForm::Reply);
    connect(buttons_.refresh, &QAction::triggered, view_, &ArticleViewTree::Refresh);
    connect(buttons_.previous, &QAction::triggered, view_, &ArticleViewTree::PreviousPage);
    connect(buttons_.next, &QAction::triggered, view_, &ArticleViewTree::NextPage);
    connect(buttons_.exit, &QAction::triggered, this, &QDialog::reject);
    connect(view_, &ArticleViewTree::Refreshed, this, &ArticleViewForm::UpdatePageButtons);
    UpdatePageButtons();
    view_->setFocus();
}

void ArticleViewForm::UpdatePageButtons() {
    buttons_.previous->setEnabled(view_->Replies().CanGoBack());
    buttons_.next->setEnabled(view_->Replies().CanGoForward());
}

void ArticleViewForm::Reply() {
    bool posted = false;
    {
        ArticlePostForm post(
            [this](const std::string& content) { net_.PostReply(view_->ThreadID(), content); },
            this);
        posted = post.exec() == QDialog::Accepted;
    }
    if (posted)
        view_->Refresh();
}

} // namespace vorel
