#pragma once

#include <QDialog>

class QAction;

namespace vorel {

class ForumListView;
class ForumToolPanel;

// A forum list window: the tool panel over the list, the first page fetched
// while the window is built, so a failure raises instead of showing an empty
// window.
class ForumListForm : public QDialog {
    Q_OBJECT
public:
    struct PageButtons {
        QAction* refresh;
        QAction* previous;
        QAction* next;
        QAction* exit;
    };

protected:
    ForumListForm(const QString& title, QWidget* parent);

    // Lays out view, fetches its first page and adds the window's own first
    // button, returned.
    QAction* Open(ForumListView* view, const QString& first);
    // Adds the paging buttons after the first; their hints name the page
    // size after the first answer, which may have grown it.
    PageButtons AddPageButtons(const QString& refreshHint, const QString& entries);

private:
    void UpdatePageButtons();

    ForumToolPanel* panel_;
    ForumListView* view_ = nullptr;
    PageButtons page_{};
};

} // namespace vorel
