#pragma once

#include "foundation/ActionTable.h"
#include "lesson/PlaybackController.h"
#include "lesson/ViewRequest.h"

#include "shell/ProgramPlace.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QSpinBox;
class QSplitter;
class QTimer;
class QToolBar;

namespace vorel {

class AccountCommands;
class DirTreeCtrl;
class InfoTreeCtrl;
class LastLessonKeeper;
struct MainWindowParts;
class LessonMakingCommands;
class LessonDocument;
class LessonViewOptions;
struct LinkNode;
class PracticeWiring;
class SpeakingCommands;
class ProgramDatabase;
class ProgramObjects;
class ReviewCommands;

// The program's main window: catalog panel on the left, lesson view on the
// right, the menu, the tool panel with the playback buttons and the loop
// count, and the status bar. The views drive playback themselves; the
// catalog's requests for the save button run on the next turn of the loop.
class LearnForm : public QMainWindow {
    Q_OBJECT
public:
    // Opens the database file in programDirectory and reads the stored loop
    // count; a database that cannot be opened raises.
    LearnForm(ProgramObjects& objects, const std::string& programDirectory,
              QWidget* parent = nullptr);
    // The same with the database in place.dataDirectory; an installed
    // program (not self-updating) neither checks for nor offers updates.
    LearnForm(ProgramObjects& objects, const ProgramPlace& place, QWidget* parent = nullptr);
    // Writes the loop count back: the configuration table keeps one row.
    ~LearnForm() override;

    // The input's loop count; the edit shows it.
    int32_t LoopCount() const;
    void SetLoopCount(int32_t loopCount);
    // The start-up sequence, once the message loop turns.
    void PostStartUp();
    // A view's request, acted on after the current handler has returned.
    void Request(ViewRequest request);

    InfoTreeCtrl& LessonView() const { return *lessonView_; }
    // Waveform, automatic sentences, subtitles beside an MP3.
    LessonMakingCommands& Making() const { return *making_; }
    // The loaded lesson the lesson view shows.
    LessonDocument& Lesson() const;
    DirTreeCtrl& CatalogView() const { return *catalogView_; }
    AccountCommands& Accounts() const { return *accounts_; }
    PracticeWiring& Practice() const { return *practice_; }
    // Every command of the window and its views, one row each.
    ActionTable& Actions() { return actions_; }
    ReviewCommands& Review() const { return *review_; }
    SpeakingCommands& Speaking() const { return *speaking_; }
    LessonViewOptions& ViewOptions() const { return *viewOptions_; }
    LastLessonKeeper& LastLesson() const { return *lastLesson_; }
    // The catalog view goes into this panel's layout.
    QWidget* CatalogPanel() const { return catalogPanel_; }
    QSplitter* Splitter() const { return splitter_; }

    // The menu "(&F)辅助功能". The items of the account, records, bulletin
    // and forum windows go before AccountItemsEnd(), in this order:
    // "检查新版本", "口令恢复", "注销", "查看听写记录", "公告信息", "用户论坛".
    QMenu* AssistMenu() const { return assistMenu_; }
    QAction* AccountItemsEnd() const { return aboutSeparator_; }
    QAction* OpenLocalItem() const { return openLocalItem_; }
    QAction* SaveLocalItem() const { return saveLocalItem_; }
    QAction* CheckVersionItem() const { return checkVersionItem_; }
    QAction* PasswordItem() const { return passwordItem_; }
    QAction* LogoutItem() const { return logoutItem_; }
    QAction* RecordsItem() const { return recordsItem_; }
    QAction* BulletinsItem() const { return bulletinsItem_; }
    QAction* ForumItem() const { return forumItem_; }
    QAction* ThanksItem() const { return thanksItem_; }
    QAction* AboutItem() const { return aboutItem_; }
    QAction* UndoItem() const { return undoItem_; }
    QAction* RedoItem() const { return redoItem_; }
    // Enables undo and redo as the lesson allows (also before the menu shows).
    void UpdateEditMenu();

    // Tool buttons 0 to 5.
    QAction* LoginButton() const { return loginButton_; }
    QAction* PasswordButton() const { return passwordButton_; }
    QAction* PlayButton() const { return playButton_; }
    QAction* PauseButton() const { return pauseButton_; }
    QAction* StopButton() const { return stopButton_; }
    QAction* SaveButton() const { return saveButton_; }
    QToolBar* ToolPanel() const { return toolPanel_; }
    QSpinBox* LoopCountEdit() const { return loopCountEdit_; }

    // Status panel 2: the logged-in user's name (local text).
    void SetUserName(const std::string& name);
    // A login succeeded: the name, "重设口令恢复" and the records item.
    void ShowUser(const std::string& name);
    bool HasLoggedIn() const { return loggedIn_; }
    // Menu item "注销": forgets the session and empties the catalog view.
    void LogOut();
    QLabel* UserNameLabel() const { return userName_; }
    // A success the learner would otherwise not see, in the status bar for
    // a while (the panels stay).
    void ShowNotice(const QString& text);
    QLabel* NoticeLabel() const { return notice_; }
    // While a sentence plays or pauses: its time and how often it plays.
    QLabel* PlayInfoLabel() const { return playInfo_; }
    void UpdatePlayInfo();
    // The output went on to pass (0 for the first) of the playing sentence.
    void ShowHeardPass(int32_t pass);

