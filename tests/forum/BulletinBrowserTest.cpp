/*
 * Checks the windowless announcement browser over a loopback server. ShowLatest, Previous and Next
 * return whether a new announcement was taken, and Previous and Next send the number last
 * received. Each bad reply is shown to leave the current text and number in place: a reply without
 * a number, a non-status reply, a failure status, or a status 0 with no text field.
 */
#include "forum/BulletinBrowser.h"
#include "ForumReplies.h"
#include "foundation/TextCodec.h"
#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

TEST(BulletinBrowser, LatestThenPreviousAndNextByTheNumberReceived) {
    NetFixture fixture;
    BulletinBrowser browser(fixture.net);
    fixture.Answer("0 12 " + Field("newest"));
    EXPECT_TRUE(browser.ShowLatest());
    EXPECT_EQ(fixture.LastBody(), "AccessID=&ActionName=GET_LAST_BBS");
    EXPECT_EQ(browser.MsgIndex(), 12);
    EXPECT_EQ(browser.Text(), "newest");

    fixture.Answer("0 11 " + Field("older"));
    EXPECT_TRUE(browser.Previous());
    EXPECT_EQ(fixture.LastBody(), "AccessID=&ActionName=GET_PREV_BBS&MsgIndex=12");
    fixture.Answer("0 12 " + Field("newest"));
    EXPECT_TRUE(browser.Next());
    EXPECT_EQ(fixture.LastBody(), "AccessID=&ActionName=GET_NEXT_BBS&MsgIndex=11");
    EXPECT_EQ(browser.Text(), "newest");
}

TEST(BulletinBrowser, ReplyWithoutNumberKeepsAskingForTheLatest) {
    NetFixture fixture;
    BulletinBrowser browser(fixture.net);
    // A status-0 reply with no number before the text leaves MsgIndex at -1, so later steps fall
    // back to asking for the latest.
    fixture.Answer("0 " + Field("no number"));
    EXPECT_TRUE(browser.ShowLatest());
    fixture.Answer("0 " + Field("still none"));
    EXPECT_TRUE(browser.Previous());
    EXPECT_EQ(fixture.LastBody(), "AccessID=&ActionName=GET_LAST_BBS");
    fixture.Answer("0 " + Field("still none"));
    EXPECT_TRUE(browser.Next());
    EXPECT_EQ(fixture.LastBody(), "AccessID=&ActionName=GET_LAST_BBS");
    EXPECT_EQ(browser.MsgIndex(), -1);
}

TEST(BulletinBrowser, BadRepliesKeepTextAndNumber) {
    NetFixture fixture;
    BulletinBrowser browser(fixture.net);
    fixture.Answer("0 7 " + Field("seven"));
    ASSERT_TRUE(browser.ShowLatest());
    struct Case {
        const char* reply;
        const char* raised; // empty: nothing raised
    };
    const Case cases[] = {
        {"<html>", ""},
        {"3 Busy", "Busy"},
        {"0 8", "取公告信息错：8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        fixture.Answer(c.reply);
        // A non-empty expectation means the step must raise that text, passed through Local.
        // Otherwise it must return false without raising.
        if (*c.raised)
            EXPECT_EQ(Raised([&] { browser.Previous(); }), Local(c.raised));
        else
            EXPECT_FALSE(browser.Previous());
        EXPECT_EQ(browser.Text(), "seven");
        EXPECT_EQ(browser.MsgIndex(), 7);
    }
}

TEST(BulletinBrowser, LongTextArrivesWhole) {
    NetFixture fixture;
    BulletinBrowser browser(fixture.net);
    // 100000 characters in one field, to show the text is read whole and not cut.
    const std::string text(100000, 'x');
    fixture.Answer("0 1 " + Field(text));
    ASSERT_TRUE(browser.ShowLatest());
    EXPECT_EQ(browser.Text(), text);
}
