#include "lesson/qt/DirTreeCtrl.h"

#include "foundation/qt/ColumnFitter.h"
#include "foundation/qt/KeyHelpWindow.h"
#include "lesson/qt/DirForm.h"
#include "lesson/qt/DirItemModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace vorel {

DirTreeCtrl::DirTreeCtrl(LessonViewPort& lesson, NetClass& net, std::function<void()> stopAudio,
                         QWidget* parent)
    : QTreeView(parent),
      logic_(lesson, net,
             {std::move(stopAudio), [this](ViewRequest request) { Q_EMIT Requested(request); }}),
      model_(std::make_unique<DirItemModel>(logic_)),
      runEntryDialog_([](DirForm& form) { return form.exec() == QDialog::Accepted; }) {
    setModel(model_.get());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // The descriptions take whatever width the pane has; in a narrow pane both
    // columns shrink rather than hide the descriptions behind a scroll bar.
    header()->setStretchLastSection(true);
    new ColumnFitter(*this, {{0, 200}, {1, 160}}, 80);
    BuildPopup();
}

DirTreeCtrl::~DirTreeCtrl() {
    setModel(nullptr);
}

void DirTreeCtrl::LoadLesson() {
    logic_.LoadLesson(model_->Node(currentIndex()));
}

void DirTreeCtrl::NewEntry() {
    // Asked before the dialog: once the server registered the entry the
    // lesson view has to take it.
    if (!logic_.MayReplaceLesson())
        return;
    DirForm form(this);
    if (!runEntryDialog_(form))
        return;
    LinkNode* node = logic_.AddEntry(form.Input());
    static_cast<void>(node);
}

void DirTreeCtrl::BuildPopup() {
    popup_ = new QMenu(this);
    loadAction_ = popup_->addAction(QStringLiteral("载入"), this, &DirTreeCtrl::LoadLesson);
    popup_->addSeparator();
    toggleAction_ = popup_->addAction(QStringLiteral("展开"), this, &DirTreeCtrl::ToggleFocused);
    expandAllAction_ = popup_->addAction(QStringLiteral("全部展开"), this,
                                         [this] { expandRecursively(currentIndex()); });
    collapseAllAction_ = popup_->addAction(QStringLiteral("全部折叠"), this,
                                           [this] { CollapseAll(currentIndex()); });
    popup_->addSeparator();
    popup_->addAction(QStringLiteral("键盘操作帮助"), this, &DirTreeCtrl::ShowKeyHelp);
}

void DirTreeCtrl::SetForumOpener(std::function<void()> openForum) {
    if (!forumAction_) {
        forumSeparator_ = popup_->addSeparator();
        forumAction_ = popup_->addAction(QStringLiteral("没有我要的"));
    }
    forumAction_->disconnect();
    connect(forumAction_, &QAction::triggered, this, [openForum] { openForum(); });
}

QMenu& DirTreeCtrl::PreparedPopup() {
    const QModelIndex focused = currentIndex().siblingAtColumn(0);
    const DirPopupState state = DirTreeLogic::PopupFor(model_->Node(focused), isExpanded(focused));
    loadAction_->setEnabled(state.Load);
    toggleAction_->setEnabled(state.Toggle);
    toggleAction_->setText(state.ShowCollapse ? QStringLiteral("折叠") : QStringLiteral("展开"));
    expandAllAction_->setEnabled(state.ExpandAll);
    collapseAllAction_->setEnabled(state.CollapseAll);
    return *popup_;
}

void DirTreeCtrl::ToggleFocused() {
    const QModelIndex focused = currentIndex().siblingAtColumn(0);
    setExpanded(focused, !isExpanded(focused));
}

void DirTreeCtrl::CollapseAll(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QModelIndex first = index.siblingAtColumn(0);
    for (int row = 0; row < model_->rowCount(first); ++row)
        CollapseAll(model_->index(row, 0, first));
    collapse(first);
}

QString DirTreeCtrl::KeyHelp() {
    return QStringLiteral(
        "i：上移\nj：下移\nk：折叠\nl：展开\nL：全部展开\n回车键、双击：载入课文\n"
        "右键：菜单");
}

void DirTreeCtrl::ShowKeyHelp() {
    KeyHelpWindow::ShowFor(this, KeyHelp());
}

void DirTreeCtrl::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = event->text();
    const char key =
        text.size() == 1 && text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode()) : '\0';
    const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    const bool focused = currentIndex().isValid();
    const DirKeyAction action =
        plain ? DirTreeLogic::KeyActionFor(key, enter, focused) : DirKeyAction::None;
    const QModelIndex current = currentIndex();
    switch (action) {
    case DirKeyAction::LoadLesson:
        LoadLesson();
        return;
    case DirKeyAction::NewEntry:
        NewEntry();
        return;
    case DirKeyAction::MoveUp:
        if (indexAbove(current).isValid())
            setCurrentIndex(indexAbove(current));
        return;
    case DirKeyAction::MoveDown:
        if (indexBelow(current).isValid())
            setCurrentIndex(indexBelow(current));
        return;
    case DirKeyAction::Collapse:
        collapse(current.siblingAtColumn(0));
        return;
    case DirKeyAction::Expand:
        expand(current.siblingAtColumn(0));
        return;
    case DirKeyAction::ExpandAll:
        expandRecursively(current.siblingAtColumn(0));
        return;
    case DirKeyAction::None:
        break;
    }
    // C with a row focused is taken, not searched for.
    if (plain && focused && (key == 'c' || key == 'C'))
        return;
    QTreeView::keyPressEvent(event);
}

void DirTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // A click beside the rows leaves no row focused (then C adds an entry).
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    QTreeView::mousePressEvent(event);
}

void DirTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    LoadLesson();
}

void DirTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && currentIndex().isValid())
        PreparedPopup().popup(event->globalPosition().toPoint());
}

void DirTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // The right button opens the menu on its release.
    if (event->reason() != QContextMenuEvent::Keyboard || !currentIndex().isValid()) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    PreparedPopup().popup(viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft()));
    event->accept();
}

} // namespace vorel
