/*
 * Checks the dictation-record viewer against a fresh database in each test. The fixture saves
 * numbered records, then each test builds a ListenViewForm over that database and inspects its
 * tree, model and tool buttons. Records are shown ten to a page, newest first, and each opens into
 * original and answer lines with per-word scores. Paging, deletion and the modal entry point are
 * driven by button clicks, and one free-standing test pins the date text the model produces.
 */
#include "dictation/qt/ListenViewForm.h"
#include "dictation/DispRec.h"
#include "dictation/ListenItemClass.h"
#include "dictation/qt/DictationCommands.h"
#include "dictation/qt/ListenViewModel.h"
#include "dictation/qt/ListenViewTree.h"
#include "dictation/qt/ScoredAnswerDelegate.h"
#include "foundation/DateTime.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/ReadableColour.h"
#include "objectdb/ObjectDBMSClass.h"
#include "support/AccessibilityAudit.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace vorel::test {
namespace {

class RecordViewer : public ::testing::Test {
protected:
    // Each test gets its own database file under a temporary folder, so records saved by one test
    // never reach another.
    RecordViewer() { dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB")); }

    // Titles run L0, L1 and on across calls because saved keeps counting. Every record carries the
    // same date value, so the date alone cannot decide which record comes first. Each record has
    // one partly wrong answer and one exact answer.
    void SaveRecords(int count) {
        for (int i = 0; i < count; ++i) {
            ListenItemClass item;
            std::string title = "L";
            title += std::to_string(saved++);
            item.SetLessonTitle(title);
            item.SetDictationDate(45000.5);
            item.AddAnswer("I am going home", "I is going");
            item.AddAnswer("the cat sat", "the cat sat");
            item.SaveRecord(dbms);
        }
    }

    // Reads the text column of a top-level row, which for these records is the lesson title.
    static QString Title(const ListenViewModel& model, int row) {
        return model.index(row, ListenViewModel::TextColumn).data().toString();
    }

    TempDir dir;
    ObjectDBMSClass dbms;
    int saved = 0;
};

TEST_F(RecordViewer, EveryControlHasAName) {
    SaveRecords(2);
    ListenViewForm form(nullptr, dbms);
    // UnnamedControls lists the controls that lack an accessible name. Joined into one string, an
    // empty result means there are none, and a failure prints the offenders.
    EXPECT_EQ(UnnamedControls(form).join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(form.DeleteButton->accessibleName(), QStringLiteral("删除"));
}

TEST_F(RecordViewer, ShowsTheNewestPageOpenWithScoredLines) {
    SaveRecords(12);
    ListenViewForm form(nullptr, dbms);
    ListenViewModel& model = form.Tree().Model();
    // Fatal mode stops the test the moment the model breaks an item-model rule while the form
    // drives it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(form.windowTitle(),
              QCoreApplication::applicationName() + QStringLiteral(" - 听写记录查看"));
    // Twelve records are saved and ten are shown, so the first page runs from L11 down to L2.
    ASSERT_EQ(model.rowCount(), 10);
    EXPECT_EQ(Title(model, 0), QStringLiteral("L11"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" 时间"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral(" 内容"));
    EXPECT_GE(form.Tree().columnWidth(0), 150);
    const QString shownDate = ListenViewModel::RecordDate(45000.5);
    EXPECT_EQ(shownDate, QStringLiteral("2023-03-15 12:00"));
    EXPECT_EQ(model.index(0, 0).data().toString(), shownDate);
    // The date column must be wider than its rendered text, so the date is never cut short.
    EXPECT_GT(form.Tree().columnWidth(0), form.Tree().fontMetrics().horizontalAdvance(shownDate));

    const QModelIndex record = model.index(0, 0);
    EXPECT_TRUE(form.Tree().isExpanded(record));
    // The score covers the whole record. The first answer matches 2 of 4 words and the second
    // matches 3 of 3, so 5 of 7 words are right, about 71%.
    EXPECT_EQ(model.index(0, ListenViewModel::ScoreColumn).data().toString(),
              QStringLiteral("正确率 71%"));
    // Two answers give four lines, original then answer in turn, so even rows are originals and
    // odd rows are answers.
    ASSERT_EQ(model.rowCount(record), 4);
    const QString kinds[] = {QStringLiteral("原文"), QStringLiteral("听写")};
    for (int line = 0; line < 4; ++line) {
        const QModelIndex date = model.index(line, 0, record);
        EXPECT_EQ(date.data().toString(), kinds[line % 2]);
        EXPECT_EQ(date.data(ListenViewModel::KindRole).toInt(),
                  line % 2 ? DispRec::kAnswer : DispRec::kForeignText);
        // The original in the palette's own text colour, the answer in its own.
        const QVariant colour = model.index(line, 1, record).data(Qt::ForegroundRole);
        // Answer lines get a fixed colour. Original lines leave ForegroundRole empty, so the view
        // falls back to the palette's text colour.
        if (line % 2) {
            EXPECT_EQ(colour.value<QColor>(), QColor(48, 44, 50));
        } else {
            EXPECT_FALSE(colour.isValid());
        }
    }
    // Under a dark palette the answer's colour is lightened to stay legible.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    // The palette is dark only long enough to read the answer colour and is restored at once, so
    // later code runs under the normal palette.
    QApplication::setPalette(dark);
    const QColor onDark = model.index(1, 1, record).data(Qt::ForegroundRole).value<QColor>();
    QApplication::setPalette(light);
    // The lightened answer colour must reach at least the minimum contrast against the dark base.
    EXPECT_GE(ReadableColour::Contrast(onDark, QColor(0x1e, 0x1e, 0x1e)),
              ReadableColour::kMinContrast);
    EXPECT_EQ(model.index(1, 1, record).data().toString(), QStringLiteral("I is going"));
    // In the first answer line only "I" and "going" match the four original words, so 2 of 4 gives
    // 50%. The tooltip's counts 2, 1, 1, 0 follow from this: "is" stands where "am" was, "home" is
    // absent and nothing was added.
    EXPECT_EQ(model.index(1, 2, record).data().toString(), QStringLiteral("50%"));
    EXPECT_EQ(model.index(1, 1, record).data(Qt::ToolTipRole).toString(),
              QStringLiteral("听对 2，听错 1，漏听 1，多写 0"));

    const QString hints[] = {QStringLiteral("退出"), QStringLiteral("删除"),
                             QStringLiteral("全部删除、清空"), QStringLiteral("上10条记录"),
                             QStringLiteral("下10条记录")};
    const QToolButton* buttons[] = {form.ExitButton, form.DeleteButton, form.DeleteAllButton,
                                    form.NewerButton, form.OlderButton};
    // Each button is checked by its tooltip and must show only an icon, either because it has no
    // text or because it uses the icon-only style.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[i]->toolTip(), hints[i]);
        EXPECT_TRUE(buttons[i]->text().isEmpty() ||
                    buttons[i]->toolButtonStyle() == Qt::ToolButtonIconOnly);
    }
}

TEST_F(RecordViewer, AnswerLinesAreDrawnInTheColoursOfTheirMarks) {
    SaveRecords(1);
    ListenViewForm form(nullptr, dbms);
    // The form needs a real size and a processed show so the view lays out and paints before its
    // viewport is grabbed.
    form.resize(800, 300);
    form.show();
    QApplication::processEvents();
    const QImage image = form.Tree().viewport()->grab().toImage();
    int green = 0;
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as green or red only when that channel clearly outweighs the other
            // two, so grey text and blended edges count as neither.
            green += c.green() > c.red() + 60 && c.green() > c.blue() + 40;
            red += c.red() > c.green() + 100 && c.red() > c.blue() + 100;
        }
    }
    // The saved record has both matched and mismatched words, so both mark colours must appear
    // somewhere in the painted lines.
    EXPECT_GT(green, 0);
    EXPECT_GT(red, 0);
}

