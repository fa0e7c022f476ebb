#pragma once

#include <QDialog>

class QAction;

namespace vorel {

class ForumToolPanel;
class ForumViewTree;
class NetClass;

// The forum window: the first page of topics is fetched while it is built,
// so a failure raises instead of showing an empty window.
class ForumViewForm : public QDialog {
    Q_OBJECT
public:
    struct Buttons {
        QAction* post;
        QAction* refresh;
        QAction* previous;
        QAction* next;
        QAction* exit;
    };

    explicit ForumViewForm(NetClass& net, QWidget* parent = nullptr);

    ForumViewTree& View() { return *view_; }
    const Buttons& ToolButtons() const { return buttons_; }

    // "发新贴": the post dialog sends the topic itself; the list is fetched
    // again after a successful post.
    void NewTopic();

private:
    void UpdatePageButtons();

    NetClass& net_;
    ForumToolPanel* panel_;
    ForumViewTree* view_;
    Buttons buttons_{};
};

} // namespace vorel
