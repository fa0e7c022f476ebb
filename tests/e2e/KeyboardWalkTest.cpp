// A learner without a mouse: register, load a lesson, play it, take a
// dictation and read the records with key presses alone, on the real server
// and the real windows. Every step waits for its window instead of sleeping.
#include "WholeSystemSupport.h"
#include "foundation/qt/QtText.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenuBar>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

// The keyboard as the window system delivers it: to the window that has the
// focus, so that shortcuts, the menu key and open menus take their part.
// The text a key press carries, as a keyboard layout gives it.
QString TextOf(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    switch (key) {
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Escape:
        return QString(QChar(0x1b));
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter(u'a' + (key - Qt::Key_A));
        return modifiers & Qt::ShiftModifier ? letter.toUpper() : letter;
    }
    return {};
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_NE(window, nullptr) << "no window has the keyboard";
    QTest::sendKeyEvent(QTest::Click, window, key, TextOf(key, modifiers), modifiers);
}

// The menu key: the desktop's window system turns it into a keyboard menu
// event for the window, which hands it to the widget with the focus (the
// offscreen platform leaves that turn to us).
void MenuKey() {
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_NE(window, nullptr);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(window, &event);
}

// Latin letters as key presses; Chinese as the input method hands it over,
// one committed character at a time.
void Type(const QString& text) {
    for (const QChar character : text) {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr);
        if (character.unicode() < 0x80) {
            const char ascii = static_cast<char>(character.unicode());
            QTest::sendKeyEvent(QTest::Click, window, QTest::asciiToKey(ascii), QString(character),
                                Qt::NoModifier);
            continue;
        }
        QObject* focus = QGuiApplication::focusObject();
        ASSERT_NE(focus, nullptr);
        QInputMethodEvent commit;
        commit.setCommitString(QString(character));
        QApplication::sendEvent(focus, &commit);
    }
}

// Presses Tab until target has the focus, as a learner does who watches it.
bool TabTo(QWidget* target, int limit = 30) {
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i)
        Press(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// Waits (a bounded time) until window is active, so that keys reach it.
bool Active(QWidget& window) {
    return QTest::qWaitFor([&window] { return window.isActiveWindow(); }, 5000);
}

std::string ActiveName() {
    const QWidget* active = QApplication::activeWindow();
    return active ? active->metaObject()->className() : "none";
}

// When a window without a parent (a transfer window) closes, the desktop's
// window manager hands the keyboard back to the window below; the offscreen
// platform has none, so this stands in for it, and only when no window has
// the keyboard at all.
bool BackTo(QWidget& window) {
    if (!QApplication::activeWindow())
        window.activateWindow();
    return Active(window);
}

// Moves through the open menu with the arrow keys to the item named text.
bool MenuTo(const QString& text) {
    return QTest::qWaitFor(
        [&text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return false;
            if (menu->activeAction() && menu->activeAction()->text() == text)
                return true;
            Press(Qt::Key_Down);
            return false;
        },
        5000);
}

class KeyboardWalk : public ::testing::Test {
protected:
    TempDir root;
    fs::path folder = root.Path() / "program";
    ServerProcess server{root.Path() / "server-data"};
    RecordingMessageHelpers boxes;
    InMemoryCredentialStore store;
    std::vector<std::string> failures;
    QTimer watchdog;

    static VorelApplication& App() {
        return *static_cast<VorelApplication*>(QApplication::instance());
    }
    void SetUp() override {
        App().SetErrorDisplay([this](const std::string& text) { failures.push_back(text); });
        // A window the walk cannot answer would stop the run: name it, close it.
        watchdog.setInterval(20000);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unanswered window " << modal->metaObject()->className();
                modal->close();
            }
        });
        watchdog.start();
        fs::create_directories(folder);
        ASSERT_TRUE(server.Start(true)) << server.Output();
    }
    void TearDown() override {
        App().SetErrorDisplay([](const std::string&) {});
    }
};

