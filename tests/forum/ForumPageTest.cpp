/*
 * Tests the paging behind the forum lists with a scripted fetch. The fetch records the start and
 * list capacity of each request, appends a set number of entries and can throw afterwards. The
 * table test walks refresh, next and previous steps, then checks the starts requested and whether
 * back and forward are allowed. Further tests cover capacity growth on refresh, a fetch that fails
 * part way, the empty-text rules for posts, and the request bodies of the topic and reply lists.
 */
#include "ForumReplies.h"
#include "forum/ForumPostRules.h"
#include "forum/ForumTopics.h"
#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// A page whose fetch appends `answers[n]` entries on the n-th call and
// records the starts asked for.
struct ScriptedPage {
    // Entry counts to append, one per fetch in call order. at() throws if there are more fetches
    // than answers.
    std::vector<int32_t> answers;
    std::vector<int32_t> starts;
    // Capacity seen at each fetch; it matches PageSize, the count a request asks for.
    std::vector<int32_t> capacities;
    // Throws after appending, to show what a page keeps from a broken answer.
    bool failAfterAppending = false;
    ForumPage<ArticleListClass> page{[this](int32_t start, ArticleListClass& list) {
        starts.push_back(start);
        capacities.push_back(list.Capacity());
        const int32_t count = answers.at(starts.size() - 1);
        for (int32_t i = 0; i < count; ++i)
            list.Add(std::make_unique<ArticleListRec>());
        if (failAfterAppending)
            throw Exception("回复内容错：");
    }};
};

} // namespace

TEST(ForumPage, PagingStepsAndButtons) {
    struct Case {
        const char* name;
        std::vector<int32_t> answers;
        std::vector<char> steps; // 'r' refresh, 'n' next, 'p' previous
        std::vector<int32_t> starts;
        bool back;
        bool forward;
    };
    // A page is full at 30 entries, the starting capacity. Only a full page allows forward, and a
    // short or empty one ends paging. Back is allowed only when the start is above 0. A refused
    // step fetches nothing.
    const Case cases[] = {
        {"empty first page", {0}, {'r'}, {0}, false, false},
        {"full first page", {30}, {'r'}, {0}, false, true},
        {"short first page", {29}, {'r'}, {0}, false, false},
        {"next after a full page", {30, 12}, {'r', 'n'}, {0, 30}, true, false},
        {"next refused after a short page", {12}, {'r', 'n'}, {0}, false, false},
        {"previous back to the start", {30, 30, 30}, {'r', 'n', 'p'}, {0, 30, 0}, false, true},
        {"previous refused on the first page", {30}, {'r', 'p'}, {0}, false, true},
        // 40 entries grow the capacity; the next page starts after all of them.
        {"overfull page", {40, 5}, {'r', 'n'}, {0, 40}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPage scripted;
        scripted.answers = c.answers;
        for (char step : c.steps) {
            if (step == 'r')
                scripted.page.Refresh();
            else if (step == 'n')
                scripted.page.Next();
            else
                scripted.page.Previous();
        }
        EXPECT_EQ(scripted.starts, c.starts);
        // MsgStart stays at the last start fetched, including when a step was refused.
        EXPECT_EQ(scripted.page.MsgStart(), c.starts.back());
        EXPECT_EQ(scripted.page.CanGoBack(), c.back);
        EXPECT_EQ(scripted.page.CanGoForward(), c.forward);
    }
}

TEST(ForumPage, RefreshEmptiesKeepsCapacityAndAsksForTheGrownSize) {
    ScriptedPage scripted;
    scripted.answers = {45, 3};
    // 45 entries exceed the capacity of 30 seen by the first fetch, so the list grows.
    scripted.page.Refresh();
    EXPECT_EQ(scripted.page.Entries().Count(), 45);
    scripted.page.Refresh();
    EXPECT_EQ(scripted.page.Entries().Count(), 3);
    ASSERT_EQ(scripted.capacities.size(), 2u);
    EXPECT_EQ(scripted.capacities[0], 30);
    // The second fetch sees the grown capacity, at least 45: refresh empties the list but keeps
    // its size.
    EXPECT_GE(scripted.capacities[1], 45);
    EXPECT_EQ(scripted.page.PageSize(), scripted.capacities[1]);
}

TEST(ForumPage, BrokenAnswerKeepsEntriesAndEndsPaging) {
    ScriptedPage scripted;
    scripted.answers = {30};
    scripted.failAfterAppending = true;
    // The 30 appended entries stay even though the fetch threw. A full page would allow forward,
    // but the failure ends paging.
    EXPECT_THROW(scripted.page.Refresh(), Exception);
    EXPECT_EQ(scripted.page.Entries().Count(), 30);
    EXPECT_FALSE(scripted.page.CanGoForward());
}

TEST(ForumPostRules, OnlyEmptyTextsAreRefused) {
    EXPECT_EQ(ForumPostRules::CheckTopic(""), "标题栏不能为空");
    // Only the empty string is refused; whitespace alone passes.
    EXPECT_EQ(ForumPostRules::CheckTopic("   "), "");
    EXPECT_EQ(ForumPostRules::CheckTopic("x"), "");
    EXPECT_EQ(ForumPostRules::CheckReply(""), "内容不能为空");
    EXPECT_EQ(ForumPostRules::CheckReply(" "), "");
}

TEST(ForumTopics, RequestsCarryStartCountAndThread) {
    NetFixture fixture;
    // Logging in fills AccessID, which every request body carries.
    fixture.LogIn("77");
    ForumTopics topics(fixture.net);
    fixture.Answer(Topics(1, 12));
    topics.Refresh();
    // The topics list asks for 10 at first. The 12 topics returned grow its page size, and Next
    // starts at 12, just after all of them.
    EXPECT_EQ(fixture.LastBody(), "AccessID=77&ActionName=GET_FORUM_MSG&MsgStart=0&MsgCount=10");
    EXPECT_EQ(topics.Entries().Count(), 12);
    const int32_t grown = topics.PageSize();
    EXPECT_GT(grown, 10);
    fixture.Answer(Topics(13, 1));
    topics.Next();
    EXPECT_EQ(fixture.LastBody(),
              "AccessID=77&ActionName=GET_FORUM_MSG&MsgStart=12&MsgCount=" + std::to_string(grown));
    EXPECT_EQ(topics.Entries().At(0)->Title, "t13");

    // The thread id is form-encoded in the body: a space becomes + and & becomes %26.
    ThreadReplies replies(fixture.net, "a b&c");
    fixture.Answer(Replies(2));
    replies.Refresh();
    EXPECT_EQ(fixture.LastBody(),
              "AccessID=77&ActionName=GET_FORUM_ARTICLE&MsgStart=0&MsgCount=30&ThreadID=a+b%26c");
    // Reply content keeps its CRLF line break.
    EXPECT_EQ(replies.Entries().At(1)->Content, "line one\r\nline two 1");
}
