#pragma once

#include "lesson/DirTreeLogic.h"

#include <QTreeView>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace vorel {

class ActionTable;

class DirForm;
class DirItemModel;

// The catalog view: the catalog tree in two columns, loading a lesson into
// the lesson view (Enter, double click, pop-up "载入"), a new top-level entry
// (C while no row is focused) and the pop-up menu with the key help.
// What the main window should do goes out through the Requested signal.
class DirTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    // stopAudio stops the sound output and waits until it is idle. The
    // view adds its commands to actions (place Catalog), which outlives it.
    DirTreeCtrl(LessonViewPort& lesson, NetClass& net, std::function<void()> stopAudio,
                ActionTable& actions, QWidget* parent = nullptr);
    ~DirTreeCtrl() override;

    void DownloadCatalog() { logic_.DownloadCatalog(); }
    void UploadCatalog() { logic_.UploadCatalog(); }
    void ClearCatalog() { logic_.ClearCatalog(); }
    bool CatalogModified() const { return logic_.CatalogModified(); }

    // Loads the focused row's lesson.
    void LoadLesson();
    // Asks for a new top-level entry and opens its files.
    void NewEntry();

    // Runs the entry dialog; true for OK. Tests replace it.
    using EntryDialogRunner = std::function<bool(DirForm& form)>;
    void SetEntryDialogRunner(EntryDialogRunner runner) { runEntryDialog_ = std::move(runner); }
    // Adds "没有我要的" to the pop-up menu, opening the forum.
    void SetForumOpener(std::function<void()> openForum);

    DirTreeLogic& Logic() { return logic_; }
    DirItemModel& Model() const { return *model_; }
    // The pop-up menu with its entries enabled for the focused row.
    QMenu& PreparedPopup();
    QAction* LoadAction() const { return loadAction_; }
    QAction* ToggleAction() const { return toggleAction_; }
    QAction* ExpandAllAction() const { return expandAllAction_; }
    QAction* CollapseAllAction() const { return collapseAllAction_; }
    QString KeyHelp() const;

Q_SIGNALS:
    // Emitted while a handler runs; the receiver decides when to act on it.
    void Requested(vorel::ViewRequest request);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The menu key and Shift+F10 open the menu under the focused entry.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void AddActions();
    void BuildPopup();
    QAction* AddItem(const char* id);
    void ToggleFocused();
    void CollapseAll(const QModelIndex& index);
    void ShowKeyHelp();

    ActionTable& actions_;
    DirTreeLogic logic_;
    std::unique_ptr<DirItemModel> model_;
    EntryDialogRunner runEntryDialog_;
    QMenu* popup_ = nullptr;
    QAction* loadAction_ = nullptr;
    QAction* toggleAction_ = nullptr;
    QAction* expandAllAction_ = nullptr;
    QAction* collapseAllAction_ = nullptr;
    QAction* forumSeparator_ = nullptr;
    QAction* forumAction_ = nullptr;
};

} // namespace vorel
