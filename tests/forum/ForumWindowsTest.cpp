/*
 * Exercises the forum's Qt windows against a loopback server whose replies are queued in advance.
 * The windows are the topic list, the reply view of one topic, and the dialogs for posting a topic
 * or a reply. A list window fetches its first page while it is built, so each test queues that
 * reply before constructing it. Actions that open a modal dialog are driven through OnNextModal,
 * whose callback runs inside the dialog's loop and must close it. Checks cover request bodies,
 * model rows and headers, tool button state and tooltips, column widths, and what stays after
 * refused or broken replies.
 */
#include "ForumQtSupport.h"
#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ArticleViewForm.h"
#include "forum/qt/ArticleViewTree.h"
#include "forum/qt/ForumCommands.h"
#include "forum/qt/ForumListModel.h"
#include "forum/qt/ForumPostForm.h"
#include "forum/qt/ForumViewForm.h"
#include "forum/qt/ForumViewTree.h"
#include "foundation/qt/ImageList.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;
using Kind = RecordingMessageHelpers::Kind;

namespace {

// Body of a first-page topic request without its count. The count is 10 until a reply grows the
// page size.
const std::string kTopics = "AccessID=&ActionName=GET_FORUM_MSG&MsgStart=0&MsgCount=";

// Display text of one model cell.
QString Cell(ForumListModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

} // namespace

TEST(ForumViewForm, FirstPageFetchedWhileBuildingWithGrownPageSizeInTheHints) {
    ForumQtFixture fixture;
    fixture.Answer(Topics(1, 12));
    ForumViewForm form(fixture.net);
    // Fatal mode stops the test at the first broken model rule.
    QAbstractItemModelTester tester(&form.View().Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Only one request is sent, and it comes from the constructor.
    EXPECT_EQ(fixture.Bodies(), std::vector<std::string>{kTopics + "10"});
    ForumListModel& model = form.View().Model();
    ASSERT_EQ(model.rowCount(), 12);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), Q(" 标题"));
    // Column 0 has no display text.
    EXPECT_EQ(Cell(model, 0, 0), QString());
    EXPECT_EQ(Cell(model, 0, 1), Q("t1"));
    EXPECT_EQ(Cell(model, 11, 2), Q("author12"));

    // 12 topics answered a request for 10, so the page size grew; both tooltips name the grown
    // count.
    const QString grown = QString::number(form.View().Topics().PageSize());
    EXPECT_NE(grown, Q("10"));
    EXPECT_EQ(form.ToolButtons().previous->toolTip(), Q("上") + grown + Q("条记录"));
    EXPECT_EQ(form.ToolButtons().next->toolTip(), Q("下") + grown + Q("条记录"));
    // On the first page back is disabled. 12 entries, more than the 10 asked for, count as a full
    // page, so forward is enabled.
    EXPECT_FALSE(form.ToolButtons().previous->isEnabled());
    EXPECT_TRUE(form.ToolButtons().next->isEnabled());
    EXPECT_EQ(form.windowTitle(), QApplication::applicationName() + Q(" - 用户论坛"));

    fixture.Answer(Topics(13, 3));
    form.ToolButtons().next->trigger();
    EXPECT_EQ(fixture.Bodies().back(),
              "AccessID=&ActionName=GET_FORUM_MSG&MsgStart=12&MsgCount=" + grown.toStdString());
    // 3 rows replace the 12. The short page disables forward, and a start above 0 enables back.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(form.ToolButtons().previous->isEnabled());
    EXPECT_FALSE(form.ToolButtons().next->isEnabled());
    fixture.Answer(Topics(1, 12));
    form.ToolButtons().previous->trigger();
    // Previous returns to start 0, asking for the grown count.
    EXPECT_EQ(fixture.Bodies().back(), kTopics + grown.toStdString());
}

TEST(ForumViewForm, TimeColumnsShowTheirDatesWhole) {
    ForumQtFixture fixture;
    // Dates with seconds and a zone, wider than the columns' first width.
    const std::string wide = "2026-12-31 23:59:59 +08:00";
    // One topic whose two date fields both hold the wide value.
    fixture.Answer("0 " + Field("1") + Field("0") + Field("t") + Field("a") + Field("5") +
                   Field("2") + Field(wide) + Field(wide));
    ForumViewForm form(fixture.net);
    ForumListModel& model = form.View().Model();
    ASSERT_EQ(model.rowCount(), 1);
    const QFontMetrics metrics(form.View().font());
    // Columns 5 and 6 hold the two dates.
    for (const int column : {5, 6}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(Cell(model, 0, column), QString::fromStdString(wide));
        // With room before the next column.
        EXPECT_GE(form.View().columnWidth(column),
                  metrics.horizontalAdvance(QString::fromStdString(wide)) +
                      2 * metrics.averageCharWidth());
    }
}

