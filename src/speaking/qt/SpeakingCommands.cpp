/*
 * Puts a SpeakingSession on the main window: toolbar items, a menu item, the v and b actions and a
 * TakeView all lead to RecordFocused, CompareFocused or DeleteLessonTakes. Record and compare take
 * the sentence focused in the lesson view through Focus, stop the lesson's playback, and pass the
 * sentence and its decoded original to the session; the same command pressed again while it runs
 * stops it. The session answers through OnTake, OnFailed and OnPhase. PhaseChanged relabels the
 * items and runs a 100 ms timer whose ShowProgress reports progress and cancels when the
 * microphone stays silent.
 */
#include "speaking/qt/SpeakingCommands.h"

#include "foundation/ActionTable.h"
#include "foundation/Exception.h"
#include "foundation/FileStorage.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "speaking/SdlCaptureDevice.h"
#include "speaking/SentenceAudio.h"
#include "speaking/qt/TakeView.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <limits>
#include <span>

namespace vorel {

namespace {

// Status notes after a stored take or a deletion stay for 4000 ms; kSilentMicrophoneMs bounds the
// wait for the microphone's first audio.
constexpr int kStatusMs = 4000;
constexpr qint64 kSilentMicrophoneMs = 3000;

} // namespace

SpeakingCommands::SpeakingCommands(SpeakingParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
    // A capture device supplied in parts is taken over; otherwise an SDL one is made. The session
    // holds references to the device and the store, so both are created before it.
    capture_ = parts_.capture ? std::move(parts_.capture) : std::make_unique<SdlCaptureDevice>();
    store_ = std::make_unique<TakeStore>(parts_.dataDirectory, FileStorage::Files());
    session_ =
        std::make_unique<SpeakingSession>(*capture_, *parts_.output, *parts_.lessonInput, *store_);
    session_->OnTake = [this](const SpeakingSession::Take& take) { TakeStored(take); };
    session_->OnFailed = [](const std::string& text) { ShowError(text); };
    session_->OnPhase = [this] { PhaseChanged(); };

    view_ = new TakeView(parts_.window);
    connect(view_, &TakeView::CompareRequested, this, [this] { CompareFocused(); });
    connect(view_, &TakeView::RecordRequested, this, [this] { RecordFocused(); });
    progress_ = new QTimer(this);
    progress_->setInterval(100);
    connect(progress_, &QTimer::timeout, this, [this] { ShowProgress(); });

    QToolBar* tools = parts_.toolPanel;
    tools->addSeparator();
    recordItem_ = tools->addAction(QStringLiteral("录音"), this, [this] { RecordFocused(); });
    recordItem_->setToolTip(QStringLiteral("录下我读的当前句子 (V)，再按一次停止"));
    compareItem_ =
        tools->addAction(QStringLiteral("原音 → 我的"), this, [this] { CompareFocused(); });
    compareItem_->setToolTip(QStringLiteral("先播放原音，再播放我最近的录音 (B)"));
    shadowingItem_ = tools->addAction(QStringLiteral("跟读"));
    shadowingItem_->setCheckable(true);
    shadowingItem_->setToolTip(
        QStringLiteral("跟读：原音播放的同时录音；不选时，原音播完后再录音"));
    // PhaseChanged disables this item while measuring or recording, so the mode changes only
    // between takes.
    connect(shadowingItem_, &QAction::toggled, this, [this](bool on) {
        session_->SetMode(on ? SpeakingSession::Mode::Shadowing : SpeakingSession::Mode::After);
    });

    deleteItem_ = new QAction(QStringLiteral("删除本课录音..."), this);
    const QList<QAction*> items = parts_.menu->actions();
    const qsizetype after = items.indexOf(parts_.menuAfter);
    // The delete item goes right after menuAfter. If menuAfter is missing or is the last item,
    // inserting before nullptr appends it at the end.
    parts_.menu->insertAction(after >= 0 && after + 1 < items.size() ? items[after + 1] : nullptr,
                              deleteItem_);
    connect(deleteItem_, &QAction::triggered, this, [this] { DeleteLessonTakes(); });

    parts_.actions->Add({.id = "record-take",
                         .group = ActionGroup::Record,
                         .keys = {{'v'}},
                         .helpLabel = "v",
                         .help = "录音（再按停止）",
                         .needsFocus = true,
                         .run = [this] { RecordFocused(); }});
    parts_.actions->Add({.id = "compare-take",
                         .group = ActionGroup::Record,
                         .keys = {{'b'}},
                         .helpLabel = "b",
                         .help = "原音 → 我的",
                         .needsFocus = true,
                         .run = [this] { CompareFocused(); }});
}

SpeakingCommands::~SpeakingCommands() {
    // The actions' run callbacks capture this, so they are removed first. The session is then
    // destroyed while the capture device and store it refers to still exist.
    parts_.actions->Remove("record-take");
    parts_.actions->Remove("compare-take");
    session_.reset();
}

std::string SpeakingCommands::LessonKey() const {
    LessonDocument& lesson = *parts_.lesson;
    // A local lesson passes its info path, which LessonKey hashes; a catalog lesson passes an
    // empty path, so its id is used.
    return TakeStore::LessonKey(lesson.LessonId(),
                                lesson.IsLocalLesson() ? lesson.LocalInfoPath() : "");
}

std::optional<SpeakingCommands::Focused> SpeakingCommands::Focus() {
    const InfoRec1* record = InfoListClass1::Record(parts_.lessonView->FocusedParagraph());
    // When no sentence is focused, a hint is shown and none is returned, which callers take as
    // nothing to do.
    if (!record) {
        ShowInfo(Local("请先选择一个句子"));
        return std::nullopt;
    }
    MemoryStreamClass& audio = parts_.lesson->AudioData();
    // The lesson's whole audio is viewed in place, and SentenceAudio::Decode cuts out the part
    // from StartPos to EndPos.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(audio.Memory()),
                                         static_cast<size_t>(audio.GetSize()));
    Focused focused;
    focused.Sentence = {LessonKey(), record->StartPos, record->EndPos};
    focused.Text = QtText::ToQString(record->ForeignText);
    focused.Original = SentenceAudio::Decode(bytes, record->StartPos, record->EndPos);
    return focused;
}

