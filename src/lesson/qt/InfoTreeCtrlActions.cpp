// The lesson view's own rows of the action table: its keys, its pop-up
// entries and its lines of the key help.

#include "lesson/qt/InfoTreeCtrl.h"

#include "foundation/ActionTable.h"
#include "foundation/qt/KeyHelpWindow.h"
#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/InfoTreeModel.h"

namespace vorel {

namespace {

using Shift = ActionKey::Shift;
using Group = ActionGroup;

// Builds a key without Ctrl; with the default Shift::Any the shift state is left open, while
// Shift::With and Shift::Without let one letter carry two rows, as 'l' and 'L' do below.
ActionKey Key(char key, Shift shift = Shift::Any) {
    return {key, shift, false};
}

ActionKey Ctrl(char key, Shift shift = Shift::Any) {
    return {key, shift, true};
}

} // namespace

// Every own row is stamped with the lesson view's place, overwriting any place the caller set, and
// its id is recorded in ownIds_ before the row is moved into the shared table.
void InfoTreeCtrl::AddOwn(ActionRow row) {
    row.place = ActionPlace::LessonView;
    ownIds_.insert(row.id);
    actions_.Add(std::move(row));
}

// With no valid fold target, expanding opens the whole tree, and collapsing walks the model from
// the invalid index, which is the top level.
void InfoTreeCtrl::ExpandOrCollapseAll(bool expand) {
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    const QModelIndex target = FoldTarget();
    if (expand) {
        if (target.isValid())
            expandRecursively(target);
        else
            expandAll();
        return;
    }
    // Held in a std::function so the lambda can call itself; children are collapsed before their
    // parent, and the invalid top index is walked but never collapsed.
    const std::function<void(const QModelIndex&)> collapseAll = [&](const QModelIndex& index) {
        for (int row = 0; row < model_->rowCount(index); ++row)
            collapseAll(model_->index(row, 0, index));
        if (index.isValid())
            collapse(index);
    };
    // current was taken before the collapse, so the loop below can tell whether its row is now
    // hidden.
    collapseAll(target);
    // The focus stays on a line the learner can see.
    QModelIndex shown = current;
    // Climbs while the parent is collapsed, stopping at a row whose parent is expanded or at the
    // top. Example: a sentence under collapsed B under collapsed top-level A moves the focus to A.
    while (shown.parent().isValid() && !isExpanded(shown.parent()))
        shown = shown.parent();
    if (shown != current)
        setCurrentIndex(shown);
}

// The help lists the rows by group and stays within its small area, so the
// editing keys (shown in the pop-up's own entries) are not listed.
void InfoTreeCtrl::AddActions() {
    // A lambda rather than a value, so each run reads the current row when the key is pressed;
    // column 0 makes every cell of a row name the same index for expand and collapse.
    const auto current = [this] { return currentIndex().siblingAtColumn(0); };
    // helpLabel and help are what the key help shows; rows without them stay out of the help.
    AddOwn({.id = "move-up",
            .group = Group::Browse,
            .keys = {Key('i')},
            .helpLabel = "i",
            .help = "上移",
            .run = [this] { MoveCurrent(MoveUp); }});
    AddOwn({.id = "move-down",
            .group = Group::Browse,
            .keys = {Key('j')},
            .helpLabel = "j",
            .help = "下移",
            .run = [this] { MoveCurrent(MoveDown); }});
    AddOwn({.id = "collapse",
            .group = Group::Browse,
            .keys = {Key('k')},
            .helpLabel = "k",
            .help = "折叠",
            .needsFocus = true,
            .run = [this, current] { collapse(current()); }});
    // Plain l expands one level; with Shift the same key lands on the next row, which expands the
    // whole branch and is shown as "L".
    AddOwn({.id = "expand",
            .group = Group::Browse,
            .keys = {Key('l', Shift::Without)},
            .helpLabel = "l",
            .help = "展开",
            .needsFocus = true,
            .run = [this, current] { expand(current()); }});
    AddOwn({.id = "expand-all",
            .group = Group::Browse,
            .keys = {Key('l', Shift::With)},
            .helpLabel = "L",
            .help = "全部展开",
            .needsFocus = true,
            .run = [this, current] { expandRecursively(current()); }});
    AddOwn({.id = "play-from-start",
            .group = Group::Play,
            .keys = {Key('r')},
            .helpLabel = "r",
            .help = "从头播放",
            .needsFocus = true,
            .run = [this] { PlayFromStart(); }});
    // Chooses Pause or Play from the state at the moment the key is pressed, then hands that
    // member to Later.
    AddOwn({.id = "play-pause",
            .group = Group::Play,
            .keys = {Key(' ')},
            .helpLabel = "[space]",
            .help = "播放、暂停",
            .needsFocus = true,
            .run = [this] {
                Later(playback_.Playing() ? &PlaybackController::Pause : &PlaybackController::Play);
            }});
    // These rows have a caption but no keys and no help line.
    AddOwn({.id = "play", .group = Group::Play, .caption = "播放", .run = [this] {
                Later(&PlaybackController::Play);
            }});
    AddOwn({.id = "pause", .group = Group::Play, .caption = "暂停", .run = [this] {
                Later(&PlaybackController::Pause);
            }});
    AddOwn({.id = "stop", .group = Group::Play, .caption = "停止", .run = [this] {
                Later(&PlaybackController::Stop);
            }});
    AddOwn({.id = "edit",
            .group = Group::Edit,
            .keys = {Key('\r'), Key('e')},
            .needsFocus = true,
            .run = [this] { EditParagraph(); }});
    // n inserts after the focused paragraph; Shift+n, the next row, inserts before it.
    AddOwn({.id = "new-after",
            .group = Group::Edit,
            .keys = {Key('n', Shift::Without)},
            .needsFocus = true,
            .run = [this] { NewParagraph(NewParagraphMode::After, FocusedParagraph()); }});
    AddOwn({.id = "new-before",
            .group = Group::Edit,
            .keys = {Key('n', Shift::With)},
            .needsFocus = true,
            .run = [this] { NewParagraph(NewParagraphMode::Before, FocusedParagraph()); }});
    // Unlike new-after, this row sets no needsFocus and passes whatever FocusedParagraph returns.
    AddOwn({.id = "new-child", .group = Group::Edit, .keys = {Key('c')}, .run = [this] {
                NewParagraph(NewParagraphMode::Child, FocusedParagraph());
            }});
    // Child mode with no paragraph given at all.
    AddOwn({.id = "new-first", .group = Group::Edit, .caption = "新建段落", .run = [this] {
                NewParagraph(NewParagraphMode::Child, nullptr);
            }});
    AddOwn({.id = "delete",
            .group = Group::Edit,
            .keys = {Key('d')},
            .needsFocus = true,
            .run = [this] { DeleteParagraph(); }});
    // Ctrl+Shift+Z redoes as well, as many programs have it.
    AddOwn({.id = "undo",
            .group = Group::Edit,
            .keys = {Ctrl('z', Shift::Without)},
            .caption = "撤销",
            .run = [this] { UndoEdit(); }});
    // Undo takes Ctrl+Z only without Shift, so no key is shared between these two rows.
    AddOwn({.id = "redo",
            .group = Group::Edit,
            .keys = {Ctrl('y'), Ctrl('z', Shift::With)},
            .caption = "重做",
            .run = [this] { RedoEdit(); }});
    // Flips the fold state of the current row, whatever it is at that moment.
    AddOwn({.id = "toggle-fold", .group = Group::Browse, .caption = "展开", .run = [this, current] {
                const QModelIndex index = current();
                setExpanded(index, !isExpanded(index));
            }});
    // On a sentence without children "全部" means the whole lesson.
    AddOwn({.id = "expand-all-rows", .group = Group::Browse, .caption = "全部展开", .run = [this] {
                ExpandOrCollapseAll(true);
            }});
    AddOwn(
        {.id = "collapse-all-rows", .group = Group::Browse, .caption = "全部折叠", .run = [this] {
             ExpandOrCollapseAll(false);
         }});
    AddOwn({.id = "key-help", .group = Group::Menu, .caption = "键盘操作帮助", .run = [this] {
                ShowKeyHelp();
            }});
    // The right button: in the help only.
    AddOwn({.id = "menu", .group = Group::Menu, .helpLabel = "右键", .help = "菜单"});
}

// The help text is built anew on each call and given to the window together with this view.
void InfoTreeCtrl::ShowKeyHelp() {
    KeyHelpWindow::ShowFor(this, KeyHelpText());
}

} // namespace vorel
