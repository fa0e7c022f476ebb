/*
 * Shows the due entries of a ReviewQueue in a flat list that Refresh rebuilds from queue_.Due(),
 * keeping each entry's queue id under a custom item role so that Chosen and Choose can find it
 * again. The open, grade and remove buttons and the keys Enter and 1–4 all act on that chosen id.
 * Grading and removing call the queue, turn a thrown Exception into the message line, and then
 * Refresh, so the list and the button states follow the queue whether or not the call worked.
 * Opening only calls the Opener given to the constructor.
 */
#include "review/qt/ReviewForm.h"

#include "foundation/Exception.h"
#include "foundation/qt/ColumnGapDelegate.h"
#include "foundation/qt/QtText.h"
#include "review/ReviewQueue.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorel {

namespace {

// The values are the column indices in header order, and kColumns, being last, is their count.
enum Column { kLesson, kSentence, kDescription, kDue, kReviews, kColumns };

// The item data role on column 0 that holds the entry's queue id; Chosen and Choose read it back.
constexpr int kIdRole = Qt::UserRole + 1;

struct GradeText {
    ReviewGrade grade;
    const char* label;
    const char* hint;
};

// GradeButton indexes gradeButtons_ by grade value minus one, so row i must hold the grade whose
// value is i+1.
constexpr GradeText kGrades[] = {
    {ReviewGrade::Again, "1 重来", "没听出来，明天再复习"},
    {ReviewGrade::Hard, "2 困难", "听出来了，但很吃力"},
    {ReviewGrade::Good, "3 良好", "稍想一下就听出来了"},
    {ReviewGrade::Easy, "4 简单", "一听就懂，可以隔很久再复习"},
};

// Counts whole days late, truncated: with due 10.0 and today 12.7, late is 2 and the text is "逾期 2
// 天"; due today or later gives "今天".
QString DueText(double due, double today) {
    const int late = static_cast<int>(today - due);
    return late <= 0 ? QStringLiteral("今天") : QStringLiteral("逾期 %1 天").arg(late);
}

// Prefers the foreign text with its runs of whitespace collapsed, and falls back to the
// description when that text is empty.
QString SentenceText(const ReviewEntry& entry) {
    const QString foreign = QtText::ToQString(entry.Sentence.ForeignText).simplified();
    return foreign.isEmpty() ? QtText::ToQString(entry.Sentence.Description).simplified() : foreign;
}

} // namespace

ReviewForm::ReviewForm(QWidget* owner, ReviewQueue& queue, Opener open)
    : QDialog(owner), queue_(queue), open_(std::move(open)) {
    setWindowTitle(QStringLiteral("今日复习"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(kColumns);
    list_->setHeaderLabels({QStringLiteral("课程"), QStringLiteral("句子"), QStringLiteral("说明"),
                            QStringLiteral("应复习"), QStringLiteral("已复习")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setItemDelegate(new ColumnGapDelegate(list_));
    list_->setAccessibleName(QStringLiteral("今日要复习的句子"));
    list_->header()->setStretchLastSection(false);
    for (const int column : {kLesson, kDescription, kDue, kReviews})
        list_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(kSentence, QHeaderView::Stretch);
    // Key presses on the list reach eventFilter first, so 1–4 and Enter are taken here before the
    // tree view handles them itself.
    list_->installEventFilter(this);
    // Activation by double click or by the platform's activation key also opens the lesson.
    connect(list_, &QTreeWidget::itemActivated, this, [this] { OpenChosen(); });
    // Buttons are enabled only while a row is current, so they follow every change of the current
    // item.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    layout->addWidget(list_, 1);

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout();
    openButton_ = new QPushButton(QStringLiteral("打开课文(&O)"), this);
    openButton_->setToolTip(QStringLiteral("载入课文并定位到这个句子（Enter）"));
    connect(openButton_, &QPushButton::clicked, this, [this] { OpenChosen(); });
    buttons->addWidget(openButton_);
    buttons->addSpacing(12);
    // Each button's lambda copies its GradeText, so every button carries its own grade.
    for (int i = 0; i < 4; ++i) {
        const GradeText& g = kGrades[i];
        gradeButtons_[i] = new QPushButton(QString::fromUtf8(g.label), this);
        gradeButtons_[i]->setToolTip(QString::fromUtf8(g.hint));
        // Not auto-default, so Enter in the dialog never presses a grade button because it has
        // focus.
        gradeButtons_[i]->setAutoDefault(false);
        connect(gradeButtons_[i], &QPushButton::clicked, this, [this, g] { GradeChosen(g.grade); });
        buttons->addWidget(gradeButtons_[i]);
    }
    buttons->addStretch();
    removeButton_ = new QPushButton(QStringLiteral("移出队列"), this);
    removeButton_->setToolTip(QStringLiteral("不再复习这个句子"));
    removeButton_->setAutoDefault(false);
    connect(removeButton_, &QPushButton::clicked, this, [this] { RemoveChosen(); });
    buttons->addWidget(removeButton_);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(760, 380);
    // Fills the list and sets the buttons once every widget the refresh touches exists.
    Refresh();
}

// Grade values 1 to 4 map to indices 0 to 3.
QPushButton* ReviewForm::GradeButton(ReviewGrade grade) const {
    return gradeButtons_[static_cast<int>(grade) - 1];
}

// A missing current item reads as 0, so 0 means nothing is chosen.
uint64_t ReviewForm::Chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item ? item->data(0, kIdRole).toULongLong() : 0;
}

// Makes the matching row current; when no row matches, the current item is left as it was.
void ReviewForm::Choose(uint64_t id) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, kIdRole).toULongLong() == id)
            list_->setCurrentItem(item);
    }
}

