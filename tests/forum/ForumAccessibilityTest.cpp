// Screen-reader names and keyboard use of the forum and announcement windows.
#include "ForumQtSupport.h"
#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ArticleViewForm.h"
#include "forum/qt/ArticleViewTree.h"
#include "forum/qt/BBSShowForm.h"
#include "forum/qt/ForumListModel.h"
#include "forum/qt/ForumPostForm.h"
#include "forum/qt/ForumViewForm.h"
#include "forum/qt/ForumViewTree.h"
#include "support/AccessibilityAudit.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

TEST(ForumAccessibility, EveryControlOfTheForumWindowsHasAName) {
    ForumQtFixture fixture;
    // Each factory queues the reply its window fetches, then builds the window. The announcement
    // form fetches only when shown, hence its show() call.
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> windows[] = {
        {"new topic",
         [] {
             return std::make_unique<ForumPostForm>([](const std::string&, const std::string&) {});
         }},
        {"reply", [] { return std::make_unique<ArticlePostForm>([](const std::string&) {}); }},
        {"topics",
         [&fixture] {
             fixture.Answer(Topics(1, 3));
             return std::make_unique<ForumViewForm>(fixture.net);
         }},
        {"replies",
         [&fixture] {
             fixture.Answer(Replies(2));
             return std::make_unique<ArticleViewForm>(fixture.net, "1");
         }},
        {"announcements",
         [&fixture] {
             fixture.Answer("0 12 " + Field("news"));
             auto form = std::make_unique<BBSShowForm>(fixture.net);
             form->show();
             return form;
         }},
    };
    for (const auto& [name, make] : windows) {
        const std::unique_ptr<QWidget> window = make();
        // An empty joined list means every control has an accessible name; otherwise the unnamed
        // ones are listed in the failure.
        EXPECT_EQ(UnnamedControls(*window).join(QStringLiteral(", ")).toStdString(), "") << name;
    }
    // No fetch failed while the windows were built.
    EXPECT_TRUE(fixture.failures.empty());
}

// The tool buttons take no focus, so each has a key; Enter opens a topic.
TEST(ForumAccessibility, TheListWindowsWorkFromTheKeyboard) {
    ForumQtFixture fixture;
    fixture.Answer(Topics(1, 12));
    ForumViewForm form(fixture.net);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Once the window is shown, the topic list holds the focus.
    EXPECT_EQ(QApplication::focusWidget(), &form.View());
    // The list is all Tab reaches: nothing else in the window takes the focus.
    EXPECT_EQ(TabChain(&form.View()), std::vector<QWidget*>{&form.View()});

    const std::string first = "AccessID=&ActionName=GET_FORUM_MSG&MsgStart=0&MsgCount=";
    // 12 topics answered to a first request for 10 grow the page size, so every later request asks
    // for the grown count.
    const std::string grown = std::to_string(form.View().Topics().PageSize());
    const struct {
        const char* name;
        QKeyCombination key;
        std::string body;
    } keys[] = {
        {"next page", Qt::CTRL | Qt::Key_PageDown,
         "AccessID=&ActionName=GET_FORUM_MSG&MsgStart=12&MsgCount=" + grown},
        {"previous page", Qt::CTRL | Qt::Key_PageUp, first + grown},
        {"refresh", QKeyCombination(Qt::Key_F5), first + grown},
    };
    // Each key must send exactly one request. Next page starts after the 12 topics received;
    // previous page and refresh both go back to start 0.
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        fixture.Answer(Topics(1, 12));
        const size_t before = fixture.Bodies().size();
        // The key goes to the list itself, which has the focus.
        QTest::keyClick(&form.View(), key.key.key(), key.key.keyboardModifiers());
        ASSERT_EQ(fixture.Bodies().size(), before + 1);
        EXPECT_EQ(fixture.Bodies().back(), key.body);
    }

    // Ctrl+N starts a new topic.
    bool posting = false;
    // The new-topic dialog is modal. The callback identifies it and closes it so that keyClick
    // returns.
    OnNextModal([&](QWidget& post) {
        posting = qobject_cast<ForumPostForm*>(&post) != nullptr;
        post.close();
    });
    QTest::keyClick(&form.View(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(posting);
    // As the window manager does, the keyboard goes back to the list window.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // Enter on the focused topic opens it: its replies are fetched.
    form.View().setCurrentIndex(form.View().Model().index(1, 1));
    // Answers the topic's reply fetch. The reply queued from inside the topic window answers the
    // list refresh that follows its closing.
    fixture.Answer(Replies(1));
    bool opened = false;
    OnNextModal([&](QWidget& topic) {
        opened = qobject_cast<ArticleViewForm*>(&topic) != nullptr;
        fixture.Answer(Topics(1, 12)); // the list is refreshed after the topic
        // Escape closes the topic window, which lets the Return key click below return.
        QTest::keyClick(&topic, Qt::Key_Escape);
    });
    QTest::keyClick(&form.View(), Qt::Key_Return);
    EXPECT_TRUE(opened);
    const auto bodies = fixture.Bodies();
    ASSERT_GE(bodies.size(), 2U);
    // The second-to-last request is the topic's replies; the last is the list's refresh.
    EXPECT_NE(bodies[bodies.size() - 2].find("GET_FORUM_ARTICLE"), std::string::npos);

    EXPECT_TRUE(fixture.failures.empty());
}

TEST(ForumAccessibility, AnnouncementTabOrderFollowsTheButtons) {
    ForumQtFixture fixture;
    fixture.Answer("0 12 " + Field("news"));
    BBSShowForm form(fixture.net);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    std::vector<QWidget*> names;
    // Walks the tab order starting from the previous button.
    for (QWidget* widget : TabChain(&form.PreviousButton()))
        names.push_back(widget);
    // OK and Cancel at the top, then the two steps below the text, each once.
    ASSERT_EQ(names.size(), 4U);
    EXPECT_EQ(names[0], &form.PreviousButton());
    EXPECT_EQ(names[1], &form.NextButton());
    // The last two are the dialog's own buttons, matched by their captions.
    EXPECT_EQ(qobject_cast<QPushButton*>(names[2])->text(), Q("确定"));
    EXPECT_EQ(qobject_cast<QPushButton*>(names[3])->text(), Q("取消"));
}
