/*
 * Connects the review queue to the main window: the mark-hard action, the review menu item, the
 * status-bar count of due sentences, the review form and dictation results. The constructor loads
 * the queue before building the opener and the timer. Load falls back to a storeless queue when
 * reading fails. Queue changes and a timer tick each minute go through Changed, which refreshes
 * the label and any open form. Exceptions raised here by the queue or the opener are shown to the
 * learner, not passed on.
 */
#include "review/qt/ReviewCommands.h"

#include "foundation/ActionTable.h"
#include "foundation/DateTime.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "lesson/LessonDocument.h"
#include "review/DictationReview.h"
#include "review/LessonIdentity.h"
#include "review/SentenceLocator.h"
#include "review/qt/ReviewForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

namespace vorel {

namespace {

// The count changes at midnight without any change of the queue.
constexpr int kDayCheckMs = 60'000;

} // namespace

ReviewCommands::ReviewCommands(Parts parts) : QObject(parts.Window), parts_(std::move(parts)) {
    // Without a clock from the caller, the current time is used.
    if (!parts_.Clock)
        parts_.Clock = [] { return DateTime::Now(); };
    Load();
    opener_ = std::make_unique<LessonOpener>(*parts_.Lesson, parts_.Catalog, parts_.Opening);
    dayTimer_ = new QTimer(this);
    dayTimer_->setInterval(kDayCheckMs);
    // The tick only recomputes the count, so a new day's due sentences show up without any queue
    // change.
    connect(dayTimer_, &QTimer::timeout, this, [this] { Changed(); });
    dayTimer_->start();
    if (parts_.Actions)
        parts_.Actions->Add({.id = "mark-hard",
                             .group = ActionGroup::Review,
                             .keys = {{'h'}},
                             .caption = "标为难句（加入复习）",
                             .helpLabel = "h",
                             .help = "标为难句，加入复习",
                             .needsFocus = true,
                             .run = [this] { MarkHard(parts_.Focused()); }});
}

ReviewCommands::~ReviewCommands() {
    if (parts_.Actions)
        parts_.Actions->Remove("mark-hard");
    // form_ is null once the form has deleted itself on close, so only a live form is deleted
    // here.
    if (form_)
        delete form_.data();
}

ReviewForm* ReviewCommands::Form() const {
    return form_.data();
}

void ReviewCommands::Load() {
    // Without a database there is no store, and the queue keeps nothing.
    if (parts_.Database)
        store_.emplace(*parts_.Database);
    queue_ = std::make_unique<ReviewQueue>(store_ ? &*store_ : nullptr, parts_.Clock);
    try {
        // Damaged rows are only reported; the store keeps their bytes so that later saves write
        // them back.
        const std::vector<int32_t> damaged = queue_->Load();
        if (!damaged.empty()) {
            QStringList rows;
            for (const int32_t row : damaged)
                rows << QString::number(row);
            loadReport_ = QStringLiteral("复习队列中第 %1 条记录已损坏，读不出来，已跳过；"
                                         "其余的句子照常复习。")
                              .arg(rows.join(QStringLiteral("、")));
        }
    } catch (const Exception& failure) {
        // Saving now would drop the rows that were not read: nothing is kept
        // until the next start.
        loadReport_ = QStringLiteral("复习队列读不出来（%1），本次运行中的复习不会保存。")
                          .arg(QtText::ToQString(failure.Message()));
        // Dropping the store means later saves write nothing, so the unread rows in the table stay
        // as they are.
        store_.reset();
        queue_ = std::make_unique<ReviewQueue>(nullptr, parts_.Clock);
    }
    // The callback is set after any fallback, so it attaches to whichever queue remains.
    queue_->SetChanged([this] { Changed(); });
    if (!loadReport_.isEmpty())
        Notice(loadReport_);
}

QAction* ReviewCommands::AddMenuItem(QMenu* menu, QAction* before) {
    auto* item = new QAction(QStringLiteral("今日复习..."), menu);
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(item, &QAction::triggered, this, [this] { ShowReview(); });
    menu->insertAction(before, item);
    return item;
}

QLabel* ReviewCommands::AddDueLabel(QStatusBar* bar) {
    dueLabel_ = new QLabel(bar);
    dueLabel_->setTextFormat(Qt::PlainText);
    dueLabel_->setToolTip(QStringLiteral("今日复习：(&F)辅助功能 → 今日复习（Ctrl+R）"));
    bar->addPermanentWidget(dueLabel_);
    // The label is filled at once rather than waiting for the first change or tick.
    Changed();
    return dueLabel_;
}

QString ReviewCommands::DueText() const {
    return QStringLiteral("今日待复习 %1 句").arg(queue_->DueCount());
}

void ReviewCommands::Changed() {
    if (dueLabel_)
        dueLabel_->setText(DueText());
    if (form_)
        form_->Refresh();
}

void ReviewCommands::Notice(const QString& text) {
    if (parts_.Notice)
        parts_.Notice(text);
}

void ReviewCommands::MarkHard(LinkNode* sentence) {
    const auto lesson = LessonIdentity::Of(*parts_.Lesson);
    // A missing focus gets the same notice as a lesson that cannot be identified.
    if (!sentence || !lesson) {
        Notice(QStringLiteral("这篇课文没有目录编号，也不是本地课程，不能加入复习队列"));
        return;
    }
    const SentenceRef ref = SentenceLocator::RefOf(parts_.Lesson->Paragraphs(), sentence);
    ReviewQueue::Change change = ReviewQueue::Change::Unchanged;
    try {
        change = queue_->MarkHard(*lesson, ref);
    } catch (const Exception& failure) {
        ShowError(Local("没有加入复习队列：") + failure.Message());
        return;
    }
    // Any result other than Added means AlreadyQueued, since MarkHard returns only those two.
    Notice(change == ReviewQueue::Change::Added
               ? QStringLiteral("已标为“难”，明天起出现在今日复习中")
               : QStringLiteral("这个句子已经在复习队列中"));
}

void ReviewCommands::DictationSaved(std::span<const AnsweredSentence> answered) {
    const auto lesson = LessonIdentity::Of(*parts_.Lesson);
    if (!lesson)
        return;
    DictationReview::Outcome outcome;
    // The dictation itself is saved; a queue that cannot be written must not
    // keep its result from the learner.
    try {
        outcome = DictationReview::Apply(*queue_, parts_.Lesson->Paragraphs(), *lesson, answered);
    } catch (const Exception& failure) {
        ShowError(Local("听写已保存，但没有加入复习队列：") + failure.Message());
        return;
    }
    // The notice lists only non-zero counts; when nothing was added or graded, the learner sees no
    // notice.
    QStringList parts;
    if (outcome.Added > 0)
        parts << QStringLiteral("%1 句得分低于 %2%，已加入复习队列")
                     .arg(outcome.Added)
                     .arg(ReviewQueue::kMissedBelowPercent);
    if (outcome.Graded > 0)
        parts << QStringLiteral("%1 句按听写得分记为复习").arg(outcome.Graded);
    if (!parts.isEmpty())
        Notice(parts.join(QStringLiteral("；")));
}

void ReviewCommands::ShowReview() {
    if (!form_) {
        // The form is created once and reused until it closes and deletes itself; it calls Open
        // with the id the learner chose.
        form_ = new ReviewForm(parts_.Window, *queue_, [this](uint64_t id) { Open(id); });
        form_->setAttribute(Qt::WA_DeleteOnClose);
        // A new form repeats the load report, so the learner sees it even if the status notice was
        // missed.
        if (!loadReport_.isEmpty())
            form_->ShowMessage(loadReport_);
    }
    form_->Refresh();
    form_->show();
    form_->raise();
    form_->activateWindow();
}

void ReviewCommands::Open(uint64_t id) {
    // An id no longer in the queue, such as one removed in the meantime, is ignored.
    const auto item = queue_->Find(id);
    if (!item)
        return;
    LessonOpener::Result result = LessonOpener::Result::Cancelled;
    try {
        result = opener_->Open(item->Entry.Lesson, item->Entry.Sentence);
    } catch (const Exception& failure) {
        // An error goes to the open form if there is one, otherwise through ShowError.
        if (form_)
            form_->ShowMessage(QStringLiteral("没有打开课文：") +
                               QtText::ToQString(failure.Message()));
        else
            ShowError(failure.Message());
        return;
    }
    // Without an open form there is nowhere to show the result, so it is dropped.
    if (!form_)
        return;
    switch (result) {
    case LessonOpener::Result::Focused:
        form_->ShowMessage(QStringLiteral("已定位到这个句子。练习后回到这里按 1–4 回答复习效果。"));
        break;
    case LessonOpener::Result::SentenceGone:
        form_->ShowMessage(
            QStringLiteral("这个句子已经不在课文里了。可以按“移出队列”不再复习它。"));
        break;
    // Cancelled shows nothing, because the learner chose to keep the current lesson.
    case LessonOpener::Result::Cancelled:
        break;
    }
}

} // namespace vorel
