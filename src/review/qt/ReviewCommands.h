#pragma once

#include "dictation/DictationSessionClass.h"
#include "review/LessonOpener.h"
#include "review/ReviewQueue.h"
#include "review/ReviewStore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QWidget;

namespace vorel {

class ActionTable;
class DirTreeLogic;
class LessonDocument;
class ObjectDBMSClass;
class ReviewForm;
struct LinkNode;

// The review queue in the main window: the "今日复习" menu item and window,
// marking a sentence "难", the dictation's misses, and the count of due
// sentences in the status bar (kept up to date as the queue or the day
// changes). The main window only hands over its parts.
class ReviewCommands : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* Window = nullptr;
        // Null when the database cannot be written: the queue then lives
        // only while the program runs.
        ObjectDBMSClass* Database = nullptr;
        LessonDocument* Lesson = nullptr;
        DirTreeLogic* Catalog = nullptr;
        LessonOpener::Hooks Opening;
        // A line in the status bar for a while.
        std::function<void(const QString&)> Notice;
        ReviewQueue::Clock Clock;
        // Where the key h and "标为难句" go (null: nowhere), acting on the
        // lesson view's focused sentence; it outlives the commands.
        ActionTable* Actions = nullptr;
        std::function<LinkNode*()> Focused;
    };

    explicit ReviewCommands(Parts parts);
    ~ReviewCommands() override;

    // Adds "今日复习" to menu before before (null: at the end).
    QAction* AddMenuItem(QMenu* menu, QAction* before);
    // Adds the count of due sentences to the status bar.
    QLabel* AddDueLabel(QStatusBar* bar);

    // "难": queues the sentence of the loaded lesson.
    void MarkHard(LinkNode* sentence);
    // A saved dictation of the loaded lesson.
    void DictationSaved(std::span<const AnsweredSentence> answered);
    // Opens (or raises) the "今日复习" window.
    void ShowReview();
    // Loads the lesson of a queued sentence and focuses it.
    void Open(uint64_t id);

    ReviewQueue& Queue() { return *queue_; }
    // The "今日复习" window while it is open; null otherwise.
    ReviewForm* Form() const;
    QLabel* DueLabel() const { return dueLabel_; }
    QString DueText() const;
    // What the last load reported (damaged rows, an unreadable table).
    const QString& LoadReport() const { return loadReport_; }

private:
    void Load();
    void Changed();
    void Notice(const QString& text);

    Parts parts_;
    std::optional<ReviewStore> store_;
    std::unique_ptr<ReviewQueue> queue_;
    std::unique_ptr<LessonOpener> opener_;
    QPointer<ReviewForm> form_;
    QLabel* dueLabel_ = nullptr;
    QTimer* dayTimer_ = nullptr;
    QString loadReport_;
};

} // namespace vorel
