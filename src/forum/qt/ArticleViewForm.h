#pragma once

#include "forum/qt/ForumListForm.h"

#include <string>

class QAction;

namespace vorel {

class ArticleViewTree;
class NetClass;

// The replies of one topic; they are fetched while the window is built.
class ArticleViewForm : public ForumListForm {
    Q_OBJECT
public:
    struct Buttons : PageButtons {
        QAction* reply;
    };

    ArticleViewForm(NetClass& net, std::string threadID, QWidget* parent = nullptr);

    ArticleViewTree& View() { return *view_; }
    const Buttons& ToolButtons() const { return buttons_; }

    // "回复": the post dialog sends the reply itself; the replies are fetched
    // again after a successful post.
    void Reply();

private:
    NetClass& net_;
    ArticleViewTree* view_;
    Buttons buttons_{};
};

} // namespace vorel
