/*
 * The main window: it builds the menus, tool panel, catalog and lesson panels and status bar,
 * opens the program database and then hands one shared MainWindowParts to the helpers for
 * practice, review, view options and the last lesson. Playback state flows from playback_ through
 * its changed callback into UpdatePlaybackButtons, which also drives the media keys once practice_
 * exists. Start-up work is posted to the event loop by PostStartUp, and the destructor keeps the
 * last lesson, loop count and practice settings before the lesson is forgotten.
 */
#include "shell/qt/LearnForm.h"

#include "accounts/qt/AccountCommands.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "audio/qt/PracticeControls.h"
#include "dictation/qt/DictationCommands.h"
#include "forum/qt/ForumCommands.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/ActionItems.h"
#include "foundation/qt/ImageList.h"
#include "foundation/qt/QtText.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/qt/TranscriptCommands.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "lesson/qt/InfoTreeModel.h"
#include "lesson/qt/LessonMakingCommands.h"
#include "net/EHttpClientException.h"
#include "net/NetClass.h"
#include "objectdb/ProgramDatabase.h"
#include "review/qt/ReviewCommands.h"
#include "shell/qt/AboutForm.h"
#include "shell/qt/LastLessonKeeper.h"
#include "shell/qt/LessonViewOptions.h"
#include "shell/qt/MainWindowAccess.h"
#include "shell/qt/MainWindowParts.h"
#include "shell/qt/PracticeWiring.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/ReviewWiring.h"
#include "shell/qt/ThanksForm.h"
#include "shell/qt/VorelApplication.h"
#include "speaking/qt/SpeakingCommands.h"
#include "update/ClientUpdate.h"
#include "update/StartUpSequence.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <limits>

