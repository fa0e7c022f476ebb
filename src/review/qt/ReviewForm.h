#pragma once

#include "review/ReviewSchedule.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vorel {

class ReviewQueue;

// "今日复习": the sentences due today, the longest due first. Enter (or
// "打开") opens the chosen sentence's lesson with the sentence focused; after
// practising it the learner answers how it went with the four buttons or the
// keys 1 to 4, and the sentence leaves today's list. The window is not
// modal, so the learner practises in the main window beside it.
class ReviewForm : public QDialog {
    Q_OBJECT
public:
    using Opener = std::function<void(uint64_t id)>;

    ReviewForm(QWidget* owner, ReviewQueue& queue, Opener open);

    // Rebuilds the list from the queue, keeping the chosen sentence or the
    // row it had.
    void Refresh();
    // The chosen sentence's id; 0 for none.
    uint64_t Chosen() const;
    void Choose(uint64_t id);
    void OpenChosen();
    // Grades the chosen sentence; a failed save is shown and nothing changes.
    void GradeChosen(ReviewGrade grade);
    void RemoveChosen();
    // A line under the list (a sentence that is gone, a failure).
    void ShowMessage(const QString& text);

    QTreeWidget* List() const { return list_; }
    QLabel* Summary() const { return summary_; }
    QLabel* Message() const { return message_; }
    QPushButton* OpenButton() const { return openButton_; }
    QPushButton* GradeButton(ReviewGrade grade) const;
    QPushButton* RemoveButton() const { return removeButton_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(QKeyEvent* event);
    void UpdateButtons();

    ReviewQueue& queue_;
    Opener open_;
    QLabel* summary_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* gradeButtons_[4] = {};
    QPushButton* removeButton_ = nullptr;
};

} // namespace vorel
