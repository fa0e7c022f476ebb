/*
 * Implements the paragraph info dialog: description, foreign text and translation, the start and
 * end positions as minute/second/millisecond spin boxes, and buttons that play the range or its
 * last seconds. startValue_ and endValue_ hold each position as one number. SetStart and SetEnd
 * split a number into the edits with presetting_ raised, and user edits are joined back through
 * StartEditsChanged and EndEditsChanged. Both paths end in ShowHandles. ShowWaveform adds a
 * waveform with draggable handles, a snap button and a 30 ms play-position timer fed by a
 * RecordingAnalyser listener. accept clamps or rejects bad positions before closing.
 */
#include "lesson/qt/InfoInputForm.h"

#include "audio/AudioOutputClass.h"
#include "audio/AudioStreamedInput.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "lesson/PositionFields.h"
#include "lesson/making/PauseSnap.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/qt/WaveformView.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>

namespace vorel {

namespace {

// A caption label that also acts on a click.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left-button release inside the label counts, so pressing and then moving off the
        // label cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

// The buddy lets the "(&X)" mnemonic move the focus to the edit and gives the edit its accessible
// name.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

InfoInputForm::InfoInputForm(AudioStreamedInput& audioIn, AudioOutputClass& audioOut,
                             QWidget* parent)
    : QDialog(parent), audioIn_(audioIn), audioOut_(audioOut) {
    setWindowTitle(QStringLiteral("段落信息"));
    Build();
    resize(450, 270);
}

InfoInputForm::~InfoInputForm() {
    // A listener exists only after ShowWaveform. Removing it keeps the analyser from calling
    // WaveformReady on a destroyed form.
    if (analyser_)
        analyser_->RemoveListener(analyserListener_);
}

QSpinBox* InfoInputForm::NewNumberEdit(int maximum, int width) {
    auto* edit = new QSpinBox(this);
    // QSpinBox clamps to 0..maximum, so a typed 75 in a seconds edit becomes 59.
    edit->setRange(0, maximum);
    edit->setMinimumWidth(width);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

void InfoInputForm::Build() {
    descriptionEdit_ = new QLineEdit(this);
    foreignTextEdit_ = new QLineEdit(this);
    QFont foreignFont = foreignTextEdit_->font();
    foreignFont.setPointSize(10);
    foreignTextEdit_->setFont(foreignFont);
    translationEdit_ = new QLineEdit(this);
    for (QLineEdit* edit : {descriptionEdit_, foreignTextEdit_, translationEdit_})
        edit->setMinimumWidth(280);

    const int maxMinutes = static_cast<int>(PositionFields::kMaxMinutes);
    startMinEdit_ = NewNumberEdit(maxMinutes, 50);
    startSecEdit_ = NewNumberEdit(59, 50);
    startMsEdit_ = NewNumberEdit(999, 70);
    endMinEdit_ = NewNumberEdit(maxMinutes, 50);
    endSecEdit_ = NewNumberEdit(59, 50);
    endMsEdit_ = NewNumberEdit(999, 70);
    tailSecondsEdit_ = NewNumberEdit(59, 50);
    // The tail defaults to 2 seconds and the millisecond step to 10, never below 1.
    tailSecondsEdit_->setValue(2);
    stepEdit_ = NewNumberEdit(999, 50);
    stepEdit_->setMinimum(1);
    stepEdit_->setValue(10);
    stepEdit_->setToolTip(QStringLiteral("毫秒的步长"));
    // The millisecond edits start with the default step; the stepEdit_ handler below changes both
    // later.
    for (QSpinBox* ms : {startMsEdit_, endMsEdit_})
        ms->setSingleStep(10);

    const QIcon playIcon = style()->standardIcon(QStyle::SP_MediaPlay);
    playRangeButton_ = new QToolButton(this);
    playRangeButton_->setIcon(playIcon);
    playRangeButton_->setFixedSize(25, 25);
    playRangeButton_->setToolTip(QStringLiteral("整段播放"));
    playTailButton_ = new QToolButton(this);
    playTailButton_->setIcon(playIcon);
    playTailButton_->setFixedSize(25, 25);
    playTailButton_->setToolTip(QStringLiteral("播放最后几秒"));

    auto* grid = new QGridLayout;
    grid->addWidget(Caption(QStringLiteral("(&N)说明"), descriptionEdit_, this), 0, 0);
    grid->addWidget(descriptionEdit_, 0, 1);
    grid->addWidget(Caption(QStringLiteral("(&F)外语原文"), foreignTextEdit_, this), 1, 0);
    grid->addWidget(foreignTextEdit_, 1, 1);
    grid->addWidget(Caption(QStringLiteral("(&C)中文翻译"), translationEdit_, this), 2, 0);
    grid->addWidget(translationEdit_, 2, 1);

    const auto positionRow = [this](QSpinBox* min, QSpinBox* sec, QSpinBox* ms) {
        auto* row = new QHBoxLayout;
        row->addWidget(min);
        row->addWidget(new QLabel(QStringLiteral("分"), this));
        row->addWidget(sec);
        row->addWidget(new QLabel(QStringLiteral("秒"), this));
        row->addWidget(ms);
        row->addWidget(new QLabel(QStringLiteral("毫秒"), this));
        row->addStretch();
        return row;
    };
    // The minutes take the caption's name through the buddy; seconds and
    // milliseconds are named for screen readers, which skip the unit labels.
    const auto nameParts = [](const QString& caption, QSpinBox* sec, QSpinBox* ms) {
        sec->setAccessibleName(caption + QStringLiteral("（秒）"));
        ms->setAccessibleName(caption + QStringLiteral("（毫秒）"));
    };
    nameParts(QStringLiteral("开始位置"), startSecEdit_, startMsEdit_);
    nameParts(QStringLiteral("结束位置"), endSecEdit_, endMsEdit_);
    grid->addWidget(Caption(QStringLiteral("(&S)开始位置"), startMinEdit_, this), 3, 0);
    grid->addLayout(positionRow(startMinEdit_, startSecEdit_, startMsEdit_), 3, 1);
    endLabel_ = new ClickLabel(
        QStringLiteral("(&E)结束位置"), [this] { EndToRecordingEnd(); }, this);
    endLabel_->setBuddy(endMinEdit_);
    endLabel_->setToolTip(QStringLiteral("单击：结束位置设为录音的结尾"));
    grid->addWidget(endLabel_, 4, 0);
    grid->addLayout(positionRow(endMinEdit_, endSecEdit_, endMsEdit_), 4, 1);

    auto* playRow = new QHBoxLayout;
    playRow->addWidget(playRangeButton_);
    playRow->addSpacing(8);
    playRow->addWidget(Caption(QStringLiteral("(&L)最后"), tailSecondsEdit_, this));
    playRow->addWidget(tailSecondsEdit_);
    playRow->addWidget(new QLabel(QStringLiteral("秒"), this));
    playRow->addWidget(playTailButton_);
    playRow->addSpacing(8);
    playRow->addWidget(Caption(QStringLiteral("步长"), stepEdit_, this));
    playRow->addWidget(stepEdit_);
    playRow->addStretch();
    grid->addWidget(Caption(QStringLiteral("(&P)整段播放"), playRangeButton_, this), 5, 0);
    grid->addLayout(playRow, 5, 1);
    // The button shows only an icon, so its tooltip text doubles as its spoken name.
    playTailButton_->setAccessibleName(playTailButton_->toolTip());
    // The play row was built after its edits; Tab follows it left to right.
    setTabOrder(endMsEdit_, playRangeButton_);
    setTabOrder(playRangeButton_, tailSecondsEdit_);
    setTabOrder(tailSecondsEdit_, playTailButton_);
    setTabOrder(playTailButton_, stepEdit_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &InfoInputForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &InfoInputForm::reject);

    layout_ = new QVBoxLayout(this);
    layout_->addLayout(grid);
    layout_->addStretch();
    layout_->addWidget(buttons);

    // A change in any of the three edits recomputes the whole position from all three.
    for (QSpinBox* edit : {startMinEdit_, startSecEdit_, startMsEdit_})
        connect(edit, &QSpinBox::valueChanged, this, [this] { StartEditsChanged(); });
    for (QSpinBox* edit : {endMinEdit_, endSecEdit_, endMsEdit_})
        connect(edit, &QSpinBox::valueChanged, this, [this] { EndEditsChanged(); });
    connect(stepEdit_, &QSpinBox::valueChanged, this, [this](int step) {
        startMsEdit_->setSingleStep(step);
        endMsEdit_->setSingleStep(step);
    });
    connect(playRangeButton_, &QToolButton::clicked, this, [this] { PlayRange(); });
    connect(playTailButton_, &QToolButton::clicked, this, [this] { PlayTail(); });
    descriptionEdit_->setFocus();
}

void InfoInputForm::SetStart(int64_t value) {
    // An unchanged value returns early and leaves the edits and handles alone.
    if (value == startValue_)
        return;
    startValue_ = value;
    const PositionParts parts = PositionFields::Split(value);
    // presetting_ suppresses StartEditsChanged during the three setValue calls. Without it, moving
    // from 1:30.500 to 2:05.000 would first join the new minutes with the old seconds, giving
    // 2:30.500 in startValue_.
    presetting_ = true;
    startMinEdit_->setValue(static_cast<int>(parts.Minutes));
    startSecEdit_->setValue(static_cast<int>(parts.Seconds));
    startMsEdit_->setValue(static_cast<int>(parts.Milliseconds));
    presetting_ = false;
    ShowHandles();
}

void InfoInputForm::SetEnd(int64_t value) {
    if (value == endValue_)
        return;
    endValue_ = value;
    const PositionParts parts = PositionFields::Split(value);
    presetting_ = true;
    endMinEdit_->setValue(static_cast<int>(parts.Minutes));
    endSecEdit_->setValue(static_cast<int>(parts.Seconds));
    endMsEdit_->setValue(static_cast<int>(parts.Milliseconds));
    presetting_ = false;
    ShowHandles();
}

void InfoInputForm::StartEditsChanged() {
    if (presetting_)
        return;
    startValue_ =
        PositionFields::Join(startMinEdit_->value(), startSecEdit_->value(), startMsEdit_->value());
    ShowHandles();
}

void InfoInputForm::EndEditsChanged() {
    if (presetting_)
        return;
    endValue_ =
        PositionFields::Join(endMinEdit_->value(), endSecEdit_->value(), endMsEdit_->value());
    ShowHandles();
}

void InfoInputForm::EndToRecordingEnd() {
    SetEnd(audioIn_.Duration());
}

void InfoInputForm::Play(int64_t start, int64_t end) {
    // Playback is stopped before the input's range changes; Run then plays from StartTime to
    // EndTime.
    audioOut_.Stop(false);
    audioIn_.StartTime = start;
    audioIn_.EndTime = end;
    audioOut_.Run();
    // Restarts the tracking that ShowPlayPosition samples for the waveform's play mark.
    playing_.Restart();
}

void InfoInputForm::PlayFrom(int64_t position) {
    // A click before the end plays up to the end. For example, with the end at 5 s, a click at 7 s
    // plays to the waveform's visible end instead, or to the recording's length without a
    // waveform.
    const int64_t end = position < endValue_ ? endValue_
                        : waveform_          ? waveform_->VisibleEnd()
                                             : audioIn_.Duration();
    Play(position, end);
}

// Waveform -------------------------------------------------------------------

void InfoInputForm::ShowWaveform(RecordingAnalyser& analyser) {
    // Only the first call builds the waveform; later calls change nothing, including the analyser.
    if (waveform_)
        return;
    analyser_ = &analyser;
    waveform_ = new WaveformView(this);
    waveform_->setMinimumHeight(110);
    // Above the stretch and the buttons, below the position rows.
    layout_->insertWidget(1, waveform_, 1);
    snapButton_ = new QPushButton(QStringLiteral("贴合停顿"), this);
    snapButton_->setToolTip(QStringLiteral("把开始和结束移到其间语音的边上"));
    connect(snapButton_, &QPushButton::clicked, this, [this] { SnapToSpeech(); });
    auto* snapRow = new QHBoxLayout;
    snapRow->addWidget(
        new QLabel(QStringLiteral("拖动两条竖线调整开始和结束；单击从该处播放；滚轮缩放"), this),
        1);
    snapRow->addWidget(snapButton_);
    layout_->insertLayout(2, snapRow);
    waveform_->SetVisibleRange(startValue_ - kWaveformContext, endValue_ + kWaveformContext);
    ShowHandles();
    connect(waveform_, &WaveformView::StartDragged, this, [this](qint64 at) { SetStart(at); });
    connect(waveform_, &WaveformView::EndDragged, this, [this](qint64 at) { SetEnd(at); });
    connect(waveform_, &WaveformView::PlayRequested, this, [this](qint64 at) { PlayFrom(at); });
    playTimer_ = new QTimer(this);
    playTimer_->setInterval(30);
    connect(playTimer_, &QTimer::timeout, this, [this] { ShowPlayPosition(); });
    playTimer_->start();
    // The handle is kept for the destructor. WaveformReady runs once at once, so a result already
    // present, a running analysis or a failure shows without waiting.
    analyserListener_ = analyser.AddListener([this] { WaveformReady(); });
    WaveformReady();
    // The dialog grows by 140 in height and is at least 560 wide.
    resize(std::max(width(), 560), height() + 140);
}

bool InfoInputForm::SnapToSpeech() {
    // Without an analyser or a finished analysis, nothing changes and false is returned.
    const auto analysis = analyser_ ? analyser_->Current() : nullptr;
    if (!analysis)
        return false;
    const std::optional<SentenceSpan> speech =
        PauseSnap::Snap(analysis->Profile, startValue_, endValue_);
    if (!speech)
        return false;
    // Each setter updates its own edits and the handles.
    SetStart(speech->Start);
    SetEnd(speech->End);
    return true;
}

void InfoInputForm::WaveformReady() {
    if (const auto result = analyser_->Current()) {
        // The aliasing constructor points at Peaks while sharing ownership of the whole result, so
        // the peaks live as long as the waveform keeps them.
        waveform_->SetPeaks(std::shared_ptr<const WaveformPeaks>(result, &result->Peaks),
                            result->Duration);
        // The stretch again, now that the recording's length is known.
        waveform_->SetVisibleRange(startValue_ - kWaveformContext, endValue_ + kWaveformContext);
        return;
    }
    // Without a result the peaks are cleared. The message then shows that analysis is still
    // running, that there is no recording when there is no failure text, or the failure text
    // itself.
    waveform_->SetPeaks(nullptr, 0);
    waveform_->SetMessage(analyser_->Running() ? QStringLiteral("正在分析录音的波形……")
                          : analyser_->Failure().empty()
                              ? QStringLiteral("没有录音")
                              : QStringLiteral("无法分析录音：") +
                                    QtText::ToQString(analyser_->Failure()));
}

void InfoInputForm::ShowHandles() {
    if (!waveform_)
        return;
    waveform_->SetHandles(startValue_, endValue_);
    // A handle moved out of sight by the keys brings the stretch along.
    const int64_t first = std::min(startValue_, endValue_);
    const int64_t last = std::max(startValue_, endValue_);
    // The visible range only ever widens here; it never shrinks to fit the handles.
    if (first < waveform_->VisibleStart() || last > waveform_->VisibleEnd())
        waveform_->SetVisibleRange(std::min(waveform_->VisibleStart(), first - kWaveformContext),
                                   std::max(waveform_->VisibleEnd(), last + kWaveformContext));
}

void InfoInputForm::ShowPlayPosition() {
    // Without a tempo source the tempo counts as 100.
    waveform_->SetPlayPosition(playing_.Sample(audioOut_.Status(), audioIn_.StartTime,
                                               audioIn_.EndTime, PlayingPosition::Now(),
                                               tempo_ ? tempo_() : 100));
}

void InfoInputForm::PlayRange() {
    Play(startValue_, endValue_);
}

void InfoInputForm::PlayTail() {
    // An end closer to the beginning than the tail plays from the beginning.
    const int64_t tail = int64_t{tailSecondsEdit_->value()} * 10'000'000;
    Play(std::max<int64_t>(endValue_ - tail, 0), endValue_);
}

void InfoInputForm::accept() {
    // An end past the recording would be saved and never reached; the cut
    // is shown in the edits before the learner confirms again.
    const int64_t duration = audioIn_.Duration();
    // A duration of 0 or less skips this check, so an end cannot be clamped to zero.
    if (duration > 0 && endValue_ > duration) {
        SetEnd(duration);
        const PositionParts parts = PositionFields::Split(duration);
        // The message is built from local text pieces with the clamped duration's parts.
        ShowInfo(Local("结束位置超出录音长度，已改为录音结尾 ") + std::to_string(parts.Minutes) +
                 Local("分") + std::to_string(parts.Seconds) + Local("秒") +
                 std::to_string(parts.Milliseconds) + Local("毫秒"));
        endMinEdit_->setFocus();
        return;
    }
    // An end equal to the start is accepted.
    if (endValue_ < startValue_) {
        ShowError(Local("结束位置不能早于开始位置"));
        endMinEdit_->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace vorel