// At the window's own 800 px every column shows without a sideways scroll,
// each caption whole, and the long text takes what the others leave.
TEST(ForumListForm, ColumnsFitTheWindowWithEveryCaptionWhole) {
    const std::string date = "2026-12-12 21:40";
    const std::string topic = "0 " + Field("1") + Field("0") + Field("t") + Field("author") +
                              Field("152") + Field("7") + Field(date) + Field(date);
    const std::string reply = "0 " + Field("author") + Field("text") + Field(date);
    for (const bool topics : {true, false}) {
        SCOPED_TRACE(topics ? "topics" : "replies");
        ForumQtFixture fixture;
        fixture.Answer(topics ? topic : reply);
        std::unique_ptr<ForumListForm> form;
        ForumListView* view = nullptr;
        if (topics) {
            auto topicForm = std::make_unique<ForumViewForm>(fixture.net);
            view = &topicForm->View();
            form = std::move(topicForm);
        } else {
            auto replyForm = std::make_unique<ArticleViewForm>(fixture.net, "1");
            view = &replyForm->View();
            form = std::move(replyForm);
        }
        // The form is 800 wide before it is shown.
        EXPECT_EQ(form->width(), 800);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QHeaderView* header = view->header();
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_LE(header->length(), view->viewport()->width());
        const QFontMetrics metrics(view->font());
        int widest = -1;
        int widestWidth = 0;
        // Column 0 is skipped. Every other column must be at least its size hint, so its caption
        // shows whole.
        for (int column = 1; column < header->count(); ++column) {
            const QString caption =
                view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            SCOPED_TRACE(caption.toStdString());
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
            // Date columns, found by the suffix of their caption, must be wider than the date
            // text.
            if (caption.endsWith(Q("时间"))) {
                EXPECT_GT(header->sectionSize(column),
                          metrics.horizontalAdvance(QString::fromStdString(date)));
            }
            if (header->sectionSize(column) > widestWidth) {
                widest = column;
                widestWidth = header->sectionSize(column);
            }
        }
        // The widest column takes the long text: column 1, the title, for topics; column 2, the
        // content, for replies.
        EXPECT_EQ(widest, topics ? 1 : 2);
    }
}

TEST(ForumListForm, RefreshShowsItsOwnPictureNotTheClearOne) {
    ForumQtFixture fixture;
    fixture.Answer(Topics(1, 1));
    ForumViewForm form(fixture.net);
    const QImage refresh = form.ToolButtons().refresh->icon().pixmap(24, 24).toImage();
    EXPECT_FALSE(refresh.isNull());
    // The refresh icon must differ from both numbered ImageList pictures.
    EXPECT_NE(refresh, ImageList::Numbered(160).pixmap(24, 24).toImage());
    EXPECT_NE(refresh, ImageList::Numbered(154).pixmap(24, 24).toImage());
}

