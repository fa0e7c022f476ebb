/*
 * Builds the modal record viewer: a row of icon tool buttons, a hidden result line, the record
 * tree and a colour legend, laid out top to bottom. Every button action except exit runs through
 * Guarded, so an Exception from the tree appears as an error message while the viewer stays open.
 * The constructor loads the first page of records last, and ShowSavedResult may then pick the
 * newest row and show its score.
 */
#include "dictation/qt/ListenViewForm.h"

#include "dictation/ListenListClass.h"
#include "dictation/qt/ListenViewModel.h"
#include "dictation/qt/ListenViewTree.h"
#include "dictation/qt/ScoredAnswerDelegate.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/qt/ImageList.h"
#include "foundation/qt/ReadableColour.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorel {

namespace {

// On the window's background, as the marks are on the list's.
QString Swatch(const QColor& colour, const QString& sample, const QString& meaning) {
    const QColor shown =
        ReadableColour::On(colour, QGuiApplication::palette().color(QPalette::Window));
    // The multi-argument arg fills %1, %2 and %3 in one pass, so a percent sign inside sample or
    // meaning is not taken as a further placeholder. The sample may carry markup, because the
    // legend label renders rich text.
    return QStringLiteral("<span style=\"color:%1\">%2</span>：%3")
        .arg(shown.name(), sample, meaning);
}

} // namespace

ListenViewForm::ListenViewForm(QWidget* owner, ObjectDBMSClass& dbms) : QDialog(owner) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 听写记录查看"));
    resize(800, 600);
    // Parented to the dialog, so Qt deletes the tree along with it.
    tree_ = new ListenViewTree(this, dbms);
    tree_->setAccessibleName(QStringLiteral("听写记录"));

    auto* tools = new QHBoxLayout;
    tools->setSpacing(4);
    // The page size goes into the two paging hints.
    const QString page = QString::number(ListenListClass::kPageSize);
    ExitButton = AddButton(67, QStringLiteral("退出"));
    DeleteButton = AddButton(162, QStringLiteral("删除"));
    DeleteAllButton = AddButton(160, QStringLiteral("全部删除、清空"));
    NewerButton = AddButton(1, QStringLiteral("上") + page + QStringLiteral("条记录"));
    OlderButton = AddButton(2, QStringLiteral("下") + page + QStringLiteral("条记录"));
    tools->addWidget(ExitButton);
    tools->addWidget(DeleteButton);
    tools->addWidget(DeleteAllButton);
    tools->addSpacing(40);
    tools->addWidget(NewerButton);
    tools->addWidget(OlderButton);
    tools->addStretch();
    // Exit ends exec with result 2, which ShowDictationRecords hands back to its caller.
    connect(ExitButton, &QToolButton::clicked, this, [this] { done(2); });
    connect(DeleteButton, &QToolButton::clicked, this,
            [this] { Guarded([this] { tree_->DeleteRecord(tree_->ChosenNode()); }); });
    connect(DeleteAllButton, &QToolButton::clicked, this,
            [this] { Guarded([this] { tree_->DeleteAll(); }); });
    connect(NewerButton, &QToolButton::clicked, this,
            [this] { Guarded([this] { tree_->NewerPage(); }); });
    connect(OlderButton, &QToolButton::clicked, this,
            [this] { Guarded([this] { tree_->OlderPage(); }); });

    // Fixed texts of the program only: the one rich-text label.
    auto* legend = new QLabel(this);
    legend->setTextFormat(Qt::RichText);
    legend->setText(
        Swatch(ScoredAnswerDelegate::kRight, QStringLiteral("绿色"), QStringLiteral("听对")) +
        QStringLiteral("　　") +
        Swatch(ScoredAnswerDelegate::kWrong, QStringLiteral("<u>红色</u>"),
               QStringLiteral("听错")) +
        QStringLiteral("　　") +
        Swatch(ScoredAnswerDelegate::kMissed, QStringLiteral("<i>[灰色]</i>"),
               QStringLiteral("漏听")) +
        QStringLiteral("　　") +
        Swatch(ScoredAnswerDelegate::kExtra, QStringLiteral("<s>删除线</s>"),
               QStringLiteral("多写")));

    // Plain text and hidden; only ShowSavedResult fills and shows it.
    ResultLabel = new QLabel(this);
    ResultLabel->setTextFormat(Qt::PlainText);
    ResultLabel->setVisible(false);
    QFont resultFont = ResultLabel->font();
    resultFont.setBold(true);
    ResultLabel->setFont(resultFont);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(ResultLabel);
    layout->addWidget(tree_, 1);
    layout->addWidget(legend);
    // Loads the first page from the tree's TopIndex, so the viewer opens with records on show.
    tree_->Reload(tree_->TopIndex());
}

ListenViewForm::~ListenViewForm() = default;

void ListenViewForm::ShowSavedResult() {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 听写结果"));
    ListenViewModel& model = tree_->Model();
    // With no record on show, the title still changes but the result line stays hidden.
    if (model.rowCount() == 0)
        return;
    // Row 0 is taken as the newest record, the top of the page just loaded.
    const QModelIndex newest = model.index(0, ListenViewModel::DateColumn);
    tree_->setCurrentIndex(newest);
    tree_->scrollTo(newest);
    const int32_t percent = model.Pager().Lines(0).Percent();
    // A negative percent gets the second text instead of a number.
    ResultLabel->setText(percent >= 0 ? QStringLiteral("本次听写：正确率 %1%").arg(percent)
                                      : QStringLiteral("本次听写：没有可以评分的句子"));
    ResultLabel->setVisible(true);
}

// The button is parented to the dialog but not placed; the constructor adds it to the tool row.
QToolButton* ListenViewForm::AddButton(int image, const QString& hint) {
    auto* button = new QToolButton(this);
    button->setIcon(ImageList::Numbered(image));
    button->setToolTip(hint);
    button->setAccessibleName(hint); // icon only: screen readers read the hint
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    return button;
}

// Only Exception is caught; any other exception leaves the slot.
template <typename Action> void ListenViewForm::Guarded(Action action) {
    try {
        action();
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    }
}

} // namespace vorel