TEST_F(KeyboardWalk, RegisterLoadPlayDictateAndReadTheRecords) {
    Client client(server.Root(), folder, store);
    LearnForm& form = *client.form;
    form.activateWindow();
    ASSERT_TRUE(Active(form));

    // Registration: the mode by the arrow keys, the fields by Tab, Enter.
    bool registered = false;
    WhenShown<LoginForm> login([&](LoginForm& dialog) {
        ASSERT_TRUE(Active(dialog));
        QRadioButton* logIn = dialog.ModeButton(LoginMode::LogIn);
        QRadioButton* newUser = dialog.ModeButton(LoginMode::Register);
        ASSERT_TRUE(TabTo(logIn->isChecked() ? logIn : newUser));
        for (const Qt::Key arrow : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up})
            if (!newUser->isChecked())
                Press(arrow);
        ASSERT_TRUE(newUser->isChecked());
        ASSERT_TRUE(TabTo(dialog.UserNameCombo()));
        Type(kName);
        ASSERT_TRUE(TabTo(dialog.PasswordEdit()));
        Type(kPassword);
        ASSERT_TRUE(TabTo(dialog.ConfirmEdit()));
        Type(kPassword);
        registered = true;
        Press(Qt::Key_Return);
    });
    // The password questions: a different question each by the arrow keys.
    WhenShown<PwdQAForm> questions([](PwdQAForm& dialog) {
        ASSERT_TRUE(Active(dialog));
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(TabTo(dialog.Question(i)));
            for (size_t step = 0; step < i; ++step)
                Press(Qt::Key_Down);
            ASSERT_TRUE(TabTo(dialog.Answer(i)));
            Type(QStringLiteral("answer %1").arg(i));
        }
        Press(Qt::Key_Return);
    });
    WhenShown<BBSShowForm> bulletins([](BBSShowForm& window) {
        ASSERT_TRUE(Active(window));
        Press(Qt::Key_Escape);
    });
    form.PostStartUp();
    QCoreApplication::sendPostedEvents(&form);
    ASSERT_TRUE(registered);
    EXPECT_TRUE(questions.Done());
    EXPECT_TRUE(bulletins.Done());
    ASSERT_TRUE(form.HasLoggedIn()) << server.Output();
    EXPECT_NE(server.Output().find("REGISTER_USER 200"), std::string::npos);
    EXPECT_NE(server.Output().find("SET_PWD_QUESTION 200"), std::string::npos);

    // The catalog: Tab into it, down to the first lesson, Enter loads it.
    ASSERT_TRUE(BackTo(form)) << ActiveName();
    if (!QApplication::focusWidget())
        Press(Qt::Key_Tab); // into the window's first control
    DirTreeCtrl& catalog = client.Catalog();
    ASSERT_TRUE(TabTo(&catalog));
    const QModelIndex lesson = client.FirstLessonEntry();
    ASSERT_TRUE(lesson.isValid());
    for (int i = 0; i < 40 && catalog.currentIndex() != lesson; ++i)
        Press(catalog.currentIndex().isValid() &&
                      catalog.model()->hasChildren(catalog.currentIndex()) &&
                      !catalog.isExpanded(catalog.currentIndex())
                  ? Qt::Key_Right
                  : Qt::Key_Down);
    ASSERT_EQ(catalog.currentIndex(), lesson);
    Press(Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(client.Lesson().Paragraphs().Root()->FirstChild, nullptr)
        << (failures.empty() ? std::string() : failures.front());

    // The lesson: Tab on to it, down to the first sentence, Space plays it.
    InfoTreeCtrl& view = client.LessonView();
    ASSERT_TRUE(BackTo(form)) << ActiveName(); // after the transfer windows
    ASSERT_TRUE(TabTo(&view));
    LinkNode* sentence = client.FirstSentence();
    ASSERT_NE(sentence, nullptr);
    Press(Qt::Key_L, Qt::ShiftModifier); // expand all
    for (int i = 0; i < 40 && view.FocusedParagraph() != sentence; ++i)
        Press(Qt::Key_Down);
    ASSERT_EQ(view.FocusedParagraph(), sentence);
    Press(Qt::Key_Space);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(WaitForWorker(client.objects.AudioOut(), *client.device));
    EXPECT_EQ(client.objects.AudioOut().Status(), AudioStatus::Playing);

    // A dictation from the menu key: the sentence typed, saved by Tab and
    // Space; the records window that follows is closed with Escape.
    const QString foreign = QtText::ToQString(InfoListClass1::Record(sentence)->ForeignText);
    QString result;
    WhenShown<ListenWriteForm> dictation([&](ListenWriteForm& window) {
        ASSERT_TRUE(Active(window));
        EXPECT_EQ(QApplication::focusWidget(), window.AnswerEdit);
        Type(foreign);
        ASSERT_TRUE(TabTo(window.SaveButton));
        WhenModal<ListenViewForm>([&](ListenViewForm& viewer) {
            result = viewer.ResultLabel->text();
            ASSERT_TRUE(Active(viewer));
            Press(Qt::Key_Escape);
        });
        Press(Qt::Key_Space);
    });
    MenuKey();
    ASSERT_TRUE(MenuTo(QStringLiteral("听写")));
    Press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dictation.Done() && !result.isEmpty(); }, 20000));
    EXPECT_EQ(result, QStringLiteral("本次听写：正确率 100%"));

    // The records from the menu bar: Alt+F, down to the item, Enter.
    ASSERT_TRUE(BackTo(form)) << ActiveName();
    int records = -1;
    WhenShown<ListenViewForm> viewer([&](ListenViewForm& window) {
        records = window.Tree().Model().rowCount();
        ASSERT_TRUE(Active(window));
        Press(Qt::Key_Escape);
    });
    Press(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(MenuTo(form.RecordsItem()->text()));
    Press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.Done(); }, 20000));
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_TRUE(Boxes(boxes, Kind::Error).empty());
}

} // namespace
} // namespace vorel::test