TEST(ForumViewForm, EmptyListOpensNothing) {
    ForumQtFixture fixture;
    fixture.Answer("0");
    ForumViewForm form(fixture.net);
    EXPECT_EQ(form.View().Model().rowCount(), 0);
    EXPECT_FALSE(form.ToolButtons().next->isEnabled());
    // With no rows the context menu does not open, and OpenTopic sends nothing.
    EXPECT_FALSE(form.View().ShowContextMenu(QPoint(5, 5)));
    form.View().OpenTopic();
    EXPECT_EQ(fixture.server.Requests().size(), 1u);
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    // Escape rejects the dialog and hides it.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}

TEST(ForumViewForm, DoubleClickWithoutFocusedRowDoesNothing) {
    ForumQtFixture fixture;
    fixture.Answer(Topics(1, 2));
    ForumViewForm form(fixture.net);
    // Clears the current index. A double click opens only the focused row, so with none nothing is
    // fetched.
    form.View().setCurrentIndex({});
    Q_EMIT form.View().doubleClicked(form.View().Model().index(0, 1));
    EXPECT_EQ(fixture.server.Requests().size(), 1u);
}

TEST(ForumViewForm, FailingFirstPageRaisesInsteadOfShowing) {
    ForumQtFixture fixture;
    fixture.Answer("5 Offline");
    // Status 5 makes ShowForum raise its text, and no modal window is left open.
    EXPECT_EQ(Raised([&] { ShowForum(nullptr, fixture.net); }), "Offline");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ForumViewForm, BrokenListShowsTheEntriesReadSoFar) {
    ForumQtFixture fixture;
    fixture.Answer("0");
    ForumViewForm form(fixture.net);
    // One whole topic, then a second topic cut short after three fields. The refresh raises with
    // "half" in its message.
    fixture.Answer("0 " + Topic(1) + Field("2") + Field("0") + Field("half"));
    EXPECT_EQ(Raised([&] { form.View().Refresh(); }), Local("论坛用户名错：") + "half");
    // Both rows are kept, the broken one included, and paging forward ends.
    EXPECT_EQ(form.View().Model().rowCount(), 2);
    EXPECT_FALSE(form.ToolButtons().next->isEnabled());
}

TEST(ForumViewForm, OpeningATopicFetchesRepliesAndRefreshesTopicsAfterwards) {
    ForumQtFixture fixture;
    fixture.Answer(Topics(1, 2));
    ForumViewForm form(fixture.net);
    // Selects the second topic, id 2, which the reply request names as ThreadID.
    form.View().setCurrentIndex(form.View().Model().index(1, 1));
    // Queued in order: the topic's replies, then the list refresh after the topic closes.
    fixture.Answer("0 " + Reply("ann", "first line\nsecond line"));
    fixture.Answer(Topics(1, 2));
    int rows = -1;
    QString title;
    OnNextModal([&](QWidget& modal) {
        auto* topic = qobject_cast<ArticleViewForm*>(&modal);
        ASSERT_NE(topic, nullptr);
        rows = topic->View().Model().rowCount();
        title = topic->windowTitle();
        topic->ToolButtons().exit->trigger();
    });
    // Opening the menu needs a current row. The menu is hidden and its first action triggered
    // directly, so no menu loop runs.
    EXPECT_TRUE(form.View().ShowContextMenu(QPoint(5, 5)));
    form.View().ContextMenu().hide();
    form.View().ContextMenu().actions().front()->trigger();
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(title, QApplication::applicationName() + Q(" - 文章浏览"));
    const std::vector<std::string> expected = {
        kTopics + "10", "AccessID=&ActionName=GET_FORUM_ARTICLE&MsgStart=0&MsgCount=30&ThreadID=2",
        kTopics + "10"};
    EXPECT_EQ(fixture.Bodies(), expected);
}

TEST(ForumViewForm, NewTopicIsSentFromTheOpenDialogThenTheListRefreshes) {
    ForumQtFixture fixture;
    fixture.Answer("0");
    ForumViewForm form(fixture.net);
    // Answers the post itself, then the list refresh.
    fixture.Answer("0");
    fixture.Answer(Topics(1, 1));
    OnNextModal([&](QWidget& modal) {
        auto* post = qobject_cast<ForumPostForm*>(&modal);
        ASSERT_NE(post, nullptr);
        // A title of spaces passes the rules and is sent as ++.
        post->TitleEdit().setText(Q("  "));
        post->ContentMemo().setPlainText(Q("你好"));
        post->ConfirmButton().trigger();
    });
    form.ToolButtons().post->trigger();
    ASSERT_EQ(fixture.Bodies().size(), 3u);
    EXPECT_EQ(fixture.Bodies()[1],
              "AccessID=&ActionName=POST_FORUM&Status=0&Title=++&Content=%C4%E3%BA%C3");
    EXPECT_EQ(fixture.Bodies()[2], kTopics + "10");
    EXPECT_TRUE(fixture.Shown(Kind::Info, "论坛信息发布成功"));
    EXPECT_EQ(form.View().Model().rowCount(), 1);
}

TEST(ForumViewForm, RejectedTopicKeepsTheDialogAndItsText) {
    ForumQtFixture fixture;
    fixture.Answer("0");
    ForumViewForm form(fixture.net);
    // Status 1 refuses the post. The error box shows its text, and the dialog stays open with its
    // content.
    fixture.Answer("1 Banned");
    QString kept;
    bool stillOpen = false;
    OnNextModal([&](QWidget& modal) {
        auto* post = qobject_cast<ForumPostForm*>(&modal);
        ASSERT_NE(post, nullptr);
        post->TitleEdit().setText(Q("title"));
        post->ContentMemo().setPlainText(Q("long text"));
        post->ConfirmButton().trigger();
        // True only if the dialog is still visible and not accepted after the confirm.
        stillOpen = post->isVisible() && post->result() != QDialog::Accepted;
        kept = post->ContentMemo().toPlainText();
        post->ExitButton().trigger();
    });
    form.ToolButtons().post->trigger();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, Q("long text"));
    EXPECT_TRUE(fixture.Shown(Kind::Error, "Banned"));
    EXPECT_EQ(fixture.Bodies().size(), 2u); // no refresh after a cancelled post
}

