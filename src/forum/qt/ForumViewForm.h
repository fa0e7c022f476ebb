#pragma once

#include "forum/qt/ForumListForm.h"

class QAction;

namespace vorel {

class ForumViewTree;
class NetClass;

// The forum window: the topics, a page at a time.
class ForumViewForm : public ForumListForm {
    Q_OBJECT
public:
    struct Buttons : PageButtons {
        QAction* post;
    };

    explicit ForumViewForm(NetClass& net, QWidget* parent = nullptr);

    ForumViewTree& View() { return *view_; }
    const Buttons& ToolButtons() const { return buttons_; }

    // "发新贴": the post dialog sends the topic itself; the list is fetched
    // again after a successful post.
    void NewTopic();

private:
    NetClass& net_;
    ForumViewTree* view_;
    Buttons buttons_{};
};

} // namespace vorel
