#pragma once

#include "forum/ForumTopics.h"
#include "forum/qt/ForumListView.h"

#include <string>

namespace vorel {

class NetClass;

// The replies of one topic; every row as tall as its wrapped content.
class ArticleViewTree : public ForumListView {
    Q_OBJECT
public:
    ArticleViewTree(NetClass& net, std::string threadID, QWidget* parent = nullptr);

    ThreadReplies& Replies() { return replies_; }
    const std::string& ThreadID() const { return replies_.ThreadID(); }

private:
    ThreadReplies replies_;
};

} // namespace vorel