TEST(ForumPostForm, EmptyTitleRefusedSpacesAccepted) {
    RecordingMessageHelpers boxes;
    std::vector<std::string> sent;
    ForumPostForm post(
        [&](const std::string& title, const std::string&) { sent.push_back(title); });
    // Confirming with an empty title shows one message box and neither sends nor accepts.
    post.Confirm();
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Local("标题栏不能为空"));
    EXPECT_NE(post.result(), QDialog::Accepted);
    post.TitleEdit().setText(Q(" "));
    post.Confirm();
    // A single space is sent as it stands and accepts the dialog.
    EXPECT_EQ(sent, std::vector<std::string>{" "});
    EXPECT_EQ(post.result(), QDialog::Accepted);
}

TEST(ArticlePostForm, EmptyReplyRefused) {
    RecordingMessageHelpers boxes;
    int sent = 0;
    ArticlePostForm post([&](const std::string&) { ++sent; });
    post.Confirm();
    EXPECT_EQ(sent, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Local("内容不能为空"));
    EXPECT_EQ(post.ExitButton().toolTip(), Q("退出不上传"));
}

TEST(ArticleViewForm, ReplyIsSentThenRepliesAreFetchedAgain) {
    ForumQtFixture fixture;
    fixture.Answer(Replies(1));
    ArticleViewForm topic(fixture.net, "42");
    // Reply pages hold 30, and one reply is a short page, so forward is disabled.
    EXPECT_EQ(topic.ToolButtons().previous->toolTip(), Q("上30条回复"));
    EXPECT_FALSE(topic.ToolButtons().next->isEnabled());
    // Queued in order: the answer to the reply post, then the refetch of the replies.
    fixture.Answer("0");
    fixture.Answer(Replies(2));
    OnNextModal([&](QWidget& modal) {
        auto* post = qobject_cast<ArticlePostForm*>(&modal);
        ASSERT_NE(post, nullptr);
        post->ContentMemo().setPlainText(Q("agreed"));
        post->ConfirmButton().trigger();
    });
    topic.ToolButtons().reply->trigger();
    const std::vector<std::string> bodies = fixture.Bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[1], "AccessID=&ActionName=POST_ARTICLE&ThreadID=42&Content=agreed");
    EXPECT_EQ(bodies[2], "AccessID=&ActionName=GET_FORUM_ARTICLE&MsgStart=0&MsgCount=30&"
                         "ThreadID=42");
    EXPECT_TRUE(fixture.Shown(Kind::Info, "回复信息发布成功"));
    EXPECT_EQ(topic.View().Model().rowCount(), 2);
}

TEST(ArticleViewTree, RowsAreAsTallAsTheirWrappedContent) {
    ForumQtFixture fixture;
    const std::string longLine(600, 'w');
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += "word ";
    // Three replies: one line, four CRLF lines, and 200 words that must wrap.
    fixture.Answer("0 " + Reply("a", "one") + Reply("b", "1\r\n2\r\n3\r\n4") + Reply("c", words));
    ArticleViewForm topic(fixture.net, "1");
    topic.show();
    ArticleViewTree& view = topic.View();
    QAbstractItemModelTester tester(&view.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row heights are read from column 2, the content.
    const int single = view.visualRect(view.Model().index(0, 2)).height();
    const int fourLines = view.visualRect(view.Model().index(1, 2)).height();
    const int wrapped = view.visualRect(view.Model().index(2, 2)).height();
    // The bounds are lower ones only: at least three and two single-row heights.
    EXPECT_GE(fourLines, 3 * single);
    EXPECT_GE(wrapped, 2 * single);
}

TEST(ArticleViewTree, HugeReplyIsCutForDisplayAndTextStaysPlain) {
    ForumQtFixture fixture;
    // A 10 MiB reply, with markup in the author field.
    fixture.Answer("0 " + Reply("<b>bold</b>", std::string(10 * 1024 * 1024, 'x')));
    ArticleViewForm topic(fixture.net, "1");
    ForumListModel& model = topic.View().Model();
    // The entry keeps the whole content; only the model's display text is cut.
    EXPECT_EQ(topic.View().Replies().Entries().At(0)->Content.size(), 10u * 1024 * 1024);
    // The display text is cut to kMaxShownChars plus one character.
    EXPECT_EQ(Cell(model, 0, 2).size(), ForumListModel::kMaxShownChars + 1);
    // The author shows as plain text, tags and all.
    EXPECT_EQ(Cell(model, 0, 1), Q("<b>bold</b>"));
}
