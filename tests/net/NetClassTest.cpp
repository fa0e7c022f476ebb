/*
 * Tests NetClass against a loopback server. Each test scripts a reply with Answer or
 * server.Script, calls one client action, then checks what the server recorded (usually through
 * LastBody), what the client parsed from the reply, or the message it raised. The fixture mixes
 * gtest's Test with NetFixture, so every test gets a fresh server, client and set of recording
 * transfer windows. Requests go to the client's one script URL unless Execute names another.
 */
#include "../support/RecordingMessageHelpers.h"
#include "NetTestSupport.h"
#include "foundation/TextCodec.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"
#include "net/NetStreamClass.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Through multiple inheritance each TEST_F body can use NetFixture's server, net and windows
// members and its helpers directly.
class NetClassTest : public ::testing::Test, public NetFixture {};

} // namespace

TEST_F(NetClassTest, RequestHasExactlyTheSpecifiedHeadersAndBody) {
    // "0 123" is status 0 followed by access id 123, so Authenticate succeeds; only the request's
    // wire form matters in this test.
    Answer("0 123");
    net.Authenticate("a b&c=d", "pw");
    // The space in the user name becomes '+', and '&' and '=' are percent-encoded, so the name
    // cannot split or end its form field.
    const std::string body = "ActionName=AUTHENTICATE&username=a+b%26c%3Dd&passwd=pw";
    ASSERT_EQ(server.Requests().size(), 1u);
    // The whole request is compared, so an added, dropped or reordered header, or a wrong
    // Content-Length, fails. Host carries the server's port, which changes from run to run.
    EXPECT_EQ(server.Requests()[0], "POST /Vorel/QuorinV7.php HTTP/1.1\r\n"
                                    "Host: 127.0.0.1:" +
                                        std::to_string(server.Port()) +
                                        "\r\n"
                                        "Accept: text/html, */*\r\n"
                                        "User-Agent: Mozilla/3.0 (compatible; TALWinHttpClient)\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\n"
                                        "Content-Length: " +
                                        std::to_string(body.size()) +
                                        "\r\n"
                                        "\r\n" +
                                        body);
}

TEST_F(NetClassTest, EveryActionSendsItsParametersInOrder) {
    // Logging in with id 77 makes "AccessID=77" lead the body of every action that needs a login;
    // register, recover and version check send no AccessID at all.
    LogIn("77");
    ForumListClass topics;
    ArticleListClass replies;
    MemoryStreamClass file;
    std::string version = "31";
    std::string label;
    int32_t last = -1;
    // GetBulletin with -1 and true asks for the last bulletin without an index; with 4 it sends
    // MsgIndex=4, and the flag picks the previous (true) or the next (false) one.
    int32_t index = 4;
    std::string text;
    // The parameter order is fixed: the three questions go before the three answers even though
    // the arguments interleave them, AddCatalog adds OwnerID=1 by itself, topics are asked for 10
    // at a time and replies 30 at a time.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { net.RegisterUser("n", "p w"); }, "ActionName=REGISTER_USER&username=n&passwd=p+w"},
        {[&] { net.ChangePassword("o", "n"); },
         "AccessID=77&ActionName=CHANGE_PWD&OldPasswd=o&NewPasswd=n"},
        {[&] { net.SetPasswordQuestions("q1", "a1", "q2", "a2", "q3", "a3"); },
         "AccessID=77&ActionName=SET_PWD_QUESTION&Quest1=q1&Quest2=q2&Quest3=q3&Answer1=a1&"
         "Answer2=a2&Answer3=a3"},
        {[&] { net.RecoverPassword("q1", "a1", "q2", "a2", "q3", "a3", "u", "np"); },
         "ActionName=RECOVER_PWD&Quest1=q1&Quest2=q2&Quest3=q3&Answer1=a1&Answer2=a2&"
         "Answer3=a3&UserName=u&NewPwd=np"},
        {[&] { net.CheckVersion(version, label); }, "ActionName=CHECK_VERSION&ClientVersion=31"},
        {[&] { net.AddCatalog("a.info", "a.mp3"); },
         "AccessID=77&ActionName=ADD_CATALOG&OwnerID=1&InfoName=a.info&AudioName=a.mp3"},
        {[&] { net.CheckRights("5"); }, "AccessID=77&ActionName=CHECK_RIGHTS&FileID=5"},
        {[&] { net.GetBulletin(last, text, true); }, "AccessID=77&ActionName=GET_LAST_BBS"},
        {[&] { net.GetBulletin(index, text, true); },
         "AccessID=77&ActionName=GET_PREV_BBS&MsgIndex=4"},
        {[&] { net.GetBulletin(index, text, false); },
         "AccessID=77&ActionName=GET_NEXT_BBS&MsgIndex=4"},
        {[&] { net.GetTopics(0, topics); },
         "AccessID=77&ActionName=GET_FORUM_MSG&MsgStart=0&MsgCount=10"},
        {[&] { net.GetReplies(20, "9", replies); },
         "AccessID=77&ActionName=GET_FORUM_ARTICLE&MsgStart=20&MsgCount=30&ThreadID=9"},
        {[&] { net.PostTopic(0, "T t", "C&c"); },
         "AccessID=77&ActionName=POST_FORUM&Status=0&Title=T+t&Content=C%26c"},
        {[&] { net.PostReply("9", "c"); },
         "AccessID=77&ActionName=POST_ARTICLE&ThreadID=9&Content=c"},
        {[&] { net.DownloadByID("t", "30", "5", "../../db/", file); },
         "AccessID=77&ActionName=DOWNLOAD_BY_ID&CatalogID=30&FileID=5&Path=..%2F..%2Fdb%2F"},
        {[&] { net.DownloadNewClient("t", "8", "../../db/ExeFile/", file); },
         "AccessID=77&ActionName=DOWNLOAD_NEW_CLIENT&FileID=8&Path=..%2F..%2Fdb%2FExeFile%2F"},
    };
    for (const auto& [action, body] : cases) {
        // Each case gets a compressed empty reply. Some actions cannot parse it and raise, which
        // the catch below swallows.
        server.Script({LoopbackServer::Ok(Compressed(""))});
        try {
            action();
        } catch (const Exception&) {
            // Only the request matters here.
        }
        // LastBody reads the newest recorded request, so each case checks only its own body.
        EXPECT_EQ(LastBody(), body);
    }
    // One connection carries every request.
    EXPECT_EQ(server.Connections(), 1);
}

