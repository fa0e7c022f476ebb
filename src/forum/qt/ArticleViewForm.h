#pragma once

#include <QDialog>

#include <string>

class QAction;

namespace vorel {

class ArticleViewTree;
class ForumToolPanel;
class NetClass;

// The replies of one topic; they are fetched while the window is built.
class ArticleViewForm : public QDialog {
    Q_OBJECT
public:
    struct Buttons {
        QAction* reply;
        QAction* refresh;
        QAction* previous;
        QAction* next;
        QAction* exit;
    };

    ArticleViewForm(NetClass& net, std::string threadID, QWidget* parent = nullptr);

    ArticleViewTree& View() { return *view_; }
    const Buttons& ToolButtons() const { return buttons_; }

    // "回复": the post dialog sends the reply itself; the replies are fetched
    // again after a successful post.
    void Reply();

private:
    void UpdatePageButtons();

    NetClass& net_;
    ForumToolPanel* panel_;
    ArticleViewTree* view_;
    Buttons buttons_{};
};

} // namespace vorel