TEST_F(RecordViewer, PagesTenAtATimeAndDeletesTheRecordOfAClickedLine) {
    SaveRecords(25);
    ListenViewForm form(nullptr, dbms);
    ListenViewModel& model = form.Tree().Model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // With 25 records the first page starts at index 24. One page older starts ten lower, at 14,
    // with L14 on top.
    form.OlderButton->click();
    EXPECT_EQ(form.Tree().TopIndex(), 14);
    EXPECT_EQ(Title(model, 0), QStringLiteral("L14"));
    form.NewerButton->click();
    EXPECT_EQ(form.Tree().TopIndex(), 24);
    form.NewerButton->click(); // nothing newer
    EXPECT_EQ(form.Tree().TopIndex(), 24);

    // The answer line of the third record: the whole record goes.
    form.Tree().selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::NoUpdate);
    form.DeleteButton->click(); // focused by the view, not chosen: nothing deleted
    EXPECT_EQ(model.Pager().RecordCount(), 25);
    // Row 3 under record row 2 is the second answer line of L22. Choosing it deletes L22, so L23
    // and L21 become neighbours and the page refills to ten rows from older records.
    form.Tree().setCurrentIndex(model.index(3, 1, model.index(2, 0)));
    form.DeleteButton->click();
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(Title(model, 1), QStringLiteral("L23"));
    EXPECT_EQ(Title(model, 2), QStringLiteral("L21"));
    EXPECT_EQ(model.Pager().RecordCount(), 24);
    form.DeleteButton->click(); // nothing chosen since: nothing deleted
    EXPECT_EQ(model.Pager().RecordCount(), 24);

    // Delete-all empties the table. A freshly opened form confirms it with no rows and a top index
    // of -1.
    form.DeleteAllButton->click();
    EXPECT_EQ(model.rowCount(), 0);
    form.DeleteButton->click(); // no record to act on
    ListenViewForm reopened(nullptr, dbms);
    EXPECT_EQ(reopened.Tree().Model().rowCount(), 0);
    EXPECT_EQ(reopened.Tree().TopIndex(), -1);
}

