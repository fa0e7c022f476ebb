// The whole system on one machine: the real vorel-server with the demo set on
// a free loopback port, and the real main window with its dialogs driven in
// this process, as a learner would meet them.
#include "AudioTestSupport.h"
#include "RecordingSoundDevice.h"
#include "ServerProcess.h"
#include "accounts/qt/AccountCommands.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "dictation/qt/ListenViewForm.h"
#include "dictation/qt/ListenViewModel.h"
#include "dictation/qt/ListenViewTree.h"
#include "dictation/qt/ListenWriteForm.h"
#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ArticleViewForm.h"
#include "forum/qt/ArticleViewTree.h"
#include "forum/qt/BBSShowForm.h"
#include "forum/qt/ForumListModel.h"
#include "forum/qt/ForumPostForm.h"
#include "forum/qt/ForumViewForm.h"
#include "forum/qt/ForumViewTree.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "net/NetClass.h"
#include "net/NetTestSupport.h"
#include "net/ZLibClass.h"
#include "objectdb/InMemoryCredentialStore.h"
#include "shell/LearnCommand.h"
#include "shell/qt/LearnCommandEvent.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/VorelApplication.h"
#include "starter/StarterNames.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"
#include "update/ClientUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using Kind = RecordingMessageHelpers::Kind;

const QString kName = QStringLiteral("学员");
const QString kPassword = QStringLiteral("listen-2026");

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One run of the client: the program objects, a recording sound device and
// the main window on the program folder; destroyed as the program ends.
struct Client {
    ProgramObjects objects;
    RecordingSoundDevice* device = nullptr;
    std::unique_ptr<LearnForm> form;

    Client(const std::string& root, const fs::path& folder, CredentialStore& store)
        : objects(root) {
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        objects.AudioOut().CreateDevice(std::move(recording));
        form = std::make_unique<LearnForm>(objects, folder.string());
        form->Accounts().SetCredentialStore(&store);
        form->show();
    }
    ~Client() { form.reset(); }

    LessonDocument& Lesson() const { return form->Lesson(); }
    InfoTreeCtrl& LessonView() const { return form->LessonView(); }
    DirTreeCtrl& Catalog() const { return form->CatalogView(); }

    // The first lesson entry of the catalog (a leaf), depth first.
    QModelIndex FirstLessonEntry(const QModelIndex& parent = {}) const {
        QAbstractItemModel& model = *Catalog().model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (!model.hasChildren(index))
                return index;
            const QModelIndex inner = FirstLessonEntry(index);
            if (inner.isValid())
                return inner;
        }
        return {};
    }
    // Enter on the entry, as the learner loads a lesson; a failure reaches
    // the message loop's error display.
    void LoadFirstLesson() {
        const QModelIndex entry = FirstLessonEntry();
        ASSERT_TRUE(entry.isValid());
        Catalog().setCurrentIndex(entry);
        QTest::keyClick(&Catalog(), Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
    }
    // The first paragraph with a sound range.
    LinkNode* FirstSentence(LinkNode* node = nullptr) const {
        node = node ? node : Lesson().Paragraphs().Root();
        for (LinkNode* child = node->FirstChild; child; child = child->Next) {
            const InfoRec1* record = InfoListClass1::Record(child);
            if (!child->FirstChild && record && record->EndPos > record->StartPos)
                return child;
            if (LinkNode* inner = FirstSentence(child))
                return inner;
        }
        return nullptr;
    }
};