void ReviewForm::Refresh() {
    // The id and the row are taken before clear(), which drops the current item.
    const uint64_t chosen = Chosen();
    const int row = list_->currentIndex().row();
    const double today = ReviewSchedule::Day(queue_.Now());
    list_->clear();
    // Rows follow the order of Due().
    const auto due = queue_.Due();
    for (const ReviewQueue::Item& item : due) {
        const ReviewEntry& e = item.Entry;
        auto* line = new QTreeWidgetItem(list_);
        line->setData(0, kIdRole, QVariant::fromValue<qulonglong>(item.Id));
        line->setText(kLesson, QtText::ToQString(e.Lesson.Title));
        line->setText(kSentence, SentenceText(e));
        line->setToolTip(kSentence, SentenceText(e));
        line->setText(kDescription, QtText::ToQString(e.Sentence.Description));
        line->setText(kDue, DueText(e.State.Due, today));
        line->setText(kReviews, QStringLiteral("%1 次").arg(e.State.Reviews));
    }
    summary_->setText(
        due.empty() ? QStringLiteral("今天没有要复习的句子了。听写得分低于 80% 的句子和按 h "
                                     "标为“难”的句子会排到这里。")
                    : QStringLiteral("今日待复习 %1 句。选中一句按 Enter 打开课文并定位到它，"
                                     "练习后按 1–4 回答复习效果：1 重来、2 困难、3 良好、4 简单。")
                          .arg(due.size()));
    // Keeps the same sentence when it is still due; otherwise it takes the same row, clamped. For
    // example, grading row 2 of 3 leaves 2 rows, and clamp(2, 0, 1) picks row 1. With no earlier
    // row (-1), row 0 is picked.
    Choose(chosen);
    if (!list_->currentItem() && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(
            list_->topLevelItem(std::clamp(row, 0, list_->topLevelItemCount() - 1)));
    UpdateButtons();
}

void ReviewForm::UpdateButtons() {
    const bool chosen = Chosen() != 0;
    openButton_->setEnabled(chosen);
    for (QPushButton* button : gradeButtons_)
        button->setEnabled(chosen);
    removeButton_->setEnabled(chosen);
}

void ReviewForm::ShowMessage(const QString& text) {
    message_->setText(text);
}

// Does nothing with no chosen id or no opener. The old message is cleared first, so anything shown
// while opening replaces it.
void ReviewForm::OpenChosen() {
    const uint64_t id = Chosen();
    if (!id || !open_)
        return;
    message_->clear();
    open_(id);
}

// Refreshes whether the grade was saved or not. After a failure the message stays and the sentence
// stays listed.
void ReviewForm::GradeChosen(ReviewGrade grade) {
    const uint64_t id = Chosen();
    if (!id)
        return;
    try {
        queue_.Grade(id, grade);
        message_->clear();
    } catch (const Exception& failure) {
        ShowMessage(QStringLiteral("没有保存复习结果：") + QtText::ToQString(failure.Message()));
    }
    Refresh();
}

// The same pattern as grading: a failure is shown in the message line and the list is rebuilt
// either way.
void ReviewForm::RemoveChosen() {
    const uint64_t id = Chosen();
    if (!id)
        return;
    try {
        queue_.Remove(id);
        message_->clear();
    } catch (const Exception& failure) {
        ShowMessage(QStringLiteral("没有移出：") + QtText::ToQString(failure.Message()));
    }
    Refresh();
}

bool ReviewForm::HandleKey(QKeyEvent* event) {
    // Combinations with Ctrl, Alt or Meta are left to other handlers, so shortcuts such as Ctrl+1
    // still work. Shift is not excluded.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_4) {
        // Keys 1 to 4 map to grade values 1 to 4: Key_3 − Key_1 + 1 = 3.
        GradeChosen(static_cast<ReviewGrade>(key - Qt::Key_1 + 1));
        return true;
    }
    // Both the main Return key and the keypad Enter open the lesson.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OpenChosen();
        return true;
    }
    return false;
}

// Only key presses on the list are intercepted; everything else goes on to QDialog.
bool ReviewForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Keys pressed elsewhere in the dialog get the same handling; keys it does not use go to QDialog,
// which handles Escape.
void ReviewForm::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

} // namespace vorel
