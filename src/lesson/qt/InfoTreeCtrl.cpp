/*
 * Shows the lesson document's paragraphs in a tree view backed by InfoTreeModel. Keys, double
 * clicks and a context menu are turned into the document's editing operations and the playback
 * controller's commands. Keys are looked up in the action table under LessonView. The pop-up menu
 * is built once, and UpdatePopupMenu refreshes its states and rebuilds the other parts' entries
 * just before each showing. New and changed paragraphs go through a modal InfoInputForm whose
 * values become an InfoRec1 only after OK, and playback commands are queued through Later so they
 * run after the current handler returns.
 */
#include "lesson/qt/InfoTreeCtrl.h"

#include "audio/AudioOutputClass.h"
#include "audio/TWMIn.h"
#include "foundation/ActionTable.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/ActionItems.h"
#include "foundation/qt/ColumnFitter.h"
#include "foundation/qt/QtText.h"
#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace vorel {

namespace {

// Rows marked multi-line get the height their wrapped texts need at the
// current column widths.
class InfoRowDelegate : public QStyledItemDelegate {
public:
    explicit InfoRowDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

    // Starts from the base hint and can only raise its height. Rows not marked MultiLineRole, or
    // with empty display text, keep the base size.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(InfoTreeModel::MultiLineRole).toBool())
            return size;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return size;
        // In column 0 the text loses one indentation per tree level, counting the row itself: a
        // child of a top-level row with an indentation of 20 loses 40 pixels.
        int width = view_.columnWidth(index.column());
        if (index.column() == 0) {
            int depth = 1;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                ++depth;
            width -= depth * view_.indentation();
        }
        // Room the style keeps around the text. The wrap width is floored at 16 pixels so a very
        // narrow column still gives a usable rectangle; the 1'000'000 height leaves the wrapping
        // unbounded downwards.
        const int margin = 2 * (view_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const QRect bounds = QFontMetrics(option.font)
                                 .boundingRect(QRect(0, 0, std::max(width - margin, 16), 1'000'000),
                                               Qt::TextWordWrap, text);
        // Four pixels of padding over the wrapped height; the max keeps the base height when the
        // text fits on one line.
        size.setHeight(std::max(size.height(), bounds.height() + 4));
        return size;
    }

private:
    // The view is also the delegate's QObject parent, so it lives at least as long as the
    // delegate.
    QTreeView& view_;
};

} // namespace