    // Playback of the lesson view's focused paragraph, for the tool
    // buttons, the lesson view and the media keys.
    PlaybackController& Playback() { return playback_; }
    const PlaybackButtons& Buttons() const { return playback_.Buttons(); }

    // Uploads or writes what was changed, in order: catalog, repeat
    // information, audio. A failure ends it with the later flags still set.
    // A lesson the learner may not save goes to a local lesson instead;
    // false when no folder was chosen for it.
    bool SaveAll();
    // Whether anything would be lost by closing now.
    bool HasUnsavedChanges() const;
    bool LessonModified() const;
    // "另存为本地课程...": the lesson's recording and paragraphs into a folder
    // the learner chooses, opened as a local lesson from then on.
    void SaveAsLocalLesson();
    // The close questions: false when the user keeps the window open.
    bool MayClose();

    // Asks for an MP3 or a *.info and opens it as a local lesson.
    void OpenLocalLesson();
    // Opens path as a local lesson after asking about unsaved changes.
    void OpenLocalLesson(const std::string& path);

    void ShowAbout();
    void ShowThanks();
    void ShowRecords();
    // The lesson view's "听写" from node.
    void StartDictation(LinkNode* node);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Runs once, posted at the start: version check, login, announcements.
    virtual void StartUp();
    // Tool button 0 and the start-up's login.
    virtual void Login();
    // Tool button 1: the password change dialog.
    virtual void ChangePassword();
    // The catalog's part of SaveAll and of the close handler.
    virtual bool CatalogModified() const;
    // The folder for "另存为本地课程" (empty: cancelled).
    virtual QString ChooseLocalLessonFolder();
    virtual void SaveCatalog();
    // The version check; true when the Starter runs and the loop must end.
    virtual bool CheckVersion(bool reporting);
    virtual bool LoggedIn() const;
    virtual void ShowBulletins();
    virtual void ShowForum();
    // Ends the message loop for an update, without the close questions.
    virtual void EndForUpdate();

    ProgramObjects& objects_;

private:
    void BuildMenu();
    void BuildEditMenu();
    void AfterLessonSaved();
    void BuildToolPanel();
    void BuildPanels(const std::string& dataDirectory);
    void BuildStatusBar();
    void WireCommands();
    // What the parts wired up here are lent of the window.
    MainWindowParts Parts();
    void MenuCheckVersion();
    void UpdatePlaybackButtons();
    void UpdateAccountItems();
    void UpdateTitle();
    void OpenDatabase(const std::string& programDirectory);
    void SaveLoopCount() noexcept;

    std::unique_ptr<ProgramDatabase> database_;
    bool databaseWritable_ = false;
    std::string programDirectory_;
    bool selfUpdating_ = true;
    bool loggedIn_ = false;
    bool closingForUpdate_ = false;
    // Before everything that adds rows, so that it outlives them.
    ActionTable actions_;
    PlaybackController playback_;

    InfoTreeCtrl* lessonView_ = nullptr;
    LessonMakingCommands* making_ = nullptr;
    DirTreeCtrl* catalogView_ = nullptr;
    std::unique_ptr<AccountCommands> accounts_;
    PracticeWiring* practice_ = nullptr;
    ReviewCommands* review_ = nullptr;
    // Destroyed before the widgets: it unwires the lesson view on its way out.
    std::unique_ptr<SpeakingCommands> speaking_;
    LessonViewOptions* viewOptions_ = nullptr;
    LastLessonKeeper* lastLesson_ = nullptr;
    QWidget* catalogPanel_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QMenu* assistMenu_ = nullptr;
    QAction* openLocalItem_ = nullptr;
    QAction* saveLocalItem_ = nullptr;
    QAction* checkVersionItem_ = nullptr;
    QAction* passwordItem_ = nullptr;
    QAction* logoutItem_ = nullptr;
    QAction* recordsItem_ = nullptr;
    QAction* bulletinsItem_ = nullptr;
    QAction* forumItem_ = nullptr;
    QAction* aboutSeparator_ = nullptr;
    QAction* thanksItem_ = nullptr;
    QAction* aboutItem_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* undoItem_ = nullptr;
    QAction* redoItem_ = nullptr;
    QToolBar* toolPanel_ = nullptr;
    QAction* loginButton_ = nullptr;
    QAction* passwordButton_ = nullptr;
    QAction* playButton_ = nullptr;
    QAction* pauseButton_ = nullptr;
    QAction* stopButton_ = nullptr;
    QAction* saveButton_ = nullptr;
    QSpinBox* loopCountEdit_ = nullptr;
    QLabel* userName_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* playInfo_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
    int32_t heardPass_ = 0;
};

} // namespace vorel
