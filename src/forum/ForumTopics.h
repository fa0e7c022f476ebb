#pragma once

#include "forum/ForumPage.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"

#include <string>

namespace vorel {

class NetClass;

// The topics the forum window lists, fetched straight from the server.
class ForumTopics : public ForumPage<ForumListClass> {
public:
    explicit ForumTopics(NetClass& net);
};

// The replies of one topic, fetched straight from the server.
class ThreadReplies : public ForumPage<ArticleListClass> {
public:
    ThreadReplies(NetClass& net, std::string threadID);
    const std::string& ThreadID() const { return threadID_; }

private:
    std::string threadID_;
};

} // namespace vorel
