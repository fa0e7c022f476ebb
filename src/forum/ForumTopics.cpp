/*
 * Gives each forum page type its fetch: a callback that asks NetClass for the entries from a start
 * index into the page's list.
 */
#include "forum/ForumTopics.h"

#include "net/NetClass.h"

namespace vorel {

ForumTopics::ForumTopics(NetClass& net)
    : ForumPage([&net](int32_t start, ForumListClass& list) { net.GetTopics(start, list); }) {}

ThreadReplies::ThreadReplies(NetClass& net, std::string threadID)
    : ForumPage([&net, this](int32_t start, ArticleListClass& list) {
          net.GetReplies(start, threadID_, list);
      }),
      threadID_(std::move(threadID)) {}

} // namespace vorel
