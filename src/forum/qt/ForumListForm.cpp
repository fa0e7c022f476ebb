/*
 * The base of the forum list windows: a tool panel over a ForumListView. Subclasses first call
 * Open, which lays out the view, fetches its first page and adds their own button. They then call
 * AddPageButtons, which reads the page size and wires refresh, paging and exit. After that,
 * UpdatePageButtons follows every Refreshed signal.
 */
#include "forum/qt/ForumListForm.h"

#include "forum/ForumPaging.h"
#include "forum/qt/ForumListView.h"
#include "forum/qt/ForumToolPanel.h"
#include "foundation/qt/ImageList.h"

#include <QAction>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace vorel {

ForumListForm::ForumListForm(const QString& title, QWidget* parent)
    : QDialog(parent), panel_(new ForumToolPanel(this)) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - ") + title);
    resize(800, 600);
}

QAction* ForumListForm::Open(ForumListView* view, const QString& first) {
    view_ = view;
    // The layout is made here and not in the constructor, because only now is the subclass's view
    // known.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    layout->addWidget(view_);
    // The fetch runs before any paging button exists; a raise propagates out of the subclass
    // constructor, so no window is shown.
    view_->Refresh();
    QAction* action = panel_->AddButton(first, 154, first);
    // Tool buttons take no focus, so each one has a key.
    action->setShortcut(QKeySequence::New);
    return action;
}

ForumListForm::PageButtons ForumListForm::AddPageButtons(const QString& refreshHint,
                                                         const QString& entries) {
    // Read after Open's fetch. For example, a size of 20 with entries "条回复" makes the hint
    // "上20条回复".
    const QString size = QString::number(view_->Paging().PageSize());
    page_.refresh = panel_->AddButton(QStringLiteral("刷新"),
                                      ImageList::Icon(ImageList::Kit::Refresh), refreshHint);
    page_.previous =
        panel_->AddButton(QStringLiteral("上页"), 1, QStringLiteral("上") + size + entries);
    page_.next =
        panel_->AddButton(QStringLiteral("下页"), 2, QStringLiteral("下") + size + entries);
    page_.exit = panel_->AddButton(QStringLiteral("退出"), 67, QStringLiteral("退出"));
    page_.refresh->setShortcut(QKeySequence(Qt::Key_F5));
    page_.previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    page_.next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    connect(page_.refresh, &QAction::triggered, view_, &ForumListView::Refresh);
    connect(page_.previous, &QAction::triggered, view_, &ForumListView::PreviousPage);
    connect(page_.next, &QAction::triggered, view_, &ForumListView::NextPage);
    connect(page_.exit, &QAction::triggered, this, &QDialog::reject);
    // Connected only after the first fetch, so the direct call below sets the initial enabled
    // state.
    connect(view_, &ForumListView::Refreshed, this, &ForumListForm::UpdatePageButtons);
    UpdatePageButtons();
    // Focus goes to the list, because the tool buttons take none.
    view_->setFocus();
    return page_;
}

void ForumListForm::UpdatePageButtons() {
    // Runs after every refresh, failed ones included, so the buttons match where the paging now
    // stands.
    page_.previous->setEnabled(view_->Paging().CanGoBack());
    page_.next->setEnabled(view_->Paging().CanGoForward());
}

} // namespace vorel