// Before any login the AccessID key is still sent, with an empty value.
TEST_F(NetClassTest, BeforeLoginTheAccessIdIsSentEmpty) {
    Answer("0 1");
    EXPECT_TRUE(net.CheckRights("3"));
    EXPECT_EQ(LastBody(), "AccessID=&ActionName=CHECK_RIGHTS&FileID=3");
}

TEST_F(NetClassTest, LoginReplies) {
    EXPECT_FALSE(net.IsLoggedIn());
    // A success status with no number after it records the user name but sets no access id, so the
    // client is not logged in.
    Answer("0");
    net.Authenticate("first", "pw");
    EXPECT_EQ(net.UserName(), "first");
    EXPECT_EQ(net.AccessID(), "");
    EXPECT_FALSE(net.IsLoggedIn());

    // Leading and repeated spaces are skipped before both numbers, so "123" still becomes the
    // access id.
    Answer("  0  123");
    net.Authenticate("second", "pw");
    EXPECT_EQ(net.AccessID(), "123");
    EXPECT_TRUE(net.IsLoggedIn());

    Answer("0");
    net.RegisterUser("third", "pw");
    EXPECT_EQ(net.AccessID(), ""); // a reply without a number logs nobody in
    EXPECT_FALSE(net.IsLoggedIn());
    EXPECT_EQ(net.UserName(), "third");
}

// LogIn leaves the user name "user"; each failed RegisterUser must keep it.
TEST_F(NetClassTest, FailedLoginRaisesAndKeepsTheUser) {
    LogIn("5");
    // After a nonzero status the next word is the message. With no word the message is the
    // unknown-error prefix plus the status token, and an empty reply gives the prefix alone. A
    // word runs only to a space, so "\nBad" keeps its newline.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 BadPassword", "BadPassword"},
        {"1", Local("未知错误：") + "1"},
        {"", Local("未知错误：")},
        {"1\nBad", "\nBad"},
    };
    for (const auto& [reply, message] : cases) {
        Answer(reply);
        EXPECT_EQ(Raised([&] { net.RegisterUser("other", "pw"); }), message) << reply;
        EXPECT_EQ(net.UserName(), "user");
    }
}

// Only the exact token "1" grants: "01" and "10" refuse, a success with no number refuses, and a
// bare failure status returns false here rather than raising.
TEST_F(NetClassTest, CheckRightsOnlyForTheSingleDigitOne) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0 1", true}, {"0 01", false}, {"0 10", false}, {"0", false}, {"1", false},
    };
    for (const auto& [reply, granted] : cases) {
        Answer(reply);
        EXPECT_EQ(net.CheckRights("1"), granted) << reply;
    }
}

// version is passed in and out. "0" leaves it, "0 27" replaces it but leaves label and returns
// false, and only a reply that also has a label returns true and sets both.
TEST_F(NetClassTest, CheckVersion) {
    std::string version = "31";
    std::string label = "none";
    Answer("0");
    EXPECT_FALSE(net.CheckVersion(version, label));
    EXPECT_EQ(version, "31");
    Answer("0 27");
    EXPECT_FALSE(net.CheckVersion(version, label));
    EXPECT_EQ(version, "27");
    EXPECT_EQ(label, "none");
    Answer("0 28 V2.8");
    EXPECT_TRUE(net.CheckVersion(version, label));
    EXPECT_EQ(version, "28");
    EXPECT_EQ(label, "V2.8");
    // The last request sent "27", the value left by the call before it, which shows that version
    // is read before it is overwritten.
    EXPECT_EQ(LastBody(), "ActionName=CHECK_VERSION&ClientVersion=27");
}

