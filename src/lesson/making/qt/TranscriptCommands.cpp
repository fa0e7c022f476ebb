/*
 * Adds the import-text command to the lesson view's menus and carries it out. The transcript file
 * is read and parsed, and the lesson's recording is decoded on a worker thread while a busy window
 * shows. The sentences are then aligned with the speech, and TranscriptLesson writes them as the
 * whole lesson or in place of the focused paragraph's children. Errors of any step go to
 * ShowError.
 */
#include "lesson/making/qt/TranscriptCommands.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/ImportedText.h"
#include "lesson/making/TranscriptAligner.h"
#include "lesson/making/TranscriptLesson.h"
#include "lesson/making/TranscriptText.h"
#include "lesson/qt/InfoTreeCtrl.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace vorel {

namespace {

std::string ReadText(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Local("无法读取文件：") + path);
    // Checked before reading: a transcript is never this large.
    if (file.size() > static_cast<qint64>(ImportedText::kMaxBytes))
        throw Exception(Local("文本文件太大"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(Local("无法读取文件：") + path);
    return bytes.toStdString();
}

// Shows a wait cursor at once and a busy window if the work takes longer.
class BusyIndicator {
public:
    // A progress range of 0 to 0 makes the dialog a busy indicator with no percentage.
    explicit BusyIndicator(QWidget* window)
        : progress_(QStringLiteral("正在分析录音..."), QString(), 0, 0, window) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        progress_.setWindowTitle(QStringLiteral("导入文本"));
        progress_.setWindowModality(Qt::WindowModal);
        progress_.setMinimumDuration(400);
        progress_.setValue(0); // starts the 400 ms from now
    }
    // Restores the cursor pushed in the constructor, including when an exception leaves the scope.
    ~BusyIndicator() { QApplication::restoreOverrideCursor(); }
    BusyIndicator(const BusyIndicator&) = delete;
    BusyIndicator& operator=(const BusyIndicator&) = delete;

private:
    QProgressDialog progress_;
};

} // namespace

TranscriptCommands::TranscriptCommands(InfoTreeCtrl& view, QWidget* window)
    : QObject(window), view_(view), window_(window),
      importItem_(new QAction(QStringLiteral("导入文本..."), this)) {
    importItem_->setToolTip(
        QStringLiteral("把文本文件的句子对到录音上：焦点段落的子句，或没有段落时整个录音"));
    connect(importItem_, &QAction::triggered, this, [this] { ImportText(); });
    // In the pop-up as a group of its own before the key help.
    QMenu* popup = view_.PopupMenu();
    const QList<QAction*> items = popup->actions();
    QAction* before = nullptr;
    for (QAction* item : items)
        if (item->isSeparator())
            before = item;
    // before ends as the last separator in the pop-up. With none, it stays null, and the separator
    // and action are appended at the end.
    popup->insertSeparator(before);
    popup->insertAction(before, importItem_);
    // The enabled state is recomputed each time a menu opens, because the focus and the lesson
    // change between openings.
    connect(popup, &QMenu::aboutToShow, this, [this] { UpdateAction(); });
    UpdateAction();
}

void TranscriptCommands::AddTo(QMenu* menu) {
    menu->addSeparator();
    menu->addAction(importItem_);
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateAction(); });
}

bool TranscriptCommands::CanImport() const {
    const LessonDocument& lesson = view_.Lesson();
    if (!lesson.HasAudio() || !lesson.MayEdit())
        return false;
    // A lesson with no paragraphs takes the whole recording; otherwise a focused paragraph must
    // receive the sentences.
    return !lesson.Paragraphs().Root()->FirstChild || view_.FocusedParagraph();
}

void TranscriptCommands::UpdateAction() {
    importItem_->setEnabled(CanImport());
}

std::string TranscriptCommands::ChooseFile() {
    // When set, chooseFile_ supplies the path instead of the dialog.
    if (chooseFile_)
        return chooseFile_();
    const QString path =
        QFileDialog::getOpenFileName(window_, QStringLiteral("导入文本"), QString(),
                                     QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    // encodeName gives the local 8-bit form that ReadText turns back with decodeName. An empty
    // string means the dialog was cancelled.
    return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

void TranscriptCommands::ImportText() {
    // Checked again because the action's enabled state is refreshed only when a menu opens.
    if (!CanImport())
        return;
    const std::string path = ChooseFile();
    if (!path.empty())
        ImportFile(path);
}

RecordingProfile::Result TranscriptCommands::AnalyseRecording() {
    // A copy of its own: the player reads the lesson's stream meanwhile.
    MemoryStreamClass& audio = view_.Lesson().AudioData();
    std::vector<char> bytes(audio.Memory(), audio.Memory() + audio.GetSize());
    std::optional<RecordingProfile::Result> result;
    std::exception_ptr failure;
    BusyIndicator busy(window_);
    QEventLoop loop;
    // The worker decodes its own copy and keeps any exception in failure. The quit is queued so
    // that it runs on the thread running the loop. The reference captures stay valid because join
    // comes before they go out of scope.
    std::thread worker([&] {
        try {
            MemoryStreamClass stream;
            stream.SetPointer(bytes.data(), static_cast<int32_t>(bytes.size()));
            result.emplace(RecordingProfile::Decode(stream));
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The window keeps painting; what the learner types waits, so the
    // lesson cannot change underneath.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

bool TranscriptCommands::ImportFile(const std::string& path) {
    LessonDocument& lesson = view_.Lesson();
    if (!CanImport())
        return false;
    // With no paragraphs the whole recording becomes a new lesson; otherwise the focused paragraph
    // is the target.
    LinkNode* target = lesson.Paragraphs().Root()->FirstChild ? view_.FocusedParagraph() : nullptr;
    try {
        // The text is read and parsed before the recording is decoded, so a wrong file is reported
        // before the slower analysis.
        const std::vector<TranscriptSentence> sentences = TranscriptText::ReadFile(ReadText(path));
        const RecordingProfile::Result recording = AnalyseRecording();
        const auto [start, end] = TranscriptLesson::Range(target, recording.Profile.Duration());
        const AlignResult aligned =
            TranscriptAligner::Align(recording.Profile, start, end, sentences);
        LinkNode* first = nullptr;
        // Fill runs as the callback of ReplaceParagraphs. first is captured so that the first new
        // sentence can get focus afterwards.
        lesson.ReplaceParagraphs([&] {
            first = TranscriptLesson::Fill(lesson.Paragraphs(), target, aligned.Cues,
                                           recording.Duration, lesson.LessonName());
        });
        if (first)
            view_.FocusParagraph(first);
        // The summary stays in the status bar for 10 seconds, and only when the window is a main
        // window.
        if (auto* main = qobject_cast<QMainWindow*>(window_))
            main->statusBar()->showMessage(QStringLiteral("已按文本分成 %1 句（%2）")
                                               .arg(aligned.Cues.size())
                                               .arg(aligned.InOrder
                                                        ? QStringLiteral("每段语音一句")
                                                        : QStringLiteral("按文本长度对齐停顿")),
                                           10'000);
        return true;
    } catch (const Exception& error) {
        ShowError(Local("导入文本失败：") + error.Message());
    } catch (const std::exception& error) {
        ShowError(Local("导入文本失败：") + Local(error.what()));
    }
    return false;
}

} // namespace vorel
