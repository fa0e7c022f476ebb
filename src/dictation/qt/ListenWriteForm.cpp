/*
 * Runs a modal dictation session: the buttons and keyboard shortcuts call into a
 * DictationSessionClass, and after every action UpdateButtons copies the session's enable flags
 * and play error back into the widgets. The first time the window is shown it plays the current
 * sentence. Moving between sentences hands the session the typed answer and shows the answer it
 * returns for the new sentence. Saving writes through the database and closes the window with
 * accept; cancelling asks for confirmation only if something was typed. Escape cancels the
 * session, while the close box goes straight to the base reject.
 */
#include "dictation/qt/ListenWriteForm.h"

#include "foundation/DateTime.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/ImageList.h"
#include "foundation/qt/QtText.h"
#include "foundation/qt/ReadableColour.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace vorel {

namespace {

// The hint doubles as the accessible name, cut at the first full-width opening bracket:
// "上一句（Ctrl+P）" gives "上一句", and a hint with no bracket is used whole.
QToolButton* ImageButton(QWidget* parent, int image, const QString& hint = {}) {
    auto* button = new QToolButton(parent);
    button->setIcon(ImageList::Numbered(image));
    button->setToolTip(hint);
    // Screen readers name an icon-only button by its hint, without the keys.
    button->setAccessibleName(hint.section(QChar(u'（'), 0, 0));
    button->setAutoRaise(false);
    return button;
}

QToolButton* ToolButton(QWidget* parent, int image, const QString& caption, const QString& hint) {
    QToolButton* button = ImageButton(parent, image, hint);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

QLabel* PlainLabel(QWidget* parent, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ListenWriteForm::ListenWriteForm(QWidget* owner, InfoListClass1& paragraphs, LinkNode* start,
                                 const std::string& lessonTitle, AudioStreamedInput& audioIn,
                                 AudioOutputClass& audioOut, ObjectDBMSClass& dbms)
    : QDialog(owner), session_(paragraphs, start, lessonTitle, audioIn, audioOut), dbms_(dbms) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 听写"));
    BuildControls();
    connect(FLoopCountEdit, &QSpinBox::valueChanged, this,
            [this](int value) { session_.SetLoopCount(value); });
    // Set after the connect so that the change from the spin box's default to 2 reaches the
    // session through valueChanged.
    FLoopCountEdit->setValue(2);
    PathLabel->setText(QtText::ToQString(session_.CurrentPath()));
    UpdateButtons();
    // The window is at least 500 x 270 and cannot be resized.
    const QSize size = sizeHint().expandedTo(QSize(500, 270));
    setFixedSize(size);
}

ListenWriteForm::~ListenWriteForm() = default;

void ListenWriteForm::BuildControls() {
    auto* tools = new QHBoxLayout;
    SaveButton = ToolButton(this, 74, QStringLiteral("保存"), QStringLiteral("保存听写记录"));
    CancelButton =
        ToolButton(this, 169, QStringLiteral("取消"), QStringLiteral("退出，不保存听写记录"));
    tools->addWidget(SaveButton);
    tools->addWidget(CancelButton);
    tools->addStretch();
    connect(SaveButton, &QToolButton::clicked, this, [this] { SaveDictation(); });
    connect(CancelButton, &QToolButton::clicked, this, [this] { CancelDictation(); });

    auto* moves = new QHBoxLayout;
    PrevButton = ImageButton(this, 1, QStringLiteral("上一句（Ctrl+P）"));
    NextButton = ImageButton(this, 2, QStringLiteral("下一句（回车、Ctrl+N）"));
    ReplayButton = ImageButton(this, 226, QStringLiteral("重放这一句（Ctrl+R）"));
    PauseButton = ImageButton(this, 227, QStringLiteral("暂停"));
    StopButton = ImageButton(this, 228, QStringLiteral("停止"));
    FLoopCountEdit = new QSpinBox(this);
    FLoopCountEdit->setRange(0, std::numeric_limits<int>::max());
    FLoopCountEdit->setMinimumWidth(60);
    moves->addWidget(PlainLabel(this, QStringLiteral("上一句")));
    moves->addWidget(PrevButton);
    moves->addWidget(NextButton);
    moves->addWidget(PlainLabel(this, QStringLiteral("下一句")));
    moves->addSpacing(24);
    QLabel* loopLabel = PlainLabel(this, QStringLiteral("重复次数"));
    loopLabel->setBuddy(FLoopCountEdit);
    moves->addWidget(loopLabel);
    moves->addWidget(FLoopCountEdit);
    moves->addStretch();
    moves->addWidget(ReplayButton);
    moves->addWidget(PauseButton);
    moves->addWidget(StopButton);
    connect(PrevButton, &QToolButton::clicked, this, [this] { PrevSentence(); });
    connect(NextButton, &QToolButton::clicked, this, [this] { NextSentence(); });
    connect(ReplayButton, &QToolButton::clicked, this, [this] { PlayCurrent(); });
    connect(PauseButton, &QToolButton::clicked, this, [this] { PauseSentence(); });
    connect(StopButton, &QToolButton::clicked, this, [this] { StopSentence(); });

    auto* fields = new QGridLayout;
    PathLabel = PlainLabel(this);
    PathLabel->setWordWrap(true);
    AnswerEdit = new QPlainTextEdit(this);
    QFont answerFont = AnswerEdit->font();
    answerFont.setPointSize(12);
    AnswerEdit->setFont(answerFont);
    // Room for three lines of a long answer, like the other controls sized
    // for the window's 500 x 270.
    AnswerEdit->setFixedHeight(AnswerEdit->fontMetrics().lineSpacing() * 3 +
                               2 * AnswerEdit->frameWidth() + 8);
    AnswerEdit->setTabChangesFocus(true);
    // Key presses pass through eventFilter first, so Enter and the Ctrl shortcuts can be handled
    // before the edit inserts anything.
    AnswerEdit->installEventFilter(this);
    fields->addWidget(PlainLabel(this, QStringLiteral("听写项目")), 0, 0, Qt::AlignTop);
    fields->addWidget(PathLabel, 0, 1);
    QLabel* answerLabel = PlainLabel(this, QStringLiteral("听写"));
    answerLabel->setBuddy(AnswerEdit);
    fields->addWidget(answerLabel, 1, 0, Qt::AlignTop);
    fields->addWidget(AnswerEdit, 1, 1);
    fields->setColumnStretch(1, 1);

    ErrorLabel = PlainLabel(this);
    ErrorLabel->setWordWrap(true);
    QPalette warning = ErrorLabel->palette();
    warning.setColor(QPalette::WindowText,
                     ReadableColour::On(QColor(0xc0, 0, 0), warning.color(QPalette::Window)));
    ErrorLabel->setPalette(warning);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(moves);
    layout->addLayout(fields);
    layout->addWidget(ErrorLabel);
    layout->addStretch(1);
    AnswerEdit->setFocus();
}

// showEvent also runs when the window is shown again, so played_ ensures the first sentence is
// played automatically only once.
void ListenWriteForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (played_)
        return;
    played_ = true;
    AnswerEdit->setFocus();
    PlayCurrent();
}

void ListenWriteForm::PlayCurrent() {
    session_.PlayCurrent();
    UpdateButtons();
}

void ListenWriteForm::PlayDone() {
    session_.PlayDone();
    UpdateButtons();
}

void ListenWriteForm::PauseSentence() {
    session_.Pause();
    UpdateButtons();
}

void ListenWriteForm::StopSentence() {
    session_.Stop();
    UpdateButtons();
}

// The current text goes to the session so it can keep the answer. An empty optional means there
// was no move, and ShowSentence then leaves the path and the text as they are.
void ListenWriteForm::NextSentence() {
    ShowSentence(session_.NextSentence(Answer()));
}

void ListenWriteForm::PrevSentence() {
    ShowSentence(session_.PrevSentence(Answer()));
}

void ListenWriteForm::ShowSentence(const std::optional<std::string>& answer) {
    if (answer) {
        PathLabel->setText(QtText::ToQString(session_.CurrentPath()));
        AnswerEdit->setPlainText(QtText::ToQString(*answer));
        AnswerEdit->moveCursor(QTextCursor::End);
    }
    // After a click on a move button the typing goes on where it belongs.
    AnswerEdit->setFocus();
    UpdateButtons();
}

// Only this project's Exception is caught. In that case the buttons are refreshed from the
// session, the message is shown and the window stays open with the answers; anything else
// propagates.
void ListenWriteForm::SaveDictation() {
    try {
        session_.Save(dbms_, DateTime::Now(), Answer());
    } catch (const Exception& failure) {
        UpdateButtons();
        ShowError(failure.Message());
        return;
    }
    accept();
}

// Calls QDialog::reject directly instead of the overridden reject, which would call
// CancelDictation again.
void ListenWriteForm::CancelDictation() {
    if (session_.HasTyped(Answer()) && !Confirm(Local("听写的答案还没有保存，确定放弃吗？")))
        return;
    session_.Cancel();
    QDialog::reject();
}

// Escape cancels like the cancel button; the close box leaves a playing
// sentence alone.
void ListenWriteForm::reject() {
    // Set only while closeEvent runs. A close through the box takes the base reject without
    // calling session_.Cancel, while Escape arrives here with the flag clear and goes through
    // CancelDictation.
    if (closingByBox_)
        QDialog::reject();
    else
        CancelDictation();
}

// QDialog::closeEvent calls reject, so the flag has to be set before that call and cleared
// afterwards to keep later Escape presses on the cancel path.
void ListenWriteForm::closeEvent(QCloseEvent* event) {
    closingByBox_ = true;
    QDialog::closeEvent(event);
    closingByBox_ = false;
}

// Returning true swallows the key press, so the edit never sees the keys that were handled.
bool ListenWriteForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AnswerEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (HandleAnswerKey(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Enter never reaches the edit: an answer is one line of text, even on the
// last sentence where there is nowhere to move.
bool ListenWriteForm::HandleAnswerKey(int key, Qt::KeyboardModifiers modifiers) {
    // Enter is swallowed in every case: without Ctrl it moves on only when NextEnabled is set, and
    // Ctrl+Enter does nothing. A Ctrl shortcut whose action is disabled returns false, so the edit
    // still receives that key.
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!ctrl && session_.NextEnabled)
            NextSentence();
        return true;
    }
    if (!ctrl)
        return false;
    if (key == Qt::Key_N && session_.NextEnabled) {
        NextSentence();
        return true;
    }
    if (key == Qt::Key_P && session_.PrevEnabled) {
        PrevSentence();
        return true;
    }
    if (key == Qt::Key_R && session_.ReplayEnabled) {
        PlayCurrent();
        return true;
    }
    return false;
}

std::string ListenWriteForm::Answer() const {
    return QtText::FromQString(AnswerEdit->toPlainText());
}

// Overwrites ErrorLabel with the session's play error each time, so an empty play error clears
// whatever the label showed before.
void ListenWriteForm::UpdateButtons() {
    PrevButton->setEnabled(session_.PrevEnabled);
    NextButton->setEnabled(session_.NextEnabled);
    ReplayButton->setEnabled(session_.ReplayEnabled);
    PauseButton->setEnabled(session_.PauseEnabled);
    StopButton->setEnabled(session_.StopEnabled);
    ErrorLabel->setText(QtText::ToQString(session_.PlayError));
}

} // namespace vorel
