#pragma once

// What the end-to-end tests share: the client as the program runs it, and
// answering its dialogs as a learner would.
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

namespace fs = std::filesystem;
using Kind = RecordingMessageHelpers::Kind;

inline const QString kName = QStringLiteral("学员");
inline const QString kPassword = QStringLiteral("listen-2026");

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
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
inline void OnNextModal(std::function<void(QWidget&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

// Acts on the first modal window of type Window, looking for it a bounded
// number of times: for a window that opens after another one closes.
template <typename Window> void WhenModal(std::function<void(Window&)> act, int triesLeft = 400) {
    QTimer::singleShot(5, [act = std::move(act), triesLeft]() mutable {
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()))
            act(*window);
        else if (triesLeft > 0)
            WhenModal<Window>(std::move(act), triesLeft - 1);
    });
}

// The row whose cells hold text, or -1.
inline int RowWith(const QAbstractItemModel& model, const QString& text) {
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.index(row, column).data().toString().contains(text))
                return row;
    return -1;
}

// A refusal of the server raises out of the dialog's button to the message
// loop, which shows it; here it lands in refusal.
inline void AnswerLogin(LoginMode mode, const QString& name, const QString& password,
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

inline std::vector<std::string> Boxes(const RecordingMessageHelpers& boxes, Kind kind) {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes)
        if (box.kind == kind)
            texts.push_back(box.text);
    return texts;
}

} // namespace vorel::test