InfoTreeCtrl::InfoTreeCtrl(LessonDocument& lesson, PlaybackController& playback, TWMIn& audioIn,
                           AudioOutputClass& audioOut, ActionTable& actions, QWidget* parent)
    : QTreeView(parent), lesson_(lesson), playback_(playback), audioIn_(audioIn),
      audioOut_(audioOut), actions_(actions) {
    // Set before the time column width below, which is measured with this font.
    QFont viewFont = font();
    viewFont.setPointSize(10);
    setFont(viewFont);

    // The model is created before the delegate, the column fitter and the header moves, all of
    // which need its columns.
    model_ = new InfoTreeModel(lesson_, this);
    setModel(model_);
    setItemDelegate(new InfoRowDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Paragraphs are changed only through the InfoInputForm dialog; a double click is handled by
    // mouseDoubleClickEvent instead of folding the row.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    // Row heights differ because multi-line rows take their wrapped height from InfoRowDelegate.
    setUniformRowHeights(false);
    setWordWrap(true);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    // The text columns share what room the view has; the last takes the rest.
    new ColumnFitter(*this,
                     {{InfoTreeModel::DescriptionColumn, 200},
                      {InfoTreeModel::ForeignTextColumn, 270},
                      {InfoTreeModel::TranslationColumn, 200}},
                     80);
    // As wide as a time of a lesson under an hour needs, so that the text
    // columns keep their room.
    setColumnWidth(InfoTreeModel::TimeColumn,
                   QFontMetrics(viewFont).horizontalAdvance(
                       InfoTreeModel::TimeText(5'990'000'000, 5'995'000'000)) +
                       16);
    // The time belongs beside the description it times.
    header()->moveSection(header()->visualIndex(InfoTreeModel::TimeColumn), 1);
    // Wrapped rows change height with their column's width.
    connect(header(), &QHeaderView::sectionResized, this, [this] { scheduleDelayedItemsLayout(); });
    // A reset drops the focused row without a focus change of its own.
    connect(model_, &QAbstractItemModel::modelReset, this,
            [this] { Later([](PlaybackController& p) { p.SetPlayEnabled(false); }); });
    AddActions();
    BuildPopupMenu();
    expandAll();
    // After the model, so that the rows exist when they are expanded.
    lesson_.AddObserver(this);
}

InfoTreeCtrl::~InfoTreeCtrl() {
    // Paired with AddObserver in the constructor, so the document stops calling EndReset and
    // NameChanged on this view.
    lesson_.RemoveObserver(this);
}

// A model reset drops Qt's expansion state, so the whole tree is expanded again.
void InfoTreeCtrl::EndReset() {
    expandAll();
}

void InfoTreeCtrl::NameChanged() {
    Q_EMIT LessonChanged();
}

// Creates the entry for an action-table id with its key hidden, owned by the pop-up, and appends
// it. The caller keeps the pointer to enable or hide the entry later.
QAction* InfoTreeCtrl::AddItem(const char* id) {
    QAction* item = ActionItems::Make(actions_, id, ActionItems::Key::Hidden, popup_);
    popup_->addAction(item);
    return item;
}

// The order of additions fixes the menu's layout. featureSeparator_ and featureEnd_ bound the band
// that UpdateFeatureItems fills.
void InfoTreeCtrl::BuildPopupMenu() {
    popup_ = new QMenu(this);
    // The first paragraph of an empty lesson, as C does without a focus.
    newItem_ = AddItem("new-first");
    newSeparator_ = popup_->addSeparator();
    undoItem_ = AddItem("undo");
    redoItem_ = AddItem("redo");
    popup_->addSeparator();
    playItem_ = AddItem("play");
    pauseItem_ = AddItem("pause");
    stopItem_ = AddItem("stop");
    // The other parts' rows go between these two separators.
    featureSeparator_ = popup_->addSeparator();
    // Hidden until there is at least one feature entry, so an empty band leaves only the
    // featureEnd_ separator.
    featureSeparator_->setVisible(false);
    featureEnd_ = popup_->addSeparator();
    expandItem_ = AddItem("toggle-fold");
    expandAllItem_ = AddItem("expand-all-rows");
    collapseAllItem_ = AddItem("collapse-all-rows");
    popup_->addSeparator();
    timeItem_ = popup_->addAction(QStringLiteral("显示时间列"));
    timeItem_->setCheckable(true);
    timeItem_->setChecked(true);
    // Runs both for the learner's click and for SetTimeColumnShown. Setting the state the item
    // already has emits no toggled, so nothing is hidden or reported again.
    connect(timeItem_, &QAction::toggled, this, [this](bool shown) {
        setColumnHidden(InfoTreeModel::TimeColumn, !shown);
        Q_EMIT TimeColumnToggled(shown);
    });
    AddItem("key-help");
}

// Rebuilds the band from scratch on each call: the old entries are deleted, then each LessonView
// row with a caption and not in ownIds_ gets a new entry with its key shown, inserted before
// featureEnd_ in table order. Rows that need a focus are disabled while no paragraph is focused.
void InfoTreeCtrl::UpdateFeatureItems() {
    for (QAction* item : featureItems_)
        delete item;
    featureItems_.clear();
    const bool focused = FocusedParagraph() != nullptr;
    for (const ActionRow* row : actions_.Rows(ActionPlace::LessonView)) {
        if (row->caption.empty() || ownIds_.contains(row->id))
            continue;
        QAction* item = ActionItems::Make(actions_, row->id, ActionItems::Key::Shown, popup_);
        item->setEnabled(focused || !row->needsFocus);
        popup_->insertAction(featureEnd_, item);
        featureItems_.push_back(item);
    }
    featureSeparator_->setVisible(!featureItems_.empty());
}

void InfoTreeCtrl::SetTimeColumnShown(bool shown) {
    timeItem_->setChecked(shown);
}

bool InfoTreeCtrl::TimeColumnShown() const {
    return !isColumnHidden(InfoTreeModel::TimeColumn);
}

// Goes through moveCursor, so only visible rows are stepped. Returns false when nothing is focused
// afterwards or the focus stayed on the same paragraph, as at the first or last row.
bool InfoTreeCtrl::StepParagraph(bool forward) {
    LinkNode* before = FocusedParagraph();
    MoveCurrent(forward ? MoveDown : MoveUp);
    return FocusedParagraph() && FocusedParagraph() != before;
}

void InfoTreeCtrl::SetPlaybackIcons(const QIcon& play, const QIcon& pause, const QIcon& stop) {
    playItem_->setIcon(play);
    pauseItem_->setIcon(pause);
    stopItem_->setIcon(stop);
}

// The focused row's column-0 index only when it has child rows; otherwise an invalid index, which
// stands for the whole tree.
QModelIndex InfoTreeCtrl::FoldTarget() const {
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    if (current.isValid() && model_->rowCount(current) > 0)
        return current;
    return {};
}

QMenu* InfoTreeCtrl::PopupMenu() {
    return popup_;
}

void InfoTreeCtrl::UpdatePopupMenu() {
    const PlaybackButtons& buttons = playback_.Buttons();
    // Play and pause both follow PauseEnabled, so exactly one of them is enabled.
    playItem_->setEnabled(!buttons.PauseEnabled());
    pauseItem_->setEnabled(buttons.PauseEnabled());
    stopItem_->setEnabled(buttons.StopEnabled());
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    const bool hasChildren = current.isValid() && model_->rowCount(current) > 0;
    expandItem_->setText(hasChildren && isExpanded(current) ? QStringLiteral("折叠")
                                                            : QStringLiteral("展开"));
    expandItem_->setEnabled(hasChildren);
    // Checking top-level rows is enough: any deeper row with children has a top-level ancestor
    // with children. The loop stops at the first hit and is skipped when the focused row already
    // has children.
    bool anyChildren = hasChildren;
    for (int row = 0; row < model_->rowCount() && !anyChildren; ++row)
        anyChildren = model_->rowCount(model_->index(row, 0)) > 0;
    for (QAction* item : {expandAllItem_, collapseAllItem_})
        item->setEnabled(anyChildren);
    // The new-first entry and its separator appear only in an empty lesson. The entry is enabled
    // only when the lesson may be edited.
    const bool empty = model_->rowCount() == 0;
    newItem_->setVisible(empty);
    newSeparator_->setVisible(empty);
    newItem_->setEnabled(lesson_.MayEdit());
    undoItem_->setEnabled(lesson_.CanUndo());
    redoItem_->setEnabled(lesson_.CanRedo());
    UpdateFeatureItems();
}

// Empty whenever there are rows. Otherwise the hint is chosen in order: no audio, a lesson that
// may not be edited, or an editable empty lesson.
QString InfoTreeCtrl::EmptyHint() const {
    if (model_->rowCount() > 0)
        return {};
    if (!lesson_.HasAudio())
        return QStringLiteral("没有课文：请在目录中载入课文，或打开本地课程");
    if (!lesson_.MayEdit())
        return QStringLiteral("这个课文还没有句子");
    return QStringLiteral("课文还没有句子：按 C 键或右键菜单“新建段落”添加第一个句子");
}

void InfoTreeCtrl::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    const QString hint = EmptyHint();
    if (hint.isEmpty())
        return;
    // Painted after the base view, inset 8 pixels from the viewport edges, wrapped and in the
    // placeholder colour.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect line = viewport()->rect().adjusted(8, 8, -8, -8);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, hint);
}

