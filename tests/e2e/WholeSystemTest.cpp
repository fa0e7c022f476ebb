// The whole system on one machine: the real vorel-server with the demo set on
// a free loopback port, and the real main window with its dialogs driven in
// this process, as a learner would meet them. Once with a data folder, once
// with two server processes on one PostgreSQL database, the client's second
// run going to the other process.
#include "WholeSystemSupport.h"
#include "server/PgTestCluster.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

enum class Store { Sqlite, Postgres };

// The learner's way through the system, with the faults a learner meets.
class WholeSystem : public ::testing::TestWithParam<Store> {
protected:
    TempDir root;
    fs::path folder = root.Path() / "program";
    ServerProcess server{root.Path() / "server-data"};
    // On PostgreSQL, the second process on the same database.
    ServerProcess other{root.Path() / "unused"};
    RecordingMessageHelpers boxes;
    InMemoryCredentialStore store;
    // What the message loop showed of failures it caught.
    std::vector<std::string> failures;
    QTimer watchdog;

    static VorelApplication& App() {
        return *static_cast<VorelApplication*>(QApplication::instance());
    }
    void TearDown() override {
        App().SetErrorDisplay([](const std::string&) {});
    }
    void SetUp() override {
        App().SetErrorDisplay([this](const std::string& text) { failures.push_back(text); });
        // A dialog nobody answers would stop the run: name it and close it.
        // Generous, since a transfer window stays up for as long as its
        // transfer runs, which takes seconds on a loaded machine.
        watchdog.setInterval(20000);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unanswered dialog " << modal->metaObject()->className() << " "
                              << modal->windowTitle().toStdString();
                modal->close();
            }
        });
        watchdog.start();
        fs::create_directories(folder);
        if (GetParam() == Store::Postgres) {
            const std::string database = PgTestCluster::Shared().NewDatabase();
            server.UseDatabase(database);
            other.UseDatabase(database);
        }
        ASSERT_TRUE(server.Start(true)) << server.Output();
        if (GetParam() == Store::Postgres) {
            ASSERT_TRUE(other.Start(false)) << other.Output();
        }
    }
    // The process the client's second run goes to.
    ServerProcess& Second() { return GetParam() == Store::Postgres ? other : server; }
    std::vector<std::string> Boxes(Kind kind) const { return test::Boxes(boxes, kind); }
};

