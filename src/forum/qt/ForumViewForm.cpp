#include "forum/qt/ForumViewForm.h"

#include "forum/qt/ForumPostForm.h"
#include "forum/qt/ForumToolPanel.h"
#include "forum/qt/ForumViewTree.h"
#include "net/NetCallerArgs.h"
#include "net/NetClass.h"

#include <QAction>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace vorel {

ForumViewForm::ForumViewForm(NetClass& net, QWidget* parent)
    : QDialog(parent), net_(net), panel_(new ForumToolPanel(this)),
      view_(new ForumViewTree(net, this)) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 用户论坛"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    layout->addWidget(view_);

    // The hints name the page size after the first answer, which may have grown it.
    view_->Refresh();
    const QString size = QString::number(view_->Topics().PageSize());
    buttons_.post = panel_->AddButton(QStringLiteral("发新贴"), 154, QStringLiteral("发新贴"));
    buttons_.refresh = panel_->AddButton(QStringLiteral("刷新"), 160, QStringLiteral("刷新显示"));
    buttons_.previous = panel_->AddButton(QStringLiteral("上页"), 1,
                                          QStringLiteral("上") + size + QStringLiteral("条记录"));
    buttons_.next = panel_->AddButton(QStringLiteral("下页"), 2,
                                      QStringLiteral("下") + size + QStringLiteral("条记录"));
    buttons_.exit = panel_->AddButton(QStringLiteral("退出"), 67, QStringLiteral("退出"));
    connect(buttons_.post, &QAction::triggered, this, &ForumViewForm::NewTopic);
    connect(buttons_.refresh, &QAction::triggered, view_, &ForumViewTree::Refresh);
    connect(buttons_.previous, &QAction::triggered, view_, &ForumViewTree::PreviousPage);
    connect(buttons_.next, &QAction::triggered, view_, &ForumViewTree::NextPage);
    connect(buttons_.exit, &QAction::triggered, this, &QDialog::reject);
    connect(view_, &ForumViewTree::Refreshed, this, &ForumViewForm::UpdatePageButtons);
    UpdatePageButtons();
    view_->setFocus();
}

void ForumViewForm::UpdatePageButtons() {
    buttons_.previous->setEnabled(view_->Topics().CanGoBack());
    buttons_.next->setEnabled(view_->Topics().CanGoForward());
}

void ForumViewForm::NewTopic() {
    bool posted = false;
    {
        ForumPostForm post(
            [this](const std::string& title, const std::string& content) {
                net_.PostTopic(NetCallerArgs::kNewTopicStatus, title, content);
            },
            this);
        posted = post.exec() == QDialog::Accepted;
    }
    if (posted)
        view_->Refresh();
}

} // namespace vorel