void SpeakingCommands::RecordFocused() {
    using Phase = SpeakingSession::Phase;
    // Measuring counts as recording, so a press during the latency click stops it too.
    if (session_->CurrentPhase() == Phase::Recording ||
        session_->CurrentPhase() == Phase::Measuring) {
        session_->StopRecording();
        return;
    }
    try {
        std::optional<Focused> focused = Focus();
        if (!focused)
            return;
        parts_.playback->Stop();
        // The text is kept for TakeStored, since the take arrives later through OnTake.
        takeText_ = focused->Text;
        session_->Record(std::move(focused->Original), focused->Sentence);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void SpeakingCommands::CompareFocused() {
    if (session_->CurrentPhase() == SpeakingSession::Phase::Comparing) {
        session_->Cancel();
        return;
    }
    try {
        std::optional<Focused> focused = Focus();
        if (!focused)
            return;
        // Last raises for a damaged newest take, which is caught below. Both that case and a
        // missing take return before Stop, so the lesson's playback keeps going.
        std::optional<PcmClip> take = store_->Last(focused->Sentence);
        if (!take) {
            ShowInfo(Local("这个句子还没有录音，请先按 V 录音"));
            return;
        }
        parts_.playback->Stop();
        // Without a loopCount source, a comparison plays once.
        const int loops = parts_.loopCount ? parts_.loopCount() : 1;
        // A loop count of 0 repeats until stopped, as the lesson's playback does.
        session_->Compare(focused->Original, focused->Sentence,
                          loops > 0 ? loops : std::numeric_limits<int>::max());
        view_->Show(focused->Text, focused->Original, *take);
        view_->show();
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void SpeakingCommands::DeleteLessonTakes() {
    const std::string key = LessonKey();
    const int count = store_->CountLesson(key);
    if (count == 0) {
        ShowInfo(Local("本课还没有录音"));
        return;
    }
    if (!Confirm(Local("删除本课的全部 " + std::to_string(count) + " 条录音？删除后无法恢复。")))
        return;
    try {
        // Any running take or comparison is abandoned before the folder is removed, and the view
        // is hidden because it may show a deleted take.
        session_->Cancel();
        store_->DeleteLesson(key);
        view_->hide();
        parts_.window->statusBar()->showMessage(QStringLiteral("已删除本课的录音"), kStatusMs);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void SpeakingCommands::OutputDone() {
    session_->OutputDone();
}

void SpeakingCommands::PhaseChanged() {
    using Phase = SpeakingSession::Phase;
    const Phase phase = session_->CurrentPhase();
    const bool recording = phase == Phase::Recording || phase == Phase::Measuring;
    recordItem_->setText(recording ? QStringLiteral("停止录音") : QStringLiteral("录音"));
    const bool comparing = phase == Phase::Comparing;
    compareItem_->setText(comparing ? QStringLiteral("停止对比") : QStringLiteral("原音 → 我的"));
    view_->CompareButton()->setText(comparing ? QStringLiteral("停止对比 (&B)")
                                              : QStringLiteral("原音 → 我的 (&B)"));
    // The compare item and the mode item are disabled while measuring or recording.
    compareItem_->setEnabled(!recording);
    shadowingItem_->setEnabled(!recording);
    QStatusBar* status = parts_.window->statusBar();
    switch (phase) {
    // Both recording phases restart the silence clock and the timer, then return before the stop
    // below. Recording also shows progress at once instead of after the first tick.
    case Phase::Measuring:
        status->showMessage(QStringLiteral("正在测量录音延迟（只测一次）……"));
        waitingSince_.start();
        progress_->start();
        return;
    case Phase::Recording:
        waitingSince_.start();
        progress_->start();
        ShowProgress();
        return;
    case Phase::Comparing:
        status->showMessage(QStringLiteral("原音 → 我的（再按 B 停止）"));
        break;
    case Phase::Idle:
        status->clearMessage();
        break;
    }
    // Only Comparing and Idle get here, so the timer runs only in the two recording phases.
    progress_->stop();
}

void SpeakingCommands::ShowProgress() {
    // waitingSince_ restarts with each Measuring or Recording phase, so a microphone that stays
    // silent for over 3000 ms of that phase cancels the session and shows an error.
    if (session_->WaitingForMicrophone()) {
        // A microphone that opened but sends nothing would hold the take
        // (and the original) back for ever.
        if (waitingSince_.elapsed() > kSilentMicrophoneMs) {
            session_->Cancel();
            ShowError(Local("麦克风没有送来声音，请检查录音设备"));
        }
        return;
    }
    if (session_->CurrentPhase() != SpeakingSession::Phase::Recording)
        return;
    // TakeProgress subtracts the skipped frames and can be below 0, hence the clamp.
    const double heard = static_cast<double>(std::max<int64_t>(session_->TakeProgress(), 0));
    const double length = static_cast<double>(session_->TakeLength());
    // In After mode, nothing heard yet means the original is still playing, so the learner is told
    // to listen first.
    const bool waiting = session_->CurrentMode() == SpeakingSession::Mode::After && heard <= 0;
    // The percentage is heard over length: 24,000 of 48,000 frames shows 50%, and a length of 0
    // shows 0%.
    const QString text = waiting
                             ? QStringLiteral("请听原音，播完后跟着读（再按 V 停止）")
                             : QStringLiteral("正在录音 %1%（再按 V 停止）")
                                   .arg(static_cast<int>(length > 0 ? 100 * heard / length : 0));
    parts_.window->statusBar()->showMessage(text);
}

void SpeakingCommands::TakeStored(const SpeakingSession::Take& take) {
    // takeText_ is the sentence text that RecordFocused stored when this take was started.
    view_->Show(takeText_, take.Original, take.Recorded);
    view_->show();
    view_->raise();
    QString text = QStringLiteral("录音已保存");
    // An estimated latency adds a warning that the alignment may be off.
    if (session_->LatencyEstimated())
        text += QStringLiteral("（没有测到延迟，对齐可能有偏差）");
    parts_.window->statusBar()->showMessage(text, kStatusMs);
}

} // namespace vorel