// Answers the next login dialog; stays for a refused login and then cancels.
// Runs act on the modal window that opens next, from that window's loop;
// act must close it.
void OnNextModal(std::function<void(QWidget&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

// The row whose cells hold text, or -1.
int RowWith(const QAbstractItemModel& model, const QString& text) {
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.index(row, column).data().toString().contains(text))
                return row;
    return -1;
}

// A refusal of the server raises out of the dialog's button to the message
// loop, which shows it; here it lands in refusal.
void AnswerLogin(LoginMode mode, const QString& name, const QString& password,
                 bool savePassword = false, std::string* refusal = nullptr) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<LoginForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->SetMode(mode);
        dialog->UserNameCombo()->setEditText(name);
        dialog->PasswordEdit()->setText(password);
        if (mode == LoginMode::Register)
            dialog->ConfirmEdit()->setText(password);
        dialog->SaveNameCheck()->setChecked(true);
        dialog->SavePasswordCheck()->setChecked(savePassword);
        try {
            dialog->ConfirmLogin();
        } catch (const Exception& e) {
            if (refusal)
                *refusal = e.Message();
        }
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Acts once on a modal window of type T as soon as one is active; it opens
// somewhere down a chain of dialogs, so it is looked for until then.
template <typename T> class WhenShown {
public:
    explicit WhenShown(std::function<void(T&)> act) : act_(std::move(act)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer_.stop();
                done_ = true;
                act_(*window);
            }
        });
        timer_.start();
    }
    bool Done() const { return done_; }

private:
    std::function<void(T&)> act_;
    QTimer timer_;
    bool done_ = false;
};

std::vector<std::string> Boxes(const RecordingMessageHelpers& boxes, Kind kind) {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes)
        if (box.kind == kind)
            texts.push_back(box.text);
    return texts;
}

// The learner's way through the system, with the faults a learner meets.
class WholeSystem : public ::testing::Test {
protected:
    TempDir root;
    fs::path folder = root.Path() / "program";
    ServerProcess server{root.Path() / "server-data"};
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
        watchdog.setInterval(5000);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unanswered dialog " << modal->metaObject()->className() << " "
                              << modal->windowTitle().toStdString();
                modal->close();
            }
        });
        watchdog.start();
        fs::create_directories(folder);
        ASSERT_TRUE(server.Start(true)) << server.Output();
    }
    std::vector<std::string> Boxes(Kind kind) const { return test::Boxes(boxes, kind); }
};

TEST_F(WholeSystem, RegisterLoadPlayEditRestartAndTheFaultsOnTheWay) {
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
        LearnCommandEvent::Post(&form, LearnCommand::lcStartup);
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_TRUE(questions.Done());
        EXPECT_TRUE(bulletins.Done());
        EXPECT_FALSE(announcement.isEmpty());
        EXPECT_NE(server.Output().find("CHECK_VERSION 200"), std::string::npos);
        ASSERT_TRUE(form.HasLoggedIn()) << server.Output();
        EXPECT_EQ(form.UserNameLabel()->text(), kName);
        ASSERT_GT(client.Catalog().model()->rowCount(), 0);
        EXPECT_TRUE(Boxes(Kind::Error).empty());

        // The teacher lets the learner edit lessons; that ends his session,
        // so he logs in again and the dialog offers his name.
        ServerProcess::Tool({"add-user", "--data", server.Data().string(), "--name",
                             kName.toStdString(), "--admin"},
                            kPassword.toStdString() + "\n");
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
    Client client(serverRoot, folder, store);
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
    EXPECT_NE(server.Output().find("AUTHENTICATE 200"), std::string::npos);
    EXPECT_FALSE(store.Load(Local(kName.toStdString())).has_value());

    AnswerLogin(LoginMode::LogIn, kName, kPassword);
    form.LoginButton()->trigger();
    ASSERT_TRUE(form.HasLoggedIn());
    client.LoadFirstLesson();
    LinkNode* sentence = client.FirstSentence();
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(InfoListClass1::Record(sentence)->ForeignText, Local(edited));
    EXPECT_EQ(InfoListClass1::Record(sentence)->Translation, Local("早上好（改）"));

    // A dictation of the sentence, seen scored in the records.
    OnNextModal([&](QWidget& modal) {
        auto* dictation = qobject_cast<ListenWriteForm*>(&modal);
        ASSERT_NE(dictation, nullptr);
        QTest::keyClicks(dictation->AnswerEdit, QString::fromStdString(edited));
        dictation->SaveButton->click();
    });
    form.StartDictation(sentence);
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
    ServerProcess::Tool({"add-bulletin", "--data", server.Data().string(), "--text", "older"});
    ServerProcess::Tool({"add-bulletin", "--data", server.Data().string(), "--text", "newest"});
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

// Sets an environment variable for its lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
}

