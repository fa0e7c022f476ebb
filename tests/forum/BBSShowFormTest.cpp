/*
 * Drives the announcement window against a loopback server with scripted replies. Showing the
 * window asks for the latest announcement, and the previous and next buttons ask for neighbours of
 * the number last received; the recorded request bodies check this. Failure replies are followed
 * through the event loop's error display. ShowBulletins is checked to open a modal window only
 * when a real announcement arrives.
 */
#include "forum/qt/BBSShowForm.h"
#include "ForumQtSupport.h"
#include "forum/qt/ForumCommands.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

TEST(BBSShowForm, ShowsLatestThenStepsByTheNumberReceived) {
    ForumQtFixture fixture;
    BBSShowForm form(fixture.net);
    // -1 before any reply: no announcement number is known yet.
    EXPECT_EQ(form.MsgIndex(), -1);
    // The reply is status 0, then the announcement number 12, then the text as one field. Showing
    // the form is what sends the request, so the answer is queued before show().
    fixture.Answer("0 12 " + Field("latest <b>news</b>"));
    form.show();
    EXPECT_EQ(form.BulletinLabel().toPlainText(), Q("latest <b>news</b>"));
    EXPECT_EQ(form.MsgIndex(), 12);
    fixture.Answer("0 11 " + Field("older"));
    form.PreviousButton().click();
    fixture.Answer("0 12 " + Field("latest"));
    form.NextButton().click();
    // Previous sends 12, the number on screen. Next then sends 11, the number the previous step
    // received, not the 12 shown at first.
    const std::vector<std::string> expected = {"AccessID=&ActionName=GET_LAST_BBS",
                                               "AccessID=&ActionName=GET_PREV_BBS&MsgIndex=12",
                                               "AccessID=&ActionName=GET_NEXT_BBS&MsgIndex=11"};
    EXPECT_EQ(fixture.Bodies(), expected);
    // One font for Latin and Chinese alike: the window's own.
    EXPECT_EQ(form.BulletinLabel().font(), form.font());
    form.hide();

    // A fresh form asks for the latest again rather than resuming from any number seen before.
    BBSShowForm reopened(fixture.net);
    fixture.Answer("0 12 " + Field("latest"));
    reopened.show();
    EXPECT_EQ(fixture.Bodies().back(), "AccessID=&ActionName=GET_LAST_BBS");
}

TEST(BBSShowForm, NonStatusReplyLeavesTheLabelEmptyAndFailuresKeepTheText) {
    ForumQtFixture fixture;
    BBSShowForm form(fixture.net);
    // A reply that does not start with a status number is neither shown nor reported to the error
    // display.
    fixture.Answer("<html>");
    form.show();
    EXPECT_TRUE(form.BulletinLabel().toPlainText().isEmpty());
    EXPECT_TRUE(fixture.failures.empty());
    fixture.Answer("0 3 " + Field("three"));
    form.PreviousButton().click();
    fixture.Answer("2 Gone");
    // Clicked from the loop, whose error display shows the failure.
    QTimer::singleShot(0, &form.PreviousButton(), &QPushButton::click);
    QCoreApplication::processEvents();
    // The status-2 text reaches the error display with a full stop added. The label and the number
    // stay at the last good announcement.
    EXPECT_EQ(fixture.failures, std::vector<std::string>{"Gone."});
    EXPECT_EQ(form.BulletinLabel().toPlainText(), Q("three"));
    EXPECT_EQ(form.MsgIndex(), 3);
}

TEST(BBSShowForm, AFailedRequestOpensNoWindow) {
    struct Case {
        const char* name;
        std::string reply;
        bool raises;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"refused", "2 Gone", true, false},
        {"not a status reply", "<html>", false, false},
        {"an announcement", "0 4 " + Field("four"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForumQtFixture fixture;
        fixture.Answer(c.reply);
        bool opened = false;
        // Runs inside the modal loop that ShowBulletins starts. A form is found there only in the
        // announcement case, and closing it lets the call return.
        QTimer::singleShot(0, [&] {
            if (auto* form = qobject_cast<BBSShowForm*>(QApplication::activeModalWidget())) {
                opened = true;
                EXPECT_EQ(form->BulletinLabel().toPlainText(), Q("four"));
                form->close();
            }
        });
        bool raised = false;
        try {
            ShowBulletins(nullptr, fixture.net);
        } catch (const std::exception&) {
            raised = true;
        }
        // Runs the timer if no window opened, so it cannot fire during the next case.
        QCoreApplication::processEvents();
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(opened, c.opened);
        // Each case sends exactly one request, whether or not the window opens.
        EXPECT_EQ(fixture.Bodies().size(), 1u);
    }
}
