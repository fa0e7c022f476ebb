/*
 * Implements the catalog view on top of DirTreeLogic and DirItemModel. The logic gets stopAudio
 * and a callback that re-emits each ViewRequest as the Requested signal. The model is built from
 * logic_, which the member order constructs first. Commands are registered in the shared
 * ActionTable under place Catalog, and keyPressEvent looks them up there. The pop-up menu is built
 * from the same rows by id and is re-enabled for the focused row by DirTreeLogic::PopupFor before
 * each showing. Clicking beside the rows clears the focus, a double click loads a lesson, and
 * releasing the right button opens the menu.
 */
#include "lesson/qt/DirTreeCtrl.h"

#include "foundation/ActionTable.h"
#include "foundation/qt/ActionItems.h"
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
                         ActionTable& actions, QWidget* parent)
    : QTreeView(parent), actions_(actions),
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
    // AddActions must run first, because BuildPopup makes its menu items from table rows looked up
    // by id.
    AddActions();
    BuildPopup();
}

DirTreeCtrl::~DirTreeCtrl() {
    // model_ is destroyed as a member before the QTreeView base. Detaching it first keeps the base
    // destructor from reaching a deleted model.
    setModel(nullptr);
}

void DirTreeCtrl::LoadLesson() {
    // With no row focused, Node gives null and the logic decides what that means.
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

void DirTreeCtrl::AddActions() {
    using Shift = ActionKey::Shift;
    // Every row is stamped with place Catalog, so Find and HelpText for Catalog see all of them.
    const auto row = [this](ActionRow r) {
        r.place = ActionPlace::Catalog;
        actions_.Add(std::move(r));
    };
    // The tree structure lives in column 0, where this model gives its children, so expanding and
    // collapsing act on that sibling.
    const auto focused = [this] { return currentIndex().siblingAtColumn(0); };
    // On the first or last visible row the neighbour is invalid, and the focus stays where it is.
    const auto step = [this](bool down) {
        const QModelIndex next = down ? indexBelow(currentIndex()) : indexAbove(currentIndex());
        if (next.isValid())
            setCurrentIndex(next);
    };
    row({.id = "catalog-move-up",
         .group = ActionGroup::Browse,
         .keys = {{'i', Shift::Without}},
         .helpLabel = "i",
         .help = "上移",
         .needsFocus = true,
         .run = [step] { step(false); }});
    row({.id = "catalog-move-down",
         .group = ActionGroup::Browse,
         .keys = {{'j', Shift::Without}},
         .helpLabel = "j",
         .help = "下移",
         .needsFocus = true,
         .run = [step] { step(true); }});
    row({.id = "catalog-collapse",
         .group = ActionGroup::Browse,
         .keys = {{'k', Shift::Without}},
         .helpLabel = "k",
         .help = "折叠",
         .needsFocus = true,
         .run = [this, focused] { collapse(focused()); }});
    row({.id = "catalog-expand",
         .group = ActionGroup::Browse,
         .keys = {{'l', Shift::Without}},
         .helpLabel = "l",
         .help = "展开",
         .needsFocus = true,
         .run = [this, focused] { expand(focused()); }});
    row({.id = "catalog-expand-all",
         .group = ActionGroup::Browse,
         .keys = {{'l', Shift::With}},
         .helpLabel = "L",
         .help = "全部展开",
         .needsFocus = true,
         .run = [this, focused] { expandRecursively(focused()); }});
    // Rows with a caption but no keys are reached only through the pop-up menu.
    row({.id = "catalog-toggle", .group = ActionGroup::Browse, .caption = "展开", .run = [this] {
             ToggleFocused();
         }});
    row({.id = "catalog-expand-rows",
         .group = ActionGroup::Browse,
         .caption = "全部展开",
         .run = [this] { expandRecursively(currentIndex()); }});
    row({.id = "catalog-collapse-rows",
         .group = ActionGroup::Browse,
         .caption = "全部折叠",
         .run = [this] { CollapseAll(currentIndex()); }});
    // keyPressEvent maps both Return and keypad Enter to '\r'.
    row({.id = "catalog-load",
         .group = ActionGroup::Catalog,
         .keys = {{'\r'}},
         .caption = "载入",
         .helpLabel = "回车键、双击",
         .help = "载入课文",
         .needsFocus = true,
         .run = [this] { LoadLesson(); }});
    // C with a row focused is taken, not searched for.
    row({.id = "catalog-new-entry", .group = ActionGroup::Catalog, .keys = {{'c'}}, .run = [this] {
             // This row does not need focus, so the key reaches it in both states; it acts only
             // when no row is focused.
             if (!currentIndex().isValid())
                 NewEntry();
         }});
    row({.id = "catalog-key-help",
         .group = ActionGroup::Menu,
         .caption = "键盘操作帮助",
         .run = [this] { ShowKeyHelp(); }});
    // This row has no run and serves only as the key-help line for the right button.
    row({.id = "catalog-menu", .group = ActionGroup::Menu, .helpLabel = "右键", .help = "菜单"});
}

QAction* DirTreeCtrl::AddItem(const char* id) {
    QAction* item = ActionItems::Make(actions_, id, ActionItems::Key::Hidden, popup_);
    popup_->addAction(item);
    return item;
}

void DirTreeCtrl::BuildPopup() {
    popup_ = new QMenu(this);
    loadAction_ = AddItem("catalog-load");
    popup_->addSeparator();
    toggleAction_ = AddItem("catalog-toggle");
    expandAllAction_ = AddItem("catalog-expand-rows");
    collapseAllAction_ = AddItem("catalog-collapse-rows");
    popup_->addSeparator();
    AddItem("catalog-key-help");
}

void DirTreeCtrl::SetForumOpener(std::function<void()> openForum) {
    // The first call adds the separator and the item, and later calls reuse them. Disconnecting
    // drops the earlier handler, so only the latest opener runs.
    if (!forumAction_) {
        forumSeparator_ = popup_->addSeparator();
        forumAction_ = popup_->addAction(QStringLiteral("没有我要的"));
    }
    forumAction_->disconnect();
    connect(forumAction_, &QAction::triggered, this, [openForum] { openForum(); });
}

QMenu& DirTreeCtrl::PreparedPopup() {
    const QModelIndex focused = currentIndex().siblingAtColumn(0);
    // The node may be null when no row is focused; PopupFor then decides which items are enabled.
    const DirPopupState state = DirTreeLogic::PopupFor(model_->Node(focused), isExpanded(focused));
    loadAction_->setEnabled(state.Load);
    toggleAction_->setEnabled(state.Toggle);
    // The toggle item names what it will do: "折叠" for an expanded row, "展开" otherwise.
    toggleAction_->setText(state.ShowCollapse ? QStringLiteral("折叠") : QStringLiteral("展开"));
    expandAllAction_->setEnabled(state.ExpandAll);
    collapseAllAction_->setEnabled(state.CollapseAll);
    return *popup_;
}

void DirTreeCtrl::ToggleFocused() {
    const QModelIndex focused = currentIndex().siblingAtColumn(0);
    setExpanded(focused, !isExpanded(focused));
}

// Children are collapsed depth first, then the row itself, so reopening the row later shows every
// level folded. An invalid index does nothing.
void DirTreeCtrl::CollapseAll(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QModelIndex first = index.siblingAtColumn(0);
    for (int row = 0; row < model_->rowCount(first); ++row)
        CollapseAll(model_->index(row, 0, first));
    collapse(first);
}

QString DirTreeCtrl::KeyHelp() const {
    return QString::fromStdString(actions_.HelpText(ActionPlace::Catalog));
}

void DirTreeCtrl::ShowKeyHelp() {
    KeyHelpWindow::ShowFor(this, KeyHelp());
}

void DirTreeCtrl::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = event->text();
    // The letter as typed: 'L' is l with Shift (or Caps Lock).
    const char typed =
        text.size() == 1 && text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode()) : '\0';
    const bool upper = typed >= 'A' && typed <= 'Z';
    const char key = enter ? '\r' : upper ? static_cast<char>(typed - 'A' + 'a') : typed;
    // With Ctrl or Alt held, the table is skipped and the tree handles the key itself.
    const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    const ActionRow* row = plain ? actions_.Find(ActionPlace::Catalog, key, upper, false) : nullptr;
    // Without a focused row such keys are the tree's own.
    if (row && (!row->needsFocus || currentIndex().isValid())) {
        if (row->run)
            row->run();
        return;
    }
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
    // The base handling runs first; the row is then focused and loaded only if the click was on
    // one.
    QTreeView::mouseDoubleClickEvent(event);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    LoadLesson();
}

void DirTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    // The press has already moved the focus to the clicked row, so the menu opens for that row. A
    // release beside the rows opens nothing.
    if (event->button() == Qt::RightButton && currentIndex().isValid())
        PreparedPopup().popup(event->globalPosition().toPoint());
}

void DirTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // The right button opens the menu on its release.
    if (event->reason() != QContextMenuEvent::Keyboard || !currentIndex().isValid()) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    // visualRect is in viewport coordinates, so the bottom-left corner of the focused row is
    // mapped to the screen from the viewport.
    PreparedPopup().popup(viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft()));
    event->accept();
}

} // namespace vorel
