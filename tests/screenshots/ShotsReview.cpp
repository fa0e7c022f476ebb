/*
 * Registers a screenshot of the review window over a queue whose clock the scene controls. For
 * each sentence, RenderReviewWindow moves the clock to the day the sentence was queued and marks
 * it hard. It then moves the clock past each due date to record the listed grades. Finally it
 * resets the clock to today, builds the form, selects the first row and shows a message.
 */
#include "Screenshot.h"

#include "foundation/TextCodec.h"
#include "review/ReviewQueue.h"
#include "review/qt/ReviewForm.h"

#include <QTreeWidget>

namespace {

using vorel::Local;
using vorel::screenshots::Register;

// Whole days are units of 1.0, so subtracting queuedDaysAgo moves back whole days and keeps the
// fraction. For example, 12 days ago is 45988.6.
constexpr double kToday = 46000.6;

struct Queued {
    const char* lesson;
    const char* description;
    const char* sentence;
    int queuedDaysAgo;
    std::vector<vorel::ReviewGrade> answers; // on their due days
};

// A learner's queue after a few weeks of dictations over two lessons.
void RenderReviewWindow(const QString& directory) {
    double now = kToday;
    // The clock lambda reads now by reference, so every later change to now changes the time the
    // queue sees.
    vorel::ReviewQueue queue(nullptr, [&now] { return now; });
    const std::vector<Queued> queued = {
        {"法语入门 - 第三课 在咖啡馆",
         "第2句",
         "Avec du lait, s'il vous plaît.",
         12,
         {vorel::ReviewGrade::Good}},
        {"法语入门 - 第三课 在咖啡馆",
         "第5句",
         "Je voudrais aussi un croissant.",
         9,
         {vorel::ReviewGrade::Again, vorel::ReviewGrade::Hard}},
        {"英语听力 - Unit 4 Travel",
         "Sentence 3",
         "The train to Manchester leaves from platform nine.",
         6,
         {vorel::ReviewGrade::Hard}},
        {"英语听力 - Unit 4 Travel",
         "Sentence 7",
         "Could you tell me where the ticket office is?",
         1,
         {}},
        {"法语入门 - 第四课 问路", "第1句", "Excusez-moi, où est la gare ?", 1, {}},
    };
    int position = 0;
    for (const Queued& q : queued) {
        now = kToday - q.queuedDaysAgo;
        const vorel::LessonRef lesson{vorel::LessonRef::Kind::Catalog,
                                      std::to_string(20 + position), Local(q.lesson)};
        queue.MarkHard(lesson, {{0, position++}, 0, 0, Local(q.sentence), Local(q.description)});
        for (const vorel::ReviewGrade grade : q.answers) {
            // The item just marked is the last one in the queue. Each grade is given 0.4 day after
            // its current due time, and a second grade uses the due time set by the first.
            const auto& item = queue.Items().back();
            now = item.Entry.State.Due + 0.4;
            queue.Grade(item.Id, grade);
        }
    }
    now = kToday;
    vorel::ReviewForm form(nullptr, queue, [](uint64_t) {});
    form.show();
    form.Refresh();
    form.List()->setCurrentItem(form.List()->topLevelItem(0));
    form.ShowMessage(QStringLiteral("已定位到这个句子。练习后回到这里按 1–4 回答复习效果。"));
    vorel::screenshots::Save(form, directory, QStringLiteral("review-window"));
}

const Register review{QStringLiteral("review-window"), RenderReviewWindow};

} // namespace
