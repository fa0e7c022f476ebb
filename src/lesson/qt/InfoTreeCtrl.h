#pragma once

#include "lesson/LessonKeys.h"
#include "lesson/LessonObserver.h"
#include "lesson/ParagraphPresets.h"
#include "lesson/ViewRequest.h"

#include <QTreeView>

#include <functional>

class QAction;
class QMenu;

namespace vorel {

class AudioOutputClass;
class InfoInputForm;
class InfoTreeModel;
class LessonDocument;
class PlaybackController;
struct LinkNode;
class TWMIn;

// The lesson view: the paragraphs of a lesson document in three columns. It
// turns the editing and playback keys, clicks and its pop-up menu into the
// document's operations, and reaches the main window only through the
// Requested signal.
class InfoTreeCtrl : public QTreeView, private LessonObserver {
    Q_OBJECT
public:
    // Shows the editor modally; true on OK. Tests drive the editor directly.
    using EditorRunner = std::function<bool(InfoInputForm&)>;

    // The editor plays through audioIn and audioOut; lesson and playback
    // outlive the view.
    InfoTreeCtrl(LessonDocument& lesson, PlaybackController& playback, TWMIn& audioIn,
                 AudioOutputClass& audioOut, QWidget* parent = nullptr);
    ~InfoTreeCtrl() override;

    LessonDocument& Lesson() const { return lesson_; }

    // Wiring by the main window and the dictation window.
    void SetEditorRunner(EditorRunner runner) { runEditor_ = std::move(runner); }
    // The pop-up entries "听写" and "查看听写记录" appear once these are set.
    void SetDictationCommands(std::function<void(LinkNode* focused)> startDictation,
                              std::function<void()> showRecords);
    // The key h and the pop-up entry "标为难句" appear once this is set.
    void SetMarkHardCommand(std::function<void(LinkNode* focused)> markHard);
    QAction* MarkHardItem() const { return markHardItem_; }
    void SetPlaybackIcons(const QIcon& play, const QIcon& pause, const QIcon& stop);
    // The keys [ and ]: one speed step slower or faster.
    void SetTempoKeys(std::function<void()> slower, std::function<void()> faster);
    // The keys v and b: record a take of the focused paragraph, compare it.
    void SetTakeKeys(std::function<void()> record, std::function<void()> compare);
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
    static QString KeyHelpText();

    // The line the view shows while it has no paragraph (empty with rows).
    QString EmptyHint() const;
    // The pop-up menu with its entries enabled for the current state.
    QMenu* PopupMenu();
    void UpdatePopupMenu();
    // "显示时间列": each paragraph's start, end and length beside its
    // description; checked while the column shows.
    QAction* TimeColumnItem() const { return timeItem_; }
    void SetTimeColumnShown(bool shown);
    bool TimeColumnShown() const;

Q_SIGNALS:
    // The lesson's name changed (another lesson, or none).
    void LessonChanged();
    // Emitted while a handler runs; the receiver decides when to act on it.
    void Requested(vorel::ViewRequest request);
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

    // False when the key is left to the tree view.
    bool Perform(LessonKeyAction action);
    void BuildPopupMenu();
    // What "全部展开/全部折叠" act on: the focused paragraph's subtree, or
    // the whole lesson (invalid) for a sentence without children.
    QModelIndex FoldTarget() const;
    void Post(ViewRequest request) { Q_EMIT Requested(request); }
    bool RunEditor(InfoInputForm& form);
    void PlayFromStart();
    void MoveCurrent(CursorAction action);
    void StepHistory(bool redo);

    LessonDocument& lesson_;
    PlaybackController& playback_;
    TWMIn& audioIn_;
    AudioOutputClass& audioOut_;
    InfoTreeModel* model_ = nullptr;

    EditorRunner runEditor_;
    std::function<void(LinkNode*)> startDictation_;
    std::function<void()> showRecords_;
    std::function<void(LinkNode*)> markHard_;
    std::function<void()> slower_;
    std::function<void()> faster_;
    std::function<void()> recordTake_;
    std::function<void()> compareTake_;

    QMenu* popup_ = nullptr;
    QAction* markHardItem_ = nullptr;
    QAction* newItem_ = nullptr; // only in an empty lesson
    QAction* newSeparator_ = nullptr;
    QAction* undoItem_ = nullptr;
    QAction* redoItem_ = nullptr;
    QAction* playItem_ = nullptr;
    QAction* pauseItem_ = nullptr;
    QAction* stopItem_ = nullptr;
    QAction* dictationSeparator_ = nullptr;
    QAction* dictationItem_ = nullptr;
    QAction* recordsItem_ = nullptr;
    QAction* expandItem_ = nullptr;
    QAction* expandAllItem_ = nullptr;
    QAction* collapseAllItem_ = nullptr;
    QAction* timeItem_ = nullptr;
};

} // namespace vorel