// A release signed away from the server, added with the server's tool,
// offered to the program, verified and swapped in by the real Starter; a
// tampered one is refused and changes nothing.
TEST(WholeSystemUpdate, SignedReleaseIsSwappedInTamperedReleaseIsRefused) {
    TempDir root;
    const fs::path folder = root.Path() / "program";
    fs::create_directories(folder / "run");
    // The Starter waits on the program's lock in the runtime directory: a
    // private one, so that a VorelX running on this machine does not count.
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", (folder / "run").string());
    const fs::path startedIn = fs::current_path();
    ServerProcess server(root.Path() / "server-data");
    ASSERT_TRUE(server.Start(false)) << server.Output();
    RecordingMessageHelpers boxes;

    const fs::path secret = root.Path() / "release.key";
    const fs::path pub = root.Path() / "release.pub";
    const std::string keygen =
        ServerProcess::Tool({"keygen", "--secret", secret.string(), "--public", pub.string()});
    const std::string publicHex = ReadFile(pub).substr(0, 64);
    EXPECT_NE(keygen.find(publicHex), std::string::npos);

    const std::string oldProgram = "#!/bin/sh\necho old > ran\n";
    const std::string newProgram = "#!/bin/sh\necho 0.1.99 > started\n";
    WriteFile(folder / StarterNames::kProgram, oldProgram);
    WriteFile(root.Path() / "new-program", newProgram);
    const fs::path package = root.Path() / "VorelX.pkg";
    ServerProcess::Tool({"sign-release", "--key", secret.string(), "--in",
                         (root.Path() / "new-program").string(), "--out", package.string()});
    ServerProcess::Tool({"add-release", "--data", server.Data().string(), "--version", "99",
                         "--label", "0.1.99", "--package", package.string(), "--public-key",
                         pub.string()});

    ZLibClass zlib;
    NetClass net(zlib, server.Root());
    int closeQuestions = 0;
    const auto mayClose = [&] {
        ++closeQuestions;
        return true;
    };
    boxes.confirmAnswers = {true};
    bool handedOver = false;
    try {
        handedOver = ClientUpdate(net, folder, publicHex).CheckForUpdate(true, mayClose);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
    }
    fs::current_path(startedIn);
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(closeQuestions, 1);
    ASSERT_EQ(Boxes(boxes, Kind::Confirm).size(), 1u);
    EXPECT_NE(Boxes(boxes, Kind::Confirm)[0].find("0.1.99"), std::string::npos);
    // Nothing of this process holds the program's lock: the Starter swaps the
    // new program in at once and starts it.
    ASSERT_TRUE(WaitForFile(folder / "started"));
    EXPECT_EQ(ReadFile(folder / "started"), "0.1.99\n");
    EXPECT_EQ(ReadFile(folder / StarterNames::kProgram), newProgram);
    EXPECT_FALSE(fs::exists(folder / StarterNames::kNewProgram));

    // A release whose program was changed after signing: the server takes
    // it without a key to check, the program refuses it.
    std::string tampered = ReadFile(package);
    tampered.front() = static_cast<char>(tampered.front() ^ 0x01);
    WriteFile(root.Path() / "tampered.pkg", tampered);
    ServerProcess::Tool({"add-release", "--data", server.Data().string(), "--version", "100",
                         "--label", "0.1.100", "--package",
                         (root.Path() / "tampered.pkg").string()});
    fs::remove(folder / "started");
    boxes.boxes.clear();
    boxes.confirmAnswers = {true};
    std::string refusal;
    handedOver = false;
    try {
        handedOver = ClientUpdate(net, folder, publicHex).CheckForUpdate(true, mayClose);
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    fs::current_path(startedIn);
    EXPECT_FALSE(handedOver);
    EXPECT_TRUE(!refusal.empty() || !Boxes(boxes, Kind::Error).empty());
    EXPECT_EQ(ReadFile(folder / StarterNames::kProgram), newProgram);
    EXPECT_FALSE(fs::exists(folder / StarterNames::kNewProgram));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(folder / "started"));
}

} // namespace
} // namespace vorel::test