namespace vorel {

namespace {

// The play button's tooltip switches between these two hints, depending on whether playback
// reports a resume.
const QString kPlayHint = QStringLiteral("播放当前选择的段落");
const QString kResumeHint = QStringLiteral("继续播放");

} // namespace

// Program and data share one directory, and the program counts as updating itself.
LearnForm::LearnForm(ProgramObjects& objects, const std::string& programDirectory, QWidget* parent)
    : LearnForm(objects, ProgramPlace{programDirectory, programDirectory, true}, parent) {}

LearnForm::LearnForm(ProgramObjects& objects, const ProgramPlace& place, QWidget* parent)
    : QMainWindow(parent), objects_(objects), programDirectory_(place.programDirectory),
      selfUpdating_(place.selfUpdating), playback_(objects.AudioIn(), objects.AudioOut()) {
    setWindowTitle(VorelApplication::Title());
    setWindowState(Qt::WindowMaximized);
    // The order matters: BuildEditMenu uses making_ and lessonView_ from BuildPanels, OpenDatabase
    // sets databaseWritable_ that WireCommands reads, and WireCommands uses viewMenu_ from
    // BuildEditMenu.
    BuildMenu();
    BuildToolPanel();
    BuildPanels(place.dataDirectory);
    BuildEditMenu();
    // The chooser returns the folder as the bytes the file system uses.
    Lesson().SetLocalFolderChooser(
        [this] { return QFile::encodeName(ChooseLocalLessonFolder()).toStdString(); });
    BuildStatusBar();
    OpenDatabase(place.dataDirectory);
    WireCommands();
    // The update item appears only when the program updates itself; CheckVersion refuses otherwise
    // as well.
    checkVersionItem_->setVisible(selfUpdating_);
    // The loop count is passed as a function, so speaking reads the current value each time it
    // asks.
    speaking_ = std::make_unique<SpeakingCommands>(SpeakingParts{this,
                                                                 toolPanel_,
                                                                 assistMenu_,
                                                                 saveLocalItem_,
                                                                 lessonView_,
                                                                 &Lesson(),
                                                                 &objects_.AudioIn(),
                                                                 &objects_.AudioOut(),
                                                                 &playback_,
                                                                 &actions_,
                                                                 [this] { return LoopCount(); },
                                                                 place.dataDirectory,
                                                                 {}});
    // Installed last: a construction that fails leaves no handler behind.
    objects_.AudioOut().OnDone = [this](AudioOutputClass&) {
        speaking_->OutputDone();
        playback_.Done();
    };
    objects_.AudioOut().OnPass = [this](AudioOutputClass&, int32_t pass) { ShowHeardPass(pass); };
}

// The audio handlers are cleared first, so no late callback reaches a window being destroyed; the
// last lesson is kept before ForgetLesson empties it.
LearnForm::~LearnForm() {
    objects_.AudioOut().OnDone = nullptr;
    objects_.AudioOut().OnPass = nullptr;
    // The lesson outlives the window that asks for its folder.
    objects_.Lesson().SetLocalFolderChooser({});
    lastLesson_->RememberAtClose();
    // The lesson goes with its window.
    lessonView_->disconnect(this);
    objects_.Lesson().ForgetLesson();
    SaveLoopCount();
    practice_->SaveSettings();
    // Its row leaves the action table, which goes before the children do.
    delete review_;
}

// The lesson belongs to ProgramObjects, not to this window.
LessonDocument& LearnForm::Lesson() const {
    return objects_.Lesson();
}

void LearnForm::BuildMenu() {
    assistMenu_ = menuBar()->addMenu(QStringLiteral("(&F)辅助功能"));
    openLocalItem_ = assistMenu_->addAction(ImageList::Icon(ImageList::Kit::Open),
                                            QStringLiteral("打开本地课程..."), this,
                                            [this] { OpenLocalLesson(); });
    openLocalItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    saveLocalItem_ = assistMenu_->addAction(QStringLiteral("另存为本地课程..."), this,
                                            [this] { SaveAsLocalLesson(); });
    assistMenu_->addSeparator();
    checkVersionItem_ =
        assistMenu_->addAction(QStringLiteral("检查新版本"), this, [this] { MenuCheckVersion(); });
    // accounts_ is created later, in WireCommands; the handler only runs on a click, after
    // construction. Before a login it recovers the password, after one it sets the questions.
    passwordItem_ = assistMenu_->addAction(QStringLiteral("口令恢复"), this, [this] {
        const bool recovering = !loggedIn_;
        if (accounts_->PasswordQuestions(recovering))
            ShowNotice(recovering ? QStringLiteral("密码已重设，请用新密码登录")
                                  : QStringLiteral("口令恢复问题已设置"));
    });
    logoutItem_ = assistMenu_->addAction(QStringLiteral("注销"), this, [this] { LogOut(); });
    recordsItem_ =
        assistMenu_->addAction(QStringLiteral("查看听写记录"), this, [this] { ShowRecords(); });
    bulletinsItem_ =
        assistMenu_->addAction(QStringLiteral("公告信息"), this, [this] { ShowBulletins(); });
    forumItem_ = assistMenu_->addAction(QStringLiteral("用户论坛"), this, [this] { ShowForum(); });
    aboutSeparator_ = assistMenu_->addSeparator();
    thanksItem_ = assistMenu_->addAction(QStringLiteral("致谢..."), this, [this] { ShowThanks(); });
    aboutItem_ = assistMenu_->addAction(ImageList::Icon(ImageList::Kit::Info),
                                        QStringLiteral("关于..."), this, [this] { ShowAbout(); });
}

void LearnForm::BuildEditMenu() {
    editMenu_ = menuBar()->addMenu(QStringLiteral("(&E)编辑"));
    // The keys belong to the lesson view; the menu only names them.
    undoItem_ = ActionItems::Make(actions_, "undo", ActionItems::Key::Shown, this);
    redoItem_ = ActionItems::Make(actions_, "redo", ActionItems::Key::Shown, this);
    editMenu_->addActions({undoItem_, redoItem_});
    (new TranscriptCommands(*lessonView_, this))->AddTo(editMenu_); // also in the view's pop-up
    // Undo and redo are refreshed each time the menu opens, and once now so their first state is
    // right.
    connect(editMenu_, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    UpdateEditMenu();
    making_->AddToEditMenu(editMenu_);
    viewMenu_ = menuBar()->addMenu(QStringLiteral("(&V)查看"));
    making_->AddToViewMenu(viewMenu_);
    making_->SetNotice([this](const QString& text) { ShowNotice(text); });
    // The tempo is read at each call, so a changed practice setting is seen.
    making_->SetTempo([this] { return objects_.AudioIn().Practice().TempoForPass(0); });
}

void LearnForm::UpdateEditMenu() {
    undoItem_->setEnabled(Lesson().CanUndo());
    redoItem_->setEnabled(Lesson().CanRedo());
}

void LearnForm::BuildToolPanel() {
    toolPanel_ = addToolBar(QStringLiteral("工具"));
    toolPanel_->setMovable(false);
    toolPanel_->setFloatable(false);
    toolPanel_->setIconSize(QSize(16, 16));
    // Hiding the toggle action leaves no menu entry that could hide the panel.
    toolPanel_->toggleViewAction()->setVisible(false);
    // Each button's tooltip is its hint; its widget is fixed at 25 x 25 when it is a QToolButton
    // and left as it is otherwise.
    const auto button = [this](const QIcon& icon, const QString& hint, auto handler) {
        QAction* action = toolPanel_->addAction(icon, hint, this, handler);
        action->setToolTip(hint);
        if (auto* widget = qobject_cast<QToolButton*>(toolPanel_->widgetForAction(action)))
            widget->setFixedSize(25, 25);
        return action;
    };
    loginButton_ = button(ImageList::Icon(ImageList::Own::Relogin), QStringLiteral("重新登录"),
                          [this] { Login(); });
    passwordButton_ = button(ImageList::Icon(ImageList::Kit::Password),
                             QStringLiteral("更改用户密码"), [this] { ChangePassword(); });
    playButton_ =
        button(ImageList::Icon(ImageList::Own::Play), kPlayHint, [this] { playback_.Play(); });
    pauseButton_ = button(ImageList::Icon(ImageList::Own::Pause), QStringLiteral("暂停播放"),
                          [this] { playback_.Pause(); });
    stopButton_ = button(ImageList::Icon(ImageList::Own::Stop), QStringLiteral("停止播放"),
                         [this] { playback_.Stop(); });
    saveButton_ = button(ImageList::Icon(ImageList::Kit::Save), QStringLiteral("保存"),
                         [this] { SaveAll(); });
    saveButton_->setShortcut(QKeySequence::Save);
    // Hidden until a local lesson is opened or a view asks for it through Request.
    saveButton_->setVisible(false);

    toolPanel_->addSeparator();
    auto* loopLabel = new QLabel(QStringLiteral("循环次数"), toolPanel_);
    loopLabel->setContentsMargins(8, 0, 6, 0);
    loopCountEdit_ = new QSpinBox(toolPanel_);
    // The range starts at 0, which the tooltip explains as repeating forever.
    loopCountEdit_->setRange(0, std::numeric_limits<int32_t>::max());
    loopCountEdit_->setMinimumWidth(60);
    loopCountEdit_->setToolTip(QStringLiteral("每个段落播放的次数，0 表示一直重复"));
    loopLabel->setBuddy(loopCountEdit_);
    toolPanel_->addWidget(loopLabel);
    toolPanel_->addWidget(loopCountEdit_);
    // Each value goes through SetLoopCount, which writes the edit back under a signal blocker, so
    // this does not loop.
    connect(loopCountEdit_, &QSpinBox::valueChanged, this,
            [this](int value) { SetLoopCount(value); });
    // Runs before the status bar and practice_ exist; UpdatePlaybackButtons checks for both.
    UpdatePlaybackButtons();
}

void LearnForm::BuildPanels(const std::string& dataDirectory) {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setHandleWidth(3);
    splitter_->setChildrenCollapsible(false);
    catalogPanel_ = new QWidget(splitter_);
    auto* catalogLayout = new QVBoxLayout(catalogPanel_);
    catalogLayout->setContentsMargins(0, 0, 0, 0);
    catalogPanel_->setMinimumWidth(120);

    // The view shares the lesson, playback_, both audio objects and the action table with the rest
    // of the window.
    lessonView_ = new InfoTreeCtrl(objects_.Lesson(), playback_, objects_.AudioIn(),
                                   objects_.AudioOut(), actions_, splitter_);
    // Playback asks the view for the focused paragraph and for the next or previous one through
    // these callbacks, at the time it needs them.
    playback_.SetFocus({[this] { return lessonView_->FocusedParagraph(); },
                        [this](bool forward) { return lessonView_->StepParagraph(forward); }});
    playback_.SetChanged([this] { UpdatePlaybackButtons(); });
    lessonView_->SetPlaybackIcons(ImageList::Icon(ImageList::Own::Play),
                                  ImageList::Icon(ImageList::Own::Pause),
                                  ImageList::Icon(ImageList::Own::Stop));
    connect(lessonView_, &InfoTreeCtrl::LessonChanged, this, [this] { UpdateTitle(); });
    // The catalog view is given a callback that stops playback.
    catalogView_ = new DirTreeCtrl(
        objects_.Lesson(), objects_.NetClient(), [this] { playback_.Stop(); }, actions_,
        catalogPanel_);
    // Requests from the catalog go through Request, which is queued.
    connect(catalogView_, &DirTreeCtrl::Requested, this, [this](ViewRequest r) { Request(r); });
    catalogLayout->addWidget(catalogView_);
    catalogView_->SetForumOpener([this] { ShowForum(); });
    // The settings file path is built as bytes from the data directory and decoded as a local file
    // name.
    making_ = new LessonMakingCommands(
        objects_.Lesson(), *lessonView_, playback_, objects_.AudioIn(), objects_.AudioOut(),
        QFile::decodeName(QByteArray::fromStdString(dataDirectory + "/VorelX.ini")), this);
    auto* lessonPanel = new QSplitter(Qt::Vertical, splitter_);
    lessonPanel->addWidget(lessonView_);
    lessonPanel->addWidget(making_->Strip());
    // Extra height in the lesson panel goes to the lesson view.
    lessonPanel->setStretchFactor(0, 1);
    splitter_->addWidget(catalogPanel_);
    splitter_->addWidget(lessonPanel);
    // A third for the catalog at any window size, so that its descriptions
    // are not cut in a maximised window.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    // 300 and 600 start at the same 1 : 2 ratio as the stretch factors.
    splitter_->setSizes({300, 600});
    setCentralWidget(splitter_);
}

void LearnForm::WireCommands() {
    accounts_ = std::make_unique<AccountCommands>(this, objects_.NetClient(), objects_.DBManager());
    LoginSteps steps;
    steps.CatalogModified = [this] { return CatalogModified(); };
    steps.SaveCatalog = [this] { SaveCatalog(); };
    steps.ShowUser = [this](const std::string& name) { ShowUser(name); };
    // A new session's catalog is cleared and downloaded again.
    steps.ReplaceCatalog = [this] {
        catalogView_->ClearCatalog();
        catalogView_->DownloadCatalog();
    };
    accounts_->SetWindowSteps(std::move(steps));
    // The dictation runs only on a focused paragraph; without one the action does nothing.
    actions_.Add(
        {.id = "dictation", .group = ActionGroup::Review, .caption = "听写", .run = [this] {
             if (LinkNode* node = lessonView_->FocusedParagraph())
                 StartDictation(node);
         }});
    actions_.Add({.id = "dictation-records",
                  .group = ActionGroup::Review,
                  .caption = "查看听写记录",
                  .run = [this] { ShowRecords(); }});

    const MainWindowParts parts = Parts();
    // Without a writable database the helpers get a null database; LastLessonKeeper, for one, then
    // reads and keeps nothing.
    practice_ = new PracticeWiring(parts, objects_.AudioIn(),
                                   databaseWritable_ ? &objects_.DBManager() : nullptr);
    ObjectDBMSClass* dbms = databaseWritable_ ? &objects_.DBManager() : nullptr;
    review_ = MakeReviewCommands(parts, objects_.NetClient(), dbms);
    viewOptions_ = new LessonViewOptions(parts, *viewMenu_, dbms);
    lastLesson_ = new LastLessonKeeper(parts, dbms);
    MainWindowAccess::Apply(parts, practice_->Controls());
    // Now that practice_ exists, the buttons are updated again so the media keys get their first
    // state.
    UpdatePlaybackButtons();
    UpdateAccountItems();
}

// The callbacks capture this, so the parts must not be used after the window is gone.
MainWindowParts LearnForm::Parts() {
    MainWindowParts parts;
    parts.window = this;
    parts.lesson = &Lesson();
    parts.lessonView = lessonView_;
    parts.catalogView = catalogView_;
    parts.playback = &playback_;
    parts.actions = &actions_;
    parts.toolPanel = toolPanel_;
    parts.loopCountEdit = loopCountEdit_;
    parts.assistMenu = assistMenu_;
    parts.recordsItem = recordsItem_;
    parts.notice = [this](const QString& text) { ShowNotice(text); };
    parts.openLocalLesson = [this](const std::string& path) { OpenLocalLesson(path); };
    parts.hasLoggedIn = [this] { return loggedIn_; };
    parts.request = [this](ViewRequest request) { Request(request); };
    return parts;
}

// Called by the login steps after a successful login.
void LearnForm::ShowUser(const std::string& name) {
    SetUserName(name);
    loggedIn_ = true;
    UpdateAccountItems();
}

void LearnForm::LogOut() {
    // accounts_ may decline the logout; then nothing changes here.
    if (!accounts_->LogOut())
        return;
    // As a new login would: nothing of the old session's catalog stays.
    catalogView_->ClearCatalog();
    SetUserName({});
    loggedIn_ = false;
    UpdateAccountItems();
    ShowNotice(QStringLiteral("已注销"));
}

// Called after each login and logout, so the items follow loggedIn_.
void LearnForm::UpdateAccountItems() {
    // Recovery before a login, setting the questions after it.
    passwordItem_->setText(loggedIn_ ? QStringLiteral("重设口令恢复") : QStringLiteral("口令恢复"));
    recordsItem_->setEnabled(loggedIn_);
    logoutItem_->setEnabled(loggedIn_);
    // A change needs the old password's session.
    passwordButton_->setEnabled(loggedIn_);
}

void LearnForm::SetUserName(const std::string& name) {
    userName_->setText(QtText::ToQString(name));
}

// Called with the data directory. The count is applied once before the database is read, so the
// edit shows playback's count even when nothing is stored or the database is unavailable.
void LearnForm::OpenDatabase(const std::string& programDirectory) {
    // Without a stored count the edit shows the count playback uses.
    SetLoopCount(LoopCount());
    database_ = std::make_unique<ProgramDatabase>(objects_.DBManager());
    const auto status = database_->Open(programDirectory);
    // A damaged file that could not be moved aside is left alone for the run.
    databaseWritable_ = status != ProgramDatabase::OpenStatus::Unavailable;
    if (!databaseWritable_)
        return;
    // A stored count replaces the one from playback; without one the earlier value stays.
    if (const auto stored = database_->ReadLoopCount())
        SetLoopCount(*stored);
}

int32_t LearnForm::LoopCount() const {
    return objects_.AudioIn().LoopCount();
}

void LearnForm::SetLoopCount(int32_t loopCount) {
    // The practice settings are copied, changed and set back whole; SetPractice may normalise the
    // count, so the edit is compared with LoopCount() afterwards, not with loopCount.
    PracticeSettings practice = objects_.AudioIn().Practice();
    practice.LoopCount = loopCount;
    // A stored count below 0 can only come from a damaged row: normalised.
    objects_.AudioIn().SetPractice(practice);
    // The null check covers a call before the tool panel is built; the blocker keeps setValue from
    // calling SetLoopCount again.
    if (loopCountEdit_ && loopCountEdit_->value() != LoopCount()) {
        const QSignalBlocker blocker(loopCountEdit_);
        loopCountEdit_->setValue(LoopCount());
    }
}

// noexcept because the destructor calls it; failures are shown instead of raised.
void LearnForm::SaveLoopCount() noexcept {
    if (!databaseWritable_)
        return;
    try {
        database_->WriteLoopCount(LoopCount());
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

// Queued, StartUp runs from the event loop once the caller has returned, not inside it.
void LearnForm::PostStartUp() {
    QMetaObject::invokeMethod(
        this, [this] { StartUp(); }, Qt::QueuedConnection);
}

// Queued as well; ShowSave shows the save button and every other request hides it.
void LearnForm::Request(ViewRequest request) {
    QMetaObject::invokeMethod(
        this, [this, request] { saveButton_->setVisible(request == ViewRequest::ShowSave); },
        Qt::QueuedConnection);
}

// Accounts, update and the server's windows -----------------------------------

namespace {

// Once at the start: the server cannot be reached, local lessons still work.
void TellServerUnreachable(const EHttpClientException& failure) {
    // The technical text is for whoever looks into it, not for the learner.
    std::cerr << failure.Message() << '\n';
    ShowInfo(failure.Summary() +
             Local("。\n本地课程仍可照常使用；服务器恢复后，可点击“重新登录”登录。"));
}

} // namespace

void LearnForm::StartUp() {
    // The first step decides whether an update ends the program: when self-updating it is
    // CheckVersion's answer, otherwise the server is only reached and false returned.
    StartUpSequence{[this] {
                        // Installed: no update, but a missing server is told
                        // before the login dialog, not by it.
                        if (selfUpdating_)
                            return CheckVersion(false);
                        ClientUpdate::ReachServer(objects_.NetClient());
                        return false;
                    },
                    [this] { Login(); },
                    [this] { return LoggedIn(); },
                    [this] { ShowBulletins(); },
                    [this] { EndForUpdate(); },
                    TellServerUnreachable}
        .Run();
    // EndForUpdate sets closingForUpdate_ when the sequence ends the program for an update, and
    // then no lesson is reopened.
    if (!closingForUpdate_)
        lastLesson_->Reopen();
}

void LearnForm::Login() {
    // A cancelled or failed login returns here and leaves a waiting catalog lesson waiting.
    if (!accounts_->Login())
        return;
    if (accounts_->LoggedInByRecovery())
        ShowNotice(QStringLiteral("密码已重设，已用新密码登录"));
    lastLesson_->ReopenAfterLogin();
}

void LearnForm::ChangePassword() {
    // A cancelled change shows nothing.
    if (accounts_->ChangePassword())
        ShowNotice(QStringLiteral("密码已修改"));
}

// Asks the network client, unlike loggedIn_, which ShowUser and LogOut set.
bool LearnForm::LoggedIn() const {
    return objects_.NetClient().IsLoggedIn();
}

bool LearnForm::CheckVersion(bool reporting) {
    if (!selfUpdating_)
        return false; // the package manager updates an installed program
    ClientUpdate update(objects_.NetClient(), programDirectory_);
    // The check can ask, through MayClose, whether the window may close.
    return update.CheckForUpdate(reporting, [this] { return MayClose(); });
}

void LearnForm::MenuCheckVersion() {
    if (CheckVersion(true))
        EndForUpdate();
}

void LearnForm::EndForUpdate() {
    // The close questions were answered before the download.
    closingForUpdate_ = true;
    // exit(0) makes the running event loop return 0.
    QCoreApplication::exit(0);
}

void LearnForm::ShowBulletins() {
    vorel::ShowBulletins(this, objects_.NetClient());
}

void LearnForm::ShowForum() {
    vorel::ShowForum(this, objects_.NetClient());
}

void LearnForm::ShowRecords() {
    ShowDictationRecords(this, objects_.DBManager());
}

// Answered sentences go to review_ once the dictation saves them.
void LearnForm::StartDictation(LinkNode* node) {
    vorel::StartDictation(this, objects_.Lesson(), node, objects_.AudioIn(), objects_.AudioOut(),
                          objects_.DBManager(), [this](std::span<const AnsweredSentence> answered) {
                              review_->DictationSaved(answered);
                          });
    // The dictation's own playback stopped ours without an OnDone.
    playback_.Resync();
}

// Playback ---------------------------------------------------------------

void LearnForm::UpdatePlaybackButtons() {
    const PlaybackButtons& buttons = playback_.Buttons();
    // playInfo_ and practice_ stay null until the status bar and WireCommands build them.
    if (playInfo_)
        UpdatePlayInfo();
    playButton_->setEnabled(buttons.PlayEnabled());
    playButton_->setToolTip(buttons.ResumeHint() ? kResumeHint : kPlayHint);
    pauseButton_->setEnabled(buttons.PauseEnabled());
    stopButton_->setEnabled(buttons.StopEnabled());
    if (!practice_)
        return;
    MprisPlayer& keys = practice_->MediaKeys();
    keys.SetCanPlay(buttons.PlayEnabled() || buttons.PauseEnabled());
    keys.SetStatus(PracticeWiring::MediaStatus(buttons.Current()));
}

// Local lessons and the small dialogs ------------------------------------------

void LearnForm::OpenLocalLesson() {
    // The filter offers lessons by either file; encodeName turns the chosen name into the bytes
    // the file system uses.
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开本地课程"), QString(),
        QStringLiteral("课程文件 (*.mp3 *.MP3 *.info);;MP3 音频 (*.mp3 *.MP3);;复读信息 (*.info)"));
    if (!path.isEmpty())
        OpenLocalLesson(QFile::encodeName(path).toStdString());
}

// Also reached from the last-lesson keeper through parts.openLocalLesson, with an *.info or a
// recording path.
void LearnForm::OpenLocalLesson(const std::string& path) {
    // Declining the replacement leaves the open lesson and its playback as they are.
    if (!Lesson().ConfirmReplaceLesson())
        return;
    playback_.Stop();
    Lesson().OpenLocalLesson(path);
    making_->LocalLessonOpened(path);
    // A local lesson is saved to its own file.
    saveButton_->setVisible(true);
    lessonView_->setFocus();
}

// An empty lesson name leaves the bare program title.
void LearnForm::UpdateTitle() {
    const QString name = QtText::ToQString(Lesson().LessonName());
    setWindowTitle(name.isEmpty() ? VorelApplication::Title()
                                  : VorelApplication::Title() + QStringLiteral(" - ") + name);
}

void LearnForm::ShowAbout() {
    // exec shows the dialog modally; it is destroyed when the call returns.
    AboutForm form(this);
    form.exec();
}

void LearnForm::ShowThanks() {
    ThanksForm form(this);
    form.exec();
}

} // namespace vorel