TEST_F(RecordViewer, OpensModallyAndCloses) {
    SaveRecords(1);
    // This timer is queued before the modal loop starts, so it fires inside that loop and presses
    // Exit on the viewer.
    QTimer::singleShot(0, [] {
        if (auto* form = qobject_cast<ListenViewForm*>(QApplication::activeModalWidget()))
            form->ExitButton->click();
    });
    // ShowDictationRecords returns the value the modal viewer ends with after Exit, which the test
    // pins as 2.
    EXPECT_EQ(ShowDictationRecords(nullptr, dbms), 2);
}

} // namespace
} // namespace vorel::test

// Record dates read like the forum's, not in the desktop locale's form.
TEST(ListenViewModel, RecordDatesReadYearMonthDayHoursMinutes) {
    struct Case {
        vorel::DateTimeParts parts;
        const char* shown;
    };
    // Seconds and milliseconds are dropped, not rounded, so 03:04:59.999 still shows as 03:04. A
    // year below 1000 is padded with zeros to four digits.
    const Case cases[] = {
        {{2025, 12, 14, 12, 0, 0, 0}, "2025-12-14 12:00"},
        {{2026, 1, 2, 3, 4, 59, 999}, "2026-01-02 03:04"},
        {{9, 7, 8, 23, 59, 0, 0}, "0009-07-08 23:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vorel::ListenViewModel::RecordDate(vorel::DateTime::Encode(c.parts)),
                  QString::fromLatin1(c.shown));
    // A value far outside the date range shows a single question mark instead of a date.
    EXPECT_EQ(vorel::ListenViewModel::RecordDate(1e300), QStringLiteral("?"));
}