LinkNode* InfoTreeCtrl::FocusedParagraph() const {
    return model_->NodeOf(currentIndex());
}

// Does nothing for a node the model has no index for. Otherwise it scrolls to the row and makes it
// the current and only selected row, which also reaches currentChanged.
void InfoTreeCtrl::FocusParagraph(LinkNode* node) {
    const QModelIndex index = model_->IndexOf(node);
    if (!index.isValid())
        return;
    scrollTo(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void InfoTreeCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Queued so that the controller changes only after the view has finished handling the move.
    Later([enabled = current.isValid()](PlaybackController& p) { p.SetPlayEnabled(enabled); });
}

void InfoTreeCtrl::RebuildRows() {
    // The empty function leaves the tree as the caller already changed it; ReplaceParagraphs is
    // called only for the work it does around that change.
    lesson_.ReplaceParagraphs([] {});
}

// Editing ----------------------------------------------------------------

bool InfoTreeCtrl::RunEditor(InfoInputForm& form) {
    // An installed runner replaces the modal exec, so a caller can fill and confirm the form
    // without a dialog loop. Its result counts as OK or Cancel.
    if (runEditor_)
        return runEditor_(form);
    return form.exec() == QDialog::Accepted;
}

namespace {

// Takes the exact positions the form holds rather than the whole milliseconds its edits show, so
// an unchanged preset keeps its full precision.
InfoRec1 ValuesOf(const InfoInputForm& form) {
    InfoRec1 values;
    values.Description = QtText::FromQString(form.DescriptionEdit()->text());
    values.ForeignText = QtText::FromQString(form.ForeignTextEdit()->text());
    values.Translation = QtText::FromQString(form.TranslationEdit()->text());
    values.StartPos = form.StartValue();
    values.EndPos = form.EndValue();
    return values;
}

} // namespace

void InfoTreeCtrl::NewParagraph(NewParagraphMode mode, LinkNode* reference) {
    // Without audio there is nothing to time a paragraph against, so no dialog opens.
    if (!lesson_.HasAudio()) {
        ShowInfo(Local("音频文件未设置"));
        return;
    }
    const ParagraphPreset preset = ParagraphPresets::For(mode, reference, lesson_.AudioDuration());
    InfoInputForm form(audioIn_, audioOut_, this);
    form.SetStart(preset.Start);
    form.SetEnd(preset.End);
    form.DescriptionEdit()->setText(QtText::ToQString(preset.Description));
    // On Cancel the document is untouched. A null node from the document also ends without a focus
    // change.
    if (!RunEditor(form))
        return;
    LinkNode* node = lesson_.NewParagraph(mode, reference, ValuesOf(form));
    if (!node)
        return;
    // For a child, the parent is expanded first so the new row is visible when it is focused.
    if (reference && mode == NewParagraphMode::Child)
        expand(model_->IndexOf(reference));
    FocusParagraph(node);
}

void InfoTreeCtrl::EditParagraph() {
    LinkNode* node = FocusedParagraph();
    const InfoRec1* record = InfoListClass1::Record(node);
    // Without a focused paragraph or its record, nothing opens.
    if (!record)
        return;
    InfoInputForm form(audioIn_, audioOut_, this);
    form.SetStart(record->StartPos);
    form.SetEnd(record->EndPos);
    form.DescriptionEdit()->setText(QtText::ToQString(record->Description));
    form.ForeignTextEdit()->setText(QtText::ToQString(record->ForeignText));
    form.TranslationEdit()->setText(QtText::ToQString(record->Translation));
    if (RunEditor(form))
        lesson_.ApplyEdit(node, ValuesOf(form));
}

void InfoTreeCtrl::DeleteParagraph() {
    // A null return from the document leaves the focus to the view.
    if (LinkNode* next = lesson_.DeleteParagraph(FocusedParagraph()))
        FocusParagraph(next);
}

void InfoTreeCtrl::UndoEdit() {
    StepHistory(false);
}

void InfoTreeCtrl::RedoEdit() {
    StepHistory(true);
}

// Example: a focus on the third child of the second top-level row gives the path {1, 2}. If that
// parent has only two children after the undo, the row clamps to 1. If it has none, the walk stops
// at the parent, and an empty tree focuses nothing. A failed Undo or Redo changes no focus.
void InfoTreeCtrl::StepHistory(bool redo) {
    // The tree is rebuilt: the focus is kept as a path of rows.
    std::vector<int> path;
    for (QModelIndex i = currentIndex().siblingAtColumn(0); i.isValid(); i = i.parent())
        path.insert(path.begin(), i.row());
    if (!(redo ? lesson_.Redo() : lesson_.Undo()))
        return;
    QModelIndex target;
    for (const int row : path) {
        const int rows = model_->rowCount(target);
        if (rows == 0)
            break;
        target = model_->index(std::min(row, rows - 1), 0, target);
    }
    if (target.isValid())
        FocusParagraph(model_->NodeOf(target));
}

// Keys and mouse -----------------------------------------------------------

QString InfoTreeCtrl::KeyHelpText() const {
    return QString::fromStdString(actions_.HelpText(ActionPlace::LessonView));
}

void InfoTreeCtrl::Later(std::function<void(PlaybackController&)> command) {
    // Dropped with the view: the playback may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, command = std::move(command)] { command(playback_); }, Qt::QueuedConnection);
}

void InfoTreeCtrl::PlayFromStart() {
    // Stop takes effect at once, while Play is queued to run after this handler returns.
    playback_.Stop();
    Later(&PlaybackController::Play);
}

void InfoTreeCtrl::MoveCurrent(CursorAction action) {
    // Uses the view's own cursor logic, so rows inside collapsed parents are skipped. An invalid
    // result leaves the focus where it was.
    const QModelIndex next = moveCursor(action, Qt::NoModifier);
    if (next.isValid())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
}

namespace {

// The key as the key table names it: 0 for keys the table has no use for.
char TableKey(int key) {
    // Letters become lowercase whatever Shift is, because Shift is passed to the lookup on its
    // own: Qt::Key_C gives 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<char>('a' + (key - Qt::Key_A));
    switch (key) {
    case Qt::Key_Space:
        return ' ';
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The main Return key and the keypad Enter key give the same table key.
        return '\r';
    case Qt::Key_BracketLeft:
        return '[';
    case Qt::Key_BracketRight:
        return ']';
    default:
        return 0;
    }
}

} // namespace

void InfoTreeCtrl::keyPressEvent(QKeyEvent* event) {
    // Dropping the keypad flag makes keypad keys look up the same rows as their main-block twins.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool ctrl = (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier;
    const char key = TableKey(event->key());
    const bool shift = modifiers & Qt::ShiftModifier;
    // A lookup happens only with no Ctrl, Alt or Meta, or with Ctrl alone plus an optional Shift.
    // Ctrl+Shift+Z looks up 'z' with shift and ctrl set, while Alt+Z goes straight to QTreeView.
    // Keys that TableKey does not know are looked up as 0.
    const ActionRow* row =
        plain || ctrl ? actions_.Find(ActionPlace::LessonView, key, shift, ctrl) : nullptr;
    // A key that needs a focused paragraph is still taken without one.
    if (row) {
        if ((!row->needsFocus || FocusedParagraph()) && row->run)
            row->run();
        event->accept();
        return;
    }
    // Keys without a row keep QTreeView's behaviour, such as arrow navigation.
    QTreeView::keyPressEvent(event);
}

void InfoTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a left double click on a row is taken here; everything else gets the base handling.
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    // Compared in column 0, so a double click on another column of the focused row does not
    // refocus it.
    if (currentIndex().siblingAtColumn(0) != index.siblingAtColumn(0))
        FocusParagraph(model_->NodeOf(index));
    // Opens the editor when the lesson may be edited; otherwise the paragraph is played from its
    // start.
    if (lesson_.MayEdit())
        EditParagraph();
    else
        PlayFromStart();
    event->accept();
}

void InfoTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The base handling runs first, so the focus test below sees its result.
    QTreeView::mouseReleaseEvent(event);
    // An empty lesson has no row to focus; its menu offers the first one.
    const bool empty = model_->rowCount() == 0;
    // Opens only for the right button, and only over a focused paragraph or in an empty lesson.
    if (event->button() != Qt::RightButton || (!FocusedParagraph() && !empty))
        return;
    UpdatePopupMenu();
    popup_->popup(event->globalPosition().toPoint());
}

void InfoTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // The right button opens the menu on its release.
    const bool empty = model_->rowCount() == 0;
    // Mouse-triggered events go to the base, because the right button is handled in
    // mouseReleaseEvent.
    if (event->reason() != QContextMenuEvent::Keyboard || (!FocusedParagraph() && !empty)) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    UpdatePopupMenu();
    // Placed under the current row. In an empty lesson there is no current row, so the menu
    // appears at the viewport's top-left corner.
    popup_->popup(viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft()));
    event->accept();
}

} // namespace vorel
