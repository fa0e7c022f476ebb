// The main window's status bar: the user, the sentence playing, notices.
#include "audio/TWMIn.h"
#include "foundation/qt/ImageList.h"
#include "lesson/qt/InfoTreeModel.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace vorel {

void LearnForm::BuildStatusBar() {
    // Each call adds a box with a minimum width to the status bar and returns its layout for the
    // caller to fill.
    const auto panel = [this](int width) {
        auto* box = new QWidget(statusBar());
        box->setMinimumWidth(width);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(4);
        statusBar()->addWidget(box);
        return layout;
    };
    const auto icon = [this](ImageList::Kit kind) {
        auto* label = new QLabel(statusBar());
        label->setPixmap(ImageList::Icon(kind).pixmap(16, 16));
        return label;
    };
    // Panels go left to right: icon and caption, the user name, a third icon, then the play info
    // and the notice. The notice gets stretch factor 1, so it takes the remaining width.
    QHBoxLayout* first = panel(60);
    first->addWidget(icon(ImageList::Kit::User));
    first->addWidget(new QLabel(QStringLiteral("用户名"), statusBar()));
    QHBoxLayout* second = panel(100);
    userName_ = new QLabel(statusBar());
    // Plain text, so a name containing markup shows as typed.
    userName_->setTextFormat(Qt::PlainText);
    userName_->setToolTip(QStringLiteral("当前注册的用户名称"));
    second->addWidget(userName_);
    QHBoxLayout* third = panel(90);
    QLabel* thirdIcon = icon(ImageList::Kit::Panel);
    thirdIcon->setToolTip(QStringLiteral("Third Panel"));
    third->addWidget(thirdIcon);
    third->addStretch();
    playInfo_ = new QLabel(statusBar());
    playInfo_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(playInfo_);
    notice_ = new QLabel(statusBar());
    notice_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(notice_, 1);
    // The timer is single-shot and each ShowNotice restarts it, so the text clears 8 seconds after
    // the latest notice.
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(8000);
    connect(noticeTimer_, &QTimer::timeout, notice_, &QLabel::clear);
}

namespace {

constexpr double kTicksPerSecond = 10'000'000.0;

} // namespace

void LearnForm::UpdatePlayInfo() {
    const PlaybackButtons::State state = playback_.Buttons().Current();
    // Going idle resets the heard pass, so the next sentence counts again from the first.
    if (state == PlaybackButtons::State::Idle) {
        heardPass_ = 0;
        playInfo_->clear();
        return;
    }
    // The pass the output reports as heard: the input's own counter runs
    // ahead of the device by what is decoded in advance.
    const AudioStreamedInput& in = objects_.AudioIn();
    const int32_t loops = in.LoopCount();
    // A count of 0 or less repeats without end. With loops 3 and heardPass_ 1, it reads 第 2/3 遍.
    const QString passes = loops > 0 ? QStringLiteral("第 %1/%2 遍").arg(heardPass_ + 1).arg(loops)
                                     : QStringLiteral("一直重复，第 %1 遍").arg(heardPass_ + 1);
    const int64_t start = in.StartTime.load();
    const int64_t end = in.EndTime.load();
    playInfo_->setText(QStringLiteral("句子 %1–%2（%3 秒），%4")
                           .arg(InfoTreeModel::ClockText(start), InfoTreeModel::ClockText(end))
                           .arg(static_cast<double>(end - start) / kTicksPerSecond, 0, 'f', 1)
                           .arg(passes));
}

void LearnForm::ShowHeardPass(int32_t pass) {
    // The pass comes from the output, so the label follows what is heard.
    heardPass_ = pass;
    UpdatePlayInfo();
}

void LearnForm::ShowNotice(const QString& text) {
    notice_->setText(text);
    noticeTimer_->start();
}

} // namespace vorel