// The number after the status is the new id. Without one the result is -1, and a failure status
// raises its word.
TEST_F(NetClassTest, AddCatalogReturnsTheNewIdentifier) {
    Answer("0 42");
    EXPECT_EQ(net.AddCatalog("i", "a"), 42);
    Answer("0");
    EXPECT_EQ(net.AddCatalog("i", "a"), -1);
    Answer("2 Denied");
    EXPECT_EQ(Raised([&] { net.AddCatalog("i", "a"); }), "Denied");
}

// Both actions raise the not-logged-in message before sending, so the server records no request.
TEST_F(NetClassTest, PasswordChangesNeedALoginAndSendNothingWithout) {
    const std::string message = Local("尚未登录，不能更改用户密码");
    EXPECT_EQ(Raised([&] { net.ChangePassword("o", "n"); }), message);
    EXPECT_EQ(Raised([&] { net.SetPasswordQuestions("", "", "", "", "", ""); }), message);
    EXPECT_TRUE(server.Requests().empty());
}

// A failure status returns false and leaves both outputs; "0 9" followed by a field sets index 9
// and the field's text.
TEST_F(NetClassTest, BulletinReplies) {
    int32_t index = -1;
    std::string text = "old";
    Answer("1");
    EXPECT_FALSE(net.GetBulletin(index, text, true));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(text, "old");
    Answer("0 9 \\<news\\>");
    EXPECT_TRUE(net.GetBulletin(index, text, true));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(text, "news");
}

// Status 1 adds nothing to the list; status 0 is followed by one record of eight fields for a
// topic or three for a reply.
TEST_F(NetClassTest, ListsAppendAfterStatusZeroOnly) {
    ForumListClass topics;
    Answer("1");
    net.GetTopics(0, topics);
    EXPECT_EQ(topics.Count(), 0);
    // The topic fields run id, status, title, author, views, replies, reply time, post time, so
    // "a" lands in Author.
    Answer("0 \\<7\\>\\<1\\>\\<t\\>\\<a\\>\\<v\\>\\<r\\>\\<rt\\>\\<pt\\>");
    net.GetTopics(0, topics);
    ASSERT_EQ(topics.Count(), 1);
    EXPECT_EQ(topics.At(0)->Author, "a");

    ArticleListClass replies;
    Answer("0 \\<a\\>\\<c\\>\\<t\\>");
    net.GetReplies(0, "7", replies);
    ASSERT_EQ(replies.Count(), 1);
    EXPECT_EQ(replies.At(0)->Content, "c");
}

// Only the two posts answered with status 0 show an information box; the status-3 post shows none
// and does not raise.
TEST_F(NetClassTest, PostsConfirmWithAnInformationBox) {
    RecordingMessageHelpers boxes;
    Answer("0");
    net.PostTopic(0, "t", "c");
    Answer("3");
    net.PostTopic(0, "t", "c");
    Answer("0");
    net.PostReply("1", "c");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Info);
    EXPECT_EQ(boxes.boxes[0].text, Local("论坛信息发布成功"));
    EXPECT_EQ(boxes.boxes[1].text, Local("回复信息发布成功"));
}

// The reply "0 abc" is 5 bytes. Execute rewinds it to position 0 so a reader starts at the status,
// and the request goes to the named script under the same base path.
TEST_F(NetClassTest, ExecuteLeavesTheReplyAtPositionZero) {
    Answer("0 abc");
    NetStreamClass reply;
    net.Execute("other.php", reply);
    EXPECT_EQ(reply.GetPosition(), 0);
    EXPECT_EQ(reply.GetSize(), 5);
    EXPECT_TRUE(server.Requests()[0].starts_with("POST /Vorel/other.php HTTP/1.1\r\n"));
}

// A client built without a root uses DefaultServerRoot, while the fixture passes the server's
// root; both get "Vorel/" appended.
TEST_F(NetClassTest, ServerRootComesFromTheBuildUnlessGiven) {
    ZLibClass zlib2;
    NetClass built(zlib2);
    EXPECT_EQ(built.BaseURL(), NetClass::DefaultServerRoot() + "Vorel/");
    EXPECT_EQ(net.BaseURL(), server.Root() + "Vorel/");
}

TEST_F(NetClassTest, ASecondRequestDuringATransferIsRefused) {
    std::string nested;
    // onDownload runs inside the download's progress report, so this CheckRights starts while the
    // transfer is still running.
    windows.log.onDownload = [&] { nested = Raised([&] { net.CheckRights("1"); }); };
    server.Script({LoopbackServer::Ok(Compressed("file"))});
    MemoryStreamClass file;
    net.DownloadByID("t", "30", "1", "../../db/", file);
    EXPECT_EQ(Contents(file), "file");
    // The nested request raises the busy message and sends nothing, the outer download still
    // completes, and the client is not busy afterwards.
    EXPECT_EQ(nested, Local("正在与服务器通信，请等当前请求结束后再试"));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(net.IsBusy());
}
