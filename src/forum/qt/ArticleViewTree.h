#pragma once

#include "forum/ForumTopics.h"

#include <QTreeView>

#include <string>

namespace vorel {

class ForumListModel;
class NetClass;

// The replies of one topic; every row as tall as its wrapped content.
class ArticleViewTree : public QTreeView {
    Q_OBJECT
public:
    ArticleViewTree(NetClass& net, std::string threadID, QWidget* parent = nullptr);

    ThreadReplies& Replies() { return replies_; }
    ForumListModel& Model() { return *model_; }
    const std::string& ThreadID() const { return replies_.ThreadID(); }

    // Failures raise; the view then shows exactly the entries read so far.
    void Refresh();
    void PreviousPage();
    void NextPage();

Q_SIGNALS:
    // After every refresh, also one that failed.
    void Refreshed();

private:
    void Reload(const std::function<void()>& change);

    ThreadReplies replies_;
    ForumListModel* model_;
};

} // namespace vorel