TEST_P(WholeSystem, RegisterLoadPlayEditRestartAndTheFaultsOnTheWay) {
    const std::string serverRoot = server.Root();
    const std::string edited = "Edited on the way: good morning!";
    RecordingWindows windows;
    {
        Client client(serverRoot, folder, store);
        LearnForm& form = *client.form;
        NetClass& net = client.objects.NetClient();

        // Start-up as the program runs it: the version check (nothing newer,
        // nothing asked), the login dialog where a new learner registers,
        // the password questions, then the announcements; the catalog comes
        // down.
        AnswerLogin(LoginMode::Register, kName, kPassword);
        WhenShown<PwdQAForm> questions([](PwdQAForm& dialog) {
            for (size_t i = 0; i < 3; ++i) {
                dialog.Question(i)->setCurrentIndex(static_cast<int>(i));
                dialog.Answer(i)->setText(QStringLiteral("answer %1").arg(i));
            }
            dialog.ConfirmChange();
        });
        QString announcement;
        WhenShown<BBSShowForm> bulletins([&](BBSShowForm& window) {
            announcement = window.BulletinLabel().toPlainText();
            window.close();
        });
        form.PostStartUp();
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_TRUE(questions.Done());
        EXPECT_TRUE(bulletins.Done()) << server.Output();
        EXPECT_FALSE(announcement.isEmpty());
        EXPECT_NE(server.Output().find("CHECK_VERSION 200"), std::string::npos);
        ASSERT_TRUE(form.HasLoggedIn()) << server.Output();
        EXPECT_EQ(form.UserNameLabel()->text(), kName);
        ASSERT_GT(client.Catalog().model()->rowCount(), 0);
        EXPECT_TRUE(Boxes(Kind::Error).empty());

        // The teacher lets the learner edit lessons; that ends his session,
        // so he logs in again and the dialog offers his name.
        std::vector<std::string> addUser = {"add-user", "--name", kName.toStdString(), "--admin"};
        for (const std::string& option : server.StoreOptions())
            addUser.push_back(option);
        ServerProcess::Tool(addUser, kPassword.toStdString() + "\n");
        QString offered;
        QTimer::singleShot(0, [&offered] {
            if (auto* dialog = qobject_cast<LoginForm*>(QApplication::activeModalWidget()))
                offered = dialog->UserNameCombo()->currentText();
        });
        AnswerLogin(LoginMode::LogIn, kName, kPassword);
        form.LoginButton()->trigger();
        EXPECT_EQ(offered, kName);
        ASSERT_TRUE(net.IsLoggedIn());

        // The server goes down while the lesson comes down: a clear error and
        // nothing half-loaded; once it is back the same entry loads.
        net.SetTransferWindows(&windows);
        windows.log.onDownload = [this] { server.Kill(); };
        client.LoadFirstLesson();
        windows.log.onDownload = nullptr;
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("127.0.0.1"), std::string::npos) << failures[0];
        failures.clear();
        EXPECT_EQ(client.Lesson().LessonId(), "-1");
        EXPECT_EQ(client.Lesson().Paragraphs().Root()->FirstChild, nullptr);
        ASSERT_TRUE(server.Start(false)) << server.Output();
        client.LoadFirstLesson();
        ASSERT_NE(client.Lesson().LessonId(), "-1");
        EXPECT_TRUE(client.Lesson().MayEdit());

        // A sentence played three times: its range of the recording, three
        // times without a gap.
        LinkNode* sentence = client.FirstSentence();
        ASSERT_NE(sentence, nullptr);
        form.LoopCountEdit()->setValue(3);
        client.LessonView().FocusParagraph(sentence);
        QCoreApplication::sendPostedEvents();
        form.Playback().Play();
        PlayOut(client.objects.AudioOut(), *client.device, int64_t{1} << 30);
        ASSERT_TRUE(PumpUntil([&] { return form.PlayButton()->isEnabled(); }));
        const std::string mp3 = Contents(client.Lesson().AudioData());
        const Decoded reference = ReferenceDecode(std::vector<uint8_t>(mp3.begin(), mp3.end()));
        const InfoRec1& range = *InfoListClass1::Record(sentence);
        const std::vector<uint8_t> once = reference.Bytes(FrameAt(range.StartPos, reference.Rate),
                                                          FrameAt(range.EndPos, reference.Rate));
        ASSERT_FALSE(once.empty());
        // The first run is the reference decode to the bit; a run that starts
        // after a seek may round a sample of the synthesis differently.
        const std::vector<int16_t> played = AsSamples(client.device->Played());
        const std::vector<int16_t> expected = AsSamples(Repeat(once, 3));
        ASSERT_EQ(played.size(), expected.size());
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.begin() + once.size() / 2, played.begin()));
        int largest = 0;
        for (size_t i = 0; i < played.size(); ++i)
            largest = std::max(largest, std::abs(played[i] - expected[i]));
        EXPECT_LE(largest, 1);
        EXPECT_EQ(GapBytes(*client.device), 0);

        // The sentence edited and saved: uploaded.
        // Enter on the focused sentence opens the editor.
        {
            WhenShown<InfoInputForm> editor([&](InfoInputForm& dialog) {
                dialog.ForeignTextEdit()->setText(QString::fromStdString(edited));
                dialog.accept();
            });
            QTest::keyClick(&client.LessonView(), Qt::Key_Return);
            EXPECT_TRUE(editor.Done());
        }
        EXPECT_TRUE(client.Lesson().InfoModified());
        form.SaveAll();
        EXPECT_FALSE(client.Lesson().InfoModified());

        // Closing with an unsaved edit asks both questions: not saving and
        // not quitting keeps the window; saving uploads.
        {
            WhenShown<InfoInputForm> editor([](InfoInputForm& dialog) {
                dialog.TranslationEdit()->setText(QStringLiteral("早上好（改）"));
                dialog.accept();
            });
            QTest::keyClick(&client.LessonView(), Qt::Key_E);
            EXPECT_TRUE(editor.Done());
        }
        boxes.boxes.clear();
        boxes.confirmAnswers = {false, false};
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Boxes(Kind::Confirm).size(), 2u);
        EXPECT_TRUE(client.Lesson().InfoModified());
        boxes.confirmAnswers = {true};
        EXPECT_TRUE(form.close());
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(client.Lesson().InfoModified());
        net.SetTransferWindows(nullptr);
    }

    // The client restarted on the same folder: loop count kept, the user
    // remembered; a wrong password shows the server's word and saves
    // nothing; the lesson shows the edits.
    Client client(Second().Root(), folder, store);
    LearnForm& form = *client.form;
    EXPECT_EQ(form.LoopCountEdit()->value(), 3);
    boxes.boxes.clear();
    QString offered;
    QTimer::singleShot(0, [&offered] {
        if (auto* dialog = qobject_cast<LoginForm*>(QApplication::activeModalWidget()))
            offered = dialog->UserNameCombo()->currentText();
    });
    std::string refusal;
    AnswerLogin(LoginMode::LogIn, kName, QStringLiteral("not-the-password"), true, &refusal);
    form.LoginButton()->trigger();
    EXPECT_EQ(offered, kName);
    EXPECT_FALSE(form.HasLoggedIn());
    EXPECT_FALSE(client.objects.NetClient().IsLoggedIn());
    EXPECT_NE(refusal.find(Local("用户名或密码错误")), std::string::npos) << refusal;
    // The log line may follow the reply by a moment.
    EXPECT_TRUE(Second().AwaitOutput("AUTHENTICATE 200")) << Second().Output();
    EXPECT_FALSE(store.Load(Local(kName.toStdString())).has_value());

    AnswerLogin(LoginMode::LogIn, kName, kPassword);
    form.LoginButton()->trigger();
    ASSERT_TRUE(form.HasLoggedIn());
    client.LoadFirstLesson();
    LinkNode* sentence = client.FirstSentence();
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(InfoListClass1::Record(sentence)->ForeignText, Local(edited));
    EXPECT_EQ(InfoListClass1::Record(sentence)->Translation, Local("早上好（改）"));

    // A dictation of the sentence, seen scored at once and in the records.
    QString result;
    OnNextModal([&](QWidget& modal) {
        auto* dictation = qobject_cast<ListenWriteForm*>(&modal);
        ASSERT_NE(dictation, nullptr);
        QTest::keyClicks(dictation->AnswerEdit, QString::fromStdString(edited));
        // The result viewer follows the save, once the dictation is gone.
        WhenModal<ListenViewForm>([&](ListenViewForm& viewer) {
            result = viewer.ResultLabel->text();
            viewer.close();
        });
        dictation->SaveButton->click();
    });
    form.StartDictation(sentence);
    EXPECT_EQ(result, QStringLiteral("本次听写：正确率 100%"));
    QString score;
    int records = -1;
    OnNextModal([&](QWidget& modal) {
        auto* viewer = qobject_cast<ListenViewForm*>(&modal);
        ASSERT_NE(viewer, nullptr);
        const QAbstractItemModel& model = viewer->Tree().Model();
        records = model.rowCount();
        score = model.index(0, ListenViewModel::ScoreColumn).data().toString();
        viewer->close();
    });
    form.RecordsItem()->trigger();
    EXPECT_EQ(records, 1);
    // Typed exactly as the edited sentence reads.
    EXPECT_TRUE(score.contains(QStringLiteral("100%"))) << score.toStdString();

    // A forum topic and a reply to it, posted and listed.
    const QString title = QStringLiteral("第一句听不清");
    int replies = -1;
    bool listed = false;
    OnNextModal([&](QWidget& modal) {
        auto* forum = qobject_cast<ForumViewForm*>(&modal);
        ASSERT_NE(forum, nullptr);
        OnNextModal([&](QWidget& post) {
            auto* topic = qobject_cast<ForumPostForm*>(&post);
            ASSERT_NE(topic, nullptr);
            topic->TitleEdit().setText(title);
            topic->ContentMemo().setPlainText(QStringLiteral("谁能写下第一句？"));
            topic->ConfirmButton().trigger();
        });
        forum->ToolButtons().post->trigger();
        const int row = RowWith(forum->View().Model(), title);
        listed = row >= 0;
        if (listed) {
            forum->View().setCurrentIndex(forum->View().Model().index(row, 1));
            OnNextModal([&](QWidget& opened) {
                auto* article = qobject_cast<ArticleViewForm*>(&opened);
                ASSERT_NE(article, nullptr);
                OnNextModal([&](QWidget& post) {
                    auto* reply = qobject_cast<ArticlePostForm*>(&post);
                    ASSERT_NE(reply, nullptr);
                    reply->ContentMemo().setPlainText(QString::fromStdString(edited));
                    reply->ConfirmButton().trigger();
                });
                article->ToolButtons().reply->trigger();
                replies = article->View().Model().rowCount();
                article->ToolButtons().exit->trigger();
            });
            const QRect cell = forum->View().visualRect(forum->View().currentIndex());
            if (forum->View().ShowContextMenu(cell.center())) {
                forum->View().ContextMenu().hide();
                forum->View().ContextMenu().actions().front()->trigger();
            }
        }
        forum->ToolButtons().exit->trigger();
    });
    form.ForumItem()->trigger();
    EXPECT_TRUE(listed);
    EXPECT_GE(replies, 1);
    EXPECT_EQ(Boxes(Kind::Info),
              (std::vector<std::string>{Local("论坛信息发布成功"), Local("回复信息发布成功")}));

    // The announcements, newest first, stepped back and forth.
    for (const char* text : {"older", "newest"}) {
        std::vector<std::string> add = {"add-bulletin", "--text", text};
        for (const std::string& option : server.StoreOptions())
            add.push_back(option);
        ServerProcess::Tool(add);
    }
    QStringList shown;
    OnNextModal([&](QWidget& modal) {
        auto* bulletins = qobject_cast<BBSShowForm*>(&modal);
        ASSERT_NE(bulletins, nullptr);
        shown << bulletins->BulletinLabel().toPlainText();
        bulletins->PreviousButton().click();
        shown << bulletins->BulletinLabel().toPlainText();
        bulletins->NextButton().click();
        shown << bulletins->BulletinLabel().toPlainText();
        bulletins->close();
    });
    form.BulletinsItem()->trigger();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("newest"), QStringLiteral("older"),
                                  QStringLiteral("newest")}));
    EXPECT_TRUE(failures.empty());
}

std::string StoreName(const ::testing::TestParamInfo<Store>& param) {
    return param.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Stores, WholeSystem, ::testing::Values(Store::Sqlite, Store::Postgres),
                         StoreName);

} // namespace
} // namespace vorel::test
