/*
 * Builds the lesson-making tools around a lesson view: a RecordingAnalyser for the recording, a
 * WaveformStrip, and actions for auto-splitting, snapping to pauses and showing the strip.
 * UpdateActions enables the actions from three facts: whether an analysis is ready, whether a
 * paragraph has focus, and whether the lesson is empty. It runs when a menu opens, when the view's
 * current row changes and when the analyser reports. The two editing commands hand the analysis
 * profile to AutoSentences, and LocalLessonOpened imports a subtitle file into an empty lesson
 * that has audio. The view's editor runner points back here until the destructor removes it.
 */
#include "lesson/qt/LessonMakingCommands.h"

#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/AutoSentences.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/making/SubtitleCompanion.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "lesson/qt/InfoTreeModel.h"
#include "lesson/qt/WaveformStrip.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSettings>

#include <filesystem>

namespace vorel {

namespace {

// INI key that stores whether the strip is visible.
const QString kStripKey = QStringLiteral("waveform/strip");

// Decodes the path with QFile's local file-name encoding and keeps only its last component.
QString FileName(const std::string& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

} // namespace

// analyser_ is created in the initializer list because the strip built in the body takes a
// reference to it.
LessonMakingCommands::LessonMakingCommands(LessonDocument& lesson, InfoTreeCtrl& view,
                                           PlaybackController& playback,
                                           AudioStreamedInput& audioIn, AudioOutputClass& audioOut,
                                           QString settingsFile, QWidget* parent)
    : QObject(parent), lesson_(lesson), view_(view), viewAlive_(&view),
      settingsFile_(std::move(settingsFile)),
      analyser_(std::make_unique<RecordingAnalyser>(lesson)) {
    strip_ = new WaveformStrip(lesson, view, playback, audioIn, audioOut, *analyser_, parent);
    autoSplit_ = new QAction(QStringLiteral("自动分句"), this);
    autoSplit_->setToolTip(
        QStringLiteral("在停顿处把当前段落（没有段落时整个录音）分成句子；Ctrl+Z 撤销"));
    connect(autoSplit_, &QAction::triggered, this, [this] { AutoSplit(); });
    snap_ = new QAction(QStringLiteral("贴合停顿"), this);
    snap_->setToolTip(QStringLiteral("把当前句子的开始和结束移到它所含语音的边上"));
    connect(snap_, &QAction::triggered, this, [this] { SnapToPauses(); });

    stripShown_ = new QAction(QStringLiteral("显示波形"), this);
    stripShown_->setCheckable(true);
    // Visible by default when the key is absent.
    const bool shown =
        QSettings(settingsFile_, QSettings::IniFormat).value(kStripKey, true).toBool();
    stripShown_->setChecked(shown);
    strip_->setVisible(shown);
    // Each toggle shows or hides the strip at once and writes the new state back to the same INI
    // file.
    connect(stripShown_, &QAction::toggled, this, [this](bool on) {
        strip_->setVisible(on);
        QSettings(settingsFile_, QSettings::IniFormat).setValue(kStripKey, on);
    });

    QMenu* popup = view_.PopupMenu();
    popup->addSeparator();
    popup->addAction(autoSplit_);
    popup->addAction(snap_);
    // The pop-up, a change of the current row and each analyser report all refresh the enabled
    // state.
    connect(popup, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    analyser_->AddListener([this] { UpdateActions(); });
    // From here on the view opens the paragraph editor through RunEditor.
    view_.SetEditorRunner([this](InfoInputForm& form) { return RunEditor(form); });
    UpdateActions();
}

LessonMakingCommands::~LessonMakingCommands() {
    // The strip listens to the analyser: it goes first.
    delete strip_;
    // viewAlive_ becomes null once the view is destroyed; otherwise the runner is replaced by an
    // empty function.
    if (viewAlive_)
        view_.SetEditorRunner({});
}

void LessonMakingCommands::AddToEditMenu(QMenu* menu) {
    menu->addSeparator();
    menu->addAction(autoSplit_);
    menu->addAction(snap_);
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

void LessonMakingCommands::AddToViewMenu(QMenu* menu) {
    menu->addAction(stripShown_);
}

// Mirrors the branches of AutoSplit. Example: with an analysis ready, no focused paragraph and no
// paragraphs at all, auto-split is enabled (whole recording) and snap is not.
void LessonMakingCommands::UpdateActions() {
    const bool ready = analyser_->Current() != nullptr;
    const bool focused = view_.FocusedParagraph() != nullptr;
    const bool empty = lesson_.Paragraphs().Root()->ChildCount == 0;
    autoSplit_->setEnabled(ready && (focused || empty));
    snap_->setEnabled(ready && focused);
}

void LessonMakingCommands::Notice(const QString& text) {
    if (notice_)
        notice_(text);
}

bool LessonMakingCommands::AutoSplit() {
    const auto analysis = analyser_->Current();
    if (!analysis) {
        // The message tells an analysis still running apart from no recording at all.
        ShowInfo(Local(analyser_->Running() ? "录音还在分析中，请稍后再试" : "没有可分析的录音"));
        return false;
    }
    LinkNode* node = view_.FocusedParagraph();
    int count = 0;
    // Only an empty lesson with nothing focused is split as a whole recording; if nothing is
    // focused and paragraphs exist, the final branch returns false.
    if (!node && lesson_.Paragraphs().Root()->ChildCount == 0) {
        count = AutoSentences::SplitRecording(lesson_, analysis->Profile, analysis->Duration,
                                              lesson_.LessonTitle());
        if (count == 0) {
            ShowInfo(Local("录音中没有找到语音"));
            return false;
        }
        // Gives the focus step below a node after the whole-recording split.
        node = lesson_.Paragraphs().Root()->FirstChild;
    } else if (node) {
        // Asks only when the paragraph already has sentences, since the split replaces them.
        if (node->ChildCount > 0 &&
            !Confirm(Local("这个段落已有 ") + std::to_string(node->ChildCount) +
                     Local(" 个句子，自动分句会替换它们（可以用 Ctrl+Z 撤销）。继续吗？")))
            return false;
        count = AutoSentences::SplitParagraph(lesson_, node, analysis->Profile);
        if (count == 0) {
            ShowInfo(Local("这个段落里没有找到可以分句的停顿"));
            return false;
        }
    } else {
        return false;
    }
    // Moves the focus to the first sentence made, or to the paragraph itself if it has no
    // children.
    view_.FocusParagraph(node->FirstChild ? node->FirstChild : node);
    Notice(QStringLiteral("已自动分成 %1 句（Ctrl+Z 撤销）").arg(count));
    return true;
}

bool LessonMakingCommands::SnapToPauses() {
    const auto analysis = analyser_->Current();
    LinkNode* node = view_.FocusedParagraph();
    if (!analysis || !node)
        return false;
    if (!AutoSentences::SnapToSpeech(lesson_, node, analysis->Profile)) {
        ShowInfo(Local("这个句子已经贴合停顿（或其中没有语音）"));
        return false;
    }
    Notice(QStringLiteral("已贴合停顿（Ctrl+Z 撤销）"));
    return true;
}

// The copy in tempo_ is passed to each editor RunEditor opens; strip_ may already be null if the
// layout deleted the strip.
void LessonMakingCommands::SetTempo(std::function<int32_t()> tempo) {
    tempo_ = tempo;
    if (strip_)
        strip_->SetTempo(std::move(tempo));
}

bool LessonMakingCommands::RunEditor(InfoInputForm& form) {
    form.SetTempo(tempo_);
    // The waveform is offered only for a lesson with audio.
    if (lesson_.HasAudio())
        form.ShowWaveform(*analyser_);
    return form.exec() == QDialog::Accepted;
}

void LessonMakingCommands::LocalLessonOpened(const std::string& chosenPath) {
    // Imports only into a lesson with no paragraphs that has audio.
    if (lesson_.Paragraphs().Root()->ChildCount > 0 || !lesson_.HasAudio())
        return;
    // Declared outside the try so the error message can still name the file; it stays empty if the
    // failure happens before a choice is made.
    std::optional<SubtitleChoice> choice;
    try {
        choice = SubtitleCompanion::ForLocalLesson(chosenPath);
        if (!choice)
            return;
        const CueLessonReport report = SubtitleCompanion::Import(lesson_, choice->Path);
        QString text = QStringLiteral("已导入字幕：%1（%2 句）")
                           .arg(FileName(choice->Path))
                           .arg(report.Sentences);
        // Dropped and clipped cues are reported together as one count.
        if (report.DroppedPastEnd + report.ClippedAtEnd > 0)
            text += QStringLiteral("；%1 条超出录音结尾")
                        .arg(report.DroppedPastEnd + report.ClippedAtEnd);
        // Names the first ignored file and adds " 等" when there are more.
        if (!choice->Ignored.empty())
            text += QStringLiteral("；未用 %1").arg(FileName(choice->Ignored.front())) +
                    (choice->Ignored.size() > 1 ? QStringLiteral(" 等") : QString());
        Notice(text);
        view_.FocusParagraph(lesson_.Paragraphs().Root()->FirstChild);
    } catch (const std::exception& error) {
        // The recording is open; only its sentences are missing.
        ShowError(Local("字幕文件 ") + QtText::FromQString(FileName(choice ? choice->Path : "")) +
                  Local(" 无法导入，只打开了录音。\n") + error.what());
    }
}

} // namespace vorel
