#pragma once

#include "lesson/LessonObserver.h"
#include "lesson/ParagraphPresets.h"

#include <QTreeView>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace vorel {

class ActionTable;
struct ActionRow;
class AudioOutputClass;
class InfoInputForm;
class InfoTreeModel;
class LessonDocument;
class PlaybackController;
struct LinkNode;
class TWMIn;

// The lesson view: the paragraphs of a lesson document in three columns. It
// turns the editing and playback keys, clicks and its pop-up menu into the
// document's and the playback's operations; playback is asked for after the
// key or menu handler has returned. Its commands are rows of the action
// table (place LessonView); the keys, the key help and the pop-up come from
// there, including the rows other parts of the program add (they appear in
// the pop-up after "停止" when they have a caption).
class InfoTreeCtrl : public QTreeView, private LessonObserver {
    Q_OBJECT
public:
    // Shows the editor modally; true on OK. Tests drive the editor directly.
    using EditorRunner = std::function<bool(InfoInputForm&)>;

    // The editor plays through audioIn and audioOut; lesson, playback and
    // actions outlive the view, which adds its own rows to actions.
    InfoTreeCtrl(LessonDocument& lesson, PlaybackController& playback, TWMIn& audioIn,
                 AudioOutputClass& audioOut, ActionTable& actions, QWidget* parent = nullptr);
    ~InfoTreeCtrl() override;

    LessonDocument& Lesson() const { return lesson_; }

    // Wiring by the main window and the dictation window.
    void SetEditorRunner(EditorRunner runner) { runEditor_ = std::move(runner); }
    ActionTable& Actions() const { return actions_; }
    void SetPlaybackIcons(const QIcon& play, const QIcon& pause, const QIcon& stop);
    // Moves the focus to the next (forward) or previous visible paragraph;
    // false when there is none.
    bool StepParagraph(bool forward);

    InfoTreeModel& Model() const { return *model_; }
    LinkNode* FocusedParagraph() const;
    void FocusParagraph(LinkNode* node);

    // After the document's tree was changed directly: one row per
    // paragraph, multi-line rows for paragraphs without children, every row
    // expanded.
    void RebuildRows();
    void NewParagraph(NewParagraphMode mode, LinkNode* reference);
    void EditParagraph();
    void DeleteParagraph();
    // Undoes (or redoes) the last paragraph edit and focuses the paragraph
    // at the place the focus had, or the nearest one above it.
    void UndoEdit();
    void RedoEdit();
    void ShowKeyHelp();
    QString KeyHelpText() const;

    // The line the view shows while it has no paragraph (empty with rows).
    QString EmptyHint() const;
    // The pop-up menu with its entries enabled for the current state.
    QMenu* PopupMenu();
    // Before the menu shows: the entries of the other parts' rows, and what
    // is enabled now.
    void UpdatePopupMenu();
    // "显示时间列": each paragraph's start, end and length beside its
    // description; checked while the column shows.
    QAction* TimeColumnItem() const { return timeItem_; }
    void SetTimeColumnShown(bool shown);
    bool TimeColumnShown() const;

Q_SIGNALS:
    // The lesson's name changed (another lesson, or none).
    void LessonChanged();
    // The learner showed or hid the time column.
    void TimeColumnToggled(bool shown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The menu key and Shift+F10 open the menu under the focused row.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // LessonObserver: rows are shown expanded after every reset.
    void EndReset() override;
    void NameChanged() override;

    // The view's own rows of the action table (InfoTreeCtrlActions.cpp).
    void AddActions();
    void AddOwn(ActionRow row);
    void ExpandOrCollapseAll(bool expand);
    void BuildPopupMenu();
    QAction* AddItem(const char* id);
    void UpdateFeatureItems();
    // What "全部展开/全部折叠" act on: the focused paragraph's subtree, or
    // the whole lesson (invalid) for a sentence without children.
    QModelIndex FoldTarget() const;
    // Runs command on the playback once the current handler has returned.
    void Later(std::function<void(PlaybackController&)> command);
    bool RunEditor(InfoInputForm& form);
    void PlayFromStart();
    void MoveCurrent(CursorAction action);
    void StepHistory(bool redo);

    LessonDocument& lesson_;
    PlaybackController& playback_;
    TWMIn& audioIn_;
    AudioOutputClass& audioOut_;
    InfoTreeModel* model_ = nullptr;

    ActionTable& actions_;
    std::set<std::string, std::less<>> ownIds_;
    EditorRunner runEditor_;

    QMenu* popup_ = nullptr;
    std::vector<QAction*> featureItems_;
    QAction* newItem_ = nullptr; // only in an empty lesson
    QAction* newSeparator_ = nullptr;
    QAction* undoItem_ = nullptr;
    QAction* redoItem_ = nullptr;
    QAction* playItem_ = nullptr;
    QAction* pauseItem_ = nullptr;
    QAction* stopItem_ = nullptr;
    QAction* featureSeparator_ = nullptr;
    QAction* featureEnd_ = nullptr;
    QAction* expandItem_ = nullptr;
    QAction* expandAllItem_ = nullptr;
    QAction* collapseAllItem_ = nullptr;
    QAction* timeItem_ = nullptr;
};

} // namespace vorel
